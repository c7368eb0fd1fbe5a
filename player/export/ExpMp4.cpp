// The final MP4 file of an MP4 export: one audio track and one video track per exported
// stream, each cut into parts by the preparation and delivered by its output track. The
// samples go, interleaved by time, into a temporary media-data file while the tables are
// collected; then the file is written: ftyp, moov (mvhd and the traks, each first built in a
// temporary file of its own), udta, mdat and, with metadata, the metadata box. Placement is
// exact, so the native-information file of a reversible export can name where every recorded
// frame's payload landed.
#include "ExpDataProc.h"
#include "ExpMetaXml.h"
#include "ExpMp4Prm.h"
#include "File64.h"
#include "FileException.h"
#include "H264Frame.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "Mp4Multi.h"
#include "Mp4PrepSrc.h"
#include "Mp4SrcTrack.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "VideoFilePrm.h"

#include "BeBytes.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Written behind the uuid box header, ahead of the metadata text.
const uint8_t kMetaUuid[16]
    = {0x5a, 0x3e, 0x91, 0xc4, 0x2d, 0x07, 0x4f, 0x8b, 0xa1, 0x6c, 0x3b, 0xe9, 0x70, 0xd2, 0x58, 0x1f};

// The Put functions append big-endian numbers, the byte order of MP4 boxes: 0x0100 becomes 01 00.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        b.push_back(uint8_t(v >> (8 * k)));
}

void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    Put32(b, uint32_t(v >> 32)), Put32(b, uint32_t(v));
}

// The identity matrix of MP4 headers: the first two diagonal values are 1.0 in 16.16 format, the
// last is 1.0 in 2.30.
void PutMatrix(std::vector<uint8_t>& b)
{
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m)
        Put32(b, v);
}

// A file of the MP4 layer under a unique temporary name, removed at the end.
struct TempMu {
    std::string path;
    CFileMuPltf file;
    CFileBuf buf;
    CMP4::CBStack stack;
    // The file is closed before its name is removed. An empty path keeps the file, which is how
    // WriteOutput preserves the finished export.
    ~TempMu()
    {
        file.Close();
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

// State of writing one MP4 file. Index 0 is the audio and index k the video stream k - 1 in the
// per-track vectors and in the mask; m_order lists the same indexes in file order. Run prepares
// the tracks, Interleave fills the media file and the tables, and WriteOutput puts the final file
// together.
class CExpMp4Assembly {
public:
    CExpMp4Assembly(CExpDataProc& p, CExpMp4Prm& prm) : m_p(p), m_err(p.Err()), m_prm(prm) { }
    int Run(CFile64* audio, const std::vector<CFile64*>& files, const std::vector<const Exp::SrcCadrList*>& lists,
        const std::vector<const CVideoFilePrm*>& descs, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty& empty, const std::vector<Exp::CPtcPos>* ptcPos, bool redraw);

private:
    // k must stay below 64, the width of the mask.
    bool InMask(size_t k) const { return (m_mask >> k & 1) != 0; }
    bool Wait();
    bool NewTemp(TempMu& t, const char* site);
    // Like DescrFail, returns false so that a caller can record and leave in one statement.
    bool Fail13(const char* site, const std::string& text)
    {
        m_err.SetError(site, 13, {}, text);
        return false;
    }
    bool DescrFail(const char* site, const ErPr_ERR_DESCR& d)
    {
        m_err.SetFromDescr(site, &d);
        return false;
    }
    int Interleave();
    bool AudioStep();
    int VideoChunk(size_t k);
    bool AppendMedia(const uint8_t* data, uint32_t size);
    bool WriteTrakHead(size_t k);
    bool WriteTrakTail(size_t k, bool wide, uint64_t base);
    bool WriteOutput(int* res);
    void Progress(int phase, double fraction);

    CExpDataProc& m_p;
    CMessError& m_err;
    CExpMp4Prm& m_prm;
    size_t m_n = 1;
    // Bit 0 is the audio, which is present from the start; Run adds the video tracks that have
    // data.
    uint64_t m_mask = 1;
    std::vector<size_t> m_order; // the traks in the order they are placed
    std::vector<uint32_t> m_ids; // per track: its track id (by placement)
    std::vector<std::unique_ptr<CMp4SrcTrack>> m_tracks;
    std::vector<std::unique_ptr<TempMu>> m_traks;
    // m_done marks a track as finished for the whole file, m_roundDone just until the audio has
    // moved on.
    std::vector<bool> m_done, m_roundDone;
    std::vector<uint32_t> m_frames;
    TempMu m_media;
    // Bytes in the temporary media file so far. Chunk offsets are collected relative to its start
    // and get the final base when the tables are written.
    uint64_t m_mediaPos = 0;
    // m_audioEnd is the time the audio has reached in ms; it limits how far the video tracks may
    // go in a round.
    uint32_t m_audioEnd = 0, m_total = 0;
    uint64_t m_movieDuration = 0; // ms
    Mp4HvkNWr* m_native = nullptr;
    // The frame the native writer expects next; m_nativeNext is its track index, stream number
    // plus 1, or -1 when no frame is expected.
    const Exp::_SrcCadrInf* m_nativeFrame = nullptr;
    int m_nativeNext = -1;
    // Set by AppendMedia and cleared at the start of each round, to notice a round that makes no
    // progress.
    bool m_wrote = false;
    std::vector<uint8_t> m_sample;
    std::string m_out;
    const std::vector<const Exp::SrcCadrList*>* m_lists = nullptr;
};

bool CExpMp4Assembly::Wait()
{
    return m_p.HoldAndCheck();
}

// Turns progress within a phase into a percentage of the whole. Halfway through phase 1 gives 40 +
// 0.5 x 10 = 45.
void CExpMp4Assembly::Progress(int phase, double fraction)
{
    static const double kWeight[4] = {0.4, 0.1, 0.1, 0.4};
    double base = 0;
    for (int i = 0; i < phase; ++i)
        base += kWeight[i] * 100;
    m_p.BeforeBlock(int(base + fraction * 100 * kWeight[phase]));
}

// CFile64 creates the file under a unique name, then the MP4 layer opens it again by path. The
// path is stored before that second opening, so the destructor removes the file even if the
// opening fails.
bool CExpMp4Assembly::NewTemp(TempMu& t, const char* site)
{
    CFile64 f;
    const std::string folder
        = m_p.TempFolder().empty() ? std::filesystem::temp_directory_path().string() : m_p.TempFolder();
    if (const uint32_t code = f.CreateUniqueFile(
            folder, m_p.TempPrefix().empty() ? "hvk" : m_p.TempPrefix(), ".tmp", CFile64::uniqueNoCompression, false)) {
        m_err.SetError(site, code, {}, folder);
        return false;
    }
    t.path = f.GetFilePath();
    f.Abort();
    ErPr_ERR_DESCR d;
    if (!t.file.Open(t.path, CFileMuPltf::kMustExist, &d))
        return DescrFail(site, d);
    t.buf.Attach(&t.file, 256);
    if (!t.stack.InitFromFile(&t.buf, &d))
        return DescrFail(site, d);
    return true;
}

// Works out file order and track ids. With n = 4, mainIndex = 1 and all mask bits set, the order
// is 0, 2, 1, 3 and the ids of tracks 0 to 3 are 1, 3, 2, 4. Tracks outside the mask are not
// placed and keep id 0. n counts the audio and must be at least 1.
void CExpDataProc::Mp4Placement(
    size_t n, int32_t mainIndex, uint64_t mask, std::vector<size_t>* placed, std::vector<uint32_t>* ids)
{
    // The audio first, then the main stream's track, then the others in stream order.
    std::vector<size_t> order {0};
    // mainIndex counts streams, so the track is one higher. A negative or too large value selects
    // the first video track.
    const size_t main = mainIndex >= 0 && size_t(mainIndex) < n - 1 ? size_t(mainIndex) + 1 : 1;
    if (n > 1)
        order.push_back(main);
    for (size_t v = 1; v < n; ++v)
        if (v != main)
            order.push_back(v);
    placed->clear();
    ids->assign(n, 0);
    // Ids follow the placement, so the first video trak in the file has id 2.
    for (size_t k : order)
        if (mask >> k & 1) {
            placed->push_back(k);
            (*ids)[k] = uint32_t(placed->size());
        }
}

// Runs the assembly and turns exceptions into recorded errors with result -1. Exceptions thrown as
// pointers are freed here after their content has been taken over, each by its matching release.
int CExpDataProc::ExpMp4(CFile64* audio, const std::vector<CFile64*>& frameFiles,
    const std::vector<const Exp::SrcCadrList*>& frameLists, const std::vector<const CVideoFilePrm*>& descs,
    CExpMp4Prm& prm, const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty,
    const std::vector<Exp::CPtcPos>* ptcPos, bool redraw)
{
    m_pErr->Prot("ExpMp4>>\r\n");
    int res = -1;
    try {
        CExpMp4Assembly a(*this, prm);
        res = a.Run(audio, frameFiles, frameLists, descs, pos, empty, ptcPos, redraw);
    } catch (CFileException* e) {
        m_pErr->SetFileError("Z8MQ3XK6TW1NB4R", e);
        delete e;
        res = -1;
    } catch (COneErrInfo* e) {
        m_pErr->SetFromOneErr("Z8MQ3XK6TW1NB4R", e);
        delete e;
        res = -1;
    } catch (ErPr_ERR_DESCR* d) {
        m_pErr->SetFromDescr("Z8MQ3XK6TW1NB4R", d);
        ErPr_FreeErrDescr(d);
        res = -1;
    } catch (...) {
        m_pErr->SetFromException("Z8MQ3XK6TW1NB4R");
        res = -1;
    }
    // 0 stands for cancelled; with an error recorded the result has to be a failure instead.
    if (res == 0 && m_pErr->IsError())
        res = -1;
    m_pErr->Prot(FormatStr("ExpMp4<< %d\r\n", res));
    return res;
}

int CExpMp4Assembly::Run(CFile64* audio, const std::vector<CFile64*>& files,
    const std::vector<const Exp::SrcCadrList*>& lists, const std::vector<const CVideoFilePrm*>& descs,
    const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty,
    const std::vector<Exp::CPtcPos>* ptcPos, bool redraw)
{
    // The first format available wins: the one set for MP4 audio, then the job's output format,
    // then the wave format of the processor.
    const WAVEFORMATEX* fmt = m_p.GetMp4AudioFmt() ? m_p.GetMp4AudioFmt()
        : m_p.Job().pOutFmt                        ? m_p.Job().pOutFmt.get()
                                                   : m_p.GetWaveFmt();
    m_out = m_p.OutFileName();
    // The three vectors are read with the same index below, so they must be equally long.
    if (!audio || !fmt || m_out.empty() || files.size() != lists.size() || files.size() != descs.size()) {
        m_err.SetError("F0XK7QW2ZT5NB8M", 87, {}, m_out);
        return -1;
    }
    m_n = files.size() + 1;
    m_lists = &lists;
    // A stream without a file, frames or description gets no bit and therefore no track.
    for (size_t k = 1; k < m_n; ++k)
        if (files[k - 1] && lists[k - 1] && !lists[k - 1]->empty() && descs[k - 1])
            m_mask |= uint64_t(1) << k;
    CExpDataProc::Mp4Placement(m_n, m_prm.mainIndex, m_mask, &m_order, &m_ids);
    const uint32_t audioMs = CMp4PrepSrc::R(WFmtBytesToSec(fmt, int64_t(audio->GetLength64()), -1));
    m_tracks.resize(m_n);
    for (size_t k = 0; k < m_n; ++k) {
        if (!InMask(k))
            continue;
        if (!Wait())
            return 0;
        Mp4ElParts parts;
        int r;
        if (k == 0) {
            CMp4PrepSrcA prep(&m_err, &m_p, m_p.TempFolder(), m_p.TempPrefix());
            r = prep.InitAudioData(audio, fmt, &m_prm, &empty, &parts);
        } else {
            CMp4PrepSrcV prep(&m_err, &m_p, m_p.TempFolder(), m_p.TempPrefix());
            const Exp::CPtcPos* active = ptcPos && k - 1 < ptcPos->size() ? &(*ptcPos)[k - 1] : nullptr;
            // A span record with neither positions nor text is passed on as no record at all.
            if (active && active->pos.empty() && active->strText.empty())
                active = nullptr;
            r = prep.InitVideoData(files[k - 1], lists[k - 1], descs[k - 1], int(k - 1), fmt, audioMs, &m_prm, &pos,
                &empty, active, redraw, &parts);
        }
        // The parts move into the track before r is examined, so they have an owner on the failure
        // and cancel paths too.
        m_tracks[k] = std::make_unique<CMp4SrcTrack>(&m_err, std::move(parts));
        if (r < 0) {
            m_err.AddPoint("A1ZQ5XK8TW2NB7M");
            return -1;
        }
        if (r == 0)
            return 0;
        if (!m_tracks[k]->Init()) {
            m_err.AddPoint("S6WK1QZ9TX4NB2M");
            return -1;
        }
    }
    m_p.BeginPass();
    if (!NewTemp(m_media, "D4QX8KZ2TW7NB1M"))
        return -1;
    m_err.Prot("ExpMp4: create 'mdat' file [" + m_media.path + "]\r\n");
    // Just 1 leads on to the output file; 0 for cancelled and -1 for failed go straight back to
    // the caller.
    const int r = Interleave();
    if (r != 1)
        return r;
    int res = -1;
    // The outcome is read from res, which stays -1 unless WriteOutput reports done (1) or
    // cancelled (0).
    WriteOutput(&res);
    return res;
}

bool CExpMp4Assembly::AppendMedia(const uint8_t* data, uint32_t size)
{
    ErPr_ERR_DESCR d;
    // m_mediaPos has to match the length of the file, because the chunk offsets are taken from it.
    // An empty sample writes nothing but still counts as progress.
    if (size && m_media.file.Write(data, int32_t(size), &d) != size)
        return DescrFail("V3KX9QZ1TW5NB8M", d);
    m_mediaPos += size;
    m_wrote = true;
    return true;
}

// Places audio samples until the track is more than 200 ms past where this call began, each sample
// in a chunk of its own. With 64 ms samples that makes four: the check sees 0, 64, 128 and 192 ms,
// then stops at 256. Returns true both at this limit and at the end of the track, which m_done
// tells apart.
bool CExpMp4Assembly::AudioStep()
{
    CMp4SrcTrack& t = *m_tracks[0];
    const uint32_t start = t.GetTimeMs();
    bool pending = false;
    int32_t descr = 0;
    for (;;) {
        if (!t.HasSample()) {
            // The chunk of the sample written in the previous turn is recorded here or just below,
            // so it is entered on both ways out of the loop.
            if (pending)
                t.AddChunk(1, uint32_t(descr));
            m_done[0] = true;
            return true;
        }
        if (pending)
            t.AddChunk(1, uint32_t(descr)), pending = false;
        if (t.GetTimeMs() - start > 200)
            return true;
        descr = t.GetDescrIndex();
        const uint32_t size = t.GetSampleSize();
        t.AddSampleTime();
        t.AddSampleSize(size);
        // Must be taken before AppendMedia moves m_mediaPos on.
        t.AddChunkOffset(m_mediaPos);
        const uint8_t* p = nullptr;
        if (!t.ReadSample(&p) || !AppendMedia(p, size)) {
            m_err.AddPoint("L8ZQ2XK5TW9NB3M");
            return false;
        }
        pending = true;
    }
}

// One chunk of video track k: -1 failed, 0 the track gives no more this round, 1 go on.
int CExpMp4Assembly::VideoChunk(size_t k)
{
    // Samples are added to one chunk until the track ends, the sample description changes, the
    // time limit is reached or another track has the next native frame.
    CMp4SrcTrack& t = *m_tracks[k];
    uint32_t inChunk = 0;
    int32_t chunkDescr = -1;
    // Does nothing for an empty chunk, so each exit can call it without checking.
    const auto endChunk = [&] {
        if (inChunk)
            t.AddChunk(inChunk, uint32_t(chunkDescr));
        inChunk = 0;
    };
    for (;;) {
        if (!t.HasSample()) {
            // The native writer still expects a frame of this track, so its frame list and the
            // track do not agree.
            if (m_nativeNext == int(k)) {
                Fail13("G2WQ7XK4ZT9NB1M",
                    FormatStr(
                        "pos: vid: %u, tbl=%u", t.GetTimeMs(), m_nativeFrame ? uint32_t(m_nativeFrame->time) : 0));
                return -1;
            }
            endChunk();
            m_roundDone[k] = m_done[k] = true;
            return 0;
        }
        const int32_t d = t.GetDescrIndex();
        const uint32_t tm = t.GetTimeMs();
        // The first sample decides: MP4 tables give one sample description per chunk, so a change
        // needs a new chunk.
        if (chunkDescr < 0)
            chunkDescr = d;
        const bool audioDone = m_done[0];
        // Video may not pass the audio while audio is still coming. After its end one more second
        // is allowed: with audio ending at 60000 ms a frame at 60900 is placed, while one at 61001
        // finishes the track.
        if (d != chunkDescr || tm > (audioDone ? m_audioEnd + 1000 : m_audioEnd)) {
            endChunk();
            m_roundDone[k] = true;
            if (audioDone && tm > m_audioEnd + 1000)
                m_done[k] = true; // what lies beyond the audio is left out
            return 0;
        }
        const bool native = t.IsPassThrough();
        // Pass-through frames are written in the native writer's order across all tracks, so this
        // track steps back until its turn comes. If the expected track has stopped for the round,
        // this one stops as well; otherwise the loop in Interleave would keep calling it in vain.
        if (native && m_nativeNext != -1 && m_nativeNext != int(k)) {
            endChunk();
            if (m_roundDone[size_t(m_nativeNext)])
                m_roundDone[k] = true;
            return 0;
        }
        if (native && m_native) {
            const Exp::_SrcCadrInf* inf = t.GetSampleInfo();
            const uint32_t frameTime = t.GetSampleEndMs() - t.GetTimeShift();
            if (!m_nativeFrame) {
                Fail13("G2WQ7XK4ZT9NB1M", FormatStr("pos: vid: %u", tm));
                return -1;
            }
            // Position in the recording and time must both equal those of the expected frame, or
            // the native file would describe a different payload.
            if (!inf || inf->pos != m_nativeFrame->pos || int64_t(frameTime) != m_nativeFrame->time) {
                Fail13("G2WQ7XK4ZT9NB1M",
                    FormatStr("pos: vid: %u (off=%" PRId64 "), tbl=%u (off=%" PRId64 ")", frameTime,
                        inf ? int64_t(inf->pos) : -1, uint32_t(m_nativeFrame->time), int64_t(m_nativeFrame->pos)));
                return -1;
            }
        }
        t.AddSampleTime();
        // m_frames[k] is still the zero-based index of this sample; it is raised after the write.
        if (t.IsSyncSample(m_frames[k]))
            t.AddSyncSample(m_frames[k]);
        // One offset per chunk is enough, as the samples of a chunk lie directly behind one
        // another.
        if (inChunk == 0)
            t.AddChunkOffset(m_mediaPos);
        const uint32_t size = t.GetSampleSize();
        const uint8_t* p = nullptr;
        if (!t.ReadSample(&p)) {
            m_err.AddPoint("W5KQ1XZ8TW3NB6M");
            return -1;
        }
        const uint8_t* out = p;
        uint32_t outSize = size;
        if (native) {
            // Start codes become 4-byte lengths, as the sample description says.
            std::vector<CH264Frame::NAL> nals;
            m_sample.clear();
            CH264Frame::NAL n;
            while (CH264Frame::GetNextNal(p, size, CH264Frame::kAnnexB, n, n, false)) {
                nals.push_back(n);
                // n.size includes the start code. A unit of 100 bytes with a 3-byte start code is
                // stored as the length 97 plus 97 bytes, 101 in all.
                Put32(m_sample, n.size - n.prefix);
                m_sample.insert(m_sample.end(), p + n.offset + n.prefix, p + n.offset + n.size);
            }
            out = m_sample.data(), outSize = uint32_t(m_sample.size());
            // The writer gets the converted bytes and their position, because those are what ends
            // up in the MP4 file.
            if (m_native && !m_native->MatchFrame(out, outSize, m_mediaPos, nals)) {
                Fail13("G2WQ7XK4ZT9NB1M", FormatStr("pos: vid: %u, native frame does not match", tm));
                return -1;
            }
        }
        // The converted size counts here, since 3-byte start codes make the sample longer than it
        // was read.
        t.AddSampleSize(outSize);
        if (!AppendMedia(out, outSize))
            return -1;
        ++inChunk, ++m_frames[k];
        if (native && m_native) {
            int s = -1;
            m_nativeFrame = m_native->NextFrame(&s);
            m_nativeNext = m_nativeFrame ? s + 1 : -1;
            // Another track writes next, or no native frame is left, so the chunk cannot continue.
            // The track is not finished for the round and will be called again.
            if (m_nativeNext != int(k)) {
                endChunk();
                return 1;
            }
        }
    }
}

// Works in rounds: the audio advances by about 200 ms, then the video tracks catch up to it.
// Returns 1 when all tracks are finished, 0 when cancelled and -1 on failure.
int CExpMp4Assembly::Interleave()
{
    m_done.assign(m_n, false);
    m_roundDone.assign(m_n, false);
    m_frames.assign(m_n, 0);
    // Tracks that are not exported count as finished, otherwise the loop would wait for them.
    for (size_t k = 0; k < m_n; ++k)
        m_done[k] = !InMask(k);
    m_native = m_prm.nativeWriter;
    if (m_native) {
        // The frames the native writer refers to are these streams' lists.
        m_native->SetSources(m_lists->data(), int(m_lists->size()));
        // The first expected frame must be known before any pass-through sample is placed.
        int s = -1;
        m_nativeFrame = m_native->NextFrame(&s);
        m_nativeNext = m_nativeFrame ? s + 1 : -1;
    }
    m_total = m_tracks[0]->GetDurationMs();
    uint32_t lastLog = 0;
    while (std::find(m_done.begin(), m_done.end(), false) != m_done.end()) {
        if (!Wait())
            return 0;
        m_wrote = false;
        const auto doneBefore = std::count(m_done.begin(), m_done.end(), true);
        if (!m_done[0] && !AudioStep())
            return -1;
        m_audioEnd = m_tracks[0]->GetTimeMs();
        std::fill(m_roundDone.begin(), m_roundDone.end(), false);
        // Several passes are needed, because the native order can switch between tracks many times
        // within one round.
        for (bool any = true; any;) {
            any = false;
            for (size_t k = 1; k < m_n; ++k) {
                if (m_done[k] || m_roundDone[k])
                    continue;
                any = true;
                if (VideoChunk(k) < 0)
                    return -1;
            }
        }
        // A round that wrote nothing and finished no track would repeat forever, so it ends as an
        // error.
        if (!m_wrote && std::count(m_done.begin(), m_done.end(), true) == doneBefore) {
            Fail13("U7XQ2KZ5TW8NB4M", FormatStr("no sample placed at %u ms", m_audioEnd));
            return -1;
        }
        Progress(0, m_total ? std::min(1.0, double(m_audioEnd) / m_total) : 1.0);
        // One log line for every five minutes of audio.
        if (m_audioEnd - lastLog > 300000) {
            lastLog = m_audioEnd;
            m_err.Prot(FormatStr("ExpMp4: 'mdat' file..%u%%\r\n", m_total ? m_audioEnd * 100 / m_total : 100));
        }
    }
    return 1;
}

// Writes the trak up to the sample sizes, the part that does not depend on where the media data
// will lie. The boxes trak, mdia, minf and stbl stay open for WriteTrakTail.
bool CExpMp4Assembly::WriteTrakHead(size_t k)
{
    CMp4SrcTrack& t = *m_tracks[k];
    TempMu& m = *m_traks[k];
    CMP4::CBStack& w = m.stack;
    CFileBuf& f = m.buf;
    ErPr_ERR_DESCR d;
    const bool audio = k == 0;
    const uint32_t picture = t.GetPictureSize();
    std::vector<uint8_t> tkhd;
    // A duration over 32 bits of milliseconds, about 49.7 days, needs the version 1 header with
    // 64-bit times.
    const bool wide = m_movieDuration > UINT32_MAX;
    Put32(tkhd, (wide ? 0x01000000u : 0) | 1); // enabled
    if (wide)
        Put64(tkhd, 0), Put64(tkhd, 0), Put32(tkhd, m_ids[k]), Put32(tkhd, 0), Put64(tkhd, m_movieDuration);
    else
        Put32(tkhd, 0), Put32(tkhd, 0), Put32(tkhd, m_ids[k]), Put32(tkhd, 0), Put32(tkhd, uint32_t(m_movieDuration));
    Put64(tkhd, 0);
    Put16(tkhd, 0), Put16(tkhd, 0);
    Put16(tkhd, audio ? 0x0100 : 0); // a picture has no volume
    Put16(tkhd, 0);
    PutMatrix(tkhd);
    // Width is in the low and height in the high 16 bits of picture; tkhd wants both as 16.16
    // numbers, so 1920 becomes 0x07800000.
    Put32(tkhd, audio ? 0 : (picture & 0xFFFF) << 16);
    Put32(tkhd, audio ? 0 : (picture >> 16) << 16);
    std::vector<uint8_t> mdhd, hdlr, dref, stsd, mh;
    if (!t.GetMdhd(&mdhd) || !t.GetHdlr(&hdlr) || !t.GetDref(&dref) || !t.GetStsd(&stsd))
        return Fail13("E2KQ8XZ4TW1NB9M", "a box the track cannot supply");
    if (audio) {
        CMP4::CBox smhd;
        if (!t.GetSmhd(&smhd) || !t.CopyBox(smhd, &mh))
            return Fail13("E2KQ8XZ4TW1NB9M", "no sound media header");
    } else
        t.GetVmhd(&mh);
    const auto raw = [&](const std::vector<uint8_t>& b) { return f.Write(b.data(), -1, uint32_t(b.size()), &d); };
    // mdhd, hdlr, the media header, dref and stsd go in raw without a box being opened for them,
    // so the track must deliver them with their own headers.
    if (!w.BeginWriteBox("trak", nullptr, 0, &d) || !w.BeginWriteBox("tkhd", nullptr, 0, &d) || !raw(tkhd)
        || !w.EndWriteBox("tkhd", &d) || !w.BeginWriteBox("mdia", nullptr, 0, &d) || !raw(mdhd) || !raw(hdlr)
        || !w.BeginWriteBox("minf", nullptr, 0, &d) || !raw(mh) || !w.BeginWriteBox("dinf", nullptr, 0, &d)
        || !raw(dref) || !w.EndWriteBox("dinf", &d) || !w.BeginWriteBox("stbl", nullptr, 0, &d) || !raw(stsd))
        return DescrFail("E2KQ8XZ4TW1NB9M", d);
    return t.WriteStts(w) && t.WriteStsc(w) && t.WriteStsz(w);
}

// Adds the chunk offsets, which need the final base, then closes the boxes from the inside out.
// The audio gets no stss; without that table every sample counts as a sync sample.
bool CExpMp4Assembly::WriteTrakTail(size_t k, bool wide, uint64_t base)
{
    CMp4SrcTrack& t = *m_tracks[k];
    CMP4::CBStack& w = m_traks[k]->stack;
    if (!t.WriteChunkOffsets(w, wide, base) || (k != 0 && !t.WriteStss(w)))
        return false;
    ErPr_ERR_DESCR d;
    if (!w.EndWriteBox("stbl", &d) || !w.EndWriteBox("minf", &d) || !w.EndWriteBox("mdia", &d)
        || !w.EndWriteBox("trak", &d))
        return DescrFail("J9XQ4KZ7TW2NB5M", d);
    return true;
}

// The traks are built in temporary files first, because their sizes decide where the media data
// starts and their chunk offsets depend on that. On failure res keeps the caller's value; it
// becomes 0 when the user cancels and 1 at the end.
bool CExpMp4Assembly::WriteOutput(int* res)
{
    m_err.Prot("ExpMp4: write traks\r\n");
    // The movie lasts as long as the audio part says.
    CMP4::CBox mvhdBox;
    uint8_t mv[32] = {};
    ErPr_ERR_DESCR d;
    // 32 bytes reach to the end of the duration in the longer version 1 layout; version 0 needs 20
    // of them.
    if (!m_tracks[0]->GetMvhd(&mvhdBox) || mvhdBox.ReadData(CMP4::CBox::kFromContent, 0, 32, mv, &d) != 1)
        return Fail13("K3WQ9XZ6TW4NB7M", "the audio part has no readable movie header");
    const bool v1 = mv[0] == 1;
    const uint32_t scale = MuBe::U32(mv + (v1 ? 20 : 12));
    const uint64_t dur = v1 ? MuBe::U64(mv + 24) : MuBe::U32(mv + 16);
    // Converts to ms: 480000 units at a scale of 48000 give 10000. A scale of 0 gives a duration
    // of 0.
    m_movieDuration = scale ? uint64_t(double(dur) / scale * 1000) : 0;
    m_traks.resize(m_n);
    for (size_t k = 0; k < m_n; ++k)
        if (InMask(k)) {
            m_traks[k] = std::make_unique<TempMu>();
            if (!NewTemp(*m_traks[k], "R8KX2QZ5TW1NB6M"))
                return false;
        }
    // The output is the export's work file; the media export puts it in place.
    std::error_code removed;
    // Open below insists that the file does not exist. The error is ignored because a missing file
    // is fine and one that cannot be removed makes Open fail.
    std::filesystem::remove(m_out, removed);
    TempMu out;
    // From here on, leaving early removes the unfinished output through the destructor.
    out.path = m_out;
    if (!out.file.Open(m_out, CFileMuPltf::kMustNotExist, &d))
        return DescrFail("Y4ZQ7XK1TW8NB3M", d);
    out.buf.Attach(&out.file, 256);
    if (!out.stack.InitFromFile(&out.buf, &d))
        return DescrFail("Y4ZQ7XK1TW8NB3M", d);
    CMP4::CBStack& w = out.stack;
    std::vector<uint8_t> ftyp = {'m', 'p', '4', '2', 0, 0, 0, 0, 'i', 's', 'o', 'm'};
    std::vector<uint8_t> mvhd;
    const bool wideMovie = m_movieDuration > UINT32_MAX;
    // The time scale is 1000, so the duration is entered in milliseconds.
    Put32(mvhd, wideMovie ? 0x01000000u : 0);
    if (wideMovie)
        Put64(mvhd, 0), Put64(mvhd, 0), Put32(mvhd, 1000), Put64(mvhd, m_movieDuration);
    else
        Put32(mvhd, 0), Put32(mvhd, 0), Put32(mvhd, 1000), Put32(mvhd, uint32_t(m_movieDuration));
    // Playback rate 1.0, then volume 1.0, reserved bytes, the matrix and predefined zeros.
    Put32(mvhd, 0x00010000);
    Put16(mvhd, 0x0100);
    mvhd.resize(mvhd.size() + 10, 0);
    PutMatrix(mvhd);
    mvhd.resize(mvhd.size() + 24, 0);
    // The next free track id, as the ids run from 1 to the number of placed tracks.
    Put32(mvhd, uint32_t(m_order.size() + 1));
    const auto raw = [&](const std::vector<uint8_t>& b) { return out.buf.Write(b.data(), -1, uint32_t(b.size()), &d); };
    if (!w.BeginWriteBox("ftyp", nullptr, 0, &d) || !raw(ftyp) || !w.EndWriteBox("ftyp", &d)
        || !w.BeginWriteBox("moov", nullptr, 0, &d) || !w.BeginWriteBox("mvhd", nullptr, 0, &d) || !raw(mvhd)
        || !w.EndWriteBox("mvhd", &d))
        return DescrFail("Y4ZQ7XK1TW8NB3M", d);
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (!WriteTrakHead(m_order[i]))
            return false;
        Progress(1, double(i + 1) / (2 * m_order.size()));
    }
    // The metadata record: duration rounded to a tenth, then to a second; the picture sizes
    // in the order the traks are placed.
    Exp::_ExpMetaData& meta = m_p.MetaRec();
    // Adding 0.49 sends a half down: 12.5 s is recorded as 12 and 12.6 s as 13.
    meta.nDuration = uint32_t(CMp4PrepSrc::R(m_tracks[0]->GetTimeMs() / 1000.0) / 1000.0 + 0.49);
    meta.frameSizes.clear();
    for (size_t k : m_order)
        if (k != 0)
            meta.frameSizes.push_back(int32_t(m_tracks[k]->GetPictureSize()));
    // Where the media data will start: everything before it, with the boxes still to come.
    const uint64_t head = uint64_t(out.file.GetFileSize(&d));
    const uint64_t extra = m_p.Mp4TestBase();
    // Decides whether the mdat size fits its 32-bit field. extra takes part in the size decisions
    // here and below but is not added to the offsets written.
    const bool wideMdat = m_mediaPos + extra + 8 > 0xFFFFFFFFull;
    // Adds up what will precede the media data: the output so far, udta, the mdat header and each
    // trak with the tables still to come. Whatever WriteTrakTail writes must be counted here, or
    // the position check before the copy fails.
    const auto baseFor = [&](bool wide) {
        uint64_t b = head + Mp4GetUdtaSize() + (wideMdat ? 16 : 8);
        for (size_t k : m_order)
            b += uint64_t(m_traks[k]->file.GetFileSize(&d)) + m_tracks[k]->GetChunkOffsetBoxSize(wide)
                + (k != 0 ? m_tracks[k]->GetSyncBoxSize() : 0);
        return b;
    };
    // The base is first worked out with 32-bit offsets. If the last chunk of any track would reach
    // 4 GB, all tracks switch to 64-bit offsets, and the base is computed again because the larger
    // tables push the media data back.
    uint64_t base = baseFor(false);
    bool wide = false;
    for (size_t k : m_order)
        wide = wide || m_tracks[k]->GetLastChunkOffset() + base + extra >= (uint64_t(1) << 32);
    if (wide)
        base = baseFor(true);
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (!WriteTrakTail(m_order[i], wide, base))
            return false;
        Progress(1, double(m_order.size() + i + 1) / (2 * m_order.size()));
    }
    m_err.Prot("ExpMp4: copy traks\r\n");
    uint64_t trakBytes = 0, copied = 0;
    // The sizes are read again, since the tails have made the files longer.
    for (size_t k : m_order)
        trakBytes += uint64_t(m_traks[k]->file.GetFileSize(&d));
    // Copies in pieces of at most 65535 bytes so that cancelling is noticed between them. copied
    // runs on over several calls, which gives one progress across all traks.
    const auto copy = [&](CFileBuf& from, uint64_t count, int phase, uint64_t all) {
        for (uint64_t at = 0; at < count;) {
            const uint64_t n = std::min<uint64_t>(count - at, 0xFFFF);
            if (!out.buf.AppendFrom(from, int64_t(at), n, &d))
                return DescrFail("P5XQ2KZ8TW6NB1M", d);
            at += n, copied += n;
            if (!Wait()) {
                *res = 0;
                return false;
            }
            Progress(phase, all ? double(copied) / all : 1.0);
        }
        return true;
    };
    // The moov box is still open, so the traks become its children, in the order of their ids.
    for (size_t k : m_order)
        if (!copy(m_traks[k]->buf, uint64_t(m_traks[k]->file.GetFileSize(&d)), 2, trakBytes))
            return false;
    if (!w.EndWriteBox("moov", &d) || !Mp4WriteUdta(w, &d))
        return DescrFail("Q9ZK4XW1TT7NB2M", d);
    m_err.Prot("ExpMp4: copy 'mdat' file\r\n");
    std::vector<uint8_t> mdat;
    // A size of 1 announces a 64-bit size behind the type, which makes the header 16 bytes instead
    // of 8.
    if (wideMdat)
        Put32(mdat, 1), mdat.insert(mdat.end(), {'m', 'd', 'a', 't'}), Put64(mdat, m_mediaPos + 16);
    else
        Put32(mdat, uint32_t(m_mediaPos + 8)), mdat.insert(mdat.end(), {'m', 'd', 'a', 't'});
    if (!raw(mdat))
        return DescrFail("Q9ZK4XW1TT7NB2M", d);
    const uint64_t mdatOffset = uint64_t(out.file.GetFileSize(&d));
    // The offsets are already in the tables; if the media data began anywhere else, each of them
    // would point to the wrong bytes.
    if (mdatOffset != base)
        return Fail13("H6WQ3XZ9TK2NB5M", FormatStr("media data at %" PRIu64 ", tables say %" PRIu64, mdatOffset, base));
    copied = 0;
    // AppendMedia wrote to the file directly, past this buffer, so the buffer is attached anew
    // before reading.
    m_media.buf.Attach(&m_media.file, 256);
    if (!copy(m_media.buf, m_mediaPos, 3, m_mediaPos))
        return false;
    Progress(3, 1.0);
    // The metadata box goes behind the media data, where its length cannot shift any chunk offset.
    if (m_prm.metadata) {
        std::string text;
        if (!m_prm.metadata->BuildText(&text, &meta)) {
            m_err.AddPoint("X2KQ7ZW4TT9NB1M");
            return false;
        }
        std::vector<uint8_t> box;
        const uint64_t len = text.size();
        // 24 is the 8-byte header plus the 16-byte type; the long form adds 8 bytes for the 64-bit
        // size.
        if (len + 24 <= 0xFFFFFFFFull)
            Put32(box, uint32_t(len + 24)), box.insert(box.end(), {'u', 'u', 'i', 'd'});
        else
            Put32(box, 1), box.insert(box.end(), {'u', 'u', 'i', 'd'}), Put64(box, len + 32);
        box.insert(box.end(), kMetaUuid, kMetaUuid + 16);
        box.insert(box.end(), text.begin(), text.end());
        if (!raw(box))
            return DescrFail("X2KQ7ZW4TT9NB1M", d);
    }
    const uint64_t fileLen = uint64_t(out.file.GetFileSize(&d));
    if (!out.file.Flush(&d))
        return DescrFail("Y4ZQ7XK1TW8NB3M", d);
    m_err.Prot(FormatStr("ExpMp4: Mp4 is created, filelen=%" PRId64 "\r\n", int64_t(fileLen)));
    // Comes after all writing because the native file needs the final length. mdatOffset is the
    // start of the payload behind the mdat header, the point from which the positions given to
    // MatchFrame are counted.
    if (m_native) {
        uint64_t nLen = 0, foot = 0;
        if (!m_native->Finish(fileLen, mdatOffset, &nLen, &foot)) {
            m_err.SetError(
                "N1XQ8KZ3TW6NB4M", 13, "The native-information file cannot be finished.", m_native->GetPath());
            return false;
        }
        m_err.Prot(FormatStr(
            "ExpMp4: HvkN is created, filelen=%" PRId64 ", footlen=%" PRId64 "\r\n", int64_t(nLen), int64_t(foot)));
    }
    if (!out.file.Close(&d))
        return DescrFail("Y4ZQ7XK1TW8NB3M", d);
    // With the path cleared, the destructor leaves the finished file in place.
    out.path.clear();
    *res = 1;
    return true;
}
