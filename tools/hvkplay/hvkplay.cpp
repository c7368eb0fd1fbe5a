// hvkplay: plays a recording from end to end through the play engine, as the player's view
// does, on the device HVK_WAVE_OUT picks (null, file:PATH, or the default ALSA device), and
// exits when the play stops. The play follows the user's options in the settings store, read
// as the player reads them.
//
// Usage: hvkplay [options] FILE [channel mask] [speed] [backward]
//   --activity    instead of playing, searches the whole recording for changes of speaker and
//                 prints each (time, channel, kind: 1 one speaker, 2 several)
//   --levels      instead of playing, computes the sound image of the whole recording and prints
//                 each 0.1 s slot (time, minimum, maximum, as -1..1) of the plain signal: the
//                 channels averaged, no speech enhancement; "-" for a slot of sealed audio
//   --image=PNG   instead of playing, computes the sound image as --levels does and writes its
//                 overview and detail strips (960 pixels wide, 0.2 s a pixel from 0 s) to PNG
//   --draw=TYPE   the detail strip's draw type for --image: level (default), wave or dots
//   channel mask  channels to hear, hexadecimal with 0x or decimal; -1 every channel
//   speed         0.5 .. 3.0 (0: normal)
//   backward      1 plays from the end back to the start
#include "AppInfo.h"
#include "InstallInfo.h"
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "SndImgData.h"
#include "WorkSndImg.h"
#include "WorkCad.h"
#include "ProgramGlobals.h"
#include "WaveOutFmtQuery.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"

#include "SndImgPng.h"

#include <QCoreApplication>
#include <QObject>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Args {
    std::string file;
    int64_t mask = -1;
    double speed = 0;
    int backward = 0;
    bool activity = false;
    bool levels = false;
    std::string image;
    int drawType = 0;
};

int Usage()
{
    std::fprintf(stderr,
        "usage: hvkplay [--activity | --levels | --image=PNG [--draw=level|wave|dots]] FILE [channel mask] [speed] "
        "[backward]\n");
    return 2;
}

bool ParseInt(const std::string& s, int64_t& out)
{
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* b = s.data() + (hex ? 2 : 0);
    const auto r = std::from_chars(b, s.data() + s.size(), out, hex ? 16 : 10);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(const std::string& s, double& out)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Options (words starting with "--") come before the positional arguments.
bool Parse(int argc, char** argv, Args& a)
{
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w.rfind("--", 0) == 0 && pos.empty()) {
            if (w == "--activity" || w == "--levels") {
                (w == "--activity" ? a.activity : a.levels) = true;
                continue;
            }
            if (ParseImageOption(w, a.image, a.drawType))
                continue;
            std::fprintf(stderr, "hvkplay: unknown option %s\n", w.c_str());
            return false;
        }
        pos.push_back(w);
    }
    if (pos.empty() || pos.size() > 4)
        return false;
    a.file = pos[0];
    if (pos.size() > 1 && !ParseInt(pos[1], a.mask))
        return false;
    if (pos.size() > 2 && !ParseDouble(pos[2], a.speed))
        return false;
    int64_t back = 0;
    if (pos.size() > 3 && !ParseInt(pos[3], back))
        return false;
    a.backward = back != 0;
    return true;
}

// Stands where the player's view stands: a stop request of the play is answered by the stop.
class StopView : public QObject {
public:
    CWorkPlay* engine = nullptr;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        if (static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_PlayStop) {
            if (engine)
                engine->StopPlay(0);
            QCoreApplication::quit();
        }
        return true;
    }
};

// The channel-activity search over the whole recording, one line per change of speaker.
int PrintActivity(CWorkFile& wf)
{
    g_MessErr.Clear();
    if (CWorkCad(wf).CadProc(-1) < 0)
        return 1;
    const std::string several = LoadStr(CWorkCad::IDS_CAD_MULTIPLE);
    std::printf("time\tchannel\tkind\n");
    for (const CadResult& r : wf.play->cad.results)
        std::printf("%.2f\t%s\t%d\n", wf.PosToSec(r.pos), r.label.c_str(), r.label == several ? 2 : 1);
    return 0;
}

bool ComputeLevels(CWorkFile& wf, CMainOpt& opts, SndImgData& data);

// The sound image's worker over the whole recording, one line per level slot.
int PrintLevels(CWorkFile& wf)
{
    CMainOpt opts;
    SndImgData data;
    if (!ComputeLevels(wf, opts, data))
        return 1;
    std::printf("time\tmin\tmax\n");
    const auto cells = data.CopySlots();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].state)
            std::printf("%.1f\t%.6f\t%.6f\n", double(i) / 10, cells[i].levels[0], cells[i].levels[1]);
        else
            std::printf("%.1f\t-\t-\n", double(i) / 10);
    }
    return 0;
}

// The worker over the whole recording with the plain signal; false when it failed.
bool ComputeLevels(CWorkFile& wf, CMainOpt& opts, SndImgData& data)
{
    // Never loaded: the defaults, but for the plain signal.
    opts.SetOptBool("SpeechUse", 0);
    opts.SetOptBool("SpeechAgcUse", 0);
    opts.SetOptInt("PlayMethMix", 0);
    data.SetOptions(&opts);
    CWorkSndImg worker;
    g_MessErr.Clear();
    if (!worker.Open(&wf, &data))
        return false;
    worker.WaitFinished();
    return !worker.Failed();
}

// A followed recording's end is known once the footer reader's first pass is in: the play
// starts on it, as the player's Play after the open does. Waits at most a few read intervals.
void WaitForRecordedEnd(CWorkFile& wf, int intervalMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * intervalMs + 5000);
    while (wf.GetEndSec(true) <= 0 && wf.IsOnlineReaderRunning() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Fail(const char* what)
{
    std::fprintf(stderr, "hvkplay: %s: %s\n", what, g_MessErr.GetText().c_str());
    return 1;
}

// The options the player plays with: the machine-wide ones where the installation keeps them
// there, else the user's own. Unreadable ones leave the defaults, as the player goes on with them.
void ReadPlayerOptions(CMainOpt& opts)
{
    const std::string root = CAppInfo().GetRegistryRoot();
    int kind = 0, scope = 0, access = 0;
    const bool machine = GetInstallSettings(root, &kind, &scope, &access) && scope == 1;
    g_MessErr.Clear();
    if (!opts.ReadRegOpt(root, machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER))
        std::fprintf(
            stderr, "hvkplay: the options are not read, their defaults are used: %s\n", g_MessErr.GetText().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    InitProgramGlobals();
    Args args;
    if (!Parse(argc, argv, args))
        return Usage();
    // The picture's label font needs a GUI application; no window is shown.
    std::unique_ptr<QCoreApplication> gui = args.image.empty() ? nullptr : MakeOffscreenApp(argc, argv);
    std::unique_ptr<QCoreApplication> core = gui ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = gui ? *gui : *core;
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();

    StopView view;
    CMainOpt playOpts;
    const bool plays = !args.activity && !args.levels && args.image.empty();
    if (plays)
        ReadPlayerOptions(playOpts);
    CWorkFile wf(&view);
    if (plays)
        wf.SetOptions(&playOpts);
    // Opened as the player opens it: a recording in progress is followed, its footers read at
    // the player's interval, so that the play starts on what is there and goes on as it grows.
    if (!wf.OpenWFile(args.file, playOpts.GetOptBool("OnlineOpen"), playOpts.GetOptInt("Strm2ReadInterval"),
            playOpts.GetOptBool("Strm2ReadAndClose")))
        return Fail(args.file.c_str());
    if (wf.bOnline)
        WaitForRecordedEnd(wf, playOpts.GetOptInt("Strm2ReadInterval"));
    if (args.activity)
        return PrintActivity(wf) == 0 ? 0 : Fail("activity search");
    if (args.levels)
        return PrintLevels(wf) == 0 ? 0 : Fail("sound image");
    if (!args.image.empty()) {
        CMainOpt opts;
        SndImgData data;
        if (!ComputeLevels(wf, opts, data))
            return Fail("sound image");
        return WriteSoundImagePng(data, args.image, args.drawType);
    }
    CWorkPlay* engine = CWorkPlay::Of(wf);
    if (!engine) {
        std::fprintf(stderr, "hvkplay: no play engine\n");
        return 1;
    }
    view.engine = engine;
    {
        // Set as the view sets it before a start; the start refuses channels the recording lacks.
        std::lock_guard lock(wf.play->csChnlMask);
        wf.play->nChnlPlayMask = uint32_t(args.mask);
    }
    wf.play->dCurSec = args.backward ? wf.GetEndSec(true) : 0.0;
    const char* out = std::getenv("HVK_WAVE_OUT");
    DescPlayDev dev;
    dev.nDevId = 0;
    dev.strName = out && *out ? out : "default";
    g_MessErr.Clear();
    if (!engine->StartWPlay(&dev, args.speed, args.backward, 0, nullptr))
        return Fail("cannot play");
    app.exec();
    engine->StopPlay(0);
    if (g_MessErr.IsError())
        return Fail("the play stopped");
    return 0;
}
