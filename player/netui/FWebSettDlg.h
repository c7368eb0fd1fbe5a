// "Settings..." of the server find window: the address of the web access server's search page
// and the account used (the user's own logon, or a user name and password). New settings are
// tried in a session first and saved only when it opens; Cancel puts the session back on the
// saved settings. The password is kept in the credential store, never in the options.
#pragma once
#include "WebSess.h"

#include <QDialog>
#include <functional>
#include <string>

class CFWebSession;
class COptProf;
class QLineEdit;
class QRadioButton;

class CFWebSettDlg : public QDialog {
    Q_OBJECT
public:
    CFWebSettDlg(CFWebSession* sess, COptProf& opts, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

    QLineEdit* PageEdit() const { return m_page; }
    QRadioButton* WinAccountRadio() const { return m_win; }
    QRadioButton* OwnAccountRadio() const { return m_own; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_pass; }
    // The box of a failed start (its text); tests replace it.
    std::function<void(const std::string& text)> errorBox;

private:
    WebSessPrm Entered() const;
    void EnableAccountFields();

    CFWebSession* m_sess;
    COptProf& m_opts;
    QLineEdit* m_page = nullptr;
    QRadioButton* m_win = nullptr;
    QRadioButton* m_own = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_pass = nullptr;
};
