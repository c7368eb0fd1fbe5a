/*
 * Runs one playing stream from its decoder to its graph. Init works out the format of the decoded
 * pictures, from the opened decoder or copied from an uncompressed stream, and builds the graph
 * for it. StartDecode starts the decoder and then the graph; StopDecode stops them the other way
 * round. Blocks given to DecodeFrame go to the decoder or, without one, straight to the sink on
 * the caller's thread. When starting, stopping or pausing the graph fails, the decoder is
 * signalled the end.
 */
#include "WorkVPlay.h"

#include "GraphPlay.h"
#include "OptProf.h"
#include "STLHelper.h"
#include "VideoLog.h"

#include <filesystem>

CWorkVPlay::CWorkVPlay(CMessError* err, int index, COptProf* opts, std::string tmpFolder, CVidDecSel::Factory decoders)
    : CWorkVideo(err, index, opts), m_tmpFolder(std::move(tmpFolder)), m_decFactory(std::move(decoders))
{
    if (m_tmpFolder.empty()) {
        // With an error code the call does not throw; on failure the folder stays empty.
        std::error_code ec;
        m_tmpFolder = std::filesystem::temp_directory_path(ec).string();
    }
}

CWorkVPlay::~CWorkVPlay()
{
    FreeAll();
}

void CWorkVPlay::Prot(const std::string& text, bool deferred) const
{
    VideoLog(FormatStr("VPLAY[%d]: %s", m_nIndex, text.c_str()), deferred);
}

int CWorkVPlay::OptInt(const char* name, int def) const
{
    // The default counts only without an options object; with one, its own value is taken.
    return m_pOpts ? int(m_pOpts->GetOptInt(name)) : def;
}

void CWorkVPlay::FreeAll()
{
    // Stopping comes first, as StopDecode still needs both the graph and the decoders.
    if (m_bStarted)
        StopDecode();
    CloseGraph();
    DeleteGraph();
    m_pDecSel.reset();
    m_nActivity = 0;
}

bool CWorkVPlay::Init(const GraphEventPrm& prm, const CVideoFPrm& stream)
{
    FreeAll();
    // Set after FreeAll, which clears it, and before OpenDecoders, which reads it.
    m_nActivity = stream.m_nFlag;
    // Assumed failed until the last step has succeeded, so each early return leaves the flag set.
    m_bInitFailed = true;
    CVidFormat fmt;
    if (!CVidFormat::FromBytes(stream.m_bmi.data(), stream.m_bmi.size(), fmt)) {
        m_pErr->SetError("KEKOG7KQJ35BC8E", 13);
        return false;
    }
    BmiBytes decoded;
    const bool ok = fmt.hdr.biCompression ? OpenDecoders(stream, fmt, decoded) : CopyRawFormat(fmt, decoded);
    if (!ok)
        return false;
    if (!OpenGraph(prm, decoded)) {
        m_pErr->AddPoint("JZRWJJBGAFN6JFZ");
        return false;
    }
    m_bInitFailed = false;
    return true;
}

bool CWorkVPlay::OpenDecoders(const CVideoFPrm& stream, const CVidFormat& fmt, BmiBytes& decoded)
{
    if (!CheckVidFormat(fmt, m_pErr, "OFGHB29MO1U6DFH"))
        return false;
    // The attempts go to an error object of the open's own: those that failed before one
    // opened stay in the log, and only a failure of the open is passed on.
    CMessError attempts;
    m_pDecSel = std::make_unique<CVidDecSel>(&attempts, m_nIndex, m_decFactory);
    const bool rgb = OptInt("VidDSDecH264toRgb", 0) != 0 || m_nActivity != 0;
    CVidFormat out;
    const std::optional<CVidVCMDec::StreamPrm> streamPrm = DecoderStreamPrm(stream);
    if (!m_pDecSel->Open(
            OptInt("VideoDSDecoder", 1), &fmt, stream.m_strCodecName, streamPrm ? &*streamPrm : nullptr, rgb, &out)) {
        m_pErr->SetFrom(attempts);
        m_pErr->AddPoint("OFGHB29MO1U6DFH");
        m_pDecSel.reset();
        return false;
    }
    // The decoders were opened with the local error object; they must be given the lasting one
    // before that goes out of scope.
    m_pDecSel->SetErrObj(m_pErr);
    decoded = CBitmapInfo::Create(out.hdr.biCompression, out.hdr.biWidth, out.hdr.biHeight, out.hdr.biBitCount);
    return true;
}

std::optional<CVidVCMDec::StreamPrm> CWorkVPlay::DecoderStreamPrm(const CVideoFPrm& stream)
{
    constexpr int kFirstVideoFormat = 300;
    if (stream.m_nFormatVersion != kFirstVideoFormat)
        return std::nullopt;
    CVidVCMDec::StreamPrm p;
    p.compression = stream.m_dwCompression;
    p.codecName = stream.m_strCodecName;
    if (!CVidFormat::FromBytes(stream.m_bmi.data(), stream.m_bmi.size(), p.picture))
        p.picture = CVidFormat();
    return p;
}

bool CWorkVPlay::CopyRawFormat(const CVidFormat& fmt, BmiBytes& decoded)
{
    // Takes the larger of the size the header implies and the size really present, so neither can
    // pass the limit unnoticed.
    const uint64_t size = std::max<uint64_t>(fmt.BitmapInfoSize(), 40 + uint64_t(fmt.tail.size()));
    if (size > kMaxVidFormatSize) {
        m_pErr->SetError("KEKOG7KQJ35BC8E", 87, {}, FormatStr("bmi size=%llu", (unsigned long long)size));
        return false;
    }
    if (!CheckVidFormat(fmt, m_pErr, "KEKOG7KQJ35BC8E"))
        return false;
    decoded = CBitmapInfo::Create(0, fmt.hdr.biWidth, fmt.hdr.biHeight, fmt.hdr.biBitCount);
    // What follows the 40-byte header, such as a colour table: with a BitmapInfoSize of 1064 it is
    // 1024 bytes. A shorter tail is not copied at all.
    const size_t table = size_t(fmt.BitmapInfoSize() - 40);
    if (table && fmt.tail.size() >= table)
        decoded.insert(decoded.end(), fmt.tail.begin(), fmt.tail.begin() + ptrdiff_t(table));
    return true;
}

bool CWorkVPlay::StartDecoder(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx)
{
    if (!m_pDecSel) {
        // The context is stored before the sink, so a DecodeFrame that sees the new sink also
        // finds its context.
        m_rawCtx = ctx;
        m_rawSink = sink;
        return true;
    }
    m_pDecSel->SetDecDelayPrm(&prm);
    CVidDecBase* dec = m_pDecSel->Decoder();
    const uint32_t mib = uint32_t(std::max(OptInt("VidDecReusFileLen", 20), 1));
    if (!dec || !dec->StartDecode(sink, ctx, m_tmpFolder, mib)) {
        m_pErr->AddPoint("T2YK51PA2FPRH7V");
        return false;
    }
    return true;
}

bool CWorkVPlay::StartDecode(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx)
{
    if (m_bStarted)
        return true;
    if (!StartDecoder(prm, sink, ctx)) {
        SignalDecodersEnd();
        return false;
    }
    // The graph runs only once the decoder has started; m_bStarted is set after both succeed.
    if (m_pGraph && !m_pGraph->Run(m_pErr)) {
        m_pErr->AddPoint("VSIE24GZX4AAYAU");
        SignalDecodersEnd();
        return false;
    }
    m_bStarted = true;
    // A new start counts as not paused, so the next SetPauseDec(1) is seen as a change.
    m_nPausedDec = 0;
    return true;
}

bool CWorkVPlay::StopDecode()
{
    if (!m_bStarted)
        return true;
    bool ok = true;
    if (m_pGraph && !m_pGraph->Stop()) {
        m_pErr->AddPoint("B854M27BRBJJPBW");
        ok = false;
    }
    // A graph that failed to stop does not keep the decoder running: its StopDecode stands left of
    // the && and is called in either case.
    if (CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr)
        ok = dec->StopDecode() && ok;
    m_rawSink = nullptr;
    m_bStarted = false;
    if (!ok)
        SignalDecodersEnd();
    return ok;
}

void CWorkVPlay::SignalDecodersEnd()
{
    if (CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr)
        dec->SignalEnd();
}

void CWorkVPlay::SetPauseDec(int pause)
{
    // Compared as yes or no, so a repeated request does not reach the decoder again.
    if ((pause != 0) == (m_nPausedDec != 0))
        return;
    m_nPausedDec = pause;
    if (CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr)
        dec->SetPause(pause != 0);
}

void CWorkVPlay::SetPauseGraph(int pause)
{
    // The graph follows the decoders: a request that differs from their pause state is dropped.
    // SetPauseGraph(1) before SetPauseDec(1) does nothing.
    if ((pause != 0) != (m_nPausedDec != 0) || !HasBuiltGraph())
        return;
    const bool ok = pause ? m_pGraph->Pause() : m_pGraph->Run(m_pErr);
    if (!ok) {
        m_pErr->AddPoint(pause ? "UA96L4P6A2YY33U" : "GLS2KCBB7A994HV");
        SignalDecodersEnd();
    }
}

bool CWorkVPlay::IsDecPauseDone() const
{
    // Without a decoder there is nothing to wait for, so the pause counts as done; IsDecoderAlive
    // answers false in the same case.
    const CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr;
    return !dec || dec->IsPauseDone();
}

bool CWorkVPlay::IsDecoderAlive() const
{
    const CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr;
    return dec && dec->HasWorker() && !dec->IsEnded();
}

bool CWorkVPlay::DecodeFrame(const structVidFrame& block)
{
    if (!m_pDecSel) {
        // Read once, so that the test and the call use the same pointer even if StopDecode clears
        // the sink in between.
        VidFrameCallback sink = m_rawSink;
        return sink && sink(&block, m_rawCtx, m_pErr) != 0;
    }
    CVidDecBase* dec = m_pDecSel->Decoder();
    return dec && dec->PutFrame(&block);
}

void CWorkVPlay::ShowFrame(const uint8_t* data, uint32_t size, double start, double end, bool sync)
{
    if (m_pGraph)
        m_pGraph->ShowFrame(data, size, start, end, sync);
}

void CWorkVPlay::ShowBlank()
{
    ShowFrame(nullptr, 0, 0, 0, true);
}

bool CWorkVPlay::BeginBlackRefresh()
{
    if (!HasBuiltGraph())
        return false;
    // A stopped presenter drops the pictures it holds; started again, the black picture is
    // the first it shows.
    m_pGraph->Stop();
    if (!m_pGraph->Run(m_pErr)) {
        m_pErr->AddPoint("GLS2KCBB7A994HV");
        return false;
    }
    ShowBlank();
    return true;
}

void CWorkVPlay::EndBlackRefresh()
{
    // BeginBlackRefresh leaves the graph running whatever its state was; it is paused again only
    // if the decoders are paused.
    if (HasBuiltGraph() && m_nPausedDec != 0)
        m_pGraph->Pause();
}

void CWorkVPlay::BreakDecode()
{
    if (CVidDecBase* dec = m_pDecSel ? m_pDecSel->Decoder() : nullptr)
        dec->Break();
}

void CWorkVPlay::SetLayerText(const std::string& text)
{
    if (m_pGraph)
        m_pGraph->SetLayerText(text);
    // Follows the text even when no graph is there to show it.
    m_bLayerText = !text.empty();
}

bool CWorkVPlay::RebuildRenderer()
{
    return HasBuiltGraph() && m_pGraph->RebuildRenderer();
}
