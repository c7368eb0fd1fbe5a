/*
 * Turns an interval of an opened recording into an MP4 file in two passes. The split pass leaves
 * the audio and one frame file with its frame list per video stream; the assembly then reads these
 * together with the metadata and the parameter sets found in the frames. The same data processor,
 * and with it the optional native writer, goes through both passes, so their setup comes first and
 * both must live until the assembly returns.
 */
#include "Mp4Cmd.h"

#include "ExpDataProc.h"
#include "ExpMediaSplit.h"
#include "ExpMetaXml.h"
#include "ExpMp4Prm.h"
#include "File64.h"
#include "FileException.h"
#include "MFWriter.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "VideoFilePrm.h"
#include "WorkFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// The parameter sets (Annex B) leading the first key frame of the stream; empty without one.
std::vector<uint8_t> FirstSeqHeader(CFile64& f, const Exp::SrcCadrList& list)
{
    // Only the first key frame is tried: a short read, a file error or a frame without a header
    // ends the search with an empty result.
    for (const Exp::_SrcCadrInf& inf : list) {
        if (!inf.key)
            continue;
        std::vector<uint8_t> frame(inf.size);
        try {
            f.Seek64(inf.pos, CFile64::begin);
            if (f.Read(frame.data(), inf.size) != inf.size)
                return {};
        } catch (CFileException* e) {
            // The exception is thrown as a pointer, so the handler that swallows it must delete
            // it.
            delete e;
            return {};
        }
        uint32_t off = 0, len = 0;
        if (!FindH264SeqHeader(frame.data(), inf.size, &off, &len))
            return {};
        return std::vector<uint8_t>(frame.begin() + off, frame.begin() + off + len);
    }
    return {};
}

} // namespace

int RunMp4(CWorkFile& wf, const Mp4Args& a)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!wf.InitExpPos(a.s.from, a.s.to, 0, &pos, &empty, nullptr, &g_MessErr))
        return -1;
    // A span may start at 0, so -1 stands for none; without a span the empty areas stay as
    // InitExpPos left them.
    if (a.blackFrom >= 0 && a.blackLen > 0) {
        empty.Alloc(1);
        empty.start[0] = a.blackFrom, empty.length[0] = a.blackLen;
    }
    CExpDataProc proc(&g_MessErr, 0, &wf.book, &wf.ptc);
    wf.InitExpDataProc(&proc);
    // Checked before the split because the sample rate is read through this pointer further down.
    if (!proc.GetWaveFmt()) {
        g_MessErr.SetError("V8QK2XW5ZT1NB9M", 87, "The recording has no audio format.");
        return -1;
    }
    Exp::_MediaSplitPrm sp;
    sp.bgn = pos.dataBgn, sp.end = pos.dataEnd, sp.key = pos.keyPos;
    sp.chnlMask = a.s.mask;
    sp.streamMask = uint32_t(a.s.streams);
    sp.multiStream = true;
    sp.reencode = a.reencode;
    COneErrInfo nativeErr;
    Mp4HvkNWr native(&nativeErr);
    if (a.s.native) {
        if (!native.Open(a.out + ".hvkn", uint32_t(proc.GetEditVersion()), std::filesystem::file_size(a.s.in))) {
            g_MessErr.SetFromOneErr("T5MB8XQ2KD0WZ3N", &nativeErr);
            return -1;
        }
        sp.native = &native;
    }
    CExpMediaSplit split(proc, sp);
    proc.BeginOp(3);
    int res = split.Run();
    if (res != 1)
        return res;
    // The channels mixed into the export's audio: 16-bit PCM, mono, at the recording's rate.
    const WAVEFORMATEX fmt = WFmtPcm(1, int(proc.GetWaveFmt()->nSamplesPerSec), 16);
    // The mixed file changes owner here and stays alive until the assembly has read it.
    std::unique_ptr<CFile64> audio = std::move(split.Mixed());
    if ((res = proc.ExpEndSegment(split.ChnlFiles(), audio, &fmt)) != 1)
        return res;
    CExpMp4Prm prm;
    prm.count = uint32_t(split.FrameFiles().size());
    prm.mask = uint32_t(a.s.streams);
    prm.multiStream = 1;
    prm.reversible = a.s.native;
    prm.videoQuality = 70;
    prm.audioBitRate = 64000;
    prm.reencode = a.reencode;
    std::vector<CFile64*> files;
    std::vector<const Exp::SrcCadrList*> lists;
    std::vector<const CVideoFilePrm*> descs;
    // The vectors stay parallel, index s being the same stream in each; a stream without a frame
    // file keeps its place with a null file and an empty header.
    for (size_t s = 0; s < split.FrameFiles().size(); ++s) {
        CFile64* f = split.FrameFiles()[s].get();
        files.push_back(f);
        lists.push_back(&split.FrameLists()[s]);
        descs.push_back(proc.GetVideo(int(s)));
        prm.seqHeaders.push_back(f ? FirstSeqHeader(*f, split.FrameLists()[s]) : std::vector<uint8_t>());
        const auto& l = split.FrameLists()[s];
        // One bit per stream with a skipped frame: streams 0 and 2 give 1 + 4 = 5.
        if (std::any_of(l.begin(), l.end(), [](const Exp::_SrcCadrInf& i) { return i.skip != 0; }))
            prm.probeMask |= 1u << s;
    }
    CExpMetaXml meta(&g_MessErr);
    SetMetaData(wf, meta);
    prm.metadata = &meta;
    if (a.s.native)
        prm.nativeWriter = &native;
    proc.SetOutFileName(a.out);
    // 2^32 is the first offset that does not fit in 32 bits, so even a short export needs the
    // 64-bit forms.
    if (a.wide)
        proc.SetMp4BaseOffsetForTest(uint64_t(1) << 32);
    proc.SetMp4AudioFmt(fmt);
    proc.MetaRec().nFileVersion = proc.GetVersion();
    proc.MetaRec().nEditVersion = proc.GetEditVersion();
    proc.MetaRec().nVideoMask = a.s.streams;
    res = proc.ExpMp4(audio.get(), files, lists, descs, prm, pos, empty, nullptr, false);
    // The native writer's error replaces the general one only if it recorded a code; a cancelled
    // export, 0, leaves the error alone.
    if (res < 0 && a.s.native && nativeErr.GetCode())
        g_MessErr.SetFromOneErr("Y1VQ6ZK3TB9XM0D", &nativeErr);
    if (res == 1)
        std::printf("mp4: %s, %u s of audio, %zu video streams\n", a.out.c_str(), split.Seconds(), files.size());
    return res;
}
