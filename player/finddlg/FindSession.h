// The passes of the find and replace dialog, without widgets: where a pass starts, the hits it
// has shown (so that Previous can go back), the questions before a hit in a hidden window or
// field is revealed, the replacement of the shown hit, and the state of the buttons. The
// dialog hands it the controls' values before each action; three callbacks of the window that
// shows the texts tell it where the caret is, what is visible, and show or replace a place.
#pragma once
#include "FindAreas.h"
#include "FindNextInFile.h"
#include "FindPos.h"

#include <string>
#include <vector>

class CWorkBook;
class CWorkInfo;

// What the show callback gets: the place, and with the replace flag the text to put there.
struct FindShowPrm {
    CFindPos pos;
    std::string strText;
    int bReplace = 0;
};

// The caret's place: its begin is the selection's start, plus 1 when text is selected; the
// file notes' start (-1, 4, -1, -1) when there is none.
using GetPosProc = void (*)(CFindPos* out, void* context);
// Whether the field of the text part is shown; *wndShown whether its window is.
using IsShownProc = int (*)(int part, int* wndShown, void* context);
// Brings up the place's window, selects the place and, with the replace flag, replaces it.
using ShowProc = void (*)(const FindShowPrm* prm, void* context);

struct FindCallbacks {
    GetPosProc getPos = nullptr;
    IsShownProc isShown = nullptr;
    ShowProc show = nullptr;
    void* context = nullptr;
};

// What the session needs of its dialog.
class IFindSessionUi {
public:
    virtual ~IFindSessionUi() = default;
    // A message box with the dialog's caption; returns the button pressed (MsgBox ids).
    virtual int ShowMessage(const std::string& text, unsigned style) = 0;
    // Puts the text at the top of the find (replace false) or replace combo box's list.
    virtual void AddHistory(bool replace, const std::string& text) = 0;
    // Runs CFindSession::ContinueReplace after the pause (ms), from the event loop.
    virtual void ScheduleContinue(int delayMs) = 0;
};

// The controls' values as an action takes them.
struct FindValues {
    std::string strFind;
    std::string strReplace;
    int bExact = 0;       // find form
    int bUsePhonetic = 0; // find form
    int bMatchCase = 0;   // replace form
    int nPhonAlg = 1;     // the algorithm the options choose when phonetic matching is on
    int nReplaceDelay = 750;
};

class CFindSession {
public:
    enum FindRes { kNotFound = 0, kFound = 1, kSearchOn = 2, kStop = 3 };
    static constexpr unsigned kMsgPassEnd = 60501, kMsgNotFound = 60502, kMsgFieldHidden = 60503, kMsgWndHidden = 60504;

    // form 0 find, 1 replace.
    CFindSession(int form, const FindCallbacks& callbacks, IFindSessionUi& ui);

    int Form() const { return m_nForm; }
    void SetTarget(CWorkBook* book, CWorkInfo* notes);
    CWorkBook* Book() const { return m_book; }
    CWorkInfo* Notes() const { return m_notes; }
    void SetValues(const FindValues& values) { m_values = values; }
    const FindValues& Values() const { return m_values; }

    // Forgets the pass and updates the buttons.
    void ResetFind();
    // One step from prm.posFrom to prm.posTo; asks about hidden places only with mayAsk.
    int FindNext(const FindNextPrm& prm, CFindPos* out, int mayAsk);
    // The Find Next button, from the given place or the caret. Nothing while a replacement
    // waits for its pause.
    void OnFindNext(const CFindPos* from = nullptr);
    void OnPrevious();
    // Replaces the shown hit when the caret is still on it, then finds the next one after the
    // pause the dialog schedules.
    void OnReplace();
    void ContinueReplace();
    bool IsReplacePending() const { return m_bReplacePending; }

    // The phonetic algorithm of a step.
    int StepPhonAlg() const { return m_values.bUsePhonetic ? m_values.nPhonAlg : 0; }

    bool FindEnabled() const { return m_bFindEnabled; }
    bool PreviousEnabled() const { return m_bPrevEnabled; }
    bool ReplaceEnabled() const { return m_bReplaceEnabled; }
    const std::vector<CFindPos>& ShownHits() const { return m_hits; }
    const CFindPos& StartPlace() const { return m_start; }
    bool IsRestartPending() const { return m_bRestart; }
    CFindAreas& Areas() { return m_areas; }

private:
    bool HasCallbacks() const { return m_cb.getPos && m_cb.isShown && m_cb.show; }
    CFindPos CaretPlace() const;
    bool IsOnLastHit(const CFindPos& p) const;
    FindNextPrm StepPrm(const CFindPos& from, const CFindPos& to) const;
    void Show(const CFindPos& pos) const;
    void TakeRestart();
    // Where a step goes on when the hit's window or field is hidden and not to be asked about.
    CFindPos SkipWindow(int part) const;
    CFindPos SkipSection(const CFindPos& hit) const;
    int AskHidden(unsigned msgId, unsigned nameId) const;
    void FoundHit(const CFindPos& hit, bool newPass);

    int m_nForm;
    FindCallbacks m_cb;
    IFindSessionUi& m_ui;
    CFindAreas m_areas;
    CWorkBook* m_book = nullptr;
    CWorkInfo* m_notes = nullptr;
    FindValues m_values;
    CFindPos m_start;
    std::vector<CFindPos> m_hits;
    CFindPos m_replaceFrom;
    bool m_bRestart = false;
    bool m_bReplacePending = false;
    bool m_bFindEnabled = false;
    bool m_bPrevEnabled = false;
    bool m_bReplaceEnabled = false;
};
