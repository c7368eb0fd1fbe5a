// Writes into the folder: "chnl<N>.raw" per selected channel (N from 1 in channel order,
// the recording's own sample format; "mixed.raw" holds the audio before a layout change of a
// selected channel), "stream<S>.h264" and "stream<S>.txt" per selected video stream (the
// frame data and one line per frame: time in ms, position, size, header length, key, skip).
// With --native the frames not skipped are laid out as an MP4 media data stream does it
// ("media.mdat": each unit with a 4-byte big-endian length, key frames without their
// sequence header) and "native.hvkn" records how the recording is rebuilt from both. With
// --fps the frame plan of the first stream's 0.1 s audio slices at that output rate goes to
// "plan.txt" (slice start, real frames, repeats; constant rate, or AVI's with --avi). With
// --decode the first stream is decoded through the export's frame reader (pictures in RGB24,
// as for encoding again) and "decoded.txt" lists each delivered frame's time in ms and size.
// "meta.xml" is the export's metadata XML (the frame sizes of the selected streams, the
// exported duration).
#include "SplitCmd.h"

#include "ExpDataProc.h"
#include "ExpFrameMixReader.h"
#include "ExpMediaSplit.h"
#include "ExpMetaXml.h"
#include "ExpPreReadFile.h"
#include "File64.h"
#include "FileException.h"
#include "H264Frame.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "VideoFilePrm.h"
#include "WorkFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

bool CopyOut(CFile64& f, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> buf(65536);
    try {
        f.SeekToBegin64();
        while (const uint32_t n = f.Read(buf.data(), uint32_t(buf.size())))
            out.write(buf.data(), n);
    } catch (CFileException* e) {
        g_MessErr.SetFileError("P0GK4ZQ7WNX2E8T", e);
        delete e;
        return false;
    }
    return bool(out);
}

bool ReadFrame(CFile64& f, const Exp::_SrcCadrInf& inf, std::vector<uint8_t>& out)
{
    out.resize(inf.size);
    try {
        f.Seek64(inf.pos, CFile64::begin);
        return f.Read(out.data(), inf.size) == inf.size;
    } catch (CFileException* e) {
        g_MessErr.SetFileError("P0GK4ZQ7WNX2E8T", e);
        delete e;
        return false;
    }
}

// The frames handed to the native writer placed one after the other, as the MP4 assembly
// places its samples.
bool PlaceFrames(Mp4HvkNWr& w, CExpMediaSplit& split, const std::string& mediaPath, uint64_t* mediaLen)
{
    std::ofstream media(mediaPath, std::ios::binary | std::ios::trunc);
    uint64_t pos = 0;
    std::vector<uint8_t> frame, sample;
    int s = -1;
    while (const Exp::_SrcCadrInf* inf = w.NextFrame(&s)) {
        if (!ReadFrame(*split.FrameFiles()[size_t(s)], *inf, frame))
            return false;
        const uint32_t head = inf->key ? inf->headLen : 0;
        std::vector<CH264Frame::NAL> nals;
        sample.clear();
        CH264Frame::NAL n;
        const uint8_t* d = frame.data() + head;
        const uint32_t len = uint32_t(frame.size() - head);
        while (CH264Frame::GetNextNal(d, len, CH264Frame::kAnnexB, n, n, false)) {
            nals.push_back(n);
            const uint32_t payload = n.size - n.prefix;
            for (int k = 3; k >= 0; --k)
                sample.push_back(uint8_t(payload >> (8 * k)));
            sample.insert(sample.end(), d + n.offset + n.prefix, d + n.offset + n.size);
        }
        if (!w.MatchFrame(sample.data(), uint32_t(sample.size()), pos, nals))
            return false;
        media.write(reinterpret_cast<const char*>(sample.data()), std::streamsize(sample.size()));
        pos += sample.size();
    }
    *mediaLen = pos;
    return bool(media);
}

bool WriteList(const Exp::SrcCadrList& list, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (const auto& i : list)
        std::fprintf(f, "%d %lld %u %u %u %u\n", i.time, (long long)i.pos, i.size, unsigned(i.headLen), unsigned(i.key),
            unsigned(i.skip));
    return std::fclose(f) == 0;
}

// The plan the media writer follows for the pacing stream, slice by slice.
bool WritePlan(const Exp::SrcCadrList& list, const SplitArgs& a, double seconds, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    CExpPreReadFile plan(&g_MessErr);
    plan.Init(a.avi ? CExpPreReadFile::kPolicyAvi : 1, &list, uint32_t(a.fps), nullptr, 0.1);
    const int slices = int(seconds * 10);
    const int budget = std::max(int(seconds * a.fps) - int(list.size()), 0);
    int next = 0, written = 0, repeated = 0;
    for (int i = 0; i < slices; ++i) {
        plan.NewSlice();
        const int64_t p
            = plan.Plan(next, -1, i / 10.0, (i + 1) / 10.0, i + 1 < slices, written == 0, budget, written, repeated);
        if (p < 0)
            break;
        const int c = int(uint32_t(p)), r = std::max(int(p >> 32), 0);
        std::fprintf(f, "%.1f %d %d\n", i / 10.0, c, r);
        next += c, written += c + r, repeated += r;
    }
    return std::fclose(f) == 0;
}

// The first stream's frames in sequence, as the export loop of a re-encoding export reads
// its pacing stream.
bool WriteDecoded(CExpDataProc& proc, CExpMediaSplit& split, int s, const std::string& path)
{
    const CVideoFilePrm* v = proc.GetVideo(s);
    if (!v) {
        g_MessErr.SetError("Z8KQ3TW1XB6NM0R", 87, "The recording has no such video stream.");
        return false;
    }
    CExpFrameMixReader::OpenPrm prm;
    prm.stream = s, prm.err = &g_MessErr;
    prm.data = split.FrameFiles()[size_t(s)].get();
    prm.list = &split.FrameLists()[size_t(s)];
    prm.bmi = v->m_bmi, prm.frameRate = v->m_nFrameRate;
    prm.fourcc = CBitmapInfo::Read(v->m_bmi).biCompression; // the format block tells the codec
    prm.codecText = v->m_strCodecName;
    prm.reencode = true;
    prm.tmpFolder = std::filesystem::temp_directory_path().string();
    prm.callLimit = 300 * std::max(v->m_nFrameRate, 1);
    CExpFrameMixReader reader;
    BmiBytes out;
    if (!reader.Open(prm, &out) || !reader.Prime())
        return false;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    bool ok = true;
    int64_t last = CExpFrameMixReader::kNone;
    while (ok && reader.HasMore()) {
        ok = reader.GetFrame(0, true);
        if (ok && reader.CurFrame() && reader.CurTime() != last)
            std::fprintf(f, "%lld %u\n", (long long)(reader.CurTime() / 10000), reader.CurSize());
        last = reader.CurTime();
    }
    return std::fclose(f) == 0 && ok;
}

bool WriteMeta(CWorkFile& wf, CExpDataProc& proc, const SplitArgs& a, uint32_t seconds, const std::string& path)
{
    Exp::_ExpMetaData rec;
    rec.nFileVersion = proc.GetVersion();
    rec.nEditVersion = proc.GetEditVersion();
    rec.nVideoMask = a.streams;
    rec.nDuration = seconds;
    for (int s = 0; s < proc.GetVideoCnt() && s < 32; ++s)
        if (const CVideoFilePrm* v = proc.GetVideo(s); v && (uint32_t(a.streams) & (1u << s)))
            rec.frameSizes.push_back((v->m_nWidth & 0xFFFF) | (v->m_nHeight & 0xFFFF) << 16);
    CExpMetaXml meta(&g_MessErr);
    SetMetaData(wf, meta);
    std::string text;
    if (!meta.BuildText(&text, &rec))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

} // namespace

void SetMetaData(CWorkFile& wf, CExpMetaXml& meta)
{
    HvkFileProps props;
    wf.hvk.GetMeta().GetProps(&props);
    structHvkFNote notes;
    wf.hvk.GetFNote(&notes);
    CHvkDock dock;
    wf.hvk.GetDock(&dock);
    structHvkFixNota fixed;
    wf.hvk.GetFixNota(&fixed);
    meta.SetData(&wf.book, props, notes, dock, fixed, false);
}

int RunSplit(CWorkFile& wf, const SplitArgs& a)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!wf.InitExpPos(a.from, a.to, 0, &pos, &empty, nullptr, &g_MessErr))
        return -1;
    CExpDataProc proc(&g_MessErr, 0, &wf.book, &wf.ptc);
    wf.InitExpDataProc(&proc);
    Exp::_MediaSplitPrm prm;
    prm.bgn = pos.dataBgn, prm.end = pos.dataEnd, prm.key = pos.keyPos;
    prm.chnlMask = a.mask;
    prm.streamMask = uint32_t(a.streams);
    prm.decipher = !a.password.empty();
    prm.password = a.password;
    prm.multiStream = true;
    COneErrInfo nativeErr;
    Mp4HvkNWr native(&nativeErr);
    std::vector<const Exp::SrcCadrList*> lists;
    CExpMediaSplit split(proc, prm);
    if (a.native) {
        if (!native.Open(a.dir + "/native.hvkn", uint32_t(proc.GetEditVersion()), std::filesystem::file_size(a.in))) {
            g_MessErr.SetFromOneErr("T5MB8XQ2KD0WZ3N", &nativeErr);
            return -1;
        }
        prm.native = &native;
    }
    proc.BeginOp(1);
    int res = split.Run();
    if (res != 1)
        return res;
    auto& files = split.ChnlFiles();
    for (size_t i = 0; i < files.size(); ++i)
        if (!CopyOut(*files[i], a.dir + "/chnl" + std::to_string(i + 1) + ".raw"))
            return -1;
    if (split.Mixed() && !CopyOut(*split.Mixed(), a.dir + "/mixed.raw"))
        return -1;
    for (size_t s = 0; s < split.FrameFiles().size(); ++s) {
        lists.push_back(&split.FrameLists()[s]);
        if (!split.FrameFiles()[s])
            continue;
        const std::string base = a.dir + "/stream" + std::to_string(s);
        if (!CopyOut(*split.FrameFiles()[s], base + ".h264") || !WriteList(split.FrameLists()[s], base + ".txt"))
            return -1;
    }
    if (!WriteMeta(wf, proc, a, split.Seconds(), a.dir + "/meta.xml"))
        return -1;
    if (a.decode) {
        const auto& l = split.FrameLists();
        const auto main = std::find_if(l.begin(), l.end(), [](auto& x) { return !x.empty(); });
        if (main != l.end() && !WriteDecoded(proc, split, int(main - l.begin()), a.dir + "/decoded.txt"))
            return -1;
    }
    if (a.fps > 0) {
        const auto& lists = split.FrameLists();
        const auto main = std::find_if(lists.begin(), lists.end(), [](auto& l) { return !l.empty(); });
        if (main != lists.end()
            && !WritePlan(
                *main, a, double(split.FirstChnlBytes()) / proc.GetWaveFmt()->nAvgBytesPerSec, a.dir + "/plan.txt"))
            return -1;
    }
    if (a.native) {
        native.SetSources(lists.data(), int(lists.size()));
        uint64_t mediaLen = 0;
        if (!PlaceFrames(native, split, a.dir + "/media.mdat", &mediaLen) || !native.Finish(mediaLen, 0)) {
            g_MessErr.SetFromOneErr("Y1VQ6ZK3TB9XM0D", &nativeErr);
            return -1;
        }
    }
    std::printf("split: %u s of audio, %zu channel files, %zu video streams%s\n", split.Seconds(), files.size(),
        split.FrameFiles().size(), split.SkippedSeal() ? ", sealed audio left out" : "");
    return 1;
}
