/*
 * Lists the stored states of a recording's bookmarks and notes and rebuilds the one the user
 * picks. FillStates loads the list once, from the constructor, and gives each row its history
 * entry number; OnStateChosen passes that number to StateText, which rebuilds the state into local
 * objects rather than the open recording's models. Both readers of the history take the models'
 * lock before the file's.
 */
#include "BHistDlg.h"

#include "BookWndStrings.h"
#include "HvkBIst.h"
#include "HvkFNote.h"
#include "TimeText.h"
#include "WorkBook.h"
#include "WorkBookExport.h"
#include "WorkFile.h"
#include "WorkInfo.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

namespace {

constexpr uint32_t kAllKinds = 0xFFFFFFFFu;
constexpr uint32_t kCopyFlags
    = BOOKTXT_PUBL | BOOKTXT_PRIV | BOOKTXT_EVENTS | BOOKTXT_CLOCK | BOOKTXT_DATE | BOOKTXT_POS | BOOKTXT_SPEAKER;
constexpr int kPlaceholder = -1;

// Reads n bytes from offset at, lowest byte first: 44 AC 00 00 gives 0xAC44, which is 44100. Bytes
// beyond the end of the buffer count as zero, and n must not exceed 4, the width of the result.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n && at + i < b.size(); ++i)
        v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// The recording's wave parameters, so that the rebuilt bookmarks' positions turn into times.
BookRate RateOf(const CWorkFile& wf)
{
    BookRate r;
    // The fields lie at their WAVEFORMATEX offsets. A format shorter than 16 bytes would not hold
    // them all, so the BookRate then stays as constructed.
    if (wf.pWaveFmt.size() >= 16) {
        r.SamplesPerSec = Le(wf.pWaveFmt, 4, 4);
        r.BytesPerSec = Le(wf.pWaveFmt, 8, 4);
        r.BlockAlign = Le(wf.pWaveFmt, 12, 2);
    }
    return r;
}

} // namespace

CBHistDlg::CBHistDlg(CWorkFile& wf, std::function<void(const char* site)> showError, QWidget* parent)
    : CDlgExt(parent), m_wf(wf), m_showError(std::move(showError))
{
    setWindowTitle(BookUiText(BookUiStr::kHistoryTitle));
    setSizeGripEnabled(true);
    setMinimumSize(kMinWidth, kMinHeight);
    placementSection = "ListWnd\\BIst";
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(BookUiText(BookUiStr::kAsOf), this));
    m_states = new QComboBox(this);
    m_states->setObjectName("states");
    top->addWidget(m_states, 1);
    layout->addLayout(top);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("stateText");
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only, yet it looks like an ordinary edit.
    QPalette p = m_text->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Active, QPalette::Base));
    m_text->setPalette(p);
    layout->addWidget(m_text, 1);
    m_close = new QPushButton(BookUiText(UiStr::kClose), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    layout->addLayout(bottom);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // activated comes only from the user's choice, so setCurrentIndex in FillStates does not load
    // a state.
    connect(m_states, &QComboBox::activated, this, &CBHistDlg::OnStateChosen);
    FillStates();
}

void CBHistDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
}

void CBHistDlg::FillStates()
{
    std::vector<structHvkBIst> entries;
    bool ok = false;
    {
        // Saves change the history: the models' lock first, then the file's.
        std::lock_guard<CWorkInfo::Lock> models(m_wf.csModels);
        std::lock_guard<std::recursive_mutex> file(m_wf.csFile);
        if (CHvkBIst* hist = m_wf.hvk.GetHist())
            ok = hist->ListEntries(entries);
        else
            ok = true;
    }
    // Reported after both locks are released, so that they are not held while the message is up. A
    // recording without a history is no error and only leaves the list empty.
    if (!ok && m_showError)
        m_showError("C8ZFPJXNQE7EINB");
    if (entries.empty())
        return;
    // The last stored state stands first.
    for (const structHvkBIst& e : entries) {
        const std::string text = FileTimeToText(e.ftChange, FTT_DATE | FTT_TIME) + " " + e.editor.strUserLog;
        m_states->insertItem(0, QString::fromStdString(text), int(e.nEntry));
    }
    // The prompt goes in last and so stands above the states; its value -1 keeps it apart from the
    // entry numbers.
    m_states->insertItem(0, QString::fromStdString(BookWndText(BookWndStr::kSelectState)), kPlaceholder);
    m_states->setCurrentIndex(0);
}

bool CBHistDlg::StateText(uint32_t entry, std::string* out)
{
    CHvkBook set;
    structHvkFNote notes;
    {
        // The locks cover only the reading of the history; the text is built from the local copies
        // after they are released.
        std::lock_guard<CWorkInfo::Lock> models(m_wf.csModels);
        std::lock_guard<std::recursive_mutex> file(m_wf.csFile);
        CHvkBIst* hist = m_wf.hvk.GetHist();
        if (!hist || !hist->StateAt(entry, set, notes))
            return false;
    }
    CHvkFNote record;
    record.Set(notes);
    CWorkInfo info;
    info.LoadFNote(record);
    const std::string notesText = info.GetCopyText();
    // Declared before the book, so that it still exists when the book is destroyed.
    BookLock lock;
    CWorkBook book;
    book.SetLock(&lock);
    const BookRate rate = RateOf(m_wf);
    book.SetWaveFmt(&rate);
    book.ReadBook(set, kAllKinds);
    const std::string bookText = GetBookText(book, kCopyFlags, false, false);
    *out = notesText;
    // The line break stands only between two non-empty parts, so a state with notes alone gets no
    // extra one.
    if (!notesText.empty() && !bookText.empty())
        *out += "\r\n";
    *out += bookText;
    return true;
}

void CBHistDlg::OnStateChosen(int index)
{
    // Read before the prompt row is removed, since the removal shifts the other rows down by one.
    const int entry = m_states->itemData(index).toInt();
    if (entry == kPlaceholder)
        return;
    if (m_states->itemData(0).toInt() == kPlaceholder)
        m_states->removeItem(0);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::string text;
    const bool ok = StateText(uint32_t(entry), &text);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        if (m_showError)
            m_showError("L9D6IR1NXBNHFUM");
        return;
    }
    m_text->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
}
