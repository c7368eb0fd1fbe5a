// The find-in-files form: what to find (a text, docket fields, the recording date), where
// (file pattern, folders, subfolders), and the results of the last search in two lists, files
// and dockets, that fill while the search runs. The window keeps its last values and the
// histories of its text fields as options, hands the criteria to a search engine running on
// a worker of its own, and opens a hit in the player or shows its details.
#pragma once
#include "FFindWhatGroup.h"
#include "FFindHost.h"
#include "FFindPrm.h"
#include "FFindResults.h"
#include "FFindTrace.h"
#include "HvkDockDef.h"
#include "MessError.h"

#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CComboBoxExt;
class CDateTimeCtrlExt;
class CFFindDetDlg;
class CFFindProc;
class CFFindResultModel;
class CSymbolKeyFilter;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

class CFFindView : public QWidget {
    Q_OBJECT
public:
    enum Tab { kFileTab = 0, kDockTab = 1 };

    explicit CFFindView(FFindHost host, QWidget* parent = nullptr);
    ~CFFindView() override;

    // Builds the form from the options; restores the frame's placement and returns its saved
    // maximized state.
    int OnInitialUpdate();
    // Stops a running search and stores the values, the histories and the column widths. Runs
    // once, when the frame closes.
    void OnDestroy();

    void StartFind();
    // stopped: the user's Stop (or a failure). wait: block until the worker has ended (closing);
    // else the window shows "Stopping..." and finishes when the worker is gone.
    void StopFind(bool stopped, bool wait = false);
    void ClearFields();
    void ToggleDocketArea();
    void OnBrowse();
    void OnFolders();
    void ShowTrace();
    void ShowAdvanced();
    // The docket definition of the player view changed.
    void OnDocketDefChange();
    // Details of the selected row of the current tab (Ctrl+Space).
    void ShowSelectedDetails();

    // Result lists (tab 0 files, tab 1 dockets).
    QTableView* List(int tab) const { return tab == kDockTab ? m_dockList : m_fileList; }
    CFFindResultModel* Model(int tab) const { return tab == kDockTab ? m_dockModel : m_fileModel; }
    CFFindResults& Results(int tab) { return tab == kDockTab ? m_dockRes : m_fileRes; }
    void OnColumnClick(int tab, int column);
    void OpenHit(int tab);
    void ShowDetails(int tab);
    // The rows' context menu (null when no row is selected); the caller runs and deletes it.
    QMenu* BuildListMenu(int tab);
    // Runs the details dialog; tests replace it to look at the dialog without a modal loop.
    std::function<void(CFFindDetDlg& dlg)> runDetails;

    bool IsSearching() const { return m_bSearching; }
    bool IsStopping() const { return m_bStopping; }
    int CurrentTab() const;
    std::string TraceText() const { return m_trace.Text(); }
    CMessError& Error() { return m_err; }

    // The controls (by their roles), for the frame and for tests.
    CComboBoxExt* TextCombo() const { return m_what.text; }
    CComboBoxExt* PatternCombo() const { return m_pattern; }
    CComboBoxExt* FolderCombo() const { return m_folder; }
    CComboBoxExt* DocketCombo(int slot) const { return m_what.field[slot]; }
    QCheckBox* DocketDateCheck(int slot) const { return m_what.check[slot]; }
    CDateTimeCtrlExt* DocketDate(int slot) const { return m_what.date[slot]; }
    QLabel* DocketTitle(int slot) const { return m_what.title[slot]; }
    int SlotOfDefinition(int def) const { return m_slot[def]; }
    QCheckBox* FromCheck() const { return m_what.fromCheck; }
    QCheckBox* ToCheck() const { return m_what.toCheck; }
    CDateTimeCtrlExt* FromDate() const { return m_what.fromDate; }
    CDateTimeCtrlExt* ToDate() const { return m_what.toDate; }
    QCheckBox* SubfoldersCheck() const { return m_subfold; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* AdvancedButton() const { return m_adv; }
    QPushButton* DetailsButton() const { return m_details; }
    QPushButton* MoreButton() const { return m_what.more; }
    QTabWidget* Tabs() const { return m_tabs; }
    QLabel* StatusLine() const { return m_status; }
    int DateMode() const { return m_nDateMode; }

signals:
    void closeRequested();

protected:
    bool event(QEvent* e) override;
    // Registers a text field that loses the focus as the target of Insert Symbol.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FFindWhatGroup m_what; // the text, field and date rows
    // Called on the search worker.
    static void FolderProc(const char* folder, void* context);
    static void ResultProc(const CFFindRes* result, void* context);

    void BuildForm();
    void AttachSymbolKeys();
    std::vector<QWidget*> TextEdits() const;
    QWidget* BuildWhatGroup();
    QWidget* BuildWhereGroup();
    QWidget* BuildButtons();
    void BuildLists();
    void ConnectControls();
    void OnSearchEvent(int msg, uintptr_t wParam);
    void AddResultRow(int tab, int index);
    void FinishStop();
    void UpdateControls();
    void UpdateStatusText();
    void OnDateFrom(bool checked);
    void OnDateTo(bool checked);
    void OnDocketDateCheck(int slot);

    void LoadDocketFields();
    void ShowDocketArea();
    void LoadHistory(bool all);
    void SaveHistory(bool all);
    void PushHistories();
    FFindWhatFields WhatFields();
    bool CheckFolders(std::vector<std::string>& folders);
    bool StartEngine(const FFindPrm& prm);
    void TraceLine(const std::string& text);
    void LoadColumns();
    void SaveColumns();
    int DefinitionOfSlot(int slot) const;
    bool IsDateField(int def) const { return m_defs[def].nType == 3; }

    FFindHost m_host;
    CMainOpt& m_opts;
    CMessError m_err;
    CFFindTrace m_trace;
    bool m_bFilterChecked = false;
    std::unique_ptr<CSymbolKeyFilter> m_symbols;

    CHvkDockFldPrm m_defs[kHvkDockSlots];
    int m_nUsedFields = 0;
    int m_slot[kHvkDockSlots];
    bool m_bDateUsed[kHvkDockSlots] = {};

    int m_nDateMode = 0;
    bool m_bSearching = false;
    bool m_bStopping = false;
    bool m_bEnded = false;
    bool m_bStopped = false;
    bool m_bDestroyed = false;

    std::mutex m_folderLock;
    std::string m_folderText;
    CFFindResults m_fileRes;
    CFFindResults m_dockRes;
    std::unique_ptr<CFFindProc> m_engine;
    int m_sortCol[2] = {-1, -1};
    int m_sortDir[2] = {1, 1};

    CComboBoxExt* m_pattern = nullptr;
    CComboBoxExt* m_folder = nullptr;
    QToolButton* m_browse = nullptr;
    QPushButton* m_folds = nullptr;
    QCheckBox* m_subfold = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_adv = nullptr;
    QPushButton* m_close = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableView* m_fileList = nullptr;
    QTableView* m_dockList = nullptr;
    CFFindResultModel* m_fileModel = nullptr;
    CFFindResultModel* m_dockModel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_details = nullptr;
};
