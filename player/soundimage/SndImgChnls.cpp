/*
 * Queues the audio of each channel, converts it to the image's PCM format and feeds it to the
 * level data in steps of equal length. SetUp comes first; after that appended blocks wait in src,
 * ConvertReady moves them through the converter into pcm, and Mix takes them from there. When the
 * recording already has the image's format, blocks go straight into pcm and conversion does
 * nothing. The bits of m_active decide which buffers are converted and mixed.
 */
#include "SndImgChnls.h"

#include "CodecStrings.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SndImgData.h"
#include "WFmtCodec.h"

#include <algorithm>
#include <cstring>

namespace {

std::string ConvText(size_t srcFill, size_t srcBlock, size_t dstBlock)
{
    return FormatStr("src=%zu/%zu dst=%zu", srcFill, srcBlock, dstBlock);
}

// One block of N bytes out of every frame of stride bytes.
template<size_t N> void CopyBlocks(uint8_t* d, const uint8_t* p, size_t frames, size_t stride)
{
    for (size_t f = 0; f < frames; ++f, d += N, p += stride)
        std::memcpy(d, p, N);
}

} // namespace

bool CSndImgChnls::SetUp(
    const WAVEFORMATEX& rec, const WAVEFORMATEX& img, int count, uint32_t srcBlock, uint32_t mixBlock, CMessError& err)
{
    // Only the pointer is kept, so err must outlive the run.
    m_err = &err;
    m_rec = WFmtDup(&rec);
    m_img = img;
    m_convert = !WFmtIsEqual(&rec, &img);
    m_mixBlock = mixBlock;
    m_chnls.clear();
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<Chnl>();
        c->srcBlock = c->dstBlock = srcBlock;
        if (m_convert && !Open(*c))
            return false;
        // The mixing step grows to the largest conversion output: a requested 1600 bytes with a
        // dstBlock of 2304 gives 2304. The value in force is the one MixBlock returns.
        m_mixBlock = std::max<uint32_t>(m_mixBlock, uint32_t(c->dstBlock));
        c->src.reserve(2 * c->srcBlock);
        c->pcm.reserve(5 * size_t(std::max<uint32_t>(m_mixBlock, srcBlock)));
        m_chnls.push_back(std::move(c));
    }
    m_bufs.assign(size_t(count), nullptr);
    m_lens.assign(size_t(count), 0);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; a count of 3 gives
    // binary 111.
    m_active = count >= 32 ? ~0u : (1u << count) - 1;
    return true;
}

bool CSndImgChnls::Open(Chnl& c)
{
    const uint32_t code = WFmtStreamOpen(c.acm, m_rec.get(), &m_img);
    if (code == hvk::platform::kCodecNotEnabled || code == hvk::platform::kCodecNotPossible) {
        const unsigned id
            = code == hvk::platform::kCodecNotEnabled ? IDS_PB_DRIVER_NOT_ENABLED : IDS_PB_DRIVER_NO_CONVERSION;
        m_err->SetError("LZV42HYGIZZWTY7", code, CodecStrF(id, WFmtTagText(m_rec.get()).c_str()));
        return false;
    }
    if (code != 0) {
        m_err->SetError("YQORPS6RNT6Q07V", code, MmErrText(code));
        return false;
    }
    // The size is worked out in a local, so on failure c.srcBlock still holds the requested size
    // for the error text.
    size_t src = c.srcBlock;
    if (!AcmStreamBufSizes(c.acm, m_rec.get(), &m_img, src, c.dstBlock)) {
        m_err->SetError("RQR5PNVYJWZ7HDZ", 13, {}, ConvText(c.srcBlock, c.srcBlock, c.dstBlock));
        return false;
    }
    c.srcBlock = src;
    return true;
}

// The converter is reset along with the buffers, or its leftover state would run into the audio
// that follows a gap.
void CSndImgChnls::Clear(Chnl& c)
{
    c.src.clear();
    c.pcm.clear();
    if (c.acm.IsOpen())
        c.acm.Reset();
}

void CSndImgChnls::SetActive(uint32_t active)
{
    // Only buffers whose bit goes from 1 to 0 are emptied: from binary 111 to 101 that is buffer
    // 1.
    for (size_t i = 0; i < m_chnls.size(); ++i)
        if ((m_active >> i & 1) && !(active >> i & 1))
            Clear(*m_chnls[i]);
    m_active = active;
}

void CSndImgChnls::Reset()
{
    for (auto& c : m_chnls)
        Clear(*c);
}

// Gathers one channel out of interleaved frames; p points at that channel's block in the first
// frame. Three frames with stride 4 and n 2 yield 6 bytes, read from offsets 0, 4 and 8. With
// stride equal to n the blocks are adjacent and one insert does it.
void CSndImgChnls::AppendFrames(int i, const uint8_t* p, size_t frames, size_t stride, size_t n)
{
    Chnl& c = *m_chnls[size_t(i)];
    auto& dst = m_convert ? c.src : c.pcm;
    if (stride == n) {
        dst.insert(dst.end(), p, p + frames * n);
        return;
    }
    const size_t old = dst.size();
    dst.resize(old + frames * n);
    // Taken only after the resize, which may move the storage.
    uint8_t* d = dst.data() + old;
    // A sample of PCM is a block: copies of a known size are moves, not calls.
    switch (n) {
    case 1: CopyBlocks<1>(d, p, frames, stride); break;
    case 2: CopyBlocks<2>(d, p, frames, stride); break;
    case 4: CopyBlocks<4>(d, p, frames, stride); break;
    default:
        for (size_t f = 0; f < frames; ++f, d += n, p += stride)
            std::memcpy(d, p, n);
    }
}

bool CSndImgChnls::ConvertReady(bool atEnd)
{
    if (!m_convert)
        return true;
    for (size_t i = 0; i < m_chnls.size(); ++i) {
        Chnl& c = *m_chnls[i];
        if ((m_active >> i & 1) && (atEnd || c.src.size() >= c.srcBlock) && !Convert(c, atEnd))
            return false;
    }
    return true;
}

// Offers the converter everything waiting in src, not just one srcBlock, and appends the result to
// pcm. At the end of the data it also runs with an empty src, so that the converter can give up
// what it still holds.
bool CSndImgChnls::Convert(Chnl& c, bool atEnd)
{
    const size_t fill = c.src.size();
    c.out.clear();
    size_t used = 0;
    const unsigned flags = hvk::platform::kConvBlockAlign | (atEnd ? hvk::platform::kConvEnd : 0);
    const uint32_t code = c.acm.Convert(c.src.data(), fill, flags, c.out, used);
    if (code != 0) {
        m_err->SetError("D1EROA38A0DKE4B", code, MmErrText(code), ConvText(fill, c.srcBlock, c.dstBlock));
        return false;
    }
    // A count above fill would make the erase below run past the end of src.
    if (used > fill) {
        m_err->SetError("9T1CDNGBHHJXRHT", 0, MmErrText(5), ConvText(fill, c.srcBlock, c.dstBlock));
        return false;
    }
    if (c.out.empty() && !atEnd && fill > 0) {
        if (used == 0) {
            m_err->SetError("T9RLENDSUT2JJYZ", 0, MmErrText(5), ConvText(fill, c.srcBlock, c.dstBlock));
            return false;
        }
        // A block codec that took input and gave nothing: silence of its length keeps the
        // slots at their times. (The MPEG parser keeps a partial frame instead: it decodes
        // later, so nothing is lost there.)
        if (c.acm.SourceBlockAlign() > 1) {
            // The length follows from the two byte rates: 65 bytes at 1625 bytes per second are 40
            // ms, which is 640 bytes at 16000. It is cut to whole 16-bit samples and to dstBlock.
            size_t n = size_t(double(used) * m_img.nAvgBytesPerSec / std::max<uint32_t>(m_rec->nAvgBytesPerSec, 1));
            n = std::min(n / 2 * 2, c.dstBlock);
            g_ReleaseModeDebProt.Output(0,
                FormatStr(
                    "60BG1YL2ZN8CY6N (cbDstLengthUsed == 0)\r\n%s\r\n", ConvText(fill, c.srcBlock, c.dstBlock).c_str())
                    .c_str());
            c.out.assign(n, 0);
        }
    }
    c.pcm.insert(c.pcm.end(), c.out.begin(), c.out.end());
    // What the converter did not take waits for the next blocks.
    c.src.erase(c.src.begin(), c.src.begin() + long(atEnd ? fill : used));
    return true;
}

// Each round takes the same number of bytes from every active channel, so one channel that is
// short stops them all. At the end of the data the shortest one sets the length: with 1000 and 600
// bytes waiting, 600 are mixed, then the second is empty and the loop ends with 400 left in the
// first.
CSndImgChnls::MixEnd CSndImgChnls::Mix(SndImgData& data, bool atEnd, const std::atomic<bool>& stop)
{
    size_t taken = 0;
    MixEnd end = MixEnd::More;
    for (;;) {
        size_t l = m_mixBlock;
        bool any = false;
        for (size_t i = 0; i < m_chnls.size(); ++i) {
            if (!(m_active >> i & 1))
                continue;
            const size_t fill = m_chnls[i]->pcm.size() - taken;
            if (fill < m_mixBlock && (!atEnd || fill == 0)) {
                any = false;
                break;
            }
            l = std::min(l, fill);
            any = true;
        }
        l &= ~size_t(1);
        if (!any || l == 0)
            break;
        if (stop) {
            end = MixEnd::Cancel;
            break;
        }
        for (size_t i = 0; i < m_chnls.size(); ++i) {
            const bool on = m_active >> i & 1;
            // An inactive channel keeps its place in the arrays with a null pointer and length 0,
            // which MixAndAdd counts as absent.
            m_bufs[i] = on ? m_chnls[i]->pcm.data() + taken : nullptr;
            m_lens[i] = on ? uint32_t(l) : 0;
        }
        // A refusal comes before any PCM is used, so taken does not move and the bytes stay
        // queued.
        if (!data.MixAndAdd(m_bufs.data(), m_lens.data(), int(m_chnls.size()), uint32_t(l))) {
            end = MixEnd::NoSlot;
            break;
        }
        taken += l;
        if (stop) {
            end = MixEnd::Cancel;
            break;
        }
    }
    // The used bytes are removed once after all rounds, so the remaining PCM is shifted only once
    // per call.
    if (taken)
        for (size_t i = 0; i < m_chnls.size(); ++i)
            if (m_active >> i & 1) {
                auto& q = m_chnls[i]->pcm;
                q.erase(q.begin(), q.begin() + long(std::min(taken, q.size())));
            }
    return end;
}
