// The "Security" page: the security switch and the recording password. The page never shows
// the password, only whether one is set; both its copies are wiped when the page goes away.
#pragma once
#include "OptExt.h"

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

class COptSecur : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 138;
    explicit COptSecur(COpt* owner);
    ~COptSecur() override;

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    bool ReadControls() override;
    void WriteControls() override;

    void OnEnable();
    void ChangePassword();
    // What "Change Password..." leaves when the user confirmed a new password.
    void SetNewPassword(const std::string& password);

    QCheckBox* EnableBox() const { return m_enable; }
    QLabel* StateLabel() const { return m_state; }
    QPushButton* ChangeButton() const { return m_change; }
    bool HasNewPassword() const { return !m_newPass.empty(); }

    int m_securEnab = 0;

private:
    void WipePasswords();

    std::string m_readPass;
    std::string m_newPass;
    QCheckBox* m_enable = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_change = nullptr;
};

// Overwrites the text before it is emptied, so no copy is left in freed memory.
void WipeSecret(std::string& text);
