/*
 * Shows the find or replace form and passes its buttons to a CFindSession, which does the
 * searching. OpenFindDlg creates the dialog, sets its hooks, lets CreateDlg build the controls and
 * the session, and then names the target. User actions go through Act, which hands the session the
 * current values first and updates the buttons afterwards. The session calls back for messages,
 * history entries and the pauses between replacements. Histories and check boxes are stored once,
 * when the dialog closes or is destroyed.
 */
#include "FindDlg.h"

#include "ComboBoxExt.h"
#include "LogFont.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "SymbolKeyFilter.h"
#include "SymbolKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kKeepOutGap = 7;

int QtBoxAnswer(const std::string& text, unsigned style, const QString& title, QWidget* owner)
{
    // The numbers are those of the Windows message box: the low four bits of the style choose the
    // buttons, and the answer is OK, Yes or No. A style other than yes/no gets a single OK button.
    constexpr unsigned kYesNo = 0x4, kIdOk = 1, kIdYes = 6, kIdNo = 7;
    const bool yesNo = (style & 0x0F) == kYesNo;
    const auto buttons = yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    const auto answer = QMessageBox::information(owner, title, QString::fromStdString(text), buttons);
    return answer == QMessageBox::Yes ? kIdYes : answer == QMessageBox::No ? kIdNo : kIdOk;
}

} // namespace

CFindDlg::CFindDlg(CFindDlg** ownerPtr, const std::string& section, GetPosProc getPos, IsShownProc isShown,
    ShowProc show, void* context, QWidget* ownerWnd, CMainOpt& opts)
    : CDlgExt(ownerPtr, ownerWnd), m_callbacks {getPos, isShown, show, context}, m_ownerWnd(ownerWnd), m_opts(opts)
{
    placementSection = section;
    restorePos = 1;
    // One timeout continues the replacing by one step; the session has to ask through
    // ScheduleContinue for each further pause.
    m_replacePause.setSingleShot(true);
    connect(&m_replacePause, &QTimer::timeout, this, [this] {
        if (m_session)
            m_session->ContinueReplace();
        ApplyButtons();
    });
}

// Covers a dialog deleted without being closed, as OpenFindDlg does when the form changes. The
// controls can still be read, because Qt deletes child widgets only in the base class destructor.
CFindDlg::~CFindDlg()
{
    SaveState();
}

bool CFindDlg::CreateDlg(int form, int dlgId, QWidget* parent)
{
    (void)dlgId; // the forms are built in code; the id names the form's help topic
    // The window flags are passed along because setParent with the parent alone clears them and
    // would turn the dialog into a child embedded in its parent.
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    m_nForm = form == kReplaceForm ? kReplaceForm : kFindForm;
    IFindSessionUi& ui = *this;
    m_session = std::make_unique<CFindSession>(m_nForm, m_callbacks, ui);
    BuildControls();
    m_session->SetValues(TakeValues());
    m_session->SetTarget(m_book, m_notes);
    show();
    return true;
}

// Creates only the controls of the chosen form. The pointers to those of the other form stay null,
// and the code shared by both forms tests for that.
void CFindDlg::BuildControls()
{
    const bool replace = m_nForm == kReplaceForm;
    setWindowTitle(replace ? "Replace in Notes" : "Find in Notes");
    auto* grid = new QGridLayout(this);
    m_find = new CComboBoxExt(this);
    m_find->setEditable(true);
    m_find->setInsertPolicy(QComboBox::NoInsert);
    m_find->setMinimumWidth(240);
    auto* findLabel = new QLabel("Find what:", this);
    findLabel->setBuddy(m_find);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    int row = 1;
    if (replace) {
        m_replace = new CComboBoxExt(this);
        m_replace->setEditable(true);
        m_replace->setInsertPolicy(QComboBox::NoInsert);
        auto* replaceLabel = new QLabel("Replace with:", this);
        replaceLabel->setBuddy(m_replace);
        grid->addWidget(replaceLabel, row, 0);
        grid->addWidget(m_replace, row++, 1);
        m_matchCase = new QCheckBox("Match case", this);
        grid->addWidget(m_matchCase, row++, 0, 1, 2);
    } else {
        m_exact = new QCheckBox("Find the exact phrase", this);
        m_phonetic = new QCheckBox("Use a phonetic algorithm", this);
        grid->addWidget(m_exact, row++, 0, 1, 2);
        grid->addWidget(m_phonetic, row++, 0, 1, 2);
    }
    // The empty row below the controls takes up extra height, so the fields stay together at the
    // top.
    grid->setRowStretch(row, 1);

    auto* buttons = new QVBoxLayout;
    m_btnFind = new QPushButton("Find Next", this);
    m_btnFind->setDefault(true);
    buttons->addWidget(m_btnFind);
    if (replace) {
        m_btnReplace = new QPushButton("Replace", this);
        buttons->addWidget(m_btnReplace);
        connect(m_btnReplace, &QPushButton::clicked, this, [this] { OnReplace(); });
    } else {
        m_btnPrev = new QPushButton("Previous", this);
        buttons->addWidget(m_btnPrev);
        connect(m_btnPrev, &QPushButton::clicked, this, [this] { OnPrevious(); });
    }
    auto* close = new QPushButton("Close", this);
    buttons->addWidget(close);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, row + 1, 1);
    connect(m_btnFind, &QPushButton::clicked, this, [this] { OnFindNext(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The character set is asked for through a callback instead of being fixed here, so a note
    // font changed later can still count. The default set stands in when there is no font.
    m_symbols = std::make_unique<CSymbolKeyFilter>(BuildSymbolKeyTable(), [this] {
        LOGFONT font;
        return GetNoteFont(m_opts, font) ? font.lfCharSet : kCharsetDefault;
    });
    for (CComboBoxExt* combo : {m_find, m_replace}) {
        if (!combo)
            continue;
        combo->SubclassChildren();
        // Filled before the signal is connected, so loading the history does not count as a change
        // by the user.
        FillCombo(combo, combo == m_find ? "FindItems" : "ReplaceItems");
        m_symbols->Attach(combo->lineEdit());
        combo->lineEdit()->installEventFilter(this);
        connect(combo, &QComboBox::editTextChanged, this, [this] { OnTextChanged(); });
    }
    if (replace) {
        m_matchCase->setChecked(m_opts.GetOptBool("ReplaceMatchCase"));
    } else {
        m_exact->setChecked(m_opts.GetOptBool("FindExactly"));
        m_phonetic->setChecked(m_opts.GetOptBool("FindUsePhonetic"));
    }
    // Connected after the stored states are set, because the session already exists and setChecked
    // would otherwise reset its find. The match case box is not connected; its state reaches the
    // session with the next Act.
    for (QCheckBox* box : {m_exact, m_phonetic})
        if (box)
            connect(box, &QCheckBox::toggled, this, [this] { OnTextChanged(); });
}

void CFindDlg::FillCombo(QComboBox* combo, const char* option)
{
    const std::vector<std::string> items = m_opts.GetOptStrList(option);
    QSignalBlocker block(combo);
    for (size_t i = 0; i < items.size() && int(i) < kMaxHistory; ++i)
        if (i == 0 || !items[i].empty())
            combo->addItem(QString::fromStdString(items[i]));
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    combo->setEditText(combo->count() > 0 ? combo->itemText(0) : QString());
}

void CFindDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    m_find->setFocus();
    // With the old text selected, typing replaces it at once.
    m_find->lineEdit()->selectAll();
    ApplyButtons();
}

// Reads the form into one set of values; a control the form does not have gives an empty text or
// 0.
FindValues CFindDlg::TakeValues() const
{
    FindValues v;
    if (m_find)
        v.strFind = m_find->currentText().toStdString();
    if (m_replace)
        v.strReplace = m_replace->currentText().toStdString();
    v.bExact = m_exact && m_exact->isChecked() ? 1 : 0;
    v.bUsePhonetic = m_phonetic && m_phonetic->isChecked() ? 1 : 0;
    v.bMatchCase = m_matchCase && m_matchCase->isChecked() ? 1 : 0;
    // The algorithm chosen for the find in files, or its default while that one matches
    // literally.
    v.nPhonAlg = m_opts.GetOptBool("FFindUsePhonetic") ? m_opts.GetOptInt("FFindPhoneticAlg")
                                                       : m_opts.DefOptInt("FFindPhoneticAlg");
    v.nReplaceDelay = m_opts.GetOptInt("ReplaceDelay");
    return v;
}

void CFindDlg::ApplyButtons()
{
    if (!m_session)
        return;
    m_btnFind->setEnabled(m_session->FindEnabled());
    if (m_btnPrev)
        m_btnPrev->setEnabled(m_session->PreviousEnabled());
    if (m_btnReplace)
        m_btnReplace->setEnabled(m_session->ReplaceEnabled());
}

void CFindDlg::OnTextChanged()
{
    ResetFind();
}

void CFindDlg::SetTarget(CWorkBook* book, CWorkInfo* notes)
{
    m_book = book;
    m_notes = notes;
    // A replacement waiting for its pause must not go on in the new book, so the timer is stopped
    // before the session gets the target. The target itself is stored even without a session, and
    // CreateDlg hands it over later.
    m_replacePause.stop();
    if (!m_session)
        return;
    m_session->SetValues(TakeValues());
    m_session->SetTarget(book, notes);
    ApplyButtons();
}

// Does nothing before CreateDlg has made the session. The values are read afresh for every action,
// since options such as the replace delay can change without a signal to this dialog. The buttons
// come last, because the action may have changed what is possible.
void CFindDlg::Act(const std::function<void(CFindSession&)>& action)
{
    if (!m_session)
        return;
    m_session->SetValues(TakeValues());
    action(*m_session);
    ApplyButtons();
}

void CFindDlg::ResetFind()
{
    Act([](CFindSession& s) { s.ResetFind(); });
}

int CFindDlg::FindNext(const FindNextPrm& prm, CFindPos* out, int mayAsk)
{
    // This result stands if there is no session and the action is never called.
    int res = CFindSession::kNotFound;
    Act([&](CFindSession& s) { res = s.FindNext(prm, out, mayAsk); });
    return res;
}

void CFindDlg::OnFindNext(const CFindPos* from)
{
    Act([from](CFindSession& s) { s.OnFindNext(from); });
}

void CFindDlg::OnPrevious()
{
    Act([](CFindSession& s) { s.OnPrevious(); });
}

void CFindDlg::OnReplace()
{
    Act([](CFindSession& s) { s.OnReplace(); });
}

// Returns at once. Starting a running timer restarts it, so at most one continuation is waiting.
void CFindDlg::ScheduleContinue(int delayMs)
{
    // The window that shows the new text draws meanwhile; the session ignores the buttons.
    m_replacePause.start(delayMs);
}

void CFindDlg::AddHistory(bool replace, const std::string& text)
{
    AddHistory(replace ? m_replace : m_find, QString::fromStdString(text));
}

void CFindDlg::AddHistory(QComboBox* combo, const QString& text)
{
    if (!combo)
        return;
    // The list changes, the text in the edit stays: the pass goes on.
    QSignalBlocker block(combo);
    // Removing and inserting entries can change the edit, so its text is saved first and put back
    // at the end. The blocked signals keep these changes from resetting the find.
    const QString edit = combo->currentText();
    // This match ignores case, so adding "Smith" when "smith" is listed removes the old entry and
    // puts the new spelling first.
    const int at = combo->findText(text, Qt::MatchFixedString);
    if (at >= 0)
        combo->removeItem(at);
    combo->insertItem(0, text);
    // Entries are dropped from the end, which holds the oldest.
    while (combo->count() > kMaxHistory)
        combo->removeItem(combo->count() - 1);
    if (at >= 0)
        combo->setCurrentIndex(0);
    // A text that was already listed is shown in its new spelling; otherwise the edit gets back
    // what it had.
    combo->setEditText(at >= 0 ? text : edit);
}

int CFindDlg::ShowMessage(const std::string& text, unsigned style)
{
    // The hook may get a null owner, while the Qt box falls back to this dialog.
    QWidget* owner = m_ownerWnd && m_ownerWnd != this ? m_ownerWnd : nullptr;
    if (messageBox)
        return messageBox(text, style, windowTitle().toStdString(), owner);
    return QtBoxAnswer(text, style, windowTitle(), owner ? owner : this);
}

// Moves the dialog up or down, never sideways, so that it no longer covers the rectangle. A dialog
// that does not touch it, or an empty rectangle, changes nothing.
QRect CFindDlg::KeptOutOf(const QRect& dlg, const QRect& rect, const QRect& work)
{
    if (rect.isEmpty() || !dlg.intersects(rect))
        return dlg;
    const int height = dlg.height();
    const int downTop = rect.top() + rect.height() + kKeepOutGap;
    const int upTop = rect.top() - kKeepOutGap - height;
    const int downMove = downTop - dlg.top();
    const int upMove = dlg.top() - upTop;
    // Computed from top and height, because QRect::bottom() is one less than this sum.
    const int workBottom = work.top() + work.height();
    // Up wins when it is the shorter way and stays inside the work area, or when there is no room
    // below. With the dialog at 100 and 200 high, a rectangle at 250 and 20 high, and a work area
    // from 0 to 1000, up means top 43, a move of 57, and down means 277, a move of 177; it goes to
    // 43. For a rectangle at 150, up would be -57, so it goes down to 177.
    const bool up = (upMove < downMove && upTop >= work.top()) || downTop + height >= workBottom;
    QRect out = dlg;
    out.moveTop(up ? upTop : downTop);
    return out;
}

void CFindDlg::KeepOutOfRect(const QRect& rect)
{
    if (rect.isEmpty() || !isVisible())
        return;
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    const QRect now = frameGeometry();
    const QRect kept = KeptOutOf(now, rect, work);
    // Only the difference is applied, and an unchanged position causes no move.
    if (kept != now)
        move(pos() + (kept.topLeft() - now.topLeft()));
}

bool CFindDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Reports an edit that loses the focus with its selection, so the hook knows where the user
    // was. With "cd" selected in "abcdef" it gets 2 and 4; without a selection it gets the cursor
    // position twice. The event still goes on to the base class.
    if (e->type() == QEvent::FocusOut && lastEdit) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            lastEdit(edit, start, edit->hasSelectedText() ? edit->selectionEnd() : start);
        }
    }
    return CDlgExt::eventFilter(watched, e);
}

std::vector<std::string> CFindDlg::ComboEntries(const QComboBox* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i)
        out.push_back(combo->itemText(i).toStdString());
    return out;
}

void CFindDlg::SaveState()
{
    // Closing and destroying both come here, and the flag makes the second call do nothing.
    // Without a session the controls were never built, so there is nothing to read.
    if (m_saved || !m_session)
        return;
    m_saved = true;
    m_replacePause.stop();
    // Each edit is reported a last time with -1 for both positions, which no report from
    // eventFilter has, so the hook can tell that the edit is going away.
    if (lastEdit)
        for (CComboBoxExt* combo : {m_find, m_replace})
            if (combo)
                lastEdit(combo->lineEdit(), -1, -1);
    m_opts.SetOptStrList("FindItems", ComboEntries(m_find));
    // Only the options of the form shown are written; those of the other form keep their stored
    // values.
    if (m_nForm == kReplaceForm) {
        m_opts.SetOptStrList("ReplaceItems", ComboEntries(m_replace));
        m_opts.SetOptBool("ReplaceMatchCase", m_matchCase->isChecked());
    } else {
        m_opts.SetOptBool("FindExactly", m_exact->isChecked());
        m_opts.SetOptBool("FindUsePhonetic", m_phonetic->isChecked());
    }
}

void CFindDlg::done(int result)
{
    // Saved before the base class closes the dialog, while the controls still hold what the user
    // left.
    SaveState();
    CDlgExt::done(result);
}

CFindDlg* OpenFindDlg(CFindDlg*& slot, int form, const FindDlgOpenPrm& prm)
{
    // Only one of the two forms is open at a time. The deletion also stores the find history,
    // which the new form then loads.
    if (slot && slot->Form() != form)
        delete slot; // clears slot
    // A dialog of the right form is only brought to the front; the hooks and the target in prm are
    // not applied to it.
    if (slot) {
        slot->raise();
        slot->activateWindow();
        return slot;
    }
    if (!prm.opts)
        return nullptr;
    auto* dlg = new CFindDlg(&slot, CFindDlg::kPlacement, prm.callbacks.getPos, prm.callbacks.isShown,
        prm.callbacks.show, prm.callbacks.context, prm.owner, *prm.opts);
    slot = dlg;
    // The hooks are set before CreateDlg shows the window, so messages and focus changes from then
    // on find them.
    dlg->messageBox = prm.messageBox;
    dlg->lastEdit = prm.lastEdit;
    dlg->CreateDlg(form, form == CFindDlg::kReplaceForm ? CFindDlg::kIddReplace : CFindDlg::kIddFind, prm.owner);
    dlg->SetTarget(prm.book, prm.notes);
    return dlg;
}
