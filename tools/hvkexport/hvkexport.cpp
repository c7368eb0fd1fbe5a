// hvkexport: runs the export engine over an interval of a recording and writes one channel as
// raw interleaved PCM in the asked format (the WAV export's audio road without its file
// header), or with --wav the WAV export itself (the channels of a mask mixed, with the file
// notes and bookmarks), printing the progress to standard error.
// Usage: hvkexport [--channel N] [--rate R] [--channels C] [--bits 8|16|24|32|float]
//                  [--from SEC] [--to SEC] IN.hvk OUT.raw
//        hvkexport --wav MASK [--mix 0|1] [--rate R] [--channels C] [--bits B]
//                  [--from SEC] [--to SEC] IN.hvk OUT.wav
// N counts the recording's channels from 1; the format defaults to the recording's own (WAV:
// 16-bit mono at its rate); MASK -1 exports every channel; --mix 0 mixes by the mean, 1 with
// the limiter (the option's default); --to -1 (the default) exports to the end.
//        hvkexport --split DIR [--native] [--mask M] [--streams S] [--password P]
//                  [--fps N [--avi]] [--decode] [--from SEC] [--to SEC] IN.hvk
// runs the media export's split pass and writes its channel and frame files into DIR (see
// SplitCmd.cpp); --native adds the native-information file over a media-data file.
//        hvkexport --mp4 OUT.mp4 [--native] [--reencode] [--mask M] [--streams S]
//                  [--black-from SEC --black-len SEC] [--from SEC] [--to SEC] IN.hvk
// exports the channels mixed and every selected video stream as an MP4 file (see Mp4Cmd.h);
// --black-from and --black-len black out a span of the output.
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp4Cmd.h"
#include "SplitCmd.h"
#include "WorkFile.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Args {
    int channel = 1, rate = 0, channels = 0, bits = 0;
    bool wav = false;
    int mask = -1, mix = -1;
    bool isFloat = false;
    int from = 0, to = -1;
    std::string in, out;
    bool split = false;
    SplitArgs s;
    bool mp4 = false;
    Mp4Args m;
};

bool ToInt(const char* s, int* v)
{
    const char* end = s + std::strlen(s);
    return std::from_chars(s, end, *v).ptr == end;
}

bool Parse(int argc, char** argv, Args* a)
{
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        const std::string k = argv[i];
        if (k == "--wide") {
            a->m.wide = true;
            --i;
            continue;
        }
        if (k == "--native" || k == "--avi" || k == "--decode" || k == "--reencode") {
            (k == "--native"          ? a->s.native
                    : k == "--avi"    ? a->s.avi
                    : k == "--decode" ? a->s.decode
                                      : a->m.reencode)
                = true;
            --i;
            continue;
        }
        const char* v = argv[i + 1];
        bool ok = true;
        if (k == "--channel")
            ok = ToInt(v, &a->channel);
        else if (k == "--rate")
            ok = ToInt(v, &a->rate);
        else if (k == "--channels")
            ok = ToInt(v, &a->channels);
        else if (k == "--bits")
            ok = std::strcmp(v, "float") == 0 ? (a->isFloat = true, a->bits = 32, true) : ToInt(v, &a->bits);
        else if (k == "--wav")
            ok = ToInt(v, &a->mask), a->wav = true;
        else if (k == "--mix")
            ok = ToInt(v, &a->mix) && (a->mix == 0 || a->mix == 1);
        else if (k == "--from")
            ok = ToInt(v, &a->from);
        else if (k == "--to")
            ok = ToInt(v, &a->to);
        else if (k == "--split")
            a->split = true, a->s.dir = v;
        else if (k == "--mp4")
            a->mp4 = true, a->m.out = v;
        else if (k == "--black-from")
            ok = ToInt(v, &a->m.blackFrom);
        else if (k == "--black-len")
            ok = ToInt(v, &a->m.blackLen);
        else if (k == "--streams")
            ok = ToInt(v, &a->s.streams);
        else if (k == "--fps")
            ok = ToInt(v, &a->s.fps);
        else if (k == "--mask")
            ok = ToInt(v, &a->s.mask);
        else if (k == "--password")
            a->s.password = v;
        else
            ok = false;
        if (!ok)
            return false;
    }
    if (a->split || a->mp4) {
        if (argc - i != 1)
            return false;
        a->in = a->s.in = argv[i];
        a->s.from = a->from, a->s.to = a->to;
        a->m.s = a->s;
        return true;
    }
    if (argc - i != 2)
        return false;
    a->in = argv[i], a->out = argv[i + 1];
    return true;
}

WAVEFORMATEX OutFormat(const Args& a, const WAVEFORMATEX& rec)
{
    WAVEFORMATEX f = WFmtPcm(a.channels ? a.channels : rec.nChannels, a.rate ? a.rate : int(rec.nSamplesPerSec),
        a.bits ? a.bits : rec.wBitsPerSample);
    if (a.isFloat)
        f.wFormatTag = 3;
    if (!a.channels && !a.rate && !a.bits)
        f = rec, f.extra.clear();
    return f;
}

int Export(CWorkFile& wf, const Args& a)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!wf.InitExpPos(a.from, a.to, 0, &pos, &empty, nullptr, &g_MessErr))
        return -1;
    CExpDataProc proc(&g_MessErr, 0, &wf.book, &wf.ptc);
    int last = -1;
    proc.SetProgressReport([&last](int p) {
        if (p / 10 != last / 10)
            std::fprintf(stderr, "%d%%\n", p);
        last = p;
    });
    wf.InitExpDataProc(&proc);
    wf.SetMixLmtrOpt(&proc);
    const auto& list = proc.GetChnlList();
    if (a.channel < 1 || size_t(a.channel) > list.size() || !proc.GetWaveFmt()) {
        g_MessErr.SetError("B7RKQ2XW5ND0JTE", 87, "The recording has no such channel.");
        return -1;
    }
    return proc.ExportPcm(pos, empty, list[size_t(a.channel - 1)], OutFormat(a, *proc.GetWaveFmt()), a.out);
}

// The WAV export as the player runs it.
int ExportWav(CWorkFile& wf, const Args& a)
{
    CWorkFile::ExpWavPrm prm;
    prm.path = a.out;
    prm.chnlMask = a.mask;
    if (a.rate || a.channels || a.bits) {
        const auto rec = WFmtFromBytes(wf.pWaveFmt.data(), wf.pWaveFmt.size());
        WAVEFORMATEX f = WFmtPcm(a.channels ? a.channels : 1,
            a.rate    ? a.rate
                : rec ? int(rec->nSamplesPerSec)
                      : 8000,
            a.bits ? a.bits : 16);
        if (a.isFloat)
            f.wFormatTag = 3;
        prm.waveFmt = WFmtToBytes(f);
    }
    prm.fileNote = true;
    prm.bookKinds = 3;
    prm.startSec = a.from, prm.endSec = a.to;
    int last = -1;
    prm.report = [&last](int p) {
        if (p / 10 != last / 10)
            std::fprintf(stderr, "%d%%\n", p);
        last = p;
    };
    return wf.ExportWav(prm);
}

} // namespace

int main(int argc, char** argv)
{
    // Still pictures of an MP4 export draw their texts without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Args a;
    if (!Parse(argc, argv, &a)) {
        std::fprintf(stderr,
            "usage: hvkexport [--channel N] [--rate R] [--channels C] [--bits 8|16|24|32|float] [--from SEC] [--to "
            "SEC] IN.hvk OUT.raw\n"
            "       hvkexport --wav MASK [--mix 0|1] [--rate R] [--channels C] [--bits B] [--from SEC] [--to SEC] "
            "IN.hvk OUT.wav\n"
            "       hvkexport --split DIR [--native] [--mask M] [--streams S] [--password P] [--fps N [--avi]] "
            "[--decode] [--from SEC] [--to SEC] IN.hvk\n"
            "       hvkexport --mp4 OUT.mp4 [--native] [--reencode] [--mask M] [--streams S] [--black-from SEC "
            "--black-len SEC] [--from SEC] [--to SEC] IN.hvk\n");
        return 2;
    }
    CMainOpt opts;
    if (a.mix >= 0)
        opts.SetOptInt("PlayMethMix", a.mix);
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    if (!wf.OpenWFile(a.in, false, 0, false)) {
        std::fprintf(stderr, "hvkexport: %s\n", g_MessErr.GetText().c_str());
        return 1;
    }
    const int r = a.mp4 ? RunExpLauncher(ExpLaunch::Mp4, [&] { return RunMp4(wf, a.m); })
        : a.split       ? RunSplit(wf, a.s)
        : a.wav         ? ExportWav(wf, a)
                        : RunExpLauncher(ExpLaunch::WavBook, [&] { return Export(wf, a); });
    if (r < 0)
        std::fprintf(stderr, "hvkexport: %s (%s)\n", g_MessErr.GetText().c_str(), g_MessErr.GetPoint().c_str());
    return r == 1 ? 0 : 1;
}
