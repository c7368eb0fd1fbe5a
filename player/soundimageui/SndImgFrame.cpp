/*
 * Wraps the sound image view in a docking window and relays between it and the player. After
 * construction InitialUpdate must run: it readies the view and opens the image if a recording is
 * there already. Calls from the player end in the view's Reset, Update or selection methods, while
 * shortcuts and worker requests go out through the host.
 */
#include "SndImgFrame.h"

#include "AccelKeys.h"
#include "CommandIds.h"
#include "DpiInfo.h"
#include "SndImgHost.h"
#include "SndImgView.h"
#include "StringTable.h"
#include "TimeText.h"
#include "UiStrings.h"

#include <QApplication>
#include <QStyle>

#include <cmath>
#include <iterator>

namespace {

constexpr int kIconSndImg = 419;

// The window's title in the program's string table.
constexpr unsigned kTitle = 62910;
const StrTableEntry kSndImgFrameStrings[] = {
    {kTitle, "Sound Image", "Image sonore"},
};
const bool kRegistered = RegisterStringTable(kSndImgFrameStrings, std::size(kSndImgFrameStrings));
// Bookmark commands the main frame carries out itself.
constexpr int kMainBookCmds[]
    = {Cmd::kExpTxt, Cmd::kCopyTxt, Cmd::kPrintTxt, Cmd::kEditDocket, Cmd::kNewBookmark, Cmd::kAttach, Cmd::kNewDocket};

} // namespace

// A main window from 0,0 to 800,600 with a caption of 30 gives 30,30 to 1630,630: moved by the
// caption on both axes and 1600 wide.
DockRect CSndImgFrame::DefaultRect(const DockRect& m, int c)
{
    return {m.left + c, m.top + c, m.left + c + 2 * (m.right - m.left), m.bottom + c};
}

CSndImgFrame::CSndImgFrame(ISndImgHost& host, QWidget* owner, const CAccelTable* accel, const QString& appTitle)
    : CDockFrame(kSlot, nullptr), m_host(host)
{
    stateSection = "ListWnd\\SoundIm";
    if (owner) {
        const QRect f = owner->frameGeometry();
        const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // QRect's right and bottom are the last pixel inside, so 1 is added to make right - left
        // the true width.
        defaultRect = DefaultRect({f.left(), f.top(), f.right() + 1, f.bottom() + 1}, caption);
    }
    (void)kRegistered;
    QString title = UiText(kTitle);
    if (!appTitle.isEmpty())
        title += " - " + appTitle;
    setWindowTitle(title);
    setWindowIcon(QIcon(LoadIconSmall(kIconSndImg)));
    m_view = new CSndImgView(
        host, [this](double sec) { return TimeText(sec); }, this);
    setCentralWidget(m_view);
    // The frame is never smaller than the view's form.
    setMinimumSize(m_view->minimumSizeHint());
    // The withdrawn commands leave the frame's own table, and this must come before Install, which
    // is handed that table. Without accel the table stays as it was constructed.
    if (accel) {
        m_accel = *accel;
        m_accel.RemoveCmds(std::vector<int>(std::begin(Cmd::kWithdrawn), std::end(Cmd::kWithdrawn)));
    }
    AccelKeys::Install(this, m_accel, [this](int cmd) { OnCommand(cmd); });
}

void CSndImgFrame::InitialUpdate()
{
    m_view->OnInitialUpdate();
    if (m_host.HasRecording())
        OpenImage();
}

CSndImgFrame::~CSndImgFrame()
{
    m_host.StopWorker();
}

// Reset only marks the view as stale; the Update after it reads the new recording's length, zoom
// and position.
void CSndImgFrame::OpenImage()
{
    m_host.StartWorker();
    m_view->Reset();
    m_view->Update();
}

// Update asks the host for the length again, so the host must have dropped the recording by now
// for the view to become empty. The worker is not stopped here.
void CSndImgFrame::CloseImage()
{
    m_view->Reset();
    m_view->Update();
}

void CSndImgFrame::ClearSel()
{
    m_view->ClearSel();
}

void CSndImgFrame::SetSelArea(double startSec, double endSec)
{
    m_view->SetSel(startSec, endSec);
}

void CSndImgFrame::RestartAtPos()
{
    m_host.RestartWorkerAtPos();
    ShowCurPos();
}

void CSndImgFrame::ShowCurPos()
{
    m_view->RunCommand(SndImgZoom::kShowCurPos);
}

void CSndImgFrame::UpdateView()
{
    m_view->Update();
}

void CSndImgFrame::OnSpeechOptions()
{
    // The player recomputed the levels already (with or without this window).
    m_view->Update();
}

void CSndImgFrame::OnCommand(int id)
{
    // The main range is tested first. An id outside both ranges is dropped without a message.
    if (id >= Cmd::kMainRangeFirst && id <= Cmd::kMainRangeLast) {
        m_host.MainCommand(id);
        return;
    }
    if (id < Cmd::kBookRangeFirst || id > Cmd::kBookRangeLast)
        return;
    for (int c : kMainBookCmds)
        if (c == id)
            return m_host.MainCommand(id);
    m_host.BookCommand(id);
}

bool CSndImgFrame::GetPosFileTime(double sec, uint64_t* fileTime) const
{
    return m_host.HasRecording() && m_host.GetPosFileTime(sec, fileTime);
}

std::string CSndImgFrame::TimeText(double sec) const
{
    // A position without a clock time is shown by its distance from zero: the sign is dropped, so
    // -5 and 5 give the same text.
    uint64_t ft = 0;
    if (GetPosFileTime(sec, &ft))
        return FileTimeToText(ft, FTT_TIME | FTT_NOLOCAL);
    // Whole seconds, at least "m:ss".
    return SecToClockText(std::fabs(sec), 0, 6);
}
