/*
 * Builds the bookmark window: the bookmark list and a note pane in a splitter, with a toolbar, a
 * menu bar, shortcut keys and a colour popup around them. Commands from the bar, the menus and the
 * window's own keys meet in OnBookCommand, which handles what belongs to the window, offers the
 * rest to the list and gives what the list declines to the main frame. A timer refreshes the
 * toolbars, for which IsCmdEnabled and GetCmdCheck tell a command's state. Colours and pane
 * heights live in the program's options. For the note pane the window is the holder, through which
 * edits reach the book.
 */
#include "BookFrame.h"

#include "AccelKeys.h"
#include "BookFrameHost.h"
#include "BookFrameMenu.h"
#include "BookHost.h"
#include "BookListPane.h"
#include "BookSplitter.h"
#include "BookViewNote.h"
#include "BookWndHost.h"
#include "ArgbImage.h"
#include "BookWndStrings.h"
#include "ColorMenu.h"
#include "CommandIds.h"
#include "ImageSet.h"
#include "MainFrameBars.h"
#include "MainOpt.h"
#include "MenuBarState.h"
#include "MenuExt.h"
#include "MenuSystem.h"
#include "MenuTool.h"
#include "STLHelper.h"
#include "ToolBarDocking.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"
#include "ToolBarResources.h"
#include "WorkBook.h"
#include "WorkFile.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kFrameIndex = 1; // the bookmark window's menu bar state
constexpr int kIconEdge = 16;
constexpr int kBookImage = Cmd::kBookPane; // the Bookmarks command's image
constexpr int kCustomColors = 16;
// These numbers arrive as ctrlId in SetItemField and choose which text of the item is written.
constexpr int kIdNotes = 3536, kIdSpeaker = 3537, kIdPrivNotes = 3538;
// The toolbar items the window offers (0: separator).
const std::vector<int> kToolItems = {Cmd::kNewBookmark, Cmd::kNewDocket, Cmd::kAttach, 0, Cmd::kSealBegin,
    Cmd::kSealEnd, 0, Cmd::kBookDelete, Cmd::kBookReposition, Cmd::kHighlight, Cmd::kBookExtra, 0, Cmd::kFindInNotes, 0,
    Cmd::kAutoScroll, Cmd::kGoPrevious, Cmd::kGoCurrent, Cmd::kGoNext, 0, Cmd::kPrintTxt, Cmd::kExpTxt, Cmd::kCopyTxt};

// Windows colour order and pixel order differ by the red and blue bytes, both ways.
QRgb RgbOf(uint32_t colorRef)
{
    return ColorRefToRgb(colorRef & 0xFFFFFF);
}
// The mask drops the alpha byte of a QRgb: opaque red 0xFFFF0000 becomes 0xFF0000 and, with red
// and blue exchanged, 0x0000FF.
uint32_t ColorRefOf(QRgb rgb)
{
    return ColorRefToRgb(uint32_t(rgb) & 0xFFFFFF);
}

bool Inside(const DockRect& r, const DockRect& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

} // namespace

// Places the window beside its owner at the owner's size: to the right if that fits the work area,
// else to the left, else over the owner, shifted by a caption height. In a work area 1920 wide, an
// owner from x 1000 to 1800 would need 2600 on the right, so the window goes to the left, from 200
// to 1000.
DockRect BookFrameDefaultRect(const DockRect& owner, const DockRect& workArea, int caption)
{
    const int w = owner.right - owner.left;
    const DockRect right {owner.right, owner.top, owner.right + w, owner.bottom};
    if (Inside(right, workArea))
        return right;
    const DockRect left {owner.left - w, owner.top, owner.left, owner.bottom};
    if (Inside(left, workArea))
        return left;
    return {owner.left + caption, owner.top + caption, owner.right + caption, owner.bottom + caption};
}

CBookFrame::CBookFrame(
    IBookWndHost& host, IBookFrameHost& frame, QWidget* owner, const QString& appTitle, const CAccelTable* accel)
    : CDockFrame(kSlot, nullptr), m_host(host), m_frame(frame)
{
    stateSection = "ListWnd\\Book";
    if (owner) {
        const QRect f = owner->frameGeometry();
        const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect a = screen ? screen->availableGeometry() : f;
        const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // QRect's right() and bottom() are the last pixels inside, while DockRect's edges lie one
        // past them, hence the + 1.
        defaultRect = BookFrameDefaultRect({f.left(), f.top(), f.right() + 1, f.bottom() + 1},
            {a.left(), a.top(), a.right() + 1, a.bottom() + 1}, caption);
    }
    QString title = QString::fromStdString(BookWndText(BookWndStr::kBookmarks));
    if (!appTitle.isEmpty())
        title += " - " + appTitle;
    setWindowTitle(title);
    setWindowIcon(ImageIcon(kBookImage, kIconEdge));

    CMainOpt& o = host.Options();
    m_splitter = new CBookSplitter(o.GetOptInt("BookSplitRow0"), o.GetOptInt("BookSplitRow1"), this);
    m_list = new CBookViewList(host, frame, m_splitter);
    m_note = new CBookViewNote(host, m_splitter);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_note);
    setCentralWidget(m_splitter);
    m_list->SetNotePane(m_note);
    m_note->SetHolder(this);

    m_menus = std::make_unique<CMenuSystem>(this);
    m_colorMenu = new CColorMenu(this);
    connect(m_colorMenu, &QMenu::triggered, this, &CBookFrame::OnMenuAction);
    // The order counts: the menu takes its tool items submenu from BuildToolBar and its key texts
    // from the table that InstallKeys fills, and UpdateColorDisplay needs both the button and the
    // menu to put the swatch on.
    BuildToolBar();
    if (accel)
        InstallKeys(*accel);
    BuildMenu();
    UpdateColorDisplay();
    // Refreshing four times a second picks up changes, such as a new selection, that do not come
    // from a command here.
    m_cmdUi.setInterval(250);
    connect(&m_cmdUi, &QTimer::timeout, this, &CBookFrame::UpdateCmdUI);
    m_cmdUi.start();
}

CBookFrame::~CBookFrame()
{
    m_cmdUi.stop();
    // Must come while the splitter and the list still exist; as child widgets they go in the base
    // class destructor, after this body.
    SaveLayout();
    // The manager forgets this window's bars (it keeps their layout).
    if (CToolBarMgr* mgr = m_frame.ToolBars(); mgr && m_bar)
        mgr->CreateBar(IDR_BOOKMARK_BAR, nullptr, nullptr, nullptr);
    // The note pane outlives this body as a child widget and must not be left with a holder that
    // is already gone.
    m_note->SetHolder(nullptr);
}

void CBookFrame::SaveLayout()
{
    if (m_splitter->Row0() + m_splitter->Row1() <= 0)
        return; // never laid out
    CMainOpt& o = m_host.Options();
    o.SetOptInt("BookSplitRow0", m_splitter->Row0());
    o.SetOptInt("BookSplitRow1", m_splitter->Row1());
    m_list->SaveColumns();
}

void CBookFrame::hideEvent(QHideEvent* e)
{
    // The program's end writes the options before its windows go.
    SaveLayout();
    CDockFrame::hideEvent(e);
}

void CBookFrame::BuildToolBar()
{
    CToolBarMgr* mgr = m_frame.ToolBars();
    if (!mgr)
        return;
    m_bar = new CToolBarEx2;
    m_barMenu = new CToolBarEx2;
    m_bar->setObjectName("Book");
    m_barMenu->setObjectName("BookMenu");
    // When the manager declines, both bars are deleted and their pointers cleared, and m_toolItems
    // is not created. The other methods test these pointers, so the window works without a
    // toolbar.
    if (!mgr->CreateBar(IDR_BOOKMARK_BAR, this, m_bar, m_barMenu)) {
        delete m_bar;
        delete m_barMenu;
        m_bar = m_barMenu = nullptr;
        return;
    }
    DockBarRightOf(this, m_bar, m_barMenu);
    // The colour is passed as a function, so that it is read from the options when asked for and
    // not fixed at build time.
    mgr->AttachMenuButton(
        IDR_BOOKMARK_BAR, this, this, [this] { return uint32_t(m_host.Options().GetOptInt("BookCurrClr")); }, 0, 0);
    connect(m_bar, &CToolBarEx2::CommandTriggered, this, &CBookFrame::OnBookCommand);
    for (CToolBarEx2* bar : {m_bar, m_barMenu})
        connect(bar, &CToolBarEx2::ContextMenuRequested, this,
            [mgr](int barId, const QPoint& at) { mgr->OnBarContextMenu(barId, at); });
    // The highlight button colours with a click and offers the colour popup beside it.
    m_bar->SetCommandMenu(Cmd::kHighlight, [this](QMenu* menu) {
        // The button's popup gets copies of the colour entries with the command number in their
        // data, so a choice there goes through OnMenuAction just as one in the colour menu does.
        for (QAction* a : m_colorMenu->actions()) {
            QAction* copy = menu->addAction(a->icon(), a->text());
            copy->setData(a->data());
            copy->setCheckable(a->isCheckable());
            copy->setChecked(a->isChecked());
        }
        // If the same menu is filled more than once, a second connection would run each chosen
        // colour twice.
        connect(menu, &QMenu::triggered, this, &CBookFrame::OnMenuAction, Qt::UniqueConnection);
    });
    if (QAction* a = m_bar->ActionOf(Cmd::kHighlight))
        if (auto* button = qobject_cast<QToolButton*>(m_bar->widgetForAction(a)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    m_toolItems = std::make_unique<CMenuTool>(mgr);
    m_toolItems->Build(IDR_BOOKMARK_BAR, kToolItems);
    m_toolItems->SetRunner([this](int id) { OnBookCommand(id); });
}

void CBookFrame::InstallKeys(const CAccelTable& accel)
{
    // A copy, because the excluded commands are removed from it while the caller's table stays
    // whole; BuildMenu takes the key texts from it.
    m_accel = accel;
    m_accel.RemoveCmds(std::vector<int>(MainFrameExcludedCmds().begin(), MainFrameExcludedCmds().end()));
    // The main menu's commands go to the main frame as its own keys would; the window's own
    // (find, replace) take the window's road.
    AccelKeys::Install(this, m_accel, [this](int cmd) {
        if (cmd >= Cmd::kMainRangeFirst && cmd <= Cmd::kMainRangeLast)
            m_frame.RunMainCommand(cmd);
        else
            OnBookCommand(cmd);
    });
}

void CBookFrame::BuildMenu()
{
    BuildBookMenu(
        menuBar(), [this](int cmd) { OnBookCommand(cmd); },
        [this](int cmd) -> QMenu* {
            if (cmd == Cmd::kHighlight)
                return m_colorMenu;
            if (cmd == Cmd::kBookToolItems && m_toolItems)
                return m_toolItems->Menu();
            return nullptr;
        });
    const std::vector<int> withdrawn(MainFrameExcludedCmds().begin(), MainFrameExcludedCmds().end());
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        CMenuExt(menu).RemoveItems(withdrawn);
        // A popup left empty goes with its commands.
        if (menu->actions().isEmpty()) {
            // actions() returned a list of its own, so taking an entry off the menu bar does not
            // disturb the loop.
            menuBar()->removeAction(top);
            continue;
        }
        m_menus->Track(menu);
        // Check marks are refreshed as a menu opens, since the window's timer serves only the
        // toolbars.
        if (m_toolItems)
            connect(menu, &QMenu::aboutToShow, this, [this] { m_toolItems->UpdateChecks(); });
    }
    AddAccelTextToMenu(menuBar(), m_accel);
    if (CToolBarMgr* mgr = m_frame.ToolBars())
        ApplyMenuBarVisibility(this, IsMenuBarShown(mgr->Store(), kFrameIndex));
}

void CBookFrame::InitialUpdate()
{
    m_list->InitialUpdate();
    m_list->setFocus();
}

bool CBookFrame::ToolBarShown() const
{
    // isHidden() is the bar's own state: a bar in a window that is itself hidden still counts as
    // shown, which isVisible() would deny.
    return m_bar && !m_bar->isHidden();
}

void CBookFrame::UpdateCmdUI()
{
    for (CToolBarEx2* bar : {m_bar, m_barMenu})
        if (bar)
            bar->UpdateCmdUI(*this);
}

// ---- colours

std::vector<uint32_t> CBookFrame::CustomColors() const
{
    const std::vector<int32_t> stored = m_host.Options().GetOptIntArray("ViewCustomClr");
    return std::vector<uint32_t>(stored.begin(), stored.end());
}

void CBookFrame::UpdateColorDisplay()
{
    const uint32_t current = uint32_t(m_host.Options().GetOptInt("BookCurrClr"));
    FillColorMenu(m_colorMenu, current, CustomColors());
    // The highlight items show the current colour's swatch.
    QIcon swatch;
    // The swatch comes from the checked entry. With none checked, or one without an icon, it stays
    // null and the toolbar button keeps the icon it had.
    for (QAction* a : m_colorMenu->actions())
        if (a->isChecked() && !a->icon().isNull())
            swatch = a->icon();
    if (m_bar)
        if (QAction* a = m_bar->ActionOf(Cmd::kHighlight); a && !swatch.isNull())
            a->setIcon(swatch);
    CMenuExt(menuBar()->actions().isEmpty() ? nullptr : menuBar()->actions().at(1)->menu())
        .SetItemBitmap(Cmd::kCurrColor, swatch);
}

void CBookFrame::SetCurrentColor(uint32_t colour)
{
    // Stored first, because UpdateColorDisplay reads the option back. Options hold signed numbers,
    // so "no colour", 0xFFFFFFFF, becomes -1, the value ChooseMoreColor tests for.
    m_host.Options().SetOptInt("BookCurrClr", int32_t(colour));
    UpdateColorDisplay();
    m_list->ColorSelected();
}

void CBookFrame::ResetColors()
{
    m_frame.Prot(" reset color");
    // With the options deleted, later reads fall back to what the options give for unset names.
    // Unlike SetCurrentColor, this does not recolour the selected items.
    m_host.Options().DeleteOpt("ViewCustomClr");
    m_host.Options().DeleteOpt("BookCurrClr");
    UpdateColorDisplay();
}

void CBookFrame::ChooseMoreColor()
{
    std::vector<uint32_t> custom = CustomColors();
    // A stored array shorter than 16 is padded with white and a longer one is cut, so that the
    // loop below can index all 16.
    custom.resize(kCustomColors, 0xFFFFFF);
    for (int i = 0; i < kCustomColors; ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgb(RgbOf(custom[size_t(i)])));
    const int32_t current = m_host.Options().GetOptInt("BookCurrClr");
    QColorDialog dlg(current == -1 ? QColor(Qt::white) : QColor::fromRgb(RgbOf(uint32_t(current))), this);
    // The flag is cleared before the result is looked at, so a cancelled dialog does not leave the
    // main frame marked as having a modal window open.
    m_frame.SetModalOpen(true);
    const bool ok = dlg.exec() == QDialog::Accepted;
    m_frame.SetModalOpen(false);
    if (!ok)
        return;
    // Reached only after OK, so a cancelled dialog leaves the stored custom colours as they were.
    // They are saved before SetCurrentColor, which refills the colour menu from them.
    std::vector<int32_t> stored;
    for (int i = 0; i < kCustomColors; ++i)
        stored.push_back(int32_t(ColorRefOf(QColorDialog::customColor(i).rgb())));
    m_host.Options().SetOptIntArray("ViewCustomClr", stored.data(), int(stored.size()));
    SetCurrentColor(ColorRefOf(dlg.currentColor().rgb()));
}

void CBookFrame::OnMenuAction(QAction* a)
{
    // Entries without a command number, such as separators, have data that converts to 0.
    if (a && a->data().toInt() != 0)
        OnBookCommand(a->data().toInt());
}

// ---- commands

void CBookFrame::OnBookCommand(int cmd)
{
    m_frame.Prot(FormatStr("COMMAND_BookFrame: %d >>", cmd));
    // With Ctrl held, the highlight commands reset the colours, so that branch must stand before
    // the plain kHighlight one.
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    if (cmd == Cmd::kBookClose) {
        // Queued, so that the window closes only after this method has returned: the lines at its
        // end still use it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else if ((cmd == Cmd::kHighlight || cmd == Cmd::kCurrColor) && ctrl) {
        ResetColors();
    } else if (cmd == Cmd::kHighlight) {
        m_list->ColorSelected();
    } else if (cmd == Cmd::kUpdColor) {
        m_list->OnListCommand(cmd);
        UpdateColorDisplay();
    } else if (cmd == Cmd::kFindInNotes || cmd == Cmd::kReplaceInNotes) {
        m_frame.RunMainCommand(cmd);
    } else if (cmd == Cmd::kBookToolbar) {
        if (CToolBarMgr* mgr = m_frame.ToolBars())
            mgr->ShowBar(IDR_BOOKMARK_BAR, !ToolBarShown());
    } else if (cmd == Cmd::kShowPrivate) {
        // The pane gets the opposite of the stored option, which makes the command a toggle.
        m_note->ShowPrivate(!m_host.Options().GetOptBool("BookShowPriv"));
    } else if (cmd == Cmd::kShowSpeaker) {
        m_note->ShowSpeaker(!m_host.Options().GetOptBool("BookShowSpeak"));
    } else if (cmd == Cmd::kBookMenuBar) {
        if (CToolBarMgr* mgr = m_frame.ToolBars())
            ShowMenuBar(mgr->Store(), kFrameIndex, this, !IsMenuBarShown(mgr->Store(), kFrameIndex));
    } else if (cmd == ID_COLOR_NONE) {
        SetCurrentColor(0xFFFFFFFFu);
    } else if (cmd >= ID_COLOR_FIRST && cmd < ID_COLOR_FIRST + kColorSwatches) {
        const std::vector<uint32_t> custom = CustomColors();
        // The distance from ID_COLOR_FIRST is the index: ID_COLOR_FIRST + 3 takes custom[3], and
        // with only three stored colours nothing happens.
        const size_t i = size_t(cmd - ID_COLOR_FIRST);
        if (i < custom.size())
            SetCurrentColor(custom[i]);
    } else if (cmd == ID_COLOR_MORE) {
        ChooseMoreColor();
    } else if (cmd >= CMenuTool::kFirstItem && cmd <= CMenuTool::kCompanionItem) {
        if (m_toolItems)
            m_toolItems->OnItemCommand(cmd);
    } else if (cmd == Cmd::kMenuPopup) {
        if (CToolBarMgr* mgr = m_frame.ToolBars())
            mgr->ShowMenuPopup(IDR_BOOKMARK_BAR, this, this, QCursor::pos(),
                uint32_t(m_host.Options().GetOptInt("BookCurrClr")), 0, 0);
    } else if (!m_list->OnListCommand(cmd)) {
        m_frame.RunMainCommand(cmd);
    }
    m_frame.Prot(" <<");
    UpdateCmdUI();
}

// Availability has three sources: the window's own toggles and tool items are always on, the
// colour entries follow the main frame, and the rest follows the list's rules.
bool CBookFrame::IsCmdEnabled(int cmd)
{
    if ((cmd >= CMenuTool::kFirstItem && cmd <= Cmd::kMenuPopup) || cmd == Cmd::kBookToolbar || cmd == Cmd::kShowPrivate
        || cmd == Cmd::kBookToolItems || cmd == Cmd::kBookMenuBar || cmd == Cmd::kShowSpeaker)
        return true;
    if (cmd >= ID_COLOR_NONE && cmd <= ID_COLOR_MORE)
        return m_frame.IsCmdEnabled(cmd);
    return m_list->IsCommandEnabled(cmd);
}

int CBookFrame::GetCmdCheck(int cmd, bool forMenu)
{
    (void)forMenu;
    CMainOpt& o = m_host.Options();
    switch (cmd) {
    case Cmd::kBookToolbar: return ToolBarShown() ? 1 : 0;
    case Cmd::kShowPrivate: return o.GetOptBool("BookShowPriv") ? 1 : 0;
    case Cmd::kShowSpeaker: return o.GetOptBool("BookShowSpeak") ? 1 : 0;
    case Cmd::kBookMenuBar: {
        CToolBarMgr* mgr = m_frame.ToolBars();
        return mgr && IsMenuBarShown(mgr->Store(), kFrameIndex) ? 1 : 0;
    }
    default: break;
    }
    if (cmd >= CMenuTool::kFirstItem && cmd <= CMenuTool::kCompanionItem)
        return m_toolItems && m_toolItems->IsItemChecked(cmd) ? 1 : 0;
    return m_list->GetCommandCheck(cmd);
}

// ---- the note pane's holder

CWorkFile* CBookFrame::GetWorkFile()
{
    return m_frame.WorkFile();
}

CWorkBook* CBookFrame::GetBook()
{
    CWorkFile* wf = m_frame.WorkFile();
    // Points into the open recording, so it must not be kept beyond it; null when none is open.
    return wf ? &wf->book : nullptr;
}

bool CBookFrame::IsEditable()
{
    // A read-only recording can still be edited when it is a web edit, but a growing one cannot,
    // whatever the other flags say.
    const NotesAccess a = m_host.RecordingNotes();
    return a.notes && !a.growing && (!a.readOnly || a.webEdit);
}

void CBookFrame::FieldFocused(int field)
{
    m_frame.PaneFocused(field);
}

void CBookFrame::FocusList(bool backwards)
{
    (void)backwards;
    m_list->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void CBookFrame::SetItemField(uint32_t id, int ctrlId, const std::string& text, bool keepUnchanged)
{
    CWorkBook* book = GetBook();
    if (!book)
        return;
    // Without edit rights nothing is written, yet the list's columns are still refreshed below.
    // keepUnchanged reaches the book only with the note; the speaker and private texts go without
    // it.
    if (IsEditable()) {
        if (ctrlId == kIdNotes)
            book->SetItemNote(id, text.c_str(), keepUnchanged);
        else if (ctrlId == kIdSpeaker)
            book->SetItemText(id, text.c_str());
        else if (ctrlId == kIdPrivNotes)
            book->SetItemPrivNote(id, text.c_str());
        // One mark per item: the sound image's mark at the item's time takes the new text.
        if (IBookSoundImage* snd = m_frame.SoundImage())
            snd->UpdateBook(book->GetItemSec(id), id, book->GetSndImgBookText(id));
    }
    m_list->UpdateNoteColumns(id);
}

IHvkDockHistStore* CBookFrame::DocketHistory()
{
    return m_frame.DocketHistory();
}

void CBookFrame::ShowError()
{
    m_host.MessErrBox();
}
