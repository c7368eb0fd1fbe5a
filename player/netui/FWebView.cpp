/*
 * Runs the server search window: it builds the form, hands a search to the session, lists what
 * comes back and opens a hit or gets a link to it. The session reports from any thread; those
 * calls store their data under a lock or in an event and post it, and event() and OnViewMsg() act
 * on it in the UI thread. Fields are addressed by index, and m_slot maps an index to the row of
 * controls that shows it. CheckSession() brings form and list in line with the session after it
 * changes. OnInitialUpdate() must follow construction; OnDestroy() stops work and saves the state.
 */
#include "FWebView.h"

#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "EdWbWaitDlg.h"
#include "FFindDetDlg.h"
#include "FFindFormRules.h"
#include "FFindResultModel.h"
#include "FFindWhatGroup.h"
#include "FFindWidgets.h"
#include "FWebGLinkDlg.h"
#include "FWebSettDlg.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "NetStrings.h"
#include "NetUiStrings.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "SymbolKeyFilter.h"
#include "WorkServices.h"

#include <QCheckBox>
#include <algorithm>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using hvk::platform::SYSTEMTIME;
using namespace FFindUi;

namespace {
constexpr const char* kTitle = "Find in Vqs";
constexpr const char* kNotConfigured
    = "Connection with the Vqs server has not been configured.\r\nTo configure these settings, click the "
      "\"Settings\" button.";
constexpr const char* kConnFailed
    = "An error occurred when connecting to the Vqs server.\r\nTo display details of the error, click the "
      "\"Detail\" button.";
constexpr const char* kBusy = "The file cannot be opened at this time. The program is busy processing other data.";
constexpr const char* kOverflow
    = "Too many files satisfy your search conditions. Only the first 100 files are shown.\r\nSpecify additional "
      "search conditions to limit the results.";
// The start-time column plus one for each possible field; it bounds the array of widths that
// OnDestroy saves.
constexpr int kColumnsWidthsMost = 1 + CFWebSession::kFieldCount;

// A notice of the session, or a hit to open, brought to the UI thread.
class ViewEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        // Registered once, on first use. That use may come from a network thread, and C++ makes
        // the initialization of a local static thread-safe.
        static const int k = QEvent::registerEventType();
        return QEvent::Type(k);
    }
    ViewEvent(unsigned m, uintptr_t w, intptr_t l) : QEvent(Kind()), msg(m), wParam(w), lParam(l) { }
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
    // Filled for kMsgOpen and kMsgInfo; the other messages carry their data in wParam and lParam.
    std::string url, text;
};

// Pseudo message numbers of the window's own events.
constexpr unsigned kMsgRows = 0xF001;    // new results to show
constexpr unsigned kMsgOpen = 0xF002;    // a hit to open
constexpr unsigned kMsgInfo = 0xF003;    // an information box
constexpr unsigned kMsgFileOps = 0xF004; // the file operations' answer: wParam its sequence number
constexpr unsigned kMsgOpenErr = 1112;   // an open failed on the network thread

std::string HistName(int def)
{
    return FormatStr("FWebHistDock%02d", def);
}

// The option name of a field's date, by field index and not by slot: field 3 gives
// "FWebDTPickVal03". The date so follows its field when the field moves to another row.
std::string DateName(int def)
{
    return FormatStr("FWebDTPickVal%02d", def);
}
} // namespace

// The host parameter is moved from first, so the later initializers read m_host. Members are
// initialized in the order of their declaration, so m_host must stay declared before m_opts and
// m_sess. The options pointer must not be null. The session gets the address of m_connErr, which
// IsUnusable reads.
CFWebView::CFWebView(FWebHost host, QWidget* parent)
    : QWidget(parent), m_host(std::move(host)), m_opts(*m_host.base.opts), m_sess(&m_connErr, this, m_host.net)
{
    setObjectName("dlg171");
    // -1 marks a field that has no row on the form; the loops over m_slot skip it.
    for (int& s : m_slot)
        s = -1;
    NetStringsRegistered();
    BuildForm();
    ConnectControls();
}

// OnDestroy comes first because it still needs the controls and the session; it does nothing if it
// has already run. The session ends here, before the members its callbacks use are destroyed.
CFWebView::~CFWebView()
{
    OnDestroy();
    m_opsWait.reset();
    m_sess.EndSession();
}

void CFWebView::Log(const std::string& text) const
{
    m_host.base.Log(text);
}

// Returns 0 when the host supplies no message box. The cast is there because the host's function
// takes a non-const parent.
int CFWebView::Box(const std::string& text, uint32_t type) const
{
    return m_host.base.messageBox ? m_host.base.messageBox(text, type, kTitle, const_cast<CFWebView*>(this)) : 0;
}

// ---- the form ----

void CFWebView::BuildForm()
{
    const FFindWhatIds ids {"ctrl1868", "ctrl1861", "ctrl1812", 1821, 1831, 1851, 1841, "ctrl1862", "ctrl1863",
        "ctrl1869", "ctrl1864", "ctrl1810"};
    static_assert(kFields <= FFindWhatGroup::kSlots);
    m_what = FFindWhatGroup::Build(this, ids, kFields);
    QGroupBox* group = m_what.group;
    QVBoxLayout* g = m_what.layout;
    // The error text and its Detail button start hidden. They sit in the layout just below the
    // field area, which ShowFieldArea hides when the window is unusable, so they appear in its
    // place.
    m_errLabel = new QLabel(kConnFailed, group);
    m_errLabel->setObjectName("ctrl1807");
    m_errLabel->setWordWrap(true);
    m_errLabel->setStyleSheet("color: rgb(164, 0, 0);");
    m_errLabel->hide();
    m_detail = new QPushButton("Detail", group);
    m_detail->setObjectName("ctrl1808");
    m_detail->hide();
    auto* errRow = new QHBoxLayout;
    errRow->addWidget(m_errLabel, 1);
    errRow->addWidget(m_detail, 0, Qt::AlignTop);
    g->addWidget(m_what.fieldArea);
    g->addLayout(errRow);

    g->addLayout(m_what.dateRow);

    auto* buttons = new QHBoxLayout;
    m_find = new QPushButton("Search Now", this);
    m_find->setObjectName("ctrl1811");
    m_find->setDefault(true);
    m_stop = new QPushButton("Stop Search", this);
    m_stop->setObjectName("ctrl1809");
    m_settings = new QPushButton("Settings...", this);
    m_settings->setObjectName("ctrl1798");
    m_close = new QPushButton("Close", this);
    m_close->setObjectName("ctrl1813");
    buttons->addWidget(m_find);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_settings);
    buttons->addWidget(m_close);

    m_model = new CFFindResultModel(CFFindResultModel::kServer, this);
    m_list = NewList(this, "ctrl1802", m_model);
    m_status = new QLabel(this);
    m_status->setObjectName("ctrl1799");

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(group);
    lay->addLayout(buttons);
    lay->addWidget(m_list, 1);
    lay->addWidget(m_status);
}

void CFWebView::ConnectControls()
{
    // Wraps a button's action in two log lines. Search Now logs "COMMAND_FWebView: 1811 >>", runs
    // StartFind, then logs the same number with its name and "<<". The name is captured as a bare
    // pointer, so pass a string literal.
    auto command = [this](int id, const char* name, auto action) {
        return [this, id, name, action] {
            Log(FormatStr("COMMAND_FWebView: %d >>\r\n", id));
            action();
            Log(FormatStr("COMMAND_FWebView: %d %s <<\r\n", id, name));
        };
    };
    connect(m_settings, &QPushButton::clicked, this, command(1798, "IDC_FWEB_BUTTON_SETT", [this] { OnSettings(); }));
    connect(
        m_detail, &QPushButton::clicked, this, command(1808, "IDC_FWEB_BUTTON_ERRDET", [this] { ShowConnError(); }));
    connect(
        m_stop, &QPushButton::clicked, this, command(1809, "IDC_FWEB_BUTTON_STOP", [this] { StopFind(true, false); }));
    connect(
        m_what.clear, &QPushButton::clicked, this, command(1810, "IDC_FWEB_BUTTON_CLEAR", [this] { ClearFields(); }));
    connect(m_find, &QPushButton::clicked, this, command(1811, "IDC_FWEB_BUTTON_FIND", [this] { StartFind(); }));
    connect(
        m_what.more, &QPushButton::clicked, this, command(1812, "IDC_FWEB_BUTTON_EXT", [this] { ToggleFieldArea(); }));
    connect(m_close, &QPushButton::clicked, this,
        command(1813, "IDC_FWEB_BUTTON_CLOSE", [this] { emit closeRequested(); }));
    connect(m_what.fromCheck, &QCheckBox::toggled, this, &CFWebView::OnDateFrom);
    connect(m_what.toCheck, &QCheckBox::toggled, this, &CFWebView::OnDateTo);
    for (int s = 0; s < kFields; ++s)
        connect(m_what.check[s], &QCheckBox::toggled, this, [this, s] { OnFieldCheck(s); });
    connect(m_list, &QTableView::doubleClicked, this, [this] { OnDBLClickList(); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CFWebView::OnColumnClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is a child of the window but is deleted here on return; otherwise a menu would
        // stay behind for every right click until the window closed.
        std::unique_ptr<QMenu> menu(BuildListMenu());
        if (!menu)
            return;
        QAction* chosen = menu->exec(m_list->viewport()->mapToGlobal(at));
        // The numbers are those BuildListMenu stores in the actions. A menu dismissed without a
        // choice gives 0, which matches no branch.
        const int item = chosen ? chosen->data().toInt() : 0;
        if (item == 1)
            OnDBLClickList();
        else if (item == 2)
            GetTempLink();
        else if (item == 3)
            ShowDetails();
    });
    // The text fields register as the target of Insert Symbol when they lose the focus, and
    // take the insert-symbol keys of the notes.
    m_symbols = std::make_unique<CSymbolKeyFilter>(BuildSymbolKeyTable(), [this] {
        LOGFONT font;
        return GetNoteFont(*m_host.base.opts, font) ? uint8_t(font.lfCharSet) : kCharsetDefault;
    });
    std::vector<CComboBoxExt*> fields {m_what.text};
    fields.insert(fields.end(), std::begin(m_what.field), std::end(m_what.field));
    for (CComboBoxExt* c : fields) {
        if (!c)
            continue;
        c->installEventFilter(this);
        if (c->lineEdit())
            m_symbols->Attach(c->lineEdit());
    }
}

// Reports the combo's inner line edit to the host, since that is where text goes, and then lets
// the event continue to the combo.
bool CFWebView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && m_host.base.lastEdit)
        if (auto* c = dynamic_cast<CComboBoxExt*>(watched))
            if (QWidget* edit = c->lineEdit())
                m_host.base.lastEdit(edit, 0, 0);
    return QWidget::eventFilter(watched, e);
}

// The order matters: the session is started first because SetupFields asks it for the fields, and
// the use flags of the dates are read before SetupFields puts them into the check boxes. Columns
// and histories need the slots that SetupFields assigns. Search Now stays disabled until
// WMUSER_FWebReady arrives, which is after this method has returned to the event loop.
int CFWebView::OnInitialUpdate()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_bReady = false;
    UpdateControls();
    WebSessPrm prm;
    CWebSess::ReadWebSessPrm(m_opts, prm);
    m_sess.NewSession(prm);
    const std::vector<int32_t> use = m_opts.GetOptIntArray("FWebDTPickUse");
    // A stored array of another length does not fit the present field count and is ignored as a
    // whole; the flags then keep their values.
    if (use.size() == size_t(kFields))
        for (int i = 0; i < kFields; ++i)
            m_bDateUsed[i] = use[size_t(i)] != 0;
    SetupFields();
    BuildColumns();
    LoadHistory(true);
    m_nDateMode = std::clamp(int(m_opts.GetOptInt("FWebDateType")), 0, 2);
    m_what.fromCheck->setChecked(m_nDateMode != 0);
    m_what.toCheck->setChecked(m_nDateMode == 2);
    SYSTEMTIME t {};
    if (ReadDateOpt(m_opts, "FWebDatBgn", &t))
        m_what.fromDate->setDate(DateOfSysTime(t));
    if (ReadDateOpt(m_opts, "FWebDatEnd", &t))
        m_what.toDate->setDate(DateOfSysTime(t));
    // True skips the reload of the field histories, which LoadHistory(true) has just done.
    ShowFieldArea(true);
    UpdateControls();
    CheckSession();
    SortList();
    QGuiApplication::restoreOverrideCursor();
    Log("CFWebView::OnInitialUpdate\r\n");
    return 0;
}

void CFWebView::OnDestroy()
{
    if (m_bDestroyed)
        return;
    // Set before StopFind so that stopping a running search at this point opens no error or
    // overflow box, and so that notices still in the queue are dropped by OnViewMsg.
    m_bDestroyed = true;
    StopFind(true, false);
    if (m_opsWait)
        CancelFileOps();
    SaveHistory(true);
    int32_t use[kFields];
    for (int i = 0; i < kFields; ++i)
        use[i] = m_bDateUsed[i] ? 1 : 0;
    m_opts.SetOptIntArray("FWebDTPickUse", use, kFields);
    m_opts.SetOptInt("FWebDateType", m_nDateMode);
    WriteDateOpt(m_opts, "FWebDatBgn", SysTimeOfDate(m_what.fromDate->date()));
    WriteDateOpt(m_opts, "FWebDatEnd", SysTimeOfDate(m_what.toDate->date()));
    // An unusable window may have columns without the fields, so its widths are not saved; they
    // could replace a full set from a working session.
    if (!IsUnusable()) {
        int32_t widths[kColumnsWidthsMost];
        const int n = std::min(m_model->columnCount(), kColumnsWidthsMost);
        for (int c = 0; c < n; ++c)
            widths[c] = m_list->columnWidth(c);
        m_opts.SetOptIntArray("FWebListColFile", widths, n);
    }
    Log("CFWebView::OnDestroy\r\n");
}

// Two different states count as unusable: the session reported an error, or no search page is
// configured. Callers tell them apart by testing strSearchPage, because details of an error exist
// just in the first case.
bool CFWebView::IsUnusable() const
{
    return m_connErr.IsError() || m_sess.GetPrm().strSearchPage.empty();
}

// ---- the field area ----

bool CFWebView::SetupFields()
{
    const int oldSlots = m_nSlots;
    m_nFldCnt = m_sess.GetFields(m_fld);
    // The field list is emptied while there is no usable session. When a session with fields works
    // again, its count differs from 0 and CheckSession rebuilds the form.
    if (IsUnusable()) {
        for (auto& f : m_fld)
            f = {};
        m_nFldCnt = 0;
    }
    bool used[kFields];
    int n = 0;
    for (int i = 0; i < kFields; ++i) {
        used[i] = i < m_nFldCnt && m_fld[i].used;
        n += used[i] ? 1 : 0;
    }
    m_nSlots = IsUnusable() ? 4 : n;
    AssignDocketSlots(used, m_slot);
    for (int i = 0; i < kFields; ++i) {
        const int s = m_slot[i];
        if (s < 0)
            continue;
        m_what.title[s]->setText(QString::fromStdString(m_fld[i].name + ":"));
        // setChecked can fire OnFieldCheck, which finds the field through m_slot, so the new slot
        // table must be complete before this loop. The handler then writes back the same flag.
        m_what.check[s]->setChecked(m_bDateUsed[i]);
        SYSTEMTIME t {};
        if (ReadDateOpt(m_opts, DateName(i).c_str(), &t))
            m_what.date[s]->setDate(DateOfSysTime(t));
    }
    // True when the number of rows changed.
    return m_nSlots != oldSlots;
}

void CFWebView::ShowFieldArea(bool initial)
{
    const bool expanded = m_opts.GetOptBool("FWebExtDlg");
    m_what.more->setText(expanded ? "<< Less" : "More >>");
    // Everything is hidden first because the controls belong to rows: a row used by an earlier
    // field list may have no field now, and the loop below visits assigned rows alone.
    for (int s = 0; s < kFields; ++s) {
        m_what.title[s]->hide();
        m_what.field[s]->hide();
        m_what.check[s]->hide();
        m_what.date[s]->hide();
    }
    m_what.fieldArea->setVisible(expanded && !IsUnusable());
    if (!IsUnusable())
        for (int i = 0; i < kFields; ++i) {
            const int s = m_slot[i];
            if (s < 0)
                continue;
            m_what.title[s]->setVisible(expanded);
            const bool date = IsDateField(i);
            // A row holds controls for both kinds of field, and the field now in it decides which
            // are shown: the text combo, or the check box with its date.
            m_what.field[s]->setVisible(!date);
            m_what.check[s]->setVisible(date);
            m_what.date[s]->setVisible(date);
            m_what.date[s]->setEnabled(m_bDateUsed[i]);
        }
    else {
        m_errLabel->setVisible(expanded);
        // Without a configured page there has been no connection attempt to give details of, so
        // the button stays hidden.
        m_detail->setVisible(expanded && !m_sess.GetPrm().strSearchPage.empty());
    }
    if (!initial)
        LoadHistory(false);
}

void CFWebView::ToggleFieldArea()
{
    // The option is itself the expanded state, not a copy of it. StartFind reads it too, so fields
    // hidden by "<< Less" take no part in a search.
    m_opts.SetOptBool("FWebExtDlg", !m_opts.GetOptBool("FWebExtDlg"));
    ShowFieldArea(false);
}

void CFWebView::OnFieldCheck(int slot)
{
    for (int i = 0; i < kFields; ++i)
        if (m_slot[i] == slot) {
            // The flag is kept by field index and the controls by slot, hence the search through
            // m_slot.
            m_bDateUsed[i] = m_what.check[slot]->isChecked();
            m_what.date[slot]->setEnabled(m_bDateUsed[i]);
        }
}

// Switching the first date either way resets the second. With mode 2, unchecking sets mode 0 and
// then clears the other box, whose handler OnDateTo leaves the 0 alone. The mode must be set
// before that call.
void CFWebView::OnDateFrom(bool checked)
{
    m_nDateMode = checked ? 1 : 0;
    m_what.toCheck->setChecked(false);
    UpdateControls();
}

void CFWebView::OnDateTo(bool checked)
{
    // An uncheck while the mode is 0 comes from OnDateFrom or ClearFields and must not raise it to
    // 1. Otherwise checking gives 2, and unchecking falls back from 2 to 1.
    if (checked || m_nDateMode != 0)
        m_nDateMode = checked ? 2 : 1;
    UpdateControls();
}

void CFWebView::UpdateControls()
{
    // Shows what the modes mean for the form: 0 uses no date, 1 enables the first, 2 enables both.
    // The second box needs the first to be on.
    m_what.fromDate->setEnabled(m_nDateMode == 1 || m_nDateMode == 2);
    m_what.toDate->setEnabled(m_nDateMode == 2);
    m_what.toCheck->setEnabled(m_nDateMode == 1 || m_nDateMode == 2);
    // Searching needs a session that has reported ready. Settings are locked during a search
    // because their dialog can replace the session that runs it.
    m_find->setEnabled(!m_bSearching && m_bReady);
    m_settings->setEnabled(!m_bSearching);
    m_stop->setEnabled(m_bSearching);
}

void CFWebView::ClearFields()
{
    // The mode goes to 0 first, so the handlers fired by the two unchecks below end at 0 as well.
    m_nDateMode = 0;
    m_what.fromCheck->setChecked(false);
    m_what.toCheck->setChecked(false);
    UpdateControls();
    m_what.ClearFields(WhatFields());
}

// ---- histories ----

void CFWebView::LoadHistory(bool all)
{
    // True includes the main text box; false is for a changed field area, where what is typed in
    // the text box must stay untouched.
    if (all)
        LoadComboHistory(m_what.text, m_opts, "FWebHistText");
    m_what.LoadFieldHistories(WhatFields(), m_opts, HistName);
}

void CFWebView::SaveHistory(bool all)
{
    if (all)
        SaveComboHistory(m_what.text, m_opts, "FWebHistText");
    m_what.SaveFieldHistories(WhatFields(), m_opts, HistName, DateName);
}

void CFWebView::PushHistories()
{
    PushComboHistory(m_what.text);
    m_what.PushFieldHistories(WhatFields());
}

// Gathers what the shared field group needs to go through the fields: their slots, their count,
// which are dates and which dates are in use. The date test captures this window.
FFindWhatFields CFWebView::WhatFields()
{
    return {m_slot, kFields, [this](int def) { return IsDateField(def); }, m_bDateUsed};
}

// ---- the session ----

void CFWebView::CheckSession()
{
    m_errLabel->hide();
    m_detail->hide();
    if (IsUnusable()) {
        // Must come before SetupFields, which empties the field list and assigns the slots anew;
        // after that the typed values could no longer be matched to their fields.
        SaveHistory(true);
        // The connection message belongs to the expanded area, so the area is opened, and the
        // change is stored in the option.
        if (!m_opts.GetOptBool("FWebExtDlg"))
            m_opts.SetOptBool("FWebExtDlg", true);
        SetupFields();
        ShowFieldArea(false);
        const bool configured = !m_sess.GetPrm().strSearchPage.empty();
        m_errLabel->setText(configured ? kConnFailed : kNotConfigured);
        m_errLabel->show();
        m_detail->setVisible(configured);
        ClearResults();
        return;
    }
    _FWebFldDef now[kFields];
    const int count = m_sess.GetFields(now);
    bool same = count == m_nFldCnt;
    // Compares the session's fields with those on the form by use, kind and name, and stops at the
    // first difference.
    for (int i = 0; same && i < kFields; ++i)
        same = now[i].used == m_fld[i].used && now[i].kind == m_fld[i].kind && now[i].name == m_fld[i].name;
    // Leaving early when nothing changed keeps typed values and found rows, because BuildColumns
    // below clears the results. With no rows on the form it is rebuilt in any case.
    if (same && m_nSlots != 0)
        return;
    SetupFields();
    ShowFieldArea(false);
    BuildColumns();
}

void CFWebView::ShowConnError()
{
    // Makes the call harmless when the session has recovered in the meantime.
    if (!IsUnusable())
        return;
    if (m_sess.GetPrm().strSearchPage.empty()) {
        Box(kNotConfigured, FFindBox::kIconWarning);
        return;
    }
    {
        // The lock ends with this block, before the box opens. A network thread that reports an
        // error through FindError is then not held up while the user reads.
        std::lock_guard<std::mutex> g(m_findErrLock);
        m_findErr.Clear();
        m_findErr.SetFrom(m_connErr);
        m_findErr.SetText(m_sess.GetErrorText());
    }
    if (m_host.base.errorBox)
        m_host.base.errorBox(&m_findErr, this);
}

// Returns false when the open session can be used as it is. True means a new one was started,
// successfully or not, and the caller must stop. With findPending set, the search is started again
// when WMUSER_FWebReady arrives.
bool CFWebView::RestartSessIfNeed(bool findPending)
{
    if (m_sess.IsSessionOpen() && !IsUnusable())
        return false;
    Log("CFWebView::RestartSessIfNeed\r\n");
    m_bFindPending = findPending;
    m_bReady = false;
    UpdateControls();
    WebSessPrm prm;
    CWebSess::ReadWebSessPrm(m_opts, prm);
    // The old error must go before the new try: IsUnusable reads it, and a leftover would make a
    // good session look failed.
    m_connErr.Clear();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_sess.NewSession(prm);
    QGuiApplication::restoreOverrideCursor();
    CheckSession();
    if (IsUnusable())
        ShowConnError();
    return true;
}

// The server is still starting: a new session after a pause (the session counts the tries).
void CFWebView::RestartSess()
{
    Log("CFWebView::RestartSess\r\n");
    // The window is the timer's context object, so the call is dropped if the window is destroyed
    // during the pause.
    QTimer::singleShot(restartDelayMs, this, [this] {
        // The lock has to be recursive: the timer can fire within the event loop of the settings
        // dialog, where this same thread already holds it.
        std::lock_guard<std::recursive_mutex> g(m_sessLock);
        WebSessPrm prm;
        CWebSess::ReadWebSessPrm(m_opts, prm);
        m_connErr.Clear();
        m_sess.NewSession(prm);
        CheckSession();
        if (IsUnusable())
            ShowConnError();
    });
}

void CFWebView::OnSettings()
{
    {
        // Held while the dialog is open, so a SessionLost call from another thread waits until it
        // closes.
        std::lock_guard<std::recursive_mutex> g(m_sessLock);
        CFWebSettDlg dlg(&m_sess, m_opts, this);
        if (runSettings)
            runSettings(dlg);
        else
            dlg.exec();
    }
    // Runs after OK and Cancel alike, since both can have started a new session with other fields.
    CheckSession();
}

// ---- searching ----

void CFWebView::StartFind()
{
    if (m_bSearching)
        return;
    Log("CFWebView::StartFind>>\r\n");
    {
        // StopFind takes an error stored here as the sign that the search failed, so one left from
        // an earlier search must be cleared first.
        std::lock_guard<std::mutex> g(m_findErrLock);
        m_findErr.Clear();
    }
    // A new session is not ready yet. This call ends here, and the ready notice calls StartFind
    // again from the top.
    if (RestartSessIfNeed(true))
        return;
    const SYSTEMTIME from = DayOnly(SysTimeOfDate(m_what.fromDate->date()));
    const SYSTEMTIME to = DayOnly(SysTimeOfDate(m_what.toDate->date()));
    if (!IsDateRangeValid(m_nDateMode, from, to)) {
        Box("The date range is invalid.", FFindBox::kIconWarning);
        return;
    }
    PushHistories();
    FFindPrm prm;
    prm.strText = ComboValue(m_what.text);
    bool anyField = false;
    // A collapsed field area adds no conditions, even if its hidden controls still hold values.
    if (m_opts.GetOptBool("FWebExtDlg"))
        for (int i = 0; i < kFields; ++i) {
            const int s = m_slot[i];
            if (s < 0)
                continue;
            if (!IsDateField(i))
                prm.strDockFld[i] = ComboValue(m_what.field[s]);
            else if (m_bDateUsed[i]) {
                const QDate d = m_what.date[s]->date();
                // Fixed width with leading zeros: month 3 and day 7 give "03.07" after the
                // four-digit year.
                prm.strDockFld[i] = FormatStr("%04d.%02d.%02d", d.year(), d.month(), d.day());
            }
            anyField = anyField || !prm.strDockFld[i].empty();
        }
    // The number of fields the session has, not of those filled in: strDockFld is indexed by
    // field, and empty entries can lie between filled ones.
    prm.nDockCnt = uint32_t(m_nFldCnt);
    prm.nDateMode = uint32_t(m_nDateMode);
    prm.stDate1 = from;
    prm.stDate2 = to;
    // One condition is enough: text, any field, or a date range alone.
    if (prm.strText.empty() && !anyField && m_nDateMode == 0) {
        Box("You must type a search request!", FFindBox::kIconWarning);
        Log("CFWebView::StartFind - Empty Request<<\r\n");
        return;
    }
    // Set before the session starts, because StopFind returns at once when no search is running
    // and would then skip the error of a failed start.
    m_bSearching = true;
    // Comes before the start as well, since results may be delivered from another thread as soon
    // as the request runs.
    ClearResults();
    m_status->setText("Searching ...");
    UpdateControls();
    COneErrInfo err;
    if (!m_sess.StartFind(prm, err)) {
        // The error is just stored here; StopFind shows it after it has put the controls back.
        FindError(err);
        StopFind(true, false);
    }
    Log("CFWebView::StartFind<<\r\n");
}

void CFWebView::StopFind(bool stopped, bool overflow)
{
    // A search can be ended by the button, a failed start, the end notice or the window's end. The
    // first to arrive does the work and a later one finds nothing to do.
    if (!m_bSearching)
        return;
    if (stopped) {
        // The results keep their own lock: the cancel may wait for a delivery in progress.
        Log("CFWebSession::CancelFindRequest\r\n");
        m_sess.CancelFindRequest();
    }
    // Takes over results that were stored but whose notices still wait in the queue, so that the
    // count in the status text is complete. Those notices then add no rows.
    AddResultRows();
    // Cleared before UpdateStatusText and UpdateControls, as both read it; the status text is not
    // written during a search.
    m_bSearching = false;
    m_bSearched = true;
    m_bStopped = stopped;
    UpdateStatusText();
    UpdateControls();
    SortList();
    bool failed;
    {
        std::lock_guard<std::mutex> g(m_findErrLock);
        failed = m_findErr.IsError();
    }
    // A failure takes precedence over the overflow notice, so one end of a search shows one box.
    if (failed) {
        ShowFindError(nullptr);
        return;
    }
    if (overflow && !m_bDestroyed)
        Box(kOverflow, FFindBox::kIconWarning);
    Log("CFWebView::StopFind\r\n");
}

void CFWebView::UpdateStatusText()
{
    if (m_bSearching || !m_bSearched)
        return;
    m_status->setText(QString::fromStdString(
        FormatStr(m_bStopped ? "Search stopped. %d object(s) found." : "Search is complete. %d object(s) found.",
            m_model->rowCount())));
}

void CFWebView::ClearResults()
{
    // Store, row counter and model are cleared together. The counter is the next index
    // AddResultRows reads, so a leftover value would skip the first results of the next search.
    m_results.Clear();
    m_nRowsShown = 0;
    m_model->Clear();
    m_status->clear();
}

void CFWebView::AddResultRows()
{
    // Reads on from the first result not yet shown until the store has no more. With 5 rows shown
    // and 8 stored it adds indexes 5, 6 and 7. One notice can so serve several results, and the
    // notices left over do nothing.
    CFFindRes r;
    while (m_results.Get(m_nRowsShown, &r)) {
        m_model->AddRow(m_nRowsShown, r);
        ++m_nRowsShown;
    }
}

// ---- the list ----

void CFWebView::BuildColumns()
{
    // Rows made for the old columns cannot stay under new ones, so a changed field list also
    // empties the list.
    ClearResults();
    QStringList titles {"Recording Start-Time"};
    for (int i = 0; i < kFields; ++i)
        if (m_slot[i] >= 0)
            titles << QString::fromStdString(m_fld[i].name);
    m_model->SetColumns(titles);
    const std::vector<int32_t> widths = m_opts.GetOptIntArray("FWebListColFile");
    // A list not shown yet has no width of its own: the form's width stands for it.
    const int listWidth = m_list->viewport()->width() > 100 ? m_list->viewport()->width() : width();
    // 15 percent of the list's width but at least 100 pixels: a width of 1000 gives 150, while 600
    // would give 90 and is raised to 100.
    const int fallback = std::max(100, listWidth * 15 / 100);
    // The sort returns to the first column because the former sort column may no longer exist.
    m_nSortCol = 0;
    m_nSortDir = 1;
    SortList();
    // A column without a stored width shows its title whole, with the sort mark.
    const QHeaderView* header = m_list->horizontalHeader();
    for (int c = 0; c < titles.size(); ++c) {
        // Widths are stored by column position. A missing entry becomes -1, and both that and a
        // stored 0 lead to the computed width.
        const int w = size_t(c) < widths.size() ? widths[size_t(c)] : -1;
        m_list->setColumnWidth(c, w > 0 ? w : std::max(fallback, header->sectionSizeHint(c)));
    }
}

void CFWebView::SortList()
{
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicatorShown(true);
    // The header's mark and the model's order are set from the same two members, so they cannot
    // disagree.
    header->setSortIndicator(m_nSortCol, m_nSortDir > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_model->sort(m_nSortCol, m_nSortDir > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A second click on the sorted column turns the order round; another column starts ascending.
void CFWebView::OnColumnClick(int column)
{
    if (column == m_nSortCol)
        m_nSortDir = -m_nSortDir;
    else {
        m_nSortCol = column;
        m_nSortDir = 1;
    }
    SortList();
}

// Takes the first selected row. ResultIndex turns the row into an index of the store, because
// sorting moves rows while the stored results keep their places. False when nothing is selected or
// the index has no result.
bool CFWebView::SelectedResult(CFFindRes* out) const
{
    const QList<int> rows = SelectedRows(m_list);
    return !rows.isEmpty() && m_results.Get(m_model->ResultIndex(rows.front()), out);
}

// The caller owns the menu and must delete it. Without a selection there is none and null is
// returned.
QMenu* CFWebView::BuildListMenu()
{
    const QList<int> rows = SelectedRows(m_list);
    if (rows.isEmpty())
        return nullptr;
    const bool one = rows.size() == 1;
    auto* menu = new QMenu(this);
    // Qt shows the text after the tab in the shortcut column; here it is just a hint and assigns
    // no key.
    QAction* open = menu->addAction(NetUiText(UiStr::kOpenFileItem) + "\t" + NetUiText(UiStr::kDoubleClick));
    open->setData(1);
    menu->addSeparator();
    QAction* link = menu->addAction(NetUiText(NetUiStr::kTempLinkItem));
    link->setData(2);
    QAction* details = menu->addAction(
        NetUiText(UiStr::kShowDetailsItem) + (detailsKeyText.isEmpty() ? QString() : "\t" + detailsKeyText));
    details->setData(3);
    // With several rows selected the menu still opens, but its items are disabled, as each works
    // on a single result.
    for (QAction* a : {open, link, details})
        a->setEnabled(one);
    return menu;
}

// The selected row's result for an action that needs the server; false with the connection's
// error shown when the window is not usable.
bool CFWebView::UsableSelection(CFFindRes* out)
{
    // The result is copied out before CheckSession, which may clear the list when the session was
    // lost or its fields changed.
    if (!SelectedResult(out))
        return false;
    CheckSession();
    if (!IsUnusable())
        return true;
    ShowConnError();
    return false;
}

// With an error given, stores it and shows it; with null, shows what another thread has stored.
// Nothing opens when no error is set or the window is ending.
void CFWebView::ShowFindError(const COneErrInfo* err)
{
    if (err)
        FindError(*err);
    {
        std::lock_guard<std::mutex> g(m_findErrLock);
        if (!m_findErr.IsError())
            return;
    }
    if (m_host.base.errorBox && !m_bDestroyed)
        m_host.base.errorBox(&m_findErr, this);
}

void CFWebView::OnDBLClickList()
{
    StartFileOps(OpsFor::kOpen);
}

void CFWebView::GetTempLink()
{
    StartFileOps(OpsFor::kLink);
}

// Opening a file and getting a link both begin by asking the server which operations the file
// allows. This method sends that request and notes its purpose, and OnFileOps carries on when the
// answer arrives. A request already waiting blocks a second one.
void CFWebView::StartFileOps(OpsFor purpose)
{
    CFFindRes r;
    if (m_opsWait || !UsableSelection(&r))
        return;
    if (purpose == OpsFor::kOpen) {
        std::lock_guard<std::mutex> g(m_findErrLock);
        // A failed open is reported through the stored error, so one left from a search must not
        // be mistaken for it.
        m_findErr.Clear();
    }
    COneErrInfo err;
    // The number is captured by value in the callback and returns with the notice, which ties an
    // answer to its request.
    const unsigned seq = ++m_opsSeq;
    // The answer comes as a posted notice; the session's end, which the window's end runs,
    // stops the request first.
    if (!m_sess.StartFileOps(
            r.strPath, [this, seq] { PostViewMsg(kMsgFileOps, seq, 0); }, err)) {
        ShowFindError(&err);
        return;
    }
    // A copy, because the list can change while the request is waiting.
    m_opsRes = r;
    m_opsFor = purpose;
    // Creating the wait window after the request has started is in order: the answer is a posted
    // event and cannot be handled until this method returns, when m_opsWait is set.
    m_opsWait = CEdWbWaitDlg::Make(
        window(), [this] { CancelFileOps(); }, [this](const std::string& t) { Log(t); });
    m_opsWait->Show(true);
}

void CFWebView::CancelFileOps()
{
    Log("CFWebView::CancelFileOps\r\n");
    m_sess.CancelLinkRequest();
    // With the wait gone, OnFileOps ignores an answer that was already posted.
    m_opsWait.reset();
}

// If request 4 is cancelled and request 5 is running, a late notice with 4 does not match m_opsSeq
// and leaves the wait of 5 alone.
void CFWebView::OnFileOps(unsigned seq)
{
    // A cancelled request's notice, or the second one of an end, finds no wait of its own.
    if (!m_opsWait || seq != m_opsSeq)
        return;
    // Closed before anything else, so the wait window does not stay up behind an error box or the
    // link dialog.
    m_opsWait.reset();
    if (m_opsFor == OpsFor::kOpen) {
        COneErrInfo err;
        if (!m_sess.OpenAfterFileOps(err))
            ShowFindError(&err);
        Log(FormatStr("CFWebView::OnDBLClickList: [%s]\r\n", m_opsRes.strPath.c_str()));
        return;
    }
    bool fileLink = false, pageLink = false;
    COneErrInfo err;
    // Tells which kinds of link this file allows; the dialog gets both flags.
    if (!m_sess.FinishFileOpsForGLink(&fileLink, &pageLink, err)) {
        ShowFindError(&err);
        return;
    }
    CFWebGLinkDlg dlg(&m_sess, m_opsRes, fileLink, pageLink, m_opts, this);
    if (runLinkDlg)
        runLinkDlg(dlg);
    else
        dlg.exec();
}

// Works from the list alone, so unlike opening and linking it needs no usable session.
void CFWebView::ShowDetails()
{
    if (SelectedRows(m_list).isEmpty())
        return;
    CFFindDetDlg dlg(this, m_list, nullptr, *m_host.base.opts);
    if (runDetails)
        runDetails(dlg);
    else
        dlg.exec();
}

// ---- what the session reports (any thread) ----

void CFWebView::PostViewMsg(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // postEvent may be called from any thread. Qt's queue takes ownership of the event, deletes it
    // after delivery, and discards it if the window is destroyed first.
    QCoreApplication::postEvent(this, new ViewEvent(msg, wParam, lParam));
}

// Stores the error without showing it, since the caller may be on a network thread. The copy is
// needed because SetFromOneErr takes a non-const pointer.
void CFWebView::FindError(const COneErrInfo& err)
{
    std::lock_guard<std::mutex> g(m_findErrLock);
    COneErrInfo copy = err;
    m_findErr.SetFromOneErr("FWEBVIEWFINDER1", &copy);
}

void CFWebView::AddResult(const CFFindRes& res)
{
    // Stored before the notice is posted; the other way round, the UI thread could look too early
    // and leave this result unshown until the next notice.
    m_results.Append(res);
    PostViewMsg(kMsgRows, 0, 0);
}

void CFWebView::OpenFile(const std::string& url, const std::string& text, const COneErrInfo* err)
{
    Log(FormatStr("CFWebView::OpenFile: [%s] %s %s>>\r\n", SafeUrlText(url).c_str(), text.c_str(), err ? "ERROR" : ""));
    // An error object with code 0 counts as success, and the file is opened.
    if (err && err->GetCode() != 0) {
        // Must precede the notice, whose handler shows the stored error.
        FindError(*err);
        PostViewMsg(kMsgOpenErr, 0, 0);
        return;
    }
    auto* e = new ViewEvent(kMsgOpen, 0, 0);
    e->url = url;
    e->text = text;
    QCoreApplication::postEvent(this, e);
}

void CFWebView::SessionLost()
{
    // Waits for a settings dialog or a delayed restart that holds the lock, so the notice is
    // posted after they have finished with the session.
    std::lock_guard<std::recursive_mutex> g(m_sessLock);
    PostViewMsg(WMUSER_FWebSessLost, 0, 0);
}

void CFWebView::InfoBox(const std::string& text, const std::string&)
{
    if (text.empty())
        return;
    auto* e = new ViewEvent(kMsgInfo, 0, 0);
    e->text = text;
    QCoreApplication::postEvent(this, e);
}

bool CFWebView::event(QEvent* e)
{
    if (e->type() != ViewEvent::Kind())
        return QWidget::event(e);
    auto* v = static_cast<ViewEvent*>(e);
    // These two messages need the strings of the event, so they are handled here; the rest fit
    // into three numbers and go to OnViewMsg.
    if (v->msg == kMsgOpen)
        OnOpenUrl(v->url, v->text);
    else if (v->msg == kMsgInfo)
        Box(v->text, FFindBox::kOk);
    else
        OnViewMsg(v->msg, v->wParam, v->lParam);
    return true;
}

void CFWebView::OnViewMsg(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (m_bDestroyed)
        return;
    switch (msg) {
    case kMsgRows: AddResultRows(); break;
    case WMUSER_FWebSessLost:
        // CheckSession first brings the form up to date; ShowConnError then shows a message if the
        // window is unusable.
        CheckSession();
        ShowConnError();
        break;
    case WMUSER_FWebSrvInit: RestartSess(); break;
    case WMUSER_FWebReady:
        if (!m_bReady) {
            m_bReady = true;
            UpdateControls();
        }
        if (m_bFindPending) {
            // Cleared before the call, because StartFind may have to restart the session once more
            // and sets the flag again; clearing it afterwards would lose that search.
            m_bFindPending = false;
            StartFind();
        }
        break;
    case WMUSER_FWebFindEnd:
        // A nonzero wParam means the search was stopped, a nonzero lParam that there were too many
        // hits. The search is finished before CheckSession, which may clear the list and rebuild
        // the form.
        StopFind(wParam != 0, lParam != 0);
        CheckSession();
        if (IsUnusable())
            ShowConnError();
        break;
    case kMsgOpenErr: ShowFindError(nullptr); break;
    case kMsgFileOps: OnFileOps(unsigned(wParam)); break;
    default: break;
    }
}

void CFWebView::OnOpenUrl(const std::string& url, const std::string& text)
{
    // The host's function is handed the two owning pointers themselves and may take the strings
    // over; what it leaves is freed here. A return value of 1 means the address was accepted, and
    // any other value, or a host without the function, leads to the busy message.
    auto address = std::make_unique<std::string>(url);
    auto context = std::make_unique<std::string>(text);
    if (m_host.openUrl && m_host.openUrl(address, context) == 1) {
        Log("CFWebView::OpenFile<<\r\n");
        return;
    }
    Box(kBusy, FFindBox::kIconWarning);
}
