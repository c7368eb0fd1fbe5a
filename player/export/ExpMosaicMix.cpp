/*
 * Arranges several video streams in a grid and draws one frame of each into a single pixel buffer.
 * Init fixes the stream count and the grid, Setup derives cell sizes and the output format from
 * the bitmap infos, and Compose then redraws the buffer for each set of frames, so they are called
 * in that order. Compose does nothing while there is no output format. The two free functions work
 * out picture size and frame rate from plain arrays and a stream mask, without a mixer object.
 */
#include "ExpMosaicMix.h"

#include "ExpFrameDraw.h"

#include "ErrTexts.h"
#include "MessError.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

constexpr uint32_t kInvalidData = 13;

std::string IndexHex(int i)
{
    return BinToHexText(&i, int64_t(sizeof i));
}

} // namespace

CExpMosaicMix::CExpMosaicMix(CMessError* err)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()), m_err(err ? err : m_ownErr.get())
{ }

CExpMosaicMix::~CExpMosaicMix()
{
    Free();
}

// Five streams give 3 columns, since 2 x 2 is too small and 3 x 3 is enough. Above 25 the answer
// is 6, whose 36 cells hold the 31 streams allowed.
int CExpMosaicMix::GridColumns(int streams)
{
    for (int c = 1; c <= 5; ++c)
        if (c * c >= streams)
            return c;
    return 6;
}

bool CExpMosaicMix::Init(int streams)
{
    // Clearing first leaves m_streams at 0 when the count is refused, and Setup then returns
    // false.
    Free();
    if (streams <= 0 || streams > kMaxStreams) {
        m_err->SetError("EXPMOSAICINIT01", 87, {}, IndexHex(streams));
        return false;
    }
    m_streams = streams;
    m_columns = GridColumns(streams);
    m_colWidths.assign(size_t(m_columns), 0);
    // There are as many rows as columns. With 5 streams in 3 columns the third row gets no stream
    // and stays 0 high.
    m_rowHeights.assign(size_t(m_columns), 0);
    return true;
}

bool CExpMosaicMix::Setup(const std::vector<BmiBytes>& infos)
{
    if (m_streams == 0)
        return false;
    m_infos.clear();
    for (int k = 0; k < m_streams; ++k) {
        // 40 bytes is the size of a BITMAPINFOHEADER; a shorter info cannot be read.
        if (size_t(k) >= infos.size() || infos[size_t(k)].size() < 40) {
            m_err->SetError("EXPMOSAICSETUP1", kInvalidData, {}, IndexHex(k));
            return false;
        }
        m_infos.push_back(infos[size_t(k)]);
    }
    std::fill(m_colWidths.begin(), m_colWidths.end(), 0);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), 0);
    int reference = 0;
    for (int k = 0; k < m_streams; ++k) {
        const CBitmapInfo::Header h = CBitmapInfo::Read(m_infos[size_t(k)]);
        int& w = m_colWidths[size_t(k % m_columns)];
        int& ht = m_rowHeights[size_t(k / m_columns)];
        w = std::max(w, std::clamp(h.biWidth, 0, 16384));
        // A negative biHeight marks a top-down bitmap, so the absolute value counts.
        ht = std::max(ht, std::min(std::abs(h.biHeight), 16384));
        // The stream with the most bits per pixel sets the output format; on a tie the earlier
        // stream stays.
        if (h.biBitCount > CBitmapInfo::Read(m_infos[size_t(reference)]).biBitCount)
            reference = k;
    }
    const CBitmapInfo::Header ref = CBitmapInfo::Read(m_infos[size_t(reference)]);
    if (ref.biCompression != hvk::platform::BI_RGB && ref.biCompression != hvk::platform::BI_BITFIELDS) {
        m_err->SetError("EXPMOSAICSETUP2", kInvalidData, {}, IndexHex(reference));
        return false;
    }
    const int width = std::accumulate(m_colWidths.begin(), m_colWidths.end(), 0);
    const int height = std::accumulate(m_rowHeights.begin(), m_rowHeights.end(), 0);
    if (width <= 0 || height <= 0) {
        m_err->SetError("EXPMOSAICSETUP3", kInvalidData, {}, IndexHex(reference));
        return false;
    }
    m_outFmt = ExpComposedFormat(ref, width, height);
    m_pixels.assign(size_t(CBitmapInfo::Read(m_outFmt).biSizeImage), 0);
    return true;
}

void CExpMosaicMix::Compose(const std::vector<const uint8_t*>& frames)
{
    if (m_outFmt.empty())
        return;
    // Without this, empty cells and the margins around smaller frames would still show the
    // previous picture.
    std::fill(m_pixels.begin(), m_pixels.end(), 0);
    const CBitmapInfo::Header pic = CBitmapInfo::Read(m_outFmt);
    for (int k = 0; k < m_streams && size_t(k) < frames.size(); ++k) {
        if (!frames[size_t(k)])
            continue;
        const int col = k % m_columns, row = k / m_columns;
        ExpRect cell;
        // The cell starts where the columns before it end: with widths 640 and 320 the second cell
        // spans 640 to 960.
        cell.left = std::accumulate(m_colWidths.begin(), m_colWidths.begin() + col, 0);
        cell.top = std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + row, 0);
        cell.right = cell.left + m_colWidths[size_t(col)];
        cell.bottom = cell.top + m_rowHeights[size_t(row)];
        ExpDrawCentred(pic, m_pixels.data(), CBitmapInfo::Read(m_infos[size_t(k)]), frames[size_t(k)], cell);
    }
}

void CExpMosaicMix::Free()
{
    m_infos.clear();
    m_outFmt.clear();
    m_pixels.clear();
    m_colWidths.clear();
    m_rowHeights.clear();
    m_streams = m_columns = 0;
}

void ExpMosaicSize(int& width, int& height, const uint32_t* sizes, int count, uint32_t mask)
{
    width = height = 0;
    if (!sizes)
        return;
    // The mask has 32 bits, so streams beyond that cannot be selected.
    count = std::clamp(count, 0, 32);
    int k = 0;
    for (int i = 0; i < count; ++i)
        k += (mask >> i) & 1;
    const int c = k == 0 ? 1 : CExpMosaicMix::GridColumns(k);
    int cols[6] = {}, rows[6] = {};
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (!((mask >> i) & 1))
            continue;
        // The halves are read as signed numbers; one of 0x8000 or more turns negative and cannot
        // enlarge its cell.
        const int w = int16_t(sizes[i] & 0xFFFF), h = int16_t(sizes[i] >> 16);
        // n counts selected streams, not all of them. With mask 1011 the grid has 2 columns, and
        // stream 3, the third selected, lands in column 0 of row 1.
        cols[n % c] = std::max(cols[n % c], w);
        rows[std::min(n / c, 5)] = std::max(rows[std::min(n / c, 5)], h);
        ++n;
    }
    width = std::accumulate(std::begin(cols), std::end(cols), 0);
    height = std::accumulate(std::begin(rows), std::end(rows), 0);
}

double ExpMosaicFps(const double* fps, int count, uint32_t mask)
{
    // A null array or rates of 5 and below leave this value.
    double best = 5;
    for (int i = 0; fps && i < std::clamp(count, 0, 32); ++i)
        if (((mask >> i) & 1) && fps[i] > best)
            best = fps[i];
    return best;
}
