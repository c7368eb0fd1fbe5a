// The prompt that asks for a blank disc while a burn waits: the message beside an icon, OK
// and Cancel. Result 1 for OK, 2 for Cancel or the close box.
#pragma once
#include <QDialog>

#include <string>

class QLabel;

class CInsDiskDlg : public QDialog {
    Q_OBJECT
public:
    CInsDiskDlg(QWidget* parent, const std::string& message);
    ~CInsDiskDlg() override;

    QLabel* MessageLabel() const { return m_text; }
    QLabel* IconLabel() const { return m_icon; }

    // The prompt icon's side in pixels for a screen scale.
    static int IconSide(double dpiScale) { return dpiScale > 1.5 ? 48 : 32; }

    int exec() override;
    void reject() override { done(2); }
    void accept() override { done(1); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
    bool m_bShown = false;
};
