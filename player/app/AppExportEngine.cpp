#include "AppExportEngine.h"

#include "EjectCD.h"
#include "ExpLauncher.h"
#include "ExpPdfCreator.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MessError.h"
#include "STLHelper.h"
#include "ViewRequest.h"
#include "WorkBookExport.h"
#include "VStrmSelPrm.h"
#include "WFmtUtil.h"
#include "WorkFile.h"

namespace {

// The selection as one WAV file with the bookmark kinds and the file notes the options chose.
int RunWavBook(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CWorkFile::ExpWavPrm prm;
    prm.path = job.path;
    prm.waveFmt = job.waveFmt;
    prm.chnlMask = job.channelMask;
    prm.fileNote = job.fileNotes;
    prm.bookKinds = job.bookKinds;
    prm.startSec = job.startSec < 0 ? 0 : int(job.startSec);
    prm.endSec = job.endSec < 0 ? -1 : int(job.endSec);
    prm.sealMode = job.sealed;
    prm.contentFolder = job.contentFolder;
    prm.report = progress.report;
    return wf.ExportWavBook(prm);
}

// A copy of the recording: the whole of it, or what the export dialog chose.
int RunHvk(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CWorkFile::ExpHvkPrm prm;
    prm.path = job.path;
    prm.chnlMask = uint32_t(job.channelMask);
    prm.videoMask = uint32_t(job.streamMask);
    prm.fileNotes = job.fileNotes;
    prm.attachments = job.attachments;
    prm.bookMask = job.bookKinds;
    prm.begin = job.startSec < 0 ? 0 : int32_t(job.startSec);
    prm.end = job.endSec < 0 ? -1 : int32_t(job.endSec);
    prm.keyTolerance = int32_t(job.deltaPos);
    prm.securMode = job.sealed;
    prm.newPassword = job.newPass;
    prm.contentFolder = job.contentFolder;
    prm.report = progress.report;
    return wf.RunExportHVK(prm);
}

// The whole recording with every channel, stream, note, bookmark and attachment.
int RunHvkWhole(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CWorkFile::ExpHvkPrm prm;
    prm.path = job.path;
    prm.keyTolerance = int32_t(job.deltaPos);
    prm.contentFolder = job.contentFolder;
    prm.report = progress.report;
    return wf.RunExportHVK(prm);
}

// A WMA or WMV file (with the dialogs' Windows Media profile) or an AVI file of the selection.
int RunMedia(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CWorkFile::ExpMediaPrm prm;
    prm.path = job.path;
    prm.profile = job.profile;
    prm.waveFmt = job.waveFmt;
    prm.chnlMask = job.channelMask;
    prm.streamMask = job.streamMask;
    prm.startSec = job.startSec < 0 ? 0 : int(job.startSec);
    prm.endSec = job.endSec < 0 ? -1 : int(job.endSec);
    prm.sealMode = job.sealed;
    prm.contentFolder = job.contentFolder;
    prm.report = progress.report;
    return wf.RunExportMedia(prm);
}

// The MP4 file of the selection: the chosen streams as the dialog combined them (tracks of
// their own, or one picture with its main stream and insets; the reversible form), 16-bit PCM
// of the recording's rate and channels as its audio.
int RunMp4(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CVStrmSelPrm sel = job.videoSel;
    if (!sel.count)
        sel.count = 32;
    uint32_t mask = 0;
    for (int s : job.videoStreams)
        if (s >= 0 && s < 32)
            mask |= 1u << s;
    sel.SetMask(mask);
    if (sel.insetOf.empty())
        sel.ResetInsets();
    const WAVEFORMATEX pcm = WFmtPcm(std::max(job.pcmChannels, 1), job.pcmRate, job.pcmBits ? job.pcmBits : 16);
    const int begin = job.startSec < 0 ? 0 : int(job.startSec);
    const int end = job.endSec < 0 ? -1 : int(job.endSec);
    return wf.ExportMp4(job.path, WFmtToBytes(pcm), sel, -1, begin, end, int(job.deltaPos), job.sealed, 1,
        job.webPlayer, nullptr, progress.report);
}

// Notes and bookmarks as a PDF, with the range's Windows Media file when a profile was made.
int RunPdf(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>*)
{
    CMainOpt& o = wf.Opts();
    CWorkFile::ExpPdfPrm prm;
    prm.path = job.path;
    prm.profile = job.profile;
    prm.chnlMask = job.profile.empty() ? 0 : job.channelMask;
    prm.videoMask = 0;
    for (int k : job.videoStreams)
        if (k >= 0 && k < 32)
            prm.videoMask |= int32_t(1u << k);
    prm.fileNotes = job.fileNotes;
    prm.bookKinds = job.bookKinds & (PDFTXT_PUBL | PDFTXT_PRIV | PDFTXT_OTHER);
    prm.attachments = job.attachments;
    prm.startSec = job.startSec < 0 ? 0 : int(job.startSec);
    prm.endSec = job.endSec < 0 ? -1 : int(job.endSec);
    prm.deltaPos = int(job.deltaPos);
    prm.securMode = job.sealed;
    prm.separate = o.GetOptBool("ExpPdfWmvSeparate");
    prm.prefix = o.GetOptStr("ExpPdfWmvPrefix");
    prm.font = o.GetOptStr("ExpPdfFont");
    prm.contentFolder = job.contentFolder;
    prm.report = progress.report;
    return wf.ExportPDF(prm);
}

// The selection as audio-CD track files, or as bare tracks to burn.
int RunCdda(CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>* tracks)
{
    CWorkFile::ExpCddaPrm prm;
    prm.targetFold = job.path;
    prm.fileTempl = job.nameTemplate;
    prm.begSec = job.startSec < 0 ? 0 : int(job.startSec);
    prm.endSec = job.endSec < 0 ? -1 : int(job.endSec);
    prm.sizeMinS = job.minTrackSec;
    prm.sizeMaxS = job.maxTrackSec;
    prm.borderS = job.minBorderSec ? job.minBorderSec : job.minTrackSec;
    prm.splitUse = job.split;
    prm.flagsBM = uint32_t(job.splitKind);
    prm.securMode = job.sealed;
    prm.waveFmt = job.waveFmt;
    prm.tracks = job.burn ? tracks : nullptr;
    prm.report = progress.report;
    return wf.ExpCDDAPrepare(prm);
}

} // namespace

// The burn thread's disc prompts: requests to the view, waited on with the burn's cancel flag.
class CAppBurnPrompts : public CWorkFile::IBurnPrompts {
public:
    CAppBurnPrompts(CMainView* view, const std::atomic<bool>* stop) : m_view(view), m_stop(stop) { }
    int InsertDisc(const std::string& text) override { return Ask(Msg::InsertDisc, text, {}); }
    int BurnNextDisc(const std::string& text, const std::string& drive) override
    {
        return Ask(Msg::BurnNextDisc, text, drive);
    }

private:
    int Ask(Msg msg, const std::string& text, const std::string& drive)
    {
        if (!m_view)
            return 0;
        return m_view->Requests().Post(m_view, msg, 0, text, drive)->Wait(m_stop);
    }
    CMainView* m_view;
    const std::atomic<bool>* m_stop;
};

namespace {

constexpr uint32_t kExportErrNotSupported = 50;

// Each operation with its launcher and what the user reads when it is refused. An operation
// gets its body here when its export lands.
struct OpDesc {
    ExportOp op;
    ExpLaunch launcher;
    const char* name;
    int (*body)(CWorkFile&, const ExportJob&, const ExportProgress&, std::vector<std::string>*);
};

constexpr OpDesc kOps[] = {
    {ExportOp::WavBook, ExpLaunch::WavBook, "WAV", RunWavBook},
    {ExportOp::Hvk, ExpLaunch::HvkCopy, "recording copy", RunHvk},
    {ExportOp::HvkWhole, ExpLaunch::HvkCopy, "recording copy", RunHvkWhole},
    {ExportOp::Media, ExpLaunch::Media, "media file", RunMedia},
    {ExportOp::MediaProfile, ExpLaunch::Media, "media file", RunMedia},
    {ExportOp::Mp4, ExpLaunch::Mp4, "MPEG-4", RunMp4},
    {ExportOp::Pdf, ExpLaunch::Pdf, "PDF", RunPdf},
    {ExportOp::Cdda, ExpLaunch::CddaFiles, "audio CD", RunCdda},
};

const OpDesc* Find(ExportOp op)
{
    for (const OpDesc& d : kOps)
        if (d.op == op)
            return &d;
    return nullptr;
}

int Refuse(const char* site, const char* name)
{
    g_MessErr.SetError(
        site, kExportErrNotSupported, FormatStr("The %s export is not available in this version.", name));
    return -1;
}

} // namespace

int CAppExportEngine::Run(
    ExportOp op, CWorkFile& wf, const ExportJob& job, const ExportProgress& progress, std::vector<std::string>* tracks)
{
    const OpDesc* d = Find(op);
    if (!d)
        return Refuse("XE8KD3NQW0YB5TM", "requested");
    return RunExpLauncher(d->launcher, [&] {
        return d->body ? d->body(wf, job, progress, tracks) : Refuse(GetExpLauncher(d->launcher).otherSite, d->name);
    });
}

bool CAppExportEngine::BurnTracks(CWorkFile& wf, std::vector<std::string> tracks)
{
    wf.WaitLongOp();
    // The prompts stay until the next burn replaces them: one burn at a time uses them.
    auto prompts = std::make_shared<CAppBurnPrompts>(m_view, &wf.GetLongOp().bCancel);
    CWorkFile::BurnServices svc;
    svc.master = m_master ? m_master() : nullptr;
    svc.prompts = prompts.get();
    svc.eject = [&wf](const std::string& drive, CMessError* err) { return CEjectCD(drive, err, wf.Opts()).Run(); };
    m_prompts = prompts;
    wf.SetBurnServices(std::move(svc));
    // The end always arrives as the long operation's end, also when the burn could not start.
    wf.StartBurnAudio(std::move(tracks));
    return true;
}

bool CAppExportEngine::HasPdfWriter() const
{
    return GetPdfCreatorFactory() != nullptr;
}
