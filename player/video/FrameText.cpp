/*
 * Paints text onto raw video frames through a QImage. Init checks the frame format and sets up the
 * buffers, SetFrame loads a frame into the image, DrawText and DrawOutlined paint there, and
 * GetFrame writes the result back to the same buffer. YUY2 frames take a detour through an RGB24
 * buffer in both directions. The frame buffer belongs to the caller and must stay valid from
 * SetFrame to GetFrame.
 */
#include "FrameText.h"

#include "MessError.h"
#include "STLHelper.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <functional>

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BI_RGB;

namespace {

std::string HexOf(const BmiBytes& b, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n && i < b.size(); ++i)
        s += FormatStr("%02X", b[i]);
    return s;
}

// The image format that holds the rows of a drawing format as they are, or Invalid.
QImage::Format ImageFormatOf(const CBitmapInfo::Header& h)
{
    // Rows are copied without conversion, so the byte order has to agree: 24-bit bitmap rows store
    // blue first, as Format_BGR888 does.
    if (h.biCompression == BI_RGB && h.biBitCount == 24)
        return QImage::Format_BGR888;
    if (h.biCompression == BI_RGB && h.biBitCount == 32)
        return QImage::Format_RGB32;
    if (h.biCompression == BI_RGB && h.biBitCount == 16)
        return QImage::Format_RGB555;
    if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16)
        return QImage::Format_RGB16;
    return QImage::Format_Invalid;
}

} // namespace

int CFrameText::FontPixelSize(int sizeClass)
{
    switch (sizeClass) {
    case 2: return 13;
    case 3: return 16;
    case 4: return 22;
    default: return 11;
    }
}

void CFrameText::Reset()
{
    m_ready = false;
    m_toRgb.reset();
    m_back.reset();
    m_drawBuffer.clear();
    m_drawFormat.clear();
    m_image = QImage();
}

// Starts from a clean state, and the failures after conversion set-up reset again, so m_ready is
// true only after complete success. The err argument may be null; details then go to a local
// object.
bool CFrameText::Init(int sizeClass, CMessError* err, const BmiBytes& format)
{
    CMessError local;
    CMessError& e = err ? *err : local;
    Reset();
    // 40 bytes is the size of the bitmap info header that Read needs.
    if (format.size() < 40)
        return false;
    m_srcFormat = format;
    const CBitmapInfo::Header h = CBitmapInfo::Read(format);
    m_srcFrameSize = CBitmapInfo::GetImageSize(&h);
    const bool yuy2 = !CBitmapInfo::IsNotYuy2(&h);
    // Four-character codes are far larger than 3, the value of BI_BITFIELDS, so this turns away
    // compressed video other than YUY2. The run-length formats 1 and 2 pass here but are refused
    // by ImageFormatOf below.
    if (h.biCompression > 3 && !yuy2) {
        e.SetError("8IUOUY8TLNGTUM2", 13, {}, HexOf(format, 40));
        return false;
    }
    if (yuy2) {
        m_toRgb = std::make_unique<CPixConv>();
        m_back = std::make_unique<CPixConv>();
        if (!m_toRgb->InitToRgb24(&h, &m_drawFormat)) {
            e.SetError("G8BIQ3AVIBBEHE9", 13, {}, HexOf(format, 40));
            Reset();
            return false;
        }
        const CBitmapInfo::Header d = CBitmapInfo::Read(m_drawFormat);
        m_drawBuffer.assign(size_t(CBitmapInfo::GetImageSize(&d)), 0);
        BmiBytes yuy2Back;
        // Convert receives bare pointers without sizes, so both buffers are checked here against
        // what the converter will read and write.
        if (m_srcFrameSize < m_toRgb->GetSrcSize() || m_drawBuffer.size() < m_toRgb->GetDstSize()) {
            e.SetError("EPUSQILYFKR2QE1", 13, {}, HexOf(format, 40) + " " + HexOf(m_drawFormat, 40));
            Reset();
            return false;
        }
        if (!m_back->InitToYuy2(&d, &yuy2Back)) {
            e.SetError("UV945X1AVXR8V4W", 13, {}, HexOf(m_drawFormat, 40));
            Reset();
            return false;
        }
        const CBitmapInfo::Header y = CBitmapInfo::Read(yuy2Back);
        // GetFrame converts back into the caller's own buffer, so the result must have exactly the
        // size of the source frame.
        if (m_back->GetSrcSize() > m_drawBuffer.size() || CBitmapInfo::GetImageSize(&y) != m_srcFrameSize) {
            e.SetError("BSTGYLCPDHHMJL9", 13, {}, HexOf(m_drawFormat, 40) + " " + HexOf(yuy2Back, 40));
            Reset();
            return false;
        }
    } else {
        m_drawFormat = format;
    }
    const CBitmapInfo::Header d = CBitmapInfo::Read(m_drawFormat);
    const QImage::Format qf = ImageFormatOf(d);
    if (qf == QImage::Format_Invalid || d.biWidth <= 0 || d.biHeight == 0) {
        // Palette pictures and empty ones cannot be painted on.
        e.SetError("Q0C7ZPWH3TNDV6K", 13, {}, HexOf(m_drawFormat, 40));
        Reset();
        return false;
    }
    m_width = d.biWidth;
    // The sign of the height gives the row order: 480 is stored bottom row first, -480 top row
    // first, and both have 480 rows.
    m_height = int(std::llabs(int64_t(d.biHeight)));
    m_bottomUp = d.biHeight > 0;
    m_drawStride = CBitmapInfo::Stride(d.biWidth, d.biBitCount);
    m_image = QImage(m_width, m_height, qf);
    // SetFrame and GetFrame copy m_drawStride bytes per row, so an image row must hold at least
    // that many.
    if (m_image.isNull() || uint64_t(m_image.bytesPerLine()) < m_drawStride) {
        e.SetError("Q0C7ZPWH3TNDV6K", 8, {}, HexOf(m_drawFormat, 40));
        Reset();
        return false;
    }
    CreateFont(sizeClass);
    m_ready = true;
    return true;
}

void CFrameText::CreateFont(int sizeClass)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPixelSize(FontPixelSize(sizeClass));
    m_font = f;
}

// Keeps the pointer for GetFrame and fills the image from it, or with zeros when clear is set. If
// Init failed, clearing still works but nothing is loaded.
void CFrameText::SetFrame(uint8_t* buffer, bool clear)
{
    if (!buffer)
        return;
    m_attached = buffer;
    if (!m_ready) {
        if (clear)
            std::memset(buffer, 0, size_t(m_srcFrameSize));
        return;
    }
    const uint8_t* draw = buffer;
    if (m_toRgb) {
        // Only the RGB copy is zeroed; the YUY2 buffer keeps its old content until GetFrame
        // converts the black picture into it.
        if (clear)
            std::fill(m_drawBuffer.begin(), m_drawBuffer.end(), uint8_t(0));
        else
            m_toRgb->Convert(buffer, m_drawBuffer.data());
        draw = m_drawBuffer.data();
    } else if (clear) {
        std::memset(buffer, 0, size_t(m_srcFrameSize));
    }
    // Copied row by row because the image's rows may be longer than the frame's.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(m_image.scanLine(y), draw + uint64_t(y) * m_drawStride, size_t(m_drawStride));
}

// Painting changes only the image, so the text reaches the frame here. For YUY2 the rows go to
// m_drawBuffer first and are then converted into the attached buffer.
void CFrameText::GetFrame()
{
    if (!m_ready || !m_attached)
        return;
    uint8_t* draw = m_toRgb ? m_drawBuffer.data() : m_attached;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(draw + uint64_t(y) * m_drawStride, m_image.constScanLine(y), size_t(m_drawStride));
    if (m_back)
        m_back->Convert(m_drawBuffer.data(), m_attached);
}

// The image holds the rows in the picture's memory order: a bottom-up picture is painted
// turned over, a top-down one as it is.
void CFrameText::Paint(const std::function<void(QPainter&)>& fn)
{
    QPainter p(&m_image);
    if (m_bottomUp) {
        // Together the two calls map y to m_height - y: in a picture 480 high, 10 becomes 470.
        p.translate(0, m_height);
        p.scale(1, -1);
    }
    p.setFont(m_font);
    fn(p);
}

// Covers the lower two thirds with 5 pixels free at the sides: a 720 by 480 picture gives corners
// (5, 160) and (715, 480).
QRect CFrameText::GetDrawTextRect() const
{
    return QRect(QPoint(5, m_height / 3), QPoint(m_width - 5, m_height));
}

void CFrameText::DrawText(const QString& text)
{
    if (!m_ready || text.isEmpty())
        return;
    const QRect r = GetDrawTextRect();
    Paint([&](QPainter& p) {
        p.setPen(QColor(255, 255, 255));
        p.drawText(QRect(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top()),
            Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, text);
    });
}

// Gives the top left corner for DrawOutlined. In a 720 by 480 picture with no margins, text 100
// wide and 16 high goes to (615, 459) for placement 1. An unknown placement leaves (0, 0) and
// still returns true.
bool CFrameText::GetTextPos(int placement, const QString& text, QPoint* pt, const Margins& m, int* textHeight) const
{
    if (!m_ready || text.isEmpty() || !pt)
        return false;
    *pt = QPoint(0, 0);
    const QFontMetrics fm(m_font);
    if (placement == 2) {
        *pt = QPoint(m.left + 5, m.top + 5);
        if (textHeight)
            *textHeight = fm.size(0, QStringLiteral("A")).height();
        return true;
    }
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    if (textHeight)
        *textHeight = th;
    switch (placement) {
    case 0: *pt = QPoint(m.left + 5, m_height - th - m.bottom - 5); break;
    case 1: *pt = QPoint(m_width - m.right - tw - 5, m_height - th - m.bottom - 5); break;
    case 3: *pt = QPoint(m_width - m.right - tw - 5, m.top + 5); break;
    // Centred while 5 pixels remain on each side; longer text starts at 5 and runs off the right
    // edge, so its beginning stays readable.
    case 4: *pt = QPoint(tw + 10 < m_width ? (m_width - tw) / 2 : 5, m_height / 2 - th - 5); break;
    default: break;
    }
    return true;
}

void CFrameText::DrawOutlined(QPoint pt, QColor colour, const QString& text)
{
    if (!m_ready || text.isEmpty())
        return;
    Paint([&](QPainter& p) {
        // drawText takes the baseline, while pt is the top of the text, so the ascent is added.
        const int base = QFontMetrics(m_font).ascent();
        p.setPen(Qt::black);
        // Eight black copies shifted by one pixel form the outline; the coloured text must come
        // last to lie on top.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    p.drawText(pt + QPoint(dx, dy + base), text);
        p.setPen(colour);
        p.drawText(pt + QPoint(0, base), text);
    });
}
