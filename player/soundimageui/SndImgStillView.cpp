/*
 * Draws both strips once from fixed settings, through a stand-alone strip host instead of the
 * manager. The constructor fills the host before it initialises the strips, Draw composes them,
 * and Image joins the two results.
 */
#include "SndImgStillView.h"

#include "MemBitmap.h"
#include "SndImgData.h"

#include <QPainter>
#include <QVBoxLayout>

CSndImgStillView::CSndImgStillView(const Settings& s, CReleaseModeDebug* log, QWidget* parent)
    : QWidget(parent), m_s(s), m_overviewCtl(this), m_detailCtl(this)
{
    m_host.selection = s.selection;
    m_host.drawType = s.drawType;
    m_host.booksOnOverview = s.booksOnOverview;
    // Only the address is stored; m_detail is a member too, so it stays valid as long as the host
    // does.
    m_host.detail = &m_detail;
    // The function keeps the log pointer, so a log given here must live as long as the strips may
    // ask for label strips.
    m_host.labelStrips = [log] { return std::make_unique<MemBitmap>(log); };
    m_overviewCtl.setFixedSize(s.width, s.overviewHeight);
    m_detailCtl.setFixedSize(s.width, s.detailHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(&m_overviewCtl);
    box->addWidget(&m_detailCtl);
    m_overview.Init(&m_overviewCtl, SndImgWnd::Overview, &m_host, log);
    m_detail.Init(&m_detailCtl, SndImgWnd::Detail, &m_host, log);
}

void CSndImgStillView::Draw(SndImgData& data)
{
    // Must precede the reads below, which use the copy it takes.
    data.TakeSnapshot();
    const auto& cells = data.DisplaySlots();
    // The detail strip first: the overview shows its range.
    m_detail.Draw(true, cells, data.ImageFormat(), data.Duration(), m_s.position, m_s.detailStart, m_s.levelZoom,
        m_s.secPerPixel);
    m_overview.Draw(true, cells, data.ImageFormat(), data.Duration(), m_s.position, m_s.detailStart, m_s.levelZoom,
        m_s.secPerPixel);
}

QImage CSndImgStillView::Image() const
{
    const QImage& top = m_overviewCtl.Image();
    const QImage& bottom = m_detailCtl.Image();
    // With the default settings, a 64 high overview above a 200 high detail gives 960 x 264. White
    // fills what a narrower picture leaves.
    QImage out(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, top);
    p.drawImage(0, top.height(), bottom);
    return out;
}
