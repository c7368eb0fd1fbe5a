// "Specify Password": a new recording password typed twice into masked fields. The typed
// texts are wiped when the dialog goes away.
#pragma once
#include <QDialog>
#include <string>

class IOptHost;
class QLineEdit;

class CSecurPassDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_NOT_CONFIRMED = 60497;
    CSecurPassDlg(QWidget* parent, IOptHost& host);
    ~CSecurPassDlg() override;

    // The confirmed password (empty removes it).
    const std::string& Password() const { return m_password; }
    QLineEdit* NewEdit() const { return m_new; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    void accept() override;

private:
    IOptHost& m_host;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    std::string m_password;
};
