// "Connect": the user name (with the names entered before) and the password for a server that
// asked for them, and whether to remember them. OK only with both filled in.
#pragma once
#include "DlgExt.h"

#include <string>

class CComboBoxExt;
class CMainOpt;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CIFileLogonDlg : public CDlgExt {
    Q_OBJECT
public:
    CIFileLogonDlg(const std::string& server, CMainOpt& opts, QWidget* parent);

    std::string GetUser() const { return m_user; }
    std::string GetPassword() const { return m_password; }
    bool GetRemember() const { return m_remember; }
    CComboBoxExt* UserField() const { return m_userBox; }
    QLineEdit* PasswordField() const { return m_pass; }
    QCheckBox* RememberBox() const { return m_rememberBox; }
    QPushButton* OkButton() const { return m_ok; }
    void accept() override;

private:
    void Update();

    CMainOpt& m_opts;
    CComboBoxExt* m_userBox = nullptr;
    QLineEdit* m_pass = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    QPushButton* m_ok = nullptr;
    std::string m_user, m_password;
    bool m_remember = false;
};
