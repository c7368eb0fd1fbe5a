// The prompt between two discs of a burn: the finished disc can be ejected from here
// ("Eject Completed Disc", shown only when drives are known), and "Resume Burning" goes on
// with the next disc. Result 1 to resume, 2 for Cancel or the close box. A failed ejection
// shows its error and the prompt stays.
#pragma once
#include "EjectCD.h"

#include <QDialog>

#include <string>

class COptProf;
class QLabel;
class QPushButton;

class CBurnEjectDlg : public QDialog {
    Q_OBJECT
public:
    CBurnEjectDlg(QWidget* parent, const std::string& message, const std::string& drives, COptProf& opts);
    ~CBurnEjectDlg() override;

    QLabel* MessageLabel() const { return m_text; }
    QPushButton* EjectButton() const { return m_eject; }
    // Tests eject through their own device operations.
    void SetEjectControl(CEjectCD::MakeControl make, CEjectCD::Wait wait);

    void OnEject();
    int exec() override;
    void reject() override { done(2); }
    void accept() override { done(1); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string m_drives;
    COptProf& m_opts;
    CEjectCD::MakeControl m_make;
    CEjectCD::Wait m_wait;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_eject;
    bool m_bShown = false;
};
