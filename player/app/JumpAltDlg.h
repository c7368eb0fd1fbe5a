// "Jump to Nearest Position": a wanted time lies outside the recorded periods; the nearest
// recorded times before and after it are offered.
#pragma once
#include "DlgExt.h"

#include <cstdint>

class QPushButton;

class CJumpAltDlg : public CDlgExt {
    Q_OBJECT
public:
    // Times are FILETIMEs; 0 for none.
    CJumpAltDlg(QWidget* parent, uint64_t target, uint64_t previous, uint64_t next);
    // The chosen time; false when nothing was chosen.
    bool GetResult(uint64_t* chosen) const;

    QPushButton* PreviousButton() const { return m_prev; }
    QPushButton* NextButton() const { return m_next; }

private:
    QPushButton* AddChoice(const char* pattern, uint64_t time);

    uint64_t m_chosen = 0;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
};
