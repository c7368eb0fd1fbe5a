// "Change Security": what becomes of sealed segments. A container copy offers all four
// choices, every other export delete and unseal; the rules are CExpSecurModel's. The
// password fields are emptied when the dialog closes.
#pragma once
#include "DlgExt.h"
#include "ExpSecur.h"

#include <map>

class QLineEdit;
class QRadioButton;

class CExpSecurDlg : public CDlgExt {
    Q_OBJECT
public:
    CExpSecurDlg(int mode, bool containerCopy, bool unlocked, QWidget* parent);

    // After OK: the mode and the new password as it was at OK.
    void GetResult(int* mode, std::string* password) const;
    // Shows the dialog for the mode *mode; true when the user accepted it, *mode and *password
    // (when given) then holding the choice.
    static bool Choose(int* mode, std::string* password, bool containerCopy, bool unlocked, QWidget* parent);

    QRadioButton* Choice(int mode) const;
    QLineEdit* PassField() const { return m_pass; }
    QLineEdit* ConfirmField() const { return m_confirm; }

    void accept() override;
    void done(int result) override;

private:
    void UpdateControls();

    CExpSecurModel m_model;
    std::map<int, QRadioButton*> m_choices;
    QLineEdit* m_pass = nullptr;
    QLineEdit* m_confirm = nullptr;
    std::string m_result;
};
