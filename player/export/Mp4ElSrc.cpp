/*
 * Turns engine-written part files and recorded frames into samples and sample descriptions for MP4
 * tracks. The Create methods share one course: NewPartFile reserves a name, the engine fills the
 * file under it, and Finish turns the engine's result into an open reader or a removed file.
 * CMp4ElSrcFix needs Init first, which borrows the frame list and data file and extracts the
 * parameter sets. After that ReadSample alone moves its cursor, so size, duration and sync flag
 * must be asked before the sample is read. GetSpsPps and BuildStsd depend on the same byte
 * offsets.
 */
#include "Mp4ElSrc.h"

#include "BeBytes.h"
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpMp4Prm.h"
#include "File64.h"
#include "FileException.h"
#include "H264Frame.h"
#include "MessError.h"
#include "VideoFilePrm.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char* CMp4ElSrc::KindName(int32_t kind)
{
    switch (kind) {
    case stpAudio: return "stpAudio";
    case stpFixed: return "stpFixed";
    case stpRecode: return "stpRecode";
    case stpDCut: return "stpDCut";
    case stpRepeat: return "stpRepeat";
    default: return "unkn";
    }
}

bool CMp4ElSrc::GetSpsPps(std::vector<uint8_t>* out)
{
    std::vector<uint8_t> d;
    if (!out || !GetStsd(&d)) {
        m_err->AddPoint("06X4W8DOJCJNFS9");
        return false;
    }
    // Reads bytes 114 to 117 and keeps the low half, the SPS length at 116. With a 10-byte SPS,
    // the PPS length lies at 129 and 130 and the PPS starts at 131.
    const size_t a = d.size() >= 118 ? MuBe::U32(&d[114]) & 0xFFFF : 0;
    const size_t c = d.size() >= 121 + a ? (size_t(d[119 + a]) << 8 | d[120 + a]) : 0;
    // Lengths that could not be read were taken as 0 above, so a box that is too short is caught
    // here before anything is copied from it.
    if (d.size() < 118 || d.size() < 121 + a + c) {
        m_err->SetError(
            "7FUGU9H46A7UMRP", 0, "InvStruct", BinToHexText(d.data(), int64_t(std::min<size_t>(d.size(), 500))));
        return false;
    }
    if (a + c > 200) {
        m_err->SetError(
            "LFE6ZTKMUXO6MPR", 0, "InvStruct", BinToHexText(d.data(), int64_t(std::min<size_t>(d.size(), 500))));
        return false;
    }
    out->assign(d.begin() + 118, d.begin() + long(118 + a));
    out->insert(out->end(), d.begin() + long(121 + a), d.begin() + long(121 + a + c));
    return true;
}

// ---- file sources ----

bool CMp4ElSrcFl::NewPartFile(const std::string& folder, const std::string& prefix)
{
    CFile64 f;
    if (const uint32_t code = f.CreateUniqueFile(folder, prefix, ".tmp", CFile64::uniqueNoCompression, false)) {
        m_err->SetError("4CZOLVQPNHCLDK2", code, {}, folder);
        return false;
    }
    // Only the path is kept, because the engine is given the part file by name.
    m_path = f.GetFilePath();
    f.Abort();
    return true;
}

void CMp4ElSrcFl::RemovePartFile(const char* logSite)
{
    if (m_path.empty())
        return;
    // A file that is already gone is no failure; other errors are only logged and do not change
    // the export's result.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        char line[600];
        std::snprintf(line, sizeof line, "%s error=%d, del tmp-file %s\r\n", logSite, errno, m_path.c_str());
        m_err->Prot(line);
    }
    // With the path empty, a second call does nothing.
    m_path.clear();
}

int CMp4ElSrcFl::Finish(int res, const char* handler, const char* logSite, const char* failSite, const char* readSite)
{
    if (res < 0) {
        RemovePartFile(logSite);
        m_err->AddPoint(failSite);
        return -1;
    }
    if (res == 0) {
        // A cancelled part has no reader that would remove its file.
        RemovePartFile(logSite);
        return 0;
    }
    m_reader = std::make_unique<CMp4Multi>(m_err, handler);
    if (!m_reader->Open(m_path)) {
        m_err->AddPoint(readSite);
        return -1;
    }
    return 1;
}

int CMp4ElSrcFl::CreateAudioPart(const std::string& folder, const std::string& prefix, CFile64* audio,
    const WAVEFORMATEX* wfx, CExpMp4Prm* prm, const ExportArea::structExpEmpty* empty)
{
    if (!NewPartFile(folder, prefix))
        return -1;
    const int r
        = m_proc->ExpCreateMp4(m_path, 0xFF01, audio, wfx, nullptr, nullptr, nullptr, prm, false, empty, nullptr, -1);
    return Finish(r, "soun", "5OHIVS7HNH5BW6K", "VQTVVOWQTVGKGM3", "QU00S4LINU3A71L");
}

int CMp4ElSrcFl::CreateRecodedPart(const std::string& folder, const std::string& prefix, const WAVEFORMATEX* wfx,
    uint32_t lengthMs, CFile64* data, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, int stream,
    CExpMp4Prm* prm, bool forceReencode, const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* active)
{
    if (!NewPartFile(folder, prefix))
        return -1;
    const uint64_t avg = wfx ? wfx->nAvgBytesPerSec : 0;
    const uint64_t align = wfx ? wfx->nBlockAlign : 0;
    // The number of audio bytes that last lengthMs, in whole blocks: 176400 bytes per second for
    // 333 ms give 58741, rounded up to 58744 with blocks of 4. The 64-bit operands keep the
    // product from overflowing, and without an audio format both factors are 0.
    const int64_t clock = int64_t(DspRoundUp(avg * lengthMs / 1000, align));
    // The stream number goes into the high byte, so stream 2 is passed as 0x0200.
    const int r = m_proc->ExpCreateMp4(m_path, uint16_t((stream & 0xFF) << 8), nullptr, wfx, data, frames, desc, prm,
        forceReencode, empty, active, clock);
    return Finish(r, "vide", "3FQX2XQCRP6S9XP", "R9OISS008Q6VMQO", "7BZUWBIOY6TIPOV");
}

int CMp4ElSrcFl::CreateBlackPart(const std::string& folder, const std::string& prefix, uint32_t lengthMs,
    const WAVEFORMATEX* wfx, const CVideoFilePrm* desc, CExpMp4Prm* prm, const ExportArea::structExpEmpty* empty,
    int index)
{
    if (!NewPartFile(folder, prefix))
        return -1;
    const int r = m_proc->ExpCreateFixMp4(m_path, wfx, desc, prm, nullptr, empty, index, lengthMs);
    return Finish(r, "vide", "MYL9HS2844BL1OO", "K8XF18Z3WU7BLXI", "7BZUWBIOY6TIPOV");
}

int CMp4ElSrcFl::CreateTitlePart(const std::string& folder, const std::string& prefix, const WAVEFORMATEX* wfx,
    const CVideoFilePrm* desc, CExpMp4Prm* prm, const Exp::CPtcPos* active)
{
    if (!NewPartFile(folder, prefix))
        return -1;
    const int r = m_proc->ExpCreateFixMp4(m_path, wfx, desc, prm, active, nullptr, -1, 3000);
    return Finish(r, "vide", "ZC774OPR63PXD76", "BYD031UCJ0JFZ7I", "BYD031UCJ0JFZ7I");
}

namespace {

// The bit-rate box the writer puts into a sample entry describes its own part only: without
// it the entries of parts encoded alike are equal, and one track can hold them.
void DropBitRateBox(std::vector<uint8_t>& stsd)
{
    if (stsd.size() < 24)
        return;
    // The first entry starts at byte 16, after the box header, version and entry count; only this
    // entry is searched.
    const uint32_t entry = MuBe::U32(&stsd[16]);
    const bool visual = std::memcmp(&stsd[20], "avc1", 4) == 0;
    // Child boxes follow the fixed fields of the entry, 86 bytes for video and 36 for audio. For
    // video that is byte 102, where BuildStsd places its "avcC" box.
    const size_t childrenAt = 16 + (visual ? 86 : 36);
    if (entry < childrenAt - 16 || 16 + size_t(entry) > stsd.size())
        return;
    for (size_t at = childrenAt; at + 8 <= 16 + size_t(entry);) {
        const uint32_t size = MuBe::U32(&stsd[at]);
        // A size below 8 cannot cover the box's own header, and 0 would keep the loop on the same
        // spot forever. The description is then left as it is.
        if (size < 8 || at + size > 16 + size_t(entry))
            return;
        if (std::memcmp(&stsd[at + 4], "btrt", 4) == 0) {
            stsd.erase(stsd.begin() + long(at), stsd.begin() + long(at + size));
            // Both enclosing sizes must shrink with the removed box: taking 20 bytes out of an
            // entry of 170 leaves 150, and the whole box goes from 186 to 166.
            MuBe::PutU32(&stsd[16], entry - size);
            MuBe::PutU32(&stsd[0], uint32_t(stsd.size()));
            return;
        }
        at += size;
    }
}

} // namespace

bool CMp4ElSrcFl::GetStsd(std::vector<uint8_t>* out)
{
    if (!m_reader || !out)
        return false;
    CMP4::CBox box;
    if (!m_reader->GetStsd(&box)) {
        m_err->AddPoint("8DRJ4I7NLTZI5QI");
        return false;
    }
    out->resize(size_t(box.size));
    ErPr_ERR_DESCR d;
    if (!box.file->Read(out->data(), int64_t(box.start), int32_t(box.size), &d)) {
        m_err->SetFromDescr("22474QOS9XLQQZV", &d);
        return false;
    }
    DropBitRateBox(*out);
    return true;
}

// ---- the pass-through source ----

int CMp4ElSrcFix::Init(const Exp::SrcCadrList* frames, int64_t first, int64_t last, uint32_t shiftMs, CFile64* data,
    const CVideoFilePrm* desc, const CExpMp4Prm* prm, int stream)
{
    const bool headed
        = prm && stream >= 0 && size_t(stream) < prm->seqHeaders.size() && !prm->seqHeaders[size_t(stream)].empty();
    if (!headed || !frames || !desc || first < 0 || last < 0 || size_t(last) >= frames->size()
        || size_t(first) >= frames->size() || first >= last) {
        char t[96];
        std::snprintf(t, sizeof t, "frames %" PRId64 "-%" PRId64 " of %zu", first, last, frames ? frames->size() : 0);
        m_err->SetError("FMVZSZF1J0VTLBM", 13, {}, t);
        return -1;
    }
    // Durations are differences of neighbouring times, so a time that goes back would have no
    // valid duration. Equal times are accepted.
    for (int64_t n = first + 1; n <= last; ++n)
        if ((*frames)[size_t(n)].time < (*frames)[size_t(n - 1)].time) {
            char t[96];
            std::snprintf(t, sizeof t, "frame %" PRId64 ": %d ms after %d ms", n, (*frames)[size_t(n)].time,
                (*frames)[size_t(n - 1)].time);
            m_err->SetError("FMVZSZF1J0VTLBM", 13, {}, t);
            return -1;
        }
    // The list and the data file are borrowed and must outlive this source.
    m_frames = frames, m_first = first, m_last = last, m_cur = first;
    m_shift = shiftMs, m_data = data;
    // The height may be negative, as in bitmaps stored top-down; the description needs its
    // absolute value.
    m_width = uint32_t(desc->m_nWidth), m_height = uint32_t(std::abs(desc->m_nHeight));
    // A frame rate of 25 gives 25000 units per second, so one millisecond is 25 units.
    m_timeScale = uint32_t(desc->m_nFrameRate) * 1000;
    const std::vector<uint8_t>& head = prm->seqHeaders[size_t(stream)];
    CH264Frame::NAL n;
    // The stored header has start codes, which are stripped here. If a set occurs more than once,
    // the last one is kept.
    while (CH264Frame::GetNextNal(head.data(), uint32_t(head.size()), CH264Frame::kAnnexB, n, n, true)) {
        const uint8_t* p = head.data() + n.offset + n.prefix;
        if (n.size > n.prefix && (n.type == 7 || n.type == 8))
            (n.type == 7 ? m_sps : m_pps).assign(p, p + (n.size - n.prefix));
    }
    // BuildStsd copies bytes 1 to 3 of the SPS, so a shorter one cannot be described.
    if (m_sps.size() < 4 || m_pps.empty()) {
        m_err->SetError("TQ07SQ9JI2OEMSB", 13, {}, BinToHexText(head.data(), int64_t(head.size())));
        return -1;
    }
    return 1;
}

uint32_t CMp4ElSrcFix::GetSampleSize()
{
    if (!InRange())
        return 0;
    const Exp::_SrcCadrInf& f = Cur();
    // The leading headLen bytes of a record are not part of the sample; ReadSample skips the same
    // number in the file.
    return f.size > f.headLen ? f.size - f.headLen : 0;
}

uint32_t CMp4ElSrcFix::GetSampleDuration()
{
    if (!InRange())
        return 0;
    // A sample lasts from the previous frame's time to its own. At 25000 units per second, frames
    // at 1000 and 1040 ms give 1000 units. The first frame counts from the part's base time less
    // the shift, but not from below 0: base 5000 and shift 200 give 4800. SetBaseTime must
    // therefore come before the first duration is asked.
    int64_t prev = m_cur > m_first ? (*m_frames)[size_t(m_cur - 1)].time
                                   : (m_baseTime > m_shift ? int64_t(m_baseTime) - m_shift : 0);
    // Durations in 64 bits; a sample never lasts less than one unit of the timescale.
    const int64_t d = (int64_t(Cur().time) - prev) * int64_t(m_timeScale) / 1000;
    return uint32_t(std::clamp<int64_t>(d, 1, UINT32_MAX));
}

bool CMp4ElSrcFix::IsSyncSample(uint32_t /*n*/)
{
    return InRange() && Cur().key;
}

const Exp::_SrcCadrInf* CMp4ElSrcFix::GetSampleInfo()
{
    return InRange() ? &Cur() : nullptr;
}

bool CMp4ElSrcFix::ReadSample(const uint8_t** out)
{
    if (!InRange())
        return false;
    const Exp::_SrcCadrInf& f = Cur();
    const uint32_t size = GetSampleSize();
    // Growing to twice the need saves reallocations for slightly larger frames. The pointer handed
    // out is into this buffer, so the next call overwrites or moves the data.
    if (m_buf.size() < size)
        m_buf.resize(size_t(size) * 2);
    try {
        m_data->Seek64(f.pos + f.headLen, CFile64::begin);
        const uint32_t got = m_data->Read(m_buf.data(), size);
        if (got < size) {
            char t[96];
            std::snprintf(t, sizeof t, "off=%" PRId64 ", sz=%u, rd=%u", int64_t(f.pos + f.headLen), size, got);
            m_err->SetError("WTNQFKU6BZLGANB", 13, {}, t);
            return false;
        }
    } catch (CFileException* e) {
        m_err->SetFileError("1FWNY407E0P4XLY", e);
        // The exception arrives as a pointer, and the handler has to free it.
        delete e;
        return false;
    }
    *out = m_buf.data();
    // The cursor moves only after a complete read, so after a failure the same sample is still the
    // current one.
    ++m_cur;
    return true;
}

std::vector<uint8_t> CMp4ElSrcFix::BuildStsd(
    uint16_t width, uint16_t height, const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps)
{
    // g is the "avcC" box: both sets plus 19 bytes of header, fixed fields, counts and lengths. h
    // adds the 86 bytes of the video entry, and the whole box 16 more. Sets of 10 and 4 bytes give
    // 33, 119 and 135.
    const uint32_t g = uint32_t(sps.size() + pps.size() + 19), h = g + 86;
    std::vector<uint8_t> b(h + 16, 0);
    uint8_t* p = b.data();
    MuBe::PutU32(p, h + 16);
    std::memcpy(p + 4, "stsd", 4);
    MuBe::PutU32(p + 12, 1);
    MuBe::PutU32(p + 16, h);
    std::memcpy(p + 20, "avc1", 4);
    p[31] = 1; // data reference index
    p[48] = uint8_t(width >> 8), p[49] = uint8_t(width);
    p[50] = uint8_t(height >> 8), p[51] = uint8_t(height);
    p[53] = 0x48, p[57] = 0x48; // 72 dpi in 16.16
    p[65] = 1;                  // frame count
    // The compressor name is a length byte followed by text in a 32-byte field, whose rest stays
    // zero.
    p[66] = 10;
    std::memcpy(p + 67, "AVC Coding", 10);
    p[99] = 0x18;
    p[100] = p[101] = 0xFF;
    MuBe::PutU32(p + 102, g);
    std::memcpy(p + 106, "avcC", 4);
    p[110] = 1;
    // Profile, compatibility flags and level are repeated from the SPS, right after its one-byte
    // unit header.
    std::memcpy(p + 111, sps.data() + 1, 3);
    // Declares four-byte unit lengths in the samples and one SPS.
    p[114] = 0xFF, p[115] = 0xE1;
    p[116] = uint8_t(sps.size() >> 8), p[117] = uint8_t(sps.size());
    std::memcpy(p + 118, sps.data(), sps.size());
    uint8_t* q = p + 118 + sps.size();
    q[0] = 1;
    q[1] = uint8_t(pps.size() >> 8), q[2] = uint8_t(pps.size());
    std::memcpy(q + 3, pps.data(), pps.size());
    return b;
}

bool CMp4ElSrcFix::GetStsd(std::vector<uint8_t>* out)
{
    // m_frames stays null until Init has accepted its arguments.
    if (!out || !m_frames)
        return false;
    *out = BuildStsd(uint16_t(m_width), uint16_t(m_height), m_sps, m_pps);
    return true;
}
