/*
 * Resizes RGB24 frames to a fixed output size, keeping the aspect ratio with black borders, and
 * adapts their number to a frame rate. After a successful InitVideoResampler, SubmitFrame scales a
 * frame into a pooled sample and asks OutputsFor how often it goes out: not at all, once or
 * repeated. GetFrame hands out one sample per call until it gives null. The next SubmitFrame
 * discards what was not fetched, so the caller should empty GetFrame in between.
 */
#include "VideoResampler.h"

#include "ListItemsAllocator.h"

#include "ErrDescr.h"
#include "ReleaseModeDebug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stands in for a missing sink, so the Print calls need no null test.
CReleaseModeDebProt g_silent;

// Without a descriptor to fill, the failure is thrown instead of returned, so callers passing null
// must expect an exception.
bool Fail(ErPr_ERR_DESCR* d, const char* function)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, 87, function, nullptr, __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_SYSTEM, 87, function, nullptr, __FILE__, __LINE__);
    return false;
}

std::string HeaderText(const CBitmapInfo::Header& h)
{
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d, %u bits, c=0x%X, sz=%u", h.biWidth, h.biHeight, unsigned(h.biBitCount),
        h.biCompression, h.biSizeImage);
    return text;
}

CBitmapInfo::Header Rgb24Header(int width, int height)
{
    CBitmapInfo::Header h {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = hvk::platform::BI_RGB;
    h.biSizeImage = uint32_t(CBitmapInfo::GetImageSize(&h));
    return h;
}

// Source index and weight (sixteenths) of each destination coordinate of one dimension.
struct Tap {
    int index;
    // Share of the pixel after index, 0..16; the pixel at index gets the rest.
    int weight;
};

// Aligns pixel centres. Enlarging 2 to 4 gives the centres -0.25, 0.25, 0.75 and 1.25, hence
// (0,0), (0,4), (0,12) and (0,16): the outer pixels repeat the edge and the inner ones blend.
std::vector<Tap> Taps(int s, int t)
{
    std::vector<Tap> taps(size_t(std::max(t, 0)));
    const float ratio = float(s) / float(t);
    for (int i = 0; i < t; ++i) {
        const float c = (float(i) + 0.5f) * ratio - 0.5f;
        int d = int(std::floor(c));
        const float frac = c - float(d);
        // Beyond the edge centres the weight is pinned: 0 takes the first pixel alone, 16 on index
        // s - 2 the last one alone. A single source pixel gets index 0 and weight 0.
        int w;
        if (d < 0)
            d = 0, w = 0;
        else if (d > s - 2)
            d = std::max(s - 2, 0), w = s > 1 ? 16 : 0;
        else
            w = int(frac * 16 + 0.5f);
        taps[size_t(i)] = {d, w};
    }
    return taps;
}

} // namespace

VideoResampler::VideoResampler() : m_sink(&g_silent) { }

VideoResampler::~VideoResampler()
{
    Reset();
    // Comes after Reset, which first releases the sample still held from this pool.
    CListItemsAllocator::ReleaseHeld(&m_pool);
}

// Bilinear scaling in integers: the horizontal pass scales values by 16 and the vertical one by 16
// again, so the final shift by 8 removes 256 and the 128 rounds. White stays white: (255 x 256 +
// 128) >> 8 = 255.
void VideoResampler::Scale(const uint8_t* src, int srcW, int srcH, int srcStride, bool srcTopDown, uint8_t* dst,
    int dstW, int dstH, int dstStride)
{
    const std::vector<Tap> cols = Taps(srcW, dstW), rows = Taps(srcH, dstH);
    const int lastCol = srcW - 1, lastRow = srcH - 1;
    // Rows are taken bottom line first, as the output stores them.
    auto srcRow = [&](int r) {
        const int mem = srcTopDown ? lastRow - r : r;
        return src + size_t(mem) * size_t(srcStride);
    };
    // Two horizontally scaled rows are kept, so output lines between the same source rows do not
    // compute them again.
    std::vector<int> cache[2] = {std::vector<int>(size_t(dstW) * 3), std::vector<int>(size_t(dstW) * 3)};
    int cached[2] = {-1, -1};
    auto horizontal = [&](int r) -> const std::vector<int>& {
        for (int k = 0; k < 2; ++k)
            if (cached[k] == r)
                return cache[k];
        // The row returned as "top" is still in use through its reference when "bottom" is
        // computed, so the other slot has to be overwritten.
        const int k = cached[0] == r - 1 ? 1 : 0; // keep the row just above
        const uint8_t* s = srcRow(r);
        std::vector<int>& out = cache[k];
        for (int x = 0; x < dstW; ++x) {
            const Tap t = cols[size_t(x)];
            const uint8_t* p0 = s + t.index * 3;
            // The clamp matters for a source one pixel wide, where index + 1 would lie outside the
            // row.
            const uint8_t* p1 = s + std::min(t.index + 1, lastCol) * 3;
            for (int c = 0; c < 3; ++c)
                out[size_t(x) * 3 + size_t(c)] = p0[c] * 16 + (p1[c] - p0[c]) * t.weight;
        }
        cached[k] = r;
        return out;
    };
    for (int y = 0; y < dstH; ++y) {
        const Tap t = rows[size_t(y)];
        const std::vector<int>& top = horizontal(t.index);
        const std::vector<int>& bottom = horizontal(std::min(t.index + 1, lastRow));
        uint8_t* o = dst + size_t(y) * size_t(dstStride);
        const int g = t.weight;
        for (int i = 0; i < dstW * 3; ++i)
            o[i] = uint8_t((top[size_t(i)] * (16 - g) + bottom[size_t(i)] * g + 128) >> 8);
    }
}

bool VideoResampler::InitVideoResampler(CReleaseModeDebug* sink, const BmiBytes& src, uint32_t dstWidth,
    uint32_t dstHeight, uint32_t rate, bool grow, ErPr_ERR_DESCR* d)
{
    m_sink = sink ? sink : &g_silent;
    const CBitmapInfo::Header h = CBitmapInfo::Read(src);
    m_sink->Print(0, "InitVideoResampler: [%s]->%ux%u, %u, fps grow=%i", HeaderText(h).c_str(), dstWidth, dstHeight,
        rate, grow ? 1 : 0);
    // Must run before the counters are cleared, since it logs the rates of the previous run from
    // them.
    Reset();
    m_ready = false;
    m_submitted = m_handedOut = 0;
    // The limit of 16384 per side keeps sizes within 32 bits: 16384 x 16384 x 3 is 805,306,368
    // bytes.
    if (CBitmapInfo::IsNotRgb24(&h) || h.biWidth <= 0 || CBitmapInfo::GetImageSize(&h) == 0 || dstWidth == 0
        || dstHeight == 0 || dstWidth > 16384 || dstHeight > 16384 || h.biWidth > 16384 || std::abs(h.biHeight) > 16384)
        return Fail(d, "InitVideoResampler");
    m_src = h;
    m_rate = rate;
    m_grow = grow;
    m_dst = Rgb24Header(int(dstWidth), int(dstHeight));
    // The wider shape decides which side fills the output: 1920x1080 into 640x640 has a ratio of
    // 1.78 against 1, so the width becomes 640, the height 360, and m_offY 140.
    const double x = double(h.biWidth) / std::abs(h.biHeight);
    int fitW, fitH;
    if (x > double(dstWidth) / dstHeight) {
        fitW = int(dstWidth);
        fitH = std::max(1, int(dstWidth / x + 0.499999));
    } else {
        fitH = int(dstHeight);
        fitW = std::max(1, int(dstHeight * x + 0.499999));
    }
    m_fit = Rgb24Header(fitW, fitH);
    m_offX = (int(dstWidth) - fitW) / 2;
    m_offY = (int(dstHeight) - fitH) / 2;
    m_scaled.assign(m_fit.biSizeImage, 0);
    m_srcStride = int(CBitmapInfo::Stride(h.biWidth, 24));
    m_fitStride = int(CBitmapInfo::Stride(fitW, 24));
    m_dstStride = int(CBitmapInfo::Stride(int(dstWidth), 24));
    // A negative value marks that no frame has come yet; the first one sets the origin of the
    // slots.
    m_firstTime = -1;
    m_halfPeriod = (10'000'000 / (rate ? rate : 25)) >> 1;
    m_slots = 0;
    m_ready = true;
    m_sink->Print(0, "InitVideoResampler: sz=[%s], dst=[%s]", HeaderText(m_fit).c_str(), HeaderText(m_dst).c_str());
    return true;
}

void VideoResampler::FillSample(const uint8_t* frame, CMediaSampleData* s)
{
    const bool topDown = m_src.biHeight < 0;
    const int srcH = std::abs(m_src.biHeight);
    // Equal size alone is not enough for a plain copy: top-down input must have its rows reversed,
    // which Scale does.
    if (m_src.biWidth == m_dst.biWidth && srcH == m_dst.biHeight && !topDown) {
        std::memcpy(s->bytes, frame, s->size);
        return;
    }
    if (m_fit.biWidth == m_dst.biWidth && m_fit.biHeight == m_dst.biHeight) {
        Scale(frame, m_src.biWidth, srcH, m_srcStride, topDown, s->bytes, m_dst.biWidth, m_dst.biHeight, m_dstStride);
        return;
    }
    Scale(
        frame, m_src.biWidth, srcH, m_srcStride, topDown, m_scaled.data(), m_fit.biWidth, m_fit.biHeight, m_fitStride);
    // Clears the whole picture to black first, so the borders hold no leftovers from an earlier
    // use of the sample.
    for (int y = 0; y < m_dst.biHeight; ++y)
        std::memset(s->bytes + size_t(y) * size_t(m_dstStride), 0, size_t(m_dst.biWidth) * 3);
    for (int y = 0; y < m_fit.biHeight; ++y)
        std::memcpy(s->bytes + size_t(m_offY + y) * size_t(m_dstStride) + size_t(m_offX) * 3,
            m_scaled.data() + size_t(y) * size_t(m_fitStride), size_t(m_fit.biWidth) * 3);
}

// Counts output slots from the first frame, rounding to the nearest. At 25 fps a slot is 400,000
// units: after frames at 0 and 400,000 two slots are filled, so one at 500,000 falls into slot 1
// and is dropped. One at 1,600,000 falls into slot 4 and goes out three times with m_grow,
// otherwise once.
uint32_t VideoResampler::OutputsFor(int64_t time)
{
    if (m_firstTime < 0) {
        m_firstTime = time;
        m_slots = 1;
        return 1;
    }
    if (m_rate == 0)
        return 1;
    // The slot the frame falls into, counted from the first frame in whole periods.
    const int64_t period = 2 * m_halfPeriod;
    const int64_t slot = (time - m_firstTime + m_halfPeriod) / period;
    if (slot < int64_t(m_slots))
        return 0; // that slot is filled already
    const uint32_t n = m_grow ? uint32_t(std::min<int64_t>(slot - m_slots + 1, 1000)) : 1;
    // Needs the previous frame's time, so SubmitFrame may update m_lastTime only after this call.
    // In the example, (1,600,000 - 400,000) / 3 gives a step of 400,000.
    m_timeStep = n > 1 ? (time - m_lastTime) / n : 0;
    m_slots = uint32_t(slot) + 1;
    return n;
}

bool VideoResampler::SubmitFrame(const uint8_t* frame, uint32_t size, int64_t time, ErPr_ERR_DESCR* d)
{
    ++m_submitted;
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
    m_remaining = 0;
    // When time runs backwards, the last time is set just before the new one, so that a step
    // computed from it is not negative.
    if (m_firstTime >= 0 && time < m_lastTime) {
        m_sink->Print(0, "!!! VideoResampler::SubmitFrame: %lld>%lld", (long long)m_lastTime, (long long)time);
        m_lastTime = time - 10;
    }
    // The size must match the header's biSizeImage exactly and also cover the computed image; a
    // header with a size of 0 is therefore refused here.
    if (!m_ready || !frame || size != m_src.biSizeImage || size < CBitmapInfo::GetImageSize(&m_src))
        return Fail(d, "VideoResampler::SubmitFrame");
    CMediaSampleData* s = NewMediaSampleData(&m_pool, m_dst.biSizeImage, d);
    if (!s)
        return false;
    s->time = time;
    s->flags = 17;
    FillSample(frame, s);
    m_current = s;
    m_remaining = OutputsFor(time);
    if (m_remaining == 0) {
        m_current->Release();
        m_current = nullptr;
    }
    m_lastTime = time;
    return true;
}

// A null sample with a true result means that nothing is left. Otherwise the reference passes to
// the caller, who has to release it.
bool VideoResampler::GetFrame(CMediaSampleData** out, ErPr_ERR_DESCR* d)
{
    *out = nullptr;
    if (m_remaining == 0 || !m_current)
        return true;
    ++m_handedOut;
    --m_remaining;
    CMediaSampleData* given = m_current;
    m_current = nullptr;
    // The next repeat is copied before the current sample leaves, as the caller may change it
    // afterwards. If no sample can be had, the current one is released too and the remaining
    // repeats are dropped.
    if (m_remaining > 0) {
        CMediaSampleData* next = NewMediaSampleData(&m_pool, given->size, d);
        if (!next) {
            given->Release();
            m_remaining = 0;
            return false;
        }
        std::memcpy(next->bytes, given->bytes, given->size);
        next->time = given->time + m_timeStep;
        next->secondTime = given->secondTime + m_timeStep;
        next->flags = given->flags;
        m_current = next;
    }
    *out = given;
    return true;
}

// Logs the average rates if frames went in and out: 250 frames over 100,000,000 units (10 s) make
// 25.00 fps. The counters and m_ready keep their values; InitVideoResampler resets those.
void VideoResampler::Reset()
{
    if (m_submitted && m_handedOut) {
        const int64_t span = m_lastTime - m_firstTime;
        const double in = span >= 1 ? m_submitted * 1e7 / double(span) : 0;
        const double out = span >= 1 ? m_handedOut * 1e7 / double(span) : 0;
        m_sink->Print(0, "VideoResampler, fps %6.2f->%6.2f", in, out);
    }
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
    m_remaining = 0;
}
