/*
 * Runs the find form: it loads the fields from the options, starts a search and shows what comes
 * back. StartFind checks the input, clears the last results, builds the criteria and starts the
 * engine. The engine's callbacks touch no widget; they store a folder or result under a lock and
 * post an event, which event() hands to OnSearchEvent on the window's thread. A search goes from
 * searching, through stopping if the user ends it, to FinishStop, which releases the engine.
 * OnInitialUpdate follows construction, and OnDestroy ends the search and saves the form.
 */
#include "FFindView.h"

#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "FFindAdvDlg.h"
#include "FFindEvent.h"
#include "FFindFoldsDlg.h"
#include "FFindFormRules.h"
#include "FFindProc.h"
#include "FFindResultModel.h"
#include "FFindTraceDlg.h"
#include "FFindWhatGroup.h"
#include "FFindWidgets.h"
#include "FilterCheck.h"
#include "MainOpt.h"
#include "PathUtil.h"
#include "ReleaseModeDebug.h"
#include "MainOptFolders.h"
#include "STLHelper.h"
#include "SymbolKeyFilter.h"
#include "WSearchCatalog.h"
#include "WndPlacement.h"

#include "BrowseFolder.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using hvk::platform::SYSTEMTIME;
using namespace FFindUi;

namespace {

// The frame saves its placement under this same name when it closes, so the two strings have to
// stay equal.
constexpr const char* kViewPlacement = "ListWnd\\FFindMain";
// The check's own two lines (what is missing, how to mend it) go between the two parts.
constexpr const char* kFilterFailed = "The search index cannot be used.\r\n%s\r\nThe use of the index can also be "
                                      "turned off in the Advanced dialog.\r\n\r\nClick the OK button to search the "
                                      "folders without the index.";

// "%02d%02d%02d_%02d:%02d:%02d.%03d" of the local time.
std::string TraceStamp()
{
    // The clock is read once, so the date and the time of a stamp cannot fall on different sides
    // of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return FormatStr("%02d%02d%02d_%02d:%02d:%02d.%03d", d.year() % 100, d.month(), d.day(), t.hour(), t.minute(),
        t.second(), t.msec());
}

bool IsIndexFile(const std::string& path)
{
    struct stat st { };
    // A folder at the path does not count, nor does an empty path; stat follows links, so a link
    // to a regular file does.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DockHistName(int def)
{
    // Named by definition and not by row, so a history stays with its field when the rows are
    // dealt out anew; definition 3 gives "FFindHistDock03".
    return FormatStr("FFindHistDock%02d", def);
}

std::string DockDateName(int def)
{
    return FormatStr("FFindDTPickVal%02d", def);
}

} // namespace

// host.opts must not be null, as it is dereferenced here. Only the controls are made at this
// point; their values come with OnInitialUpdate.
CFFindView::CFFindView(FFindHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host)), m_opts(*m_host.opts)
{
    setObjectName("dlg903");
    // No definition has a row until LoadDocketFields deals them out; 0 would already name the
    // first row.
    for (int& s : m_slot)
        s = -1;
    BuildForm();
    ConnectControls();
    AttachSymbolKeys();
}

CFFindView::~CFFindView()
{
    // Covers a view that is destroyed without its frame being closed. The engine calls back into
    // this object, so it has to be ended before the members go; after an ordinary close this
    // returns at once.
    OnDestroy();
}

// The text field and the docket text fields take the insert-symbol keys of the notes.
void CFFindView::AttachSymbolKeys()
{
    m_symbols = std::make_unique<CSymbolKeyFilter>(BuildSymbolKeyTable(), [this] {
        LOGFONT font;
        return GetNoteFont(m_opts, font) ? font.lfCharSet : kCharsetDefault;
    });
    for (QWidget* edit : TextEdits()) {
        m_symbols->Attach(edit);
        edit->installEventFilter(this);
    }
}

// AttachSymbolKeys and OnDestroy both go by this list, so each edit that may have been reported to
// the host is also withdrawn from it. Fields without a row are included.
std::vector<QWidget*> CFFindView::TextEdits() const
{
    std::vector<QWidget*> edits {m_what.text->lineEdit()};
    for (CComboBoxExt* c : m_what.field)
        edits.push_back(c->lineEdit());
    return edits;
}

bool CFFindView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && m_host.lastEdit)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            // Without a selection both ends are the cursor: a cursor at 4 reports 4 and 4, three
            // characters selected from 2 report 2 and 5. The position is taken as the focus
            // leaves, and the event still goes on to the edit.
            const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            m_host.lastEdit(edit, start, edit->hasSelectedText() ? edit->selectionEnd() : start);
        }
    return QWidget::eventFilter(watched, e);
}

// ---- the form ----

void CFFindView::BuildForm()
{
    auto* top = new QHBoxLayout;
    auto* groups = new QVBoxLayout;
    groups->addWidget(BuildWhatGroup());
    groups->addWidget(BuildWhereGroup());
    top->addLayout(groups, 1);
    top->addWidget(BuildButtons());
    // Has to come before the outer layout is put together, which takes m_tabs.
    BuildLists();
    m_status = new QLabel(this);
    m_status->setObjectName("ctrl3041");
    m_details = new QPushButton("Details...", this);
    m_details->setObjectName("ctrl3030");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_details);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_tabs, 1);
    lay->addLayout(bottom);
}

QWidget* CFFindView::BuildWhatGroup()
{
    const FFindWhatIds ids {"ctrl3038", "ctrl3020", "ctrl3029", 3761, 3771, 3791, 3781, "ctrl3026", "ctrl3031",
        "ctrl3027", "ctrl3028", "ctrl3052"};
    m_what = FFindWhatGroup::Build(this, ids, kHvkDockSlots);
    m_what.layout->addWidget(m_what.fieldArea);
    m_what.layout->addLayout(m_what.dateRow);
    return m_what.group;
}

QWidget* CFFindView::BuildWhereGroup()
{
    auto* group = new QGroupBox("Find where", this);
    group->setObjectName("ctrl3039");
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("In files:", group), 0, 0);
    m_pattern = NewCombo(group, "ctrl3032");
    grid->addWidget(m_pattern, 0, 1, 1, 3);
    grid->addWidget(new QLabel("In folder:", group), 1, 0);
    m_folder = NewCombo(group, "ctrl3033");
    grid->addWidget(m_folder, 1, 1);
    m_browse = new QToolButton(group);
    m_browse->setObjectName("ctrl3034");
    m_browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_browse->setToolTip("Browse");
    grid->addWidget(m_browse, 1, 2);
    m_folds = new QPushButton("More...", group);
    m_folds->setObjectName("ctrl3049");
    grid->addWidget(m_folds, 1, 3);
    m_subfold = new QCheckBox("Include subfolders", group);
    m_subfold->setObjectName("ctrl3040");
    grid->addWidget(m_subfold, 2, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* CFFindView::BuildButtons()
{
    auto* box = new QWidget(this);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 6, 0, 0);
    m_find = new QPushButton("Search Now", box);
    m_find->setObjectName("ctrl3036");
    m_find->setDefault(true);
    m_stop = new QPushButton("Stop Search", box);
    m_stop->setObjectName("ctrl3037");
    m_adv = new QPushButton("Advanced...", box);
    m_adv->setObjectName("ctrl3042");
    m_close = new QPushButton("Close", box);
    m_close->setObjectName("ctrl3048");
    for (QPushButton* b : {m_find, m_stop, m_adv, m_close})
        lay->addWidget(b);
    lay->addStretch(1);
    return box;
}

void CFFindView::ConnectControls()
{
    // The check boxes are connected by clicked, not toggled: setChecked does not emit clicked, so
    // the code can set the boxes without running these handlers and changing the date mode.
    connect(m_what.fromCheck, &QCheckBox::clicked, this, &CFFindView::OnDateFrom);
    connect(m_what.toCheck, &QCheckBox::clicked, this, &CFFindView::OnDateTo);
    connect(m_what.more, &QPushButton::clicked, this, &CFFindView::ToggleDocketArea);
    connect(m_details, &QPushButton::clicked, this, &CFFindView::ShowTrace);
    connect(m_browse, &QToolButton::clicked, this, &CFFindView::OnBrowse);
    connect(m_find, &QPushButton::clicked, this, &CFFindView::StartFind);
    // A stop by button does not wait for the worker, so the window stays responsive.
    connect(m_stop, &QPushButton::clicked, this, [this] { StopFind(true); });
    connect(m_adv, &QPushButton::clicked, this, &CFFindView::ShowAdvanced);
    connect(m_close, &QPushButton::clicked, this, &CFFindView::closeRequested);
    connect(m_folds, &QPushButton::clicked, this, &CFFindView::OnFolders);
    connect(m_what.clear, &QPushButton::clicked, this, &CFFindView::ClearFields);
    // The search button depends on whether the folder field is empty, so each change of its text
    // updates the controls.
    connect(m_folder, &QComboBox::currentTextChanged, this, [this] { UpdateControls(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { UpdateStatusText(); });
    for (int s = 0; s < kHvkDockSlots; ++s)
        connect(m_what.check[s], &QCheckBox::clicked, this, [this, s] { OnDocketDateCheck(s); });
}

int CFFindView::OnInitialUpdate()
{
    // Read before LoadDocketFields, which copies these flags into the check boxes. A stored array
    // of another length is ignored as a whole.
    std::vector<int32_t> use = m_opts.GetOptIntArray("FFindDTPickUse");
    if (use.size() == size_t(kHvkDockSlots))
        for (int i = 0; i < kHvkDockSlots; ++i)
            m_bDateUsed[i] = use[size_t(i)] != 0;
    LoadDocketFields();
    LoadHistory(true);
    // Comes after the histories, so the default pattern only fills a field that has no stored
    // value.
    if (m_pattern->currentText().isEmpty())
        m_pattern->SetEditText("*.hvk");
    // Mode 0 is no date, 1 a from day, 2 a from and a to day. A stored 5 becomes 2 and a stored -1
    // becomes 0, so the boxes below always fit the mode.
    m_nDateMode = std::clamp(int(m_opts.GetOptInt("FFindDateType")), 0, 2);
    m_what.fromCheck->setChecked(m_nDateMode != 0);
    m_what.toCheck->setChecked(m_nDateMode == 2);
    SYSTEMTIME t {};
    // A day that cannot be read or is not a real date leaves the picker as it is.
    if (ReadDateOpt(m_opts, "FFindDatBgn", &t) && DateOfSysTime(t).isValid())
        m_what.fromDate->setDate(DateOfSysTime(t));
    if (ReadDateOpt(m_opts, "FFindDatEnd", &t) && DateOfSysTime(t).isValid())
        m_what.toDate->setDate(DateOfSysTime(t));
    m_subfold->setChecked(m_opts.GetOptBool("FFindSubfold"));

    m_dockModel->SetRowTips(!m_opts.GetOptBool("FFindNoTipsDock"));
    // The result is handed back to the frame, which keeps it as its flag for opening maximized.
    const int maximized = RestoreWndPlacement(window(), kViewPlacement, true, true);
    LoadColumns();
    ShowDocketArea();
    m_tabs->setCurrentIndex(m_opts.GetOptInt("FFindLastTab") == kDockTab ? kDockTab : kFileTab);
    UpdateControls();
    m_host.Log("CFFindView::OnInitialUpdate\r\n");
    return maximized;
}

// ---- docket rows ----

void CFFindView::LoadDocketFields()
{
    // Without a definition an empty one fills the array and the use marks are then cleared, so no
    // docket row appears.
    const CHvkDockDef* def = m_host.docketDef ? m_host.docketDef() : nullptr;
    CHvkDockDef none;
    (def ? def : &none)->GetFields(m_defs, nullptr, nullptr, false);
    if (!def)
        for (CHvkDockFldPrm& p : m_defs)
            p.nUse = 0;
    bool used[kHvkDockSlots];
    m_nUsedFields = 0;
    for (int i = 0; i < kHvkDockSlots; ++i) {
        used[i] = m_defs[i].nUse != 0;
        m_nUsedFields += used[i] ? 1 : 0;
    }
    AssignDocketSlots(used, m_slot);
    for (int i = 0; i < kHvkDockSlots; ++i) {
        const int s = m_slot[i];
        if (s < 0)
            continue;
        m_what.title[s]->setText(QString::fromStdString(m_defs[i].strName + ":"));
        // The date flags are kept by definition i, while the widgets are addressed by row s;
        // mixing the two would tick another field's box.
        m_what.check[s]->setChecked(m_bDateUsed[i]);
        SYSTEMTIME t {};
        if (ReadDateOpt(m_opts, DockDateName(i).c_str(), &t) && DateOfSysTime(t).isValid())
            m_what.date[s]->setDate(DateOfSysTime(t));
    }
    m_dockModel->SetFirstDocketName(QString::fromStdString(m_defs[0].strName));
}

// The reverse of m_slot. A row that no definition uses gives -1, which callers have to check
// before they index by it.
int CFFindView::DefinitionOfSlot(int slot) const
{
    for (int i = 0; i < kHvkDockSlots; ++i)
        if (m_slot[i] == slot)
            return i;
    return -1;
}

void CFFindView::ShowDocketArea()
{
    // A used row shows its title with either a text field or a check box and date, never both
    // kinds.
    const bool shown = m_opts.GetOptBool("FFindExtDlg");
    m_what.more->setText(shown ? "<< Less" : "More >>");
    for (int s = 0; s < kHvkDockSlots; ++s) {
        const int def = DefinitionOfSlot(s);
        const bool used = def >= 0;
        const bool date = used && IsDateField(def);
        m_what.title[s]->setVisible(shown && used);
        m_what.field[s]->setVisible(shown && used && !date);
        m_what.check[s]->setVisible(shown && date);
        m_what.date[s]->setVisible(shown && date);
        // For a row without a definition def is -1; date is then false and the flag array is not
        // read.
        m_what.date[s]->setEnabled(date && m_bDateUsed[def]);
    }
    m_what.fieldArea->setVisible(shown && m_nUsedFields > 0);
}

void CFFindView::ToggleDocketArea()
{
    // The option itself holds the state of the area. StartFind reads the same option into
    // docketRows, so folding the area also decides whether the rows take part in a search.
    m_opts.SetOptBool("FFindExtDlg", !m_opts.GetOptBool("FFindExtDlg"));
    ShowDocketArea();
}

void CFFindView::OnDocketDateCheck(int slot)
{
    const int def = DefinitionOfSlot(slot);
    if (def < 0)
        return;
    m_bDateUsed[def] = m_what.check[slot]->isChecked();
    m_what.date[slot]->setEnabled(m_bDateUsed[def]);
}

void CFFindView::OnDocketDefChange()
{
    // The order matters: the fields are saved while m_slot still describes the old rows, then the
    // new definition deals the rows out, and only then are histories loaded into them. The text,
    // pattern and folder fields are left alone.
    SaveHistory(false);
    LoadDocketFields();
    LoadHistory(false);
    ShowDocketArea();
}

// ---- histories ----

void CFFindView::LoadHistory(bool all)
{
    auto load = [this](CComboBoxExt* combo, const std::string& name) { LoadComboHistory(combo, m_opts, name); };
    if (all) {
        load(m_what.text, "FFindHistText");
        load(m_pattern, "FFindHistFile");
        load(m_folder, "FFindHistFold");
    }
    // The docket dates are not loaded here but in LoadDocketFields, though SaveHistory writes them
    // along with the histories.
    m_what.LoadFieldHistories(WhatFields(), m_opts, DockHistName);
}

void CFFindView::SaveHistory(bool all)
{
    auto save = [this](CComboBoxExt* combo, const std::string& name) { SaveComboHistory(combo, m_opts, name); };
    if (all) {
        save(m_what.text, "FFindHistText");
        save(m_pattern, "FFindHistFile");
        save(m_folder, "FFindHistFold");
    }
    m_what.SaveFieldHistories(WhatFields(), m_opts, DockHistName, DockDateName);
}

void CFFindView::PushHistories()
{
    // StartFind calls this only after its checks have passed, so a refused search leaves the
    // histories unchanged.
    PushComboHistory(m_what.text);
    PushComboHistory(m_pattern);
    PushComboHistory(m_folder);
    m_what.PushFieldHistories(WhatFields());
}

FFindWhatFields CFFindView::WhatFields()
{
    return {m_slot, kHvkDockSlots, [this](int def) { return IsDateField(def); }, m_bDateUsed};
}

// ---- dates, controls, status ----

void CFFindView::OnDateFrom(bool checked)
{
    // A to day counts only together with a from day, so its box is cleared either way: from mode
    // 2, unchecking the from box gives 0, and checking it again gives 1, not 2.
    m_nDateMode = checked ? 1 : 0;
    m_what.toCheck->setChecked(false);
    UpdateControls();
}

void CFFindView::OnDateTo(bool checked)
{
    // UpdateControls enables this box only from mode 1 on, so unchecking it falls back to the from
    // day alone.
    m_nDateMode = checked ? 2 : 1;
    UpdateControls();
}

void CFFindView::UpdateControls()
{
    // The two flags are never set together: StopFind clears the first before it sets the second.
    // During both phases no new search may start, and only the first offers the stop button.
    const bool idle = !m_bSearching && !m_bStopping;
    m_what.fromDate->setEnabled(m_nDateMode >= 1);
    m_what.toDate->setEnabled(m_nDateMode == 2);
    m_what.toCheck->setEnabled(m_nDateMode >= 1);
    m_find->setEnabled(idle && !m_folder->currentText().isEmpty());
    m_adv->setEnabled(idle);
    m_details->setEnabled(idle);
    m_stop->setEnabled(m_bSearching && !m_bStopping);
}

int CFFindView::CurrentTab() const
{
    // Any index but the docket tab's counts as the file tab, so the result can always be used to
    // pick a list.
    return m_tabs->currentIndex() == kDockTab ? kDockTab : kFileTab;
}

void CFFindView::UpdateStatusText()
{
    // The progress texts must not be overwritten while a search runs or stops, and before the
    // first search has ended there is no count to show. The count is that of the visible tab, so a
    // change of tab comes here too.
    if (m_bSearching || m_bStopping || !m_bEnded)
        return;
    m_status->setText(QString::fromStdString(SearchEndStatus(m_bStopped, Model(CurrentTab())->rowCount())));
}

void CFFindView::ClearFields()
{
    // The mode is set by hand, as setChecked below does not run the click handlers.
    m_nDateMode = 0;
    m_what.fromCheck->setChecked(false);
    m_what.toCheck->setChecked(false);
    UpdateControls();
    m_what.ClearFields(WhatFields());
}

// ---- folders ----

void CFFindView::OnBrowse()
{
    // The string carries the start folder in and the chosen folder out; the choice replaces the
    // whole field, including a list of several folders.
    std::string folder = m_folder->currentText().toStdString();
    if (folder.empty())
        folder = "/";
    if (!BrowseFolder(this, "Select the folder to search:", folder, true))
        return;
    m_folder->SetEditText(QString::fromStdString(folder));
    UpdateControls();
}

void CFFindView::OnFolders()
{
    CFFindFoldsDlg dlg(SplitFolderList(ComboValue(m_folder)), m_opts, m_host.indexPath, this);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    m_folder->SetEditText(QString::fromStdString(JoinFolderList(dlg.Folders())));
    UpdateControls();
}

// Drops the folders that do not exist; false when the user ends the start or none is left.
bool CFFindView::CheckFolders(std::vector<std::string>& folders)
{
    // Counted before any folder is dropped. A single missing folder gets an error box and the
    // start ends, as nothing is left; with three folders and one missing, Yes goes on with two.
    // Without a message box in the host, Box returns 0, which is not Yes, so the start ends there
    // as well. An empty list returns false without a message.
    const size_t given = folders.size();
    std::vector<std::string> kept;
    for (const std::string& f : folders) {
        if (FolderExists(f)) {
            kept.push_back(f);
            continue;
        }
        const std::string missing = FormatStr("The search folder \"%s\" cannot be found.", f.c_str());
        if (given == 1) {
            m_host.Box(missing, FFindBox::kOk | FFindBox::kIconError, this);
            continue;
        }
        const std::string ask = missing + "\r\nContinue searching?";
        if (m_host.Box(ask, FFindBox::kYesNo | FFindBox::kIconQuestion, this) != FFindBox::kIdYes)
            return false;
    }
    folders = std::move(kept);
    return !folders.empty();
}

// ---- the search ----

void CFFindView::StartFind()
{
    // While a stop is under way the old engine still exists and may be running, so a start has to
    // wait for FinishStop.
    if (m_bSearching || m_bStopping)
        return;
    m_host.Log("CFFindView::StartFind>>\r\n");
    const SYSTEMTIME from = SysTimeOfDate(m_what.fromDate->date()), to = SysTimeOfDate(m_what.toDate->date());
    // The date and folder checks come before anything is cleared, so a refused start keeps the
    // last results on view.
    if (!IsDateRangeValid(m_nDateMode, from, to)) {
        m_host.Box("The date range is invalid.", FFindBox::kOk | FFindBox::kIconWarning, this);
        return;
    }
    std::vector<std::string> folders = SplitFolderList(ComboValue(m_folder));
    if (!CheckFolders(folders))
        return;
    DropRepeatedFolders(folders);
    PushHistories();

    for (int tab : {kFileTab, kDockTab}) {
        // New rows are appended in the order they are found, so a sort mark left over from the
        // last search would be wrong.
        List(tab)->horizontalHeader()->setSortIndicatorShown(false);
        m_sortCol[tab] = -1;
        m_sortDir[tab] = 1;
    }
    // Set before the lists are emptied, so that UpdateStatusText does not write an end status in
    // between.
    m_bSearching = true;
    {
        std::lock_guard<std::mutex> l(m_folderLock);
        m_folderText.clear();
    }
    // The arrays and the models are cleared together, because the rows refer to results by index.
    // The last engine was released in FinishStop, so nothing is appending now.
    m_fileRes.Clear();
    m_dockRes.Clear();
    m_fileModel->Clear();
    m_dockModel->Clear();
    m_status->setText("Searching ...");
    UpdateControls();
    m_trace.Clear();

    FFindFormInput in;
    in.pattern = ComboValue(m_pattern);
    in.folders = folders;
    in.subfolders = m_subfold->isChecked();
    in.usePhonetic = m_opts.GetOptBool("FFindUsePhonetic");
    in.phoneticAlg = m_opts.GetOptInt("FFindPhoneticAlg");
    in.text = ComboValue(m_what.text);
    in.docketRows = m_opts.GetOptBool("FFindExtDlg");
    for (int i = 0; i < kHvkDockSlots; ++i) {
        const int s = m_slot[i];
        // The criteria are ordered by definition; the row s only serves to find the widgets.
        FFindDockInput& d = in.dock[i];
        d.used = s >= 0;
        if (!d.used)
            continue;
        d.isDate = IsDateField(i);
        d.dateUsed = m_bDateUsed[i];
        d.text = ComboValue(m_what.field[s]);
        d.date = SysTimeOfDate(m_what.date[s]->date());
    }
    in.dateMode = m_nDateMode;
    in.from = from;
    in.to = to;
    FFindPrm prm = BuildFindPrm(in);
    // From here on the flag can only go from 1 to 0: first the option and the criteria decide,
    // then whether an index file exists, then the check.
    prm.bUseIndex = WantsIndex(m_opts.GetOptBool("FFindUseIS"), prm) ? 1 : 0;
    const std::string indexPath = m_host.indexPath.empty() ? CSearchIndexDb::DefaultPath() : m_host.indexPath;
    // Without an index file the user has made no index yet: the folders are walked, and the
    // check waits for the first search after one is made.
    if (prm.bUseIndex && !IsIndexFile(indexPath))
        prm.bUseIndex = 0;
    if (prm.bUseIndex && !m_bFilterChecked) {
        // Set before the check runs, so the check is made at most once in the life of the window.
        m_bFilterChecked = true;
        std::string fault;
        if (!CheckFilter(&g_ReleaseModeDebProt, indexPath, &fault)) {
            prm.bUseIndex = 0;
            m_host.Box(FormatStr(kFilterFailed, fault.c_str()), FFindBox::kOk | FFindBox::kIconWarning, this);
        }
    }
    // Both stay empty when the index is not used, and the log then gets no state line.
    std::string status, pause;
    if (prm.bUseIndex) {
        if (m_host.indexPath.empty())
            GetWSearchStatus(&g_ReleaseModeDebProt, &status, &pause);
        else
            GetWSearchStatus(&g_ReleaseModeDebProt, &status, &pause, m_host.indexPath);
    }
    TraceLine(TraceStamp() + " START FIND\r\n");
    if (!status.empty())
        TraceLine(FormatStr("WS state: %s, %s\r\n", status.c_str(), pause.c_str()));
    // On failure the search is wound up first, so the form is back in its idle state before the
    // error box opens.
    if (!StartEngine(prm)) {
        m_err.AddPoint("FV4KD8QW2MZT7XN");
        TraceLine("\r\n" + m_err.FormatInfo(true, true) + "\r\n");
        StopFind(true, true);
        if (m_host.errorBox)
            m_host.errorBox(&m_err, this);
    }
    m_host.Log("CFFindView::StartFind<<\r\n");
}

bool CFFindView::StartEngine(const FFindPrm& prm)
{
    m_engine.reset();
    // postEvent may be called from any thread and takes ownership of the event, so the engine can
    // use this from its worker. The third parameter is not passed on.
    auto poster = [this](uint32_t msg, uintptr_t wParam, intptr_t) {
        QCoreApplication::postEvent(this, new CFFindEvent(int(msg), wParam));
    };
    m_engine = std::make_unique<CFFindProc>(
        &m_err, &CFFindView::FolderProc, this, &CFFindView::ResultProc, this, CFFindEvent::kStop, poster, &m_trace);
    if (!m_host.indexPath.empty())
        m_engine->SetIndexPath(m_host.indexPath);
    // Set before Start, so that the end of a very short run is not missed.
    m_engine->SetExitNotice(
        [this] { QCoreApplication::postEvent(this, new CFFindEvent(CFFindEvent::kWorkerExit, 0)); });
    return m_engine->Start(prm, m_opts.GetOptBool("FFindSeparateWord") ? 1 : 0);
}

// Ends a search in one of two ways. Without wait it only asks the worker to stop, and FinishStop
// follows when kWorkerExit arrives; with wait FinishStop runs at once. A call when no search is
// running does nothing, so a late kStop after the user's own stop is harmless. The first parameter
// decides which end status is shown.
void CFFindView::StopFind(bool stopped, bool wait)
{
    if (!m_bSearching)
        return;
    m_bSearching = false;
    m_bStopped = stopped;
    if (m_engine && !wait) {
        // The worker ends after the file it is checking; the window stays usable meanwhile.
        m_bStopping = true;
        m_status->setText("Stopping...");
        UpdateControls();
        m_engine->RequestStop();
        return;
    }
    FinishStop();
}

void CFFindView::FinishStop()
{
    // The engine holds pointers to the error object, the log and this view, so it is stopped
    // before it is freed.
    if (m_engine) {
        m_engine->Stop();
        m_engine.reset();
    }
    // Cleared before the status is updated, since UpdateStatusText returns early while a stop is
    // under way.
    m_bStopping = false;
    m_bEnded = true;
    UpdateStatusText();
    UpdateControls();
    TraceLine(FormatStr("%s %s [%d]\r\n", TraceStamp().c_str(), "STOP FIND", int(m_bStopped)));
    m_host.Log("CFFindView::StopFind\r\n");
}

void CFFindView::TraceLine(const std::string& text)
{
    m_trace.Append(text);
}

void CFFindView::FolderProc(const char* folder, void* context)
{
    auto* self = static_cast<CFFindView*>(context);
    {
        // The folder is kept in one shared string and the event carries no text: when the worker
        // is faster than the window, several queued events show the newest folder.
        std::lock_guard<std::mutex> l(self->m_folderLock);
        self->m_folderText = folder ? folder : "";
    }
    QCoreApplication::postEvent(self, new CFFindEvent(CFFindEvent::kFolder, 0));
}

void CFFindView::ResultProc(const CFFindRes* result, void* context)
{
    if (!result)
        return;
    auto* self = static_cast<CFFindView*>(context);
    const bool docket = result->nDockCnt != 0;
    // Stored first and posted afterwards, so the index in the event already names a result when
    // the window handles it; the third docket of a search arrives as index 2.
    const int index = (docket ? self->m_dockRes : self->m_fileRes).Append(*result);
    QCoreApplication::postEvent(
        self, new CFFindEvent(docket ? CFFindEvent::kDockRes : CFFindEvent::kFileRes, uintptr_t(index)));
}

bool CFFindView::event(QEvent* e)
{
    // One event type carries all the messages of a search; everything else goes to the base class.
    if (e->type() != CFFindEvent::EventType())
        return QWidget::event(e);
    const auto* m = static_cast<CFFindEvent*>(e);
    OnSearchEvent(m->Msg(), m->WParam());
    return true;
}

void CFFindView::OnSearchEvent(int msg, uintptr_t wParam)
{
    switch (msg) {
    case CFFindEvent::kStop: {
        const std::string line = FormatStr("CFFindView::WMUSER_FFindStop [%d]\r\n", int(wParam));
        m_host.Log(line);
        TraceLine(line);
        // Only 1 shows the error box. Any value other than 0 gives the status of a stopped search,
        // and 0 that of a completed one.
        if (wParam == 1 && m_host.errorBox)
            m_host.errorBox(&m_err, this);
        StopFind(wParam != 0, true);
        break;
    }
    case CFFindEvent::kWorkerExit:
        // Matters only after a stop without waiting. When the search ended through kStop,
        // FinishStop has already run and the flag is clear.
        if (m_bStopping)
            FinishStop();
        break;
    case CFFindEvent::kFolder:
        // Folder events may still be queued after the end, and must not replace the stopping text
        // or the final count.
        if (m_bSearching) {
            std::lock_guard<std::mutex> l(m_folderLock);
            m_status->setText(QString::fromStdString("Searching " + m_folderText));
        }
        break;
    case CFFindEvent::kFileRes: AddResultRow(kFileTab, int(wParam)); break;
    case CFFindEvent::kDockRes: AddResultRow(kDockTab, int(wParam)); break;
    default: break;
    }
}

// ---- the side dialogs ----

void CFFindView::ShowTrace()
{
    // The dialog gets the log as it stands now, and records a failed save in the same error object
    // that the searches use.
    CFFindTraceDlg dlg(&m_err, m_trace.Text(), m_host, this);
    dlg.DoModal();
}

void CFFindView::ShowAdvanced()
{
    const bool available = m_host.indexPath.empty() ? IsWSearchAvailable() : IsWSearchAvailable(m_host.indexPath);
    CFFindAdvDlg dlg(available ? 1 : 0, &m_err, m_opts, this);
    dlg.DoModal();
}

// ---- closing ----

void CFFindView::OnDestroy()
{
    // Called by the closing frame and again by the destructor; the second call must not save the
    // form again.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // A start of -1 withdraws each edit, so the host does not keep a pointer to a widget that is
    // about to go.
    if (m_host.lastEdit)
        for (QWidget* edit : TextEdits())
            m_host.lastEdit(edit, -1, -1);
    // Covers a stop already under way, for which StopFind returns at once; the call after it
    // covers a search still running. Either way the engine is gone before the form is saved.
    if (m_bStopping)
        FinishStop();
    StopFind(true, true);
    SaveHistory(true);
    // Written in the order and length that OnInitialUpdate expects.
    int32_t use[kHvkDockSlots];
    for (int i = 0; i < kHvkDockSlots; ++i)
        use[i] = m_bDateUsed[i] ? 1 : 0;
    m_opts.SetOptIntArray("FFindDTPickUse", use, kHvkDockSlots);
    m_opts.SetOptInt("FFindDateType", m_nDateMode);
    // Both days are saved whatever the date mode, so a picker gets its day back even when its box
    // was off.
    WriteDateOpt(m_opts, "FFindDatBgn", SysTimeOfDate(m_what.fromDate->date()));
    WriteDateOpt(m_opts, "FFindDatEnd", SysTimeOfDate(m_what.toDate->date()));
    m_opts.SetOptBool("FFindSubfold", m_subfold->isChecked());
    m_opts.SetOptInt("FFindLastTab", CurrentTab());
    SaveColumns();
    m_host.Log("CFFindView::OnDestroy\r\n");
}
