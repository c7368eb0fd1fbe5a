// The engine's PDF operations: the media step of a PDF export and one conversion through the
// installed text-to-PDF component, whose progress events reach the engine through the PDF
// progress sink.
#include "ExpDataProc.h"
#include "ExpPdfCreator.h"
#include "ExpTarget.h"
#include "FolderUtil.h"
#include "MessError.h"
#include "PdfCreatorSink.h"
#include "STLHelper.h"
#include "WFmtUtil.h"
#include "WmProfile.h"

#include "File64.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>

namespace {

constexpr uint32_t kMsgPdfProgress = 1025; // the sink's message to the engine
constexpr uint32_t kNotAvailable = 50;

// The PDF's Windows Media file through the media export: the dialogs' profile text made into a
// profile, the PCM its audio format encodes, the selected channels and (with a video stream in
// the profile) the selected pictures.
int WriteWmMedia(CExpDataProc& proc, const std::string& path, const std::string& profileText, int32_t chnlMask,
    int32_t videoMask, const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty, int decipher,
    const std::string& key)
{
    CWmWriterProfile profile;
    CWmProfile wm(&g_MessErr);
    if (profileText.empty() || !wm.ProfileFromText(profileText, &profile)) {
        // ProfileFromText does not run on empty text, so nothing has set an error yet and it is
        // set here. Both kinds of failure then get the same trace point.
        if (profileText.empty())
            g_MessErr.SetError("R7QX2MZK4TB9WDN", 87, "The export format is not valid.");
        g_MessErr.AddPoint("R7QX2MZK4TB9WDN");
        return -1;
    }
    const WmStreamCfg* audio = profile.Find(WmMajor::Audio);
    if (!audio) {
        g_MessErr.SetError("R7QX2MZK4TB9WDN", 87, "The export format is not valid.");
        return -1;
    }
    // The PCM keeps the channel count and sample rate of the profile's audio stream, with 16 bits
    // per sample.
    const WAVEFORMATEX pcm = WFmtPcm(audio->format.channels, int(audio->format.sampleRate), 16);
    // An audio-only profile turns the stream mask into 0, so selected pictures are not passed to a
    // profile that has no stream for them.
    const uint32_t streams = profile.Find(WmMajor::Video) ? uint32_t(videoMask) : 0u;
    return proc.ExpMedia(path, pcm, &profile, nullptr, chnlMask, streams, pos, &empty, decipher != 0, key);
}

// Null until SetPdfCreatorFactory is called; ExpPdfCreate reports that state as an error. Being
// atomic, both hooks can be replaced from another thread while an export loads them.
std::atomic<PdfCreatorFactory> g_pdfFactory {nullptr};
std::atomic<CExpDataProc::PdfMediaWriter> g_pdfMedia {WriteWmMedia};

// The engine as the sink's target: message 1025 is a progress event of the component.
class CExpPdfTarget : public IPdfProgressTarget {
public:
    explicit CExpPdfTarget(CExpDataProc& proc) : m_proc(proc) { }
    intptr_t OnPdfMessage(uint32_t message, intptr_t wParam, int64_t lParam) override
    {
        // Any other message is answered with -1 and does not reach the engine.
        if (message != kMsgPdfProgress)
            return -1;
        // OnPdfProgress takes an int, so the 64-bit value is limited first instead of being cut:
        // 3000000000 arrives as 2147483647, where a plain cast would change its sign.
        return m_proc.OnPdfProgress(int(wParam), int(std::clamp<int64_t>(lParam, INT32_MIN, INT32_MAX)));
    }

private:
    CExpDataProc& m_proc;
};

} // namespace

void SetPdfCreatorFactory(PdfCreatorFactory make)
{
    g_pdfFactory = make;
}

PdfCreatorFactory GetPdfCreatorFactory()
{
    return g_pdfFactory.load();
}

void CExpDataProc::SetPdfMediaWriter(PdfMediaWriter writer)
{
    // Null restores the built-in writer, so ExpPdfMedia can call the loaded pointer without
    // testing it.
    g_pdfMedia = writer ? writer : WriteWmMedia;
}

// Gives the text under which the PDF names its media. An embedded file keeps its full path,
// because the component has to read it; a separate one becomes prefix plus file name. With
// "/out/talk.wmv" and the prefix "media" the link is "media/talk.wmv", and with an empty prefix
// just "talk.wmv".
std::string CExpDataProc::PdfMediaRef(const std::string& mediaPath, bool separate, const std::string& prefix)
{
    if (mediaPath.empty() || !separate)
        return mediaPath;
    const std::string name = std::filesystem::path(mediaPath).filename().string();
    const bool joined = prefix.empty() || prefix.back() == '/' || prefix.back() == '\\';
    return prefix + (joined ? "" : "/") + name;
}

// Returns 1 when the PDF is written, 0 when the user cancelled or the component aborted, and -1 on
// failure. ExpPdfMedia commits its target on 1 alone, so the three values must stay distinct.
int CExpDataProc::ExpPdfCreate(const std::string& pdfPath, const std::string& textPath, const std::string& mediaPath,
    bool video, bool separate, const std::string& prefix, const std::string& font)
{
    // The factory is loaded once, so the pointer tested is also the one called.
    const PdfCreatorFactory make = GetPdfCreatorFactory();
    std::unique_ptr<IPdfCreator> pdf = make ? make() : nullptr;
    if (!pdf) {
        m_pErr->SetError("F63JRNY7R2RFEVS", kNotAvailable, "The PDF writer is not installed on your computer.");
        return -1;
    }
    CExpPdfTarget target(*this);
    CPdfCreatorSink sink;
    sink.message = kMsgPdfProgress;
    sink.target = &target;
    // The attempt ends with the component's release in every case.
    struct ReleaseAtEnd {
        IPdfCreator& pdf;
        CMessError& err;
        ~ReleaseAtEnd()
        {
            if (const uint32_t code = pdf.Release())
                err.Prot(FormatStr("pdfCreator->Release ERROR1=%d,%s\r\n", int(code), pdf.GetLastError().c_str()));
        }
    } release {*pdf, *m_pErr};

    // Cancelling is looked at before the component is set up and again just before Convert. Once
    // Convert runs, a stop shows up as kAborted.
    Pump(1);
    if (IsCancelled())
        return 0;
    const uint32_t typed = pdf->SetMediaType(video ? "video/x-ms-wmv" : "audio/x-ms-wma");
    if (typed) {
        m_pErr->SetError("4Y5P7FCA2LLSGEZ", typed, pdf->GetLastError());
        return -1;
    }
    if (!sink.Connect([&pdf](PdfProgressFn progress) { return pdf->Advise(std::move(progress)); }, m_pErr))
        return -1;
    Pump(1);
    if (IsCancelled())
        return 0;
    const std::string media = PdfMediaRef(mediaPath, separate, prefix);
    // Embedding is the opposite of separate, matching what PdfMediaRef returned: a full path to
    // embed or a link to show.
    const uint32_t res = pdf->Convert(textPath, media, pdfPath, !separate, font);
    // kAborted is nonzero too, so it has to be tested before the general failure branch, or a
    // cancelled export would be reported as an error.
    if (res == IPdfCreator::kAborted)
        return 0;
    if (res) {
        m_pErr->SetError("4Y5P7FCA2LLSGEZ", res, pdf->GetLastError(),
            FormatStr("PDF=[%s] media=[%s]", pdfPath.c_str(), media.c_str()));
        return -1;
    }
    return 1;
}

// Makes the media first, because the PDF embeds or links it, then converts the text. The results
// are those of ExpPdfCreate, and a media step that returns 0 or less ends the call before any
// conversion.
int CExpDataProc::ExpPdfMedia(const std::string& pdfPath, const std::string& textPath, const std::string& profile,
    int32_t chnlMask, int32_t videoMask, const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty,
    int decipher, const std::string& key, bool separate, const std::string& prefix, const std::string& font)
{
    // The PDF writer writes the work file beside the PDF and puts it in place itself.
    CExpTarget target(pdfPath);
    if (!target.Begin(SourcePath(), m_pErr))
        return -1;
    std::string media;
    // A temporary media file never outlives the call.
    struct DropTemp {
        const std::string* path = nullptr;
        ~DropTemp()
        {
            if (path && !path->empty())
                DelFile(*path);
        }
    } drop;
    // With no channel selected media stays empty and the PDF is made without any, even if the
    // video mask is set.
    if (chnlMask != 0) {
        if (separate) {
            // The separate file takes the PDF's folder and base name: "talk.pdf" gives "talk.wmv"
            // with pictures and "talk.wma" without.
            media = std::filesystem::path(pdfPath).replace_extension(videoMask ? ".wmv" : ".wma").string();
        } else {
            CFile64 f;
            const std::string folder
                = TempFolder().empty() ? std::filesystem::temp_directory_path().string() : TempFolder();
            const std::string name = (TempPrefix().empty() ? std::string("hvk") : TempPrefix()) + "pdf";
            // The unique file serves to obtain a path; the media writer is given that path
            // afterwards and fills it.
            if (const uint32_t code = f.CreateUniqueFile(folder, name, ".tmp", CFile64::uniqueNoCompression, false)) {
                m_pErr->SetError("FU3K2A8RL8CU5GB", code, {}, folder);
                return -1;
            }
            media = f.GetFilePath();
            f.Abort();
            drop.path = &media;
        }
        const int res = g_pdfMedia.load()(*this, media, profile, chnlMask, videoMask, pos, empty, decipher, key);
        if (res < 0) {
            m_pErr->AddPoint("WKFMBV54PPI27DF");
            return -1;
        }
        if (res == 0)
            return 0;
    }
    Pump(1);
    if (IsCancelled())
        return 0;
    BeginPass();
    const int res = ExpPdfCreate(pdfPath, textPath, media, videoMask != 0, separate, prefix, font);
    if (res < 0)
        m_pErr->AddPoint("3A8L25HZ86TXF78");
    // Only a written PDF marks the target as done; cancelling and failure leave without that call.
    if (res == 1)
        target.Done();
    return res;
}
