// What the burn's disc prompts share: their icon beside the message, the row of buttons
// below, the results (1 to go on, 2 for Cancel or the close box) and the log lines of their
// showing and hiding.
#pragma once
#include <QDialog>

#include <string>

class QBoxLayout;
class QLabel;

class CDiscPromptDlg : public QDialog {
    Q_OBJECT
public:
    // logName: the prompt's name in its "show" and "hide" log lines.
    CDiscPromptDlg(QWidget* parent, const std::string& message, const char* logName);
    ~CDiscPromptDlg() override;

    QLabel* MessageLabel() const { return m_text; }
    QLabel* IconLabel() const { return m_icon; }
    // The icon's side in pixels for a screen scale.
    static int IconSide(double dpiScale) { return dpiScale > 1.5 ? 48 : 32; }

    int exec() override;
    void reject() override { done(2); }
    void accept() override { done(1); }

protected:
    void showEvent(QShowEvent* e) override;
    // The row the prompt puts its buttons in.
    QBoxLayout* Buttons() const { return m_buttons; }

private:
    const char* m_logName;
    QLabel* m_icon;
    QLabel* m_text;
    QBoxLayout* m_buttons;
    bool m_bShown = false;
};
