// The "Find in Vqs" form: searching the recordings held on the web access server by a free
// text, by the search fields the server defines (text fields, or dates with their pickers) and
// by the recording date; the recordings found in a list that fills while the server answers;
// opening one in the player, a temporary link to it, its details, and the connection
// settings. The window owns the find session; what the session reports on the network thread
// reaches the window as posted events, and only the UI thread touches the controls.
#pragma once
#include "FFindWhatGroup.h"
#include "FFindHost.h"
#include "FFindResults.h"
#include "FWebSession.h"
#include "IFWebView.h"
#include "MessError.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CComboBoxExt;
class CDateTimeCtrlExt;
class CFFindDetDlg;
class CFFindResultModel;
class CFWebGLinkDlg;
class CFWebSettDlg;
class IEdWbWait;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

// What the server find window needs beyond the find window's services.
struct FWebHost {
    FFindHost base;
    // Hands an address and its context (the recording's reference on the server) to the
    // player view: 1 takes them over, 0 leaves them with the caller.
    std::function<int(std::unique_ptr<std::string>& url, std::unique_ptr<std::string>& context)> openUrl;
    CVqsNet* net = nullptr; // null: the installed network thread
};

class CSymbolKeyFilter;

class CFWebView : public QWidget, private IFWebView {
    Q_OBJECT
public:
    static constexpr int kFields = CFWebSession::kFieldCount;

    explicit CFWebView(FWebHost host, QWidget* parent = nullptr);
    ~CFWebView() override;

    // Starts the session and builds the form from the options; returns the frame's saved
    // maximized state.
    int OnInitialUpdate();
    // Stops a running search or server check and stores the histories, dates and column
    // widths; runs once.
    void OnDestroy();

    void StartFind();
    void StopFind(bool stopped, bool overflow);
    void ClearFields();
    void ToggleFieldArea();
    void CheckSession();
    void ShowConnError();
    bool IsUnusable() const;
    // Both ask the server first which operations it allows on the selected row's recording,
    // behind the wait window (Cancel drops the request); the answer opens the recording or
    // the link dialog.
    void OnDBLClickList();
    void GetTempLink();
    bool IsWaitingForServer() const { return m_opsWait != nullptr; }
    void ShowDetails();
    void OnSettings();
    void OnColumnClick(int column);
    // The rows' context menu (null without a selected row); the caller runs and deletes it.
    QMenu* BuildListMenu();
    // The hint of "Show Details": the frame's own key of the details command.
    QString detailsKeyText = "Ctrl+Space";

    // Modal runs that tests replace to look at a dialog without a modal loop.
    std::function<void(CFFindDetDlg& dlg)> runDetails;
    std::function<void(CFWebGLinkDlg& dlg)> runLinkDlg;
    std::function<void(CFWebSettDlg& dlg)> runSettings;
    // The pause before a restart while the server is still starting.
    int restartDelayMs = 1000;

    CFWebSession& Session() { return m_sess; }
    CMessError& FindError() { return m_findErr; }
    CMessError& ConnError() { return m_connErr; }
    bool IsReady() const { return m_bReady; }
    bool IsSearching() const { return m_bSearching; }
    bool IsFindPending() const { return m_bFindPending; }
    int FieldCount() const { return m_nFldCnt; }
    int SlotOfField(int def) const { return m_slot[def]; }
    int SortColumn() const { return m_nSortCol; }
    int SortDirection() const { return m_nSortDir; }
    CComboBoxExt* TextCombo() const { return m_what.text; }
    QLabel* FieldLabel(int slot) const { return m_what.title[slot]; }
    CComboBoxExt* FieldCombo(int slot) const { return m_what.field[slot]; }
    QCheckBox* FieldCheck(int slot) const { return m_what.check[slot]; }
    CDateTimeCtrlExt* FieldDate(int slot) const { return m_what.date[slot]; }
    QCheckBox* FromCheck() const { return m_what.fromCheck; }
    QCheckBox* ToCheck() const { return m_what.toCheck; }
    CDateTimeCtrlExt* FromDate() const { return m_what.fromDate; }
    CDateTimeCtrlExt* ToDate() const { return m_what.toDate; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* SettingsButton() const { return m_settings; }
    QLabel* ErrorLabel() const { return m_errLabel; }
    QPushButton* DetailButton() const { return m_detail; }
    QTableView* List() const { return m_list; }
    CFFindResultModel* Model() const { return m_model; }
    QLabel* StatusLine() const { return m_status; }

signals:
    void closeRequested();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FFindWhatGroup m_what; // the text, field and date rows
    // IFWebView: called by the session, also on the network thread.
    void PostViewMsg(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    void FindError(const COneErrInfo& err) override;
    void AddResult(const CFFindRes& res) override;
    void OpenFile(const std::string& url, const std::string& text, const COneErrInfo* err) override;
    void SessionLost() override;
    void InfoBox(const std::string& text, const std::string& title) override;

    void BuildForm();
    void ConnectControls();
    void OnViewMsg(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void OnOpenUrl(const std::string& url, const std::string& text);
    enum class OpsFor { kOpen, kLink };
    void StartFileOps(OpsFor purpose);
    void OnFileOps(unsigned seq);
    void CancelFileOps();
    void RestartSess();
    bool RestartSessIfNeed(bool findPending);
    bool SetupFields();
    void ShowFieldArea(bool initial);
    void BuildColumns();
    void LoadHistory(bool all);
    void SaveHistory(bool all);
    void PushHistories();
    FFindWhatFields WhatFields();
    void UpdateControls();
    void UpdateStatusText();
    void ClearResults();
    void SortList();
    void AddResultRows();
    void OnFieldCheck(int slot);
    void OnDateFrom(bool checked);
    void OnDateTo(bool checked);
    bool SelectedResult(CFFindRes* out) const;
    bool UsableSelection(CFFindRes* out);
    // The find error object's box, after taking err (when given) into it.
    void ShowFindError(const COneErrInfo* err);
    int Box(const std::string& text, uint32_t type) const;
    void Log(const std::string& text) const;
    bool IsDateField(int def) const { return m_fld[def].kind == 3; }

    FWebHost m_host;
    COptProf& m_opts;
    CMessError m_connErr;
    CMessError m_findErr;
    std::mutex m_findErrLock; // the find error object, also written on the network thread
    CFWebSession m_sess;
    std::recursive_mutex m_sessLock; // restarts, the settings dialog, the session-lost notice

    _FWebFldDef m_fld[kFields];
    int m_nFldCnt = 0;
    int m_nSlots = 0;
    int m_slot[kFields];
    bool m_bDateUsed[kFields] = {};
    int m_nDateMode = 0;

    bool m_bReady = false;
    bool m_bFindPending = false;
    bool m_bSearching = false;
    bool m_bSearched = false;
    bool m_bStopped = false;
    bool m_bDestroyed = false;
    int m_nSortCol = 0;
    int m_nSortDir = 1;

    // The file operations asked for the result m_opsRes; m_opsSeq tells their answer from an
    // earlier one's.
    std::unique_ptr<IEdWbWait> m_opsWait;
    CFFindRes m_opsRes;
    OpsFor m_opsFor = OpsFor::kOpen;
    unsigned m_opsSeq = 0;

    CFFindResults m_results; // appended on the network thread; rows are added on the UI thread
    int m_nRowsShown = 0;    // results already given a row (or skipped)

    // The insert-symbol keys of the notes in the text fields.
    std::unique_ptr<CSymbolKeyFilter> m_symbols;
    QLabel* m_errLabel = nullptr;
    QPushButton* m_detail = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_close = nullptr;
    QTableView* m_list = nullptr;
    CFFindResultModel* m_model = nullptr;
    QLabel* m_status = nullptr;
};
