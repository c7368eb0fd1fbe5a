// The prompt between two discs of a burn: the finished disc can be ejected from here
// ("Eject Completed Disc", shown only when drives are known), and "Resume Burning" goes on
// with the next disc. Result 1 to resume, 2 for Cancel or the close box. A failed ejection
// shows its error and the prompt stays.
#pragma once
#include "DiscPromptDlg.h"
#include "EjectCD.h"

#include <string>

class COptProf;
class QPushButton;

class CBurnEjectDlg : public CDiscPromptDlg {
    Q_OBJECT
public:
    CBurnEjectDlg(QWidget* parent, const std::string& message, const std::string& drives, COptProf& opts);
    QPushButton* EjectButton() const { return m_eject; }
    // Tests eject through their own device operations.
    void SetEjectControl(CEjectCD::MakeControl make, CEjectCD::Wait wait);

    void OnEject();

private:
    std::string m_drives;
    COptProf& m_opts;
    CEjectCD::MakeControl m_make;
    CEjectCD::Wait m_wait;
    QPushButton* m_eject;
};
