// The modeless find and replace dialog over the notes of the open recording: the find form
// ("Find in Notes") and the replace form ("Replace in Notes"). The passes themselves are
// CFindSession's; the dialog holds the controls, their histories and flags in the options,
// the symbol hot keys of its text fields, and the pause after a replacement (a timer, so the
// window that shows the new text keeps drawing).
#pragma once
#include "DlgExt.h"
#include "FindSession.h"

#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CComboBoxExt;
class CMainOpt;
class CSymbolKeyFilter;
class QCheckBox;
class QComboBox;
class QPushButton;

class CFindDlg : public CDlgExt, private IFindSessionUi {
    Q_OBJECT
public:
    static constexpr int kFindForm = 0, kReplaceForm = 1;
    static constexpr int kIddFind = 904, kIddReplace = 937;
    static constexpr int kMaxHistory = 20;
    static constexpr const char* kPlacement = "ListWnd\\Find";

    // A message box of the application: text, box type, caption, owner; returns the button.
    using MessageBoxFn
        = std::function<int(const std::string& text, unsigned style, const std::string& title, QWidget* owner)>;
    // Told when a text field of the dialog loses the focus (with its selection), and with
    // start -1 for each of them when the dialog goes (forget it if it is the last one): the
    // insert-symbol dialog writes into the last focused field.
    using LastEditFn = std::function<void(QWidget* edit, int start, int end)>;

    CFindDlg(CFindDlg** ownerPtr, const std::string& section, GetPosProc getPos, IsShownProc isShown, ShowProc show,
        void* context, QWidget* ownerWnd, CMainOpt& opts);
    ~CFindDlg() override;

    // Builds the controls of the form (dialog kIddFind or kIddReplace) and shows the dialog.
    virtual bool CreateDlg(int form, int dlgId, QWidget* parent);
    // The recording searched (either may be null: no recording); starts over.
    void SetTarget(CWorkBook* book, CWorkInfo* notes);
    virtual void ResetFind();
    virtual int FindNext(const FindNextPrm& prm, CFindPos* out, int mayAsk);
    // Moves the dialog up or down so that it does not cover the screen rectangle.
    void KeepOutOfRect(const QRect& rect);
    // The dialog's new rectangle that keeps out of rect inside the work area (unchanged when
    // they do not overlap).
    static QRect KeptOutOf(const QRect& dlg, const QRect& rect, const QRect& work);

    void OnFindNext(const CFindPos* from = nullptr);
    void OnPrevious();
    void OnReplace();
    int ShowMessage(const std::string& text, unsigned style) override;
    // Puts the text at the top of the combo box's list (an entry equal but for case goes), at
    // most kMaxHistory entries.
    static void AddHistory(QComboBox* combo, const QString& text);

    int Form() const { return m_nForm; }
    CFindSession* Session() const { return m_session.get(); }
    CComboBoxExt* FindCombo() const { return m_find; }
    CComboBoxExt* ReplaceCombo() const { return m_replace; }
    QPushButton* FindNextButton() const { return m_btnFind; }
    QPushButton* PreviousButton() const { return m_btnPrev; }
    QPushButton* ReplaceButton() const { return m_btnReplace; }
    QCheckBox* ExactBox() const { return m_exact; }
    QCheckBox* PhoneticBox() const { return m_phonetic; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }

    MessageBoxFn messageBox;
    LastEditFn lastEdit;

protected:
    void OnInitDialog() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void FillCombo(QComboBox* combo, const char* option);
    static std::vector<std::string> ComboEntries(const QComboBox* combo);
    FindValues TakeValues() const;
    // Runs a session action on the controls' values, then updates the buttons.
    void Act(const std::function<void(CFindSession&)>& action);
    void ApplyButtons();
    void OnTextChanged();
    void SaveState();
    // IFindSessionUi
    void AddHistory(bool replace, const std::string& text) override;
    void ScheduleContinue(int delayMs) override;

    int m_nForm = kFindForm;
    FindCallbacks m_callbacks;
    QWidget* m_ownerWnd;
    CMainOpt& m_opts;
    CWorkBook* m_book = nullptr;
    CWorkInfo* m_notes = nullptr;
    std::unique_ptr<CFindSession> m_session;
    std::unique_ptr<CSymbolKeyFilter> m_symbols;
    QTimer m_replacePause;
    bool m_saved = false;
    CComboBoxExt* m_find = nullptr;
    CComboBoxExt* m_replace = nullptr;
    QPushButton* m_btnFind = nullptr;
    QPushButton* m_btnPrev = nullptr;
    QPushButton* m_btnReplace = nullptr;
    QCheckBox* m_exact = nullptr;
    QCheckBox* m_phonetic = nullptr;
    QCheckBox* m_matchCase = nullptr;
};

// What opening the dialog needs: the callbacks of the window that shows the texts, the owner
// window, the options, the open recording's models, the application's message box.
struct FindDlgOpenPrm {
    FindCallbacks callbacks;
    QWidget* owner = nullptr;
    CMainOpt* opts = nullptr;
    CWorkBook* book = nullptr;
    CWorkInfo* notes = nullptr;
    CFindDlg::MessageBoxFn messageBox;
    CFindDlg::LastEditFn lastEdit;
};

// The bookmark window's Find (form 0) and Replace (form 1): an open dialog of the other form
// is destroyed, one of the same form comes to the front; otherwise a new one is made in slot.
CFindDlg* OpenFindDlg(CFindDlg*& slot, int form, const FindDlgOpenPrm& prm);
