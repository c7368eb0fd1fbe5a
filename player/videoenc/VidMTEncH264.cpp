/*
 * Turns raw YUY2 or I420 pictures into H.264 access units by driving an X264Session and queueing
 * the packets it gives back. OpenIMFTransform sets m_transform, which the later steps test before
 * they work, and InitMTEncH264 opens the session from the completed parameters. PutFrame and
 * StopEncode append packets to m_ready, and GetSample takes them off one at a time. The first key
 * packet supplies m_seqHeader, which then goes in front of key packets that lack parameter sets.
 */
#include "VidMTEncH264.h"

#include "H264ByteStream.h"
#include "VideoEncLog.h"

#include "ErrDescr.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// The lowest byte, 0x48, is the 'H', so the characters read in order when the value is stored
// little-endian.
constexpr uint32_t kFourCcH264 = 0x34363248; // "H264"

std::string BmiHex(const BmiBytes& bmi)
{
    return BinToHexText(bmi.data(), int64_t(bmi.size()));
}

} // namespace

// Without a caller's error object the encoder makes its own, so m_err is set in both cases.
// m_ownErr is declared before m_err and must stay so, because m_err is initialised from it.
CVidMTEncH264::CVidMTEncH264(CMessError* err, int instance)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()), m_err(err ? err : m_ownErr.get()), m_instance(instance)
{ }

CVidMTEncH264::~CVidMTEncH264()
{
    Close();
}

void CVidMTEncH264::Prot(const std::string& text) const
{
    VideoEncProt("MTENC", m_instance, text);
}

// The result is false on purpose: callers chain it as "call || Fail(...)" or return it directly.
bool CVidMTEncH264::Fail(const char* site, const ErPr_ERR_DESCR& d)
{
    m_err->SetFromDescr(site, &d);
    return false;
}

bool CVidMTEncH264::OpenMTLib()
{
    Prot("OpenMTLib>>\r\n");
    if (m_libOpen) // already found: nothing to do
        return true;
    const bool ok = OpenIMFTransform();
    if (ok)
        m_libOpen = true;
    else
        m_err->AddPoint("MTENCOPENLIB0A1");
    Prot(FormatStr("OpenMTLib<< (res=%s)\r\n", ok ? "OK" : "ERROR"));
    return ok;
}

bool CVidMTEncH264::OpenIMFTransform()
{
    Prot("OpenIMFTransform>>\r\n");
    // A new search drops the open session and the packets nobody fetched. m_streaming falls with
    // them, so a later StopEncode does not drain a closed session.
    m_session.Close();
    m_ready.clear();
    m_streaming = false;
    m_transform = X264Session::Available();
    if (!m_transform) {
        ErPr_ERR_DESCR d;
        ErPr_SetErrDescr(&d, ERPR_KIND_FFMPEG, AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder_by_name", "libx264");
        Fail("MTENCNOENCODER1", d);
    } else {
        Prot("0: libx264\r\n");
    }
    Prot(FormatStr("OpenIMFTransform<< (res=%s)\r\n", m_transform ? "OK" : "ERROR"));
    return m_transform;
}

bool CVidMTEncH264::InitMTEncH264(
    const CBitmapInfo::Header* in, const VidEncPrm* prm, uint32_t fps, bool multiThreads, BmiBytes* outFmt)
{
    if (!m_transform || !in)
        return false;
    // The input format is stored again only after the session has opened. After a failed
    // initialisation ReInit therefore finds fewer than 40 bytes and refuses.
    m_inFmt.clear();
    if (prm)
        m_prm = *prm;
    // A rate of 0 becomes 1 so that the next line can divide; 25 fps gives a duration of 400,000
    // units of 100 ns.
    m_fps = fps ? fps : 1;
    m_duration = 10'000'000 / int64_t(m_fps);
    m_multiThreads = multiThreads;
    const int width = in->biWidth, height = std::abs(in->biHeight);
    // This works on the member copy, so the caller's parameters stay as they were and GetPrm shows
    // the completed ones.
    CompleteVidEncPrm(m_prm, width, height, double(m_fps));
    BmiBytes inBytes(40);
    hvk::platform::WriteBitmapInfoHeader(*in, inBytes.data());
    Prot(FormatStr("InitMTEncH264>> (q=%d, br=%d, pr=%d, fps=%u, MultiThreads=%d) in:\r\n%s\r\n", m_prm.quality,
        m_prm.bitRate, m_prm.profile, m_fps, int(multiThreads), BmiHex(inBytes).c_str()));
    bool ok = true;
    const bool planar = CBitmapInfo::IsI420(in);
    if (CBitmapInfo::IsNotYuy2(in) && !planar) {
        m_err->SetError("MTENCINPUTTYPE1", 13, {}, BmiHex(inBytes));
        ok = false;
    }
    if (ok) {
        // The output type: the H.264 header the writers take.
        hvk::platform::BITMAPINFOHEADER out {};
        out.biSize = 40;
        out.biWidth = in->biWidth;
        out.biHeight = in->biHeight;
        out.biPlanes = 1;
        out.biBitCount = 24;
        out.biCompression = kFourCcH264;
        // The 40-byte header is followed by four zero bytes. The format reaches outFmt before the
        // session opens, so it is filled even when opening fails.
        m_outFmt.assign(44, 0);
        hvk::platform::WriteBitmapInfoHeader(out, m_outFmt.data());
        if (outFmt)
            *outFmt = m_outFmt;
        Prot("out:\r\n" + BmiHex(m_outFmt) + "\r\n");
        m_seqHeader.clear();
        X264Session::Params p;
        p.width = width;
        p.height = height;
        p.fps = double(m_fps);
        p.bitRate = m_prm.bitRate;
        // Seconds become frames: 2 s at 25 fps gives 50. The product is taken in 64 bits and
        // capped at 100000, so a large interval cannot overflow the int.
        p.keyInterval = m_prm.keySec > 0 ? int(std::min<int64_t>(int64_t(m_prm.keySec) * m_fps, 100000)) : 0;
        p.lowLatency = !multiThreads;
        p.input = planar ? X264Session::Input::Yuv420p : X264Session::Input::Yuy2;
        ErPr_ERR_DESCR d;
        ok = m_session.Open(p, &d) || Fail("MTENCSETOUTTYP1", d);
    }
    if (ok)
        m_inFmt = std::move(inBytes);
    Prot(FormatStr("InitMTEncH264<< (res=%s)\r\n", ok ? "OK" : "ERROR"));
    return ok;
}

bool CVidMTEncH264::StartEncode()
{
    if (!m_transform || !m_session.IsOpen())
        return false;
    Prot("StartEncode\r\n");
    m_streaming = true;
    return true;
}

bool CVidMTEncH264::PutFrame(const uint8_t* frame, size_t size, int64_t time)
{
    if (!m_transform || !m_session.IsOpen() || !frame)
        return false;
    std::vector<X264Session::Packet> packets;
    ErPr_ERR_DESCR d;
    if (!m_session.Encode(frame, size, time, false, packets, &d))
        return Fail("MTENCPUTFRAME01", d);
    TakePackets(packets);
    return true;
}

// Moves the packet data to the end of the queue, so the order from the encoder is kept and the
// caller's vector is left with emptied packets.
void CVidMTEncH264::TakePackets(std::vector<X264Session::Packet>& packets)
{
    for (X264Session::Packet& p : packets)
        m_ready.push_back(std::move(p));
}

// Collects the first unbroken run of units of type 7 and 8 (SPS and PPS). Units before it are
// skipped and the first other unit after it ends the search: 9, 7, 8, 5 keeps 7 and 8 and stops at
// 5. If there is none, m_seqHeader stays empty and the next key packet is tried.
void CVidMTEncH264::LearnSeqHeader(const std::vector<uint8_t>& unit)
{
    // The parameter sets in front of the first key frame are the stream's sequence header.
    NalCursor c;
    std::vector<uint8_t> head;
    while (NextNalUnit(unit.data(), uint32_t(unit.size()), c)) {
        if (c.type != 7 && c.type != 8) {
            if (!head.empty())
                break;
            continue;
        }
        head.insert(head.end(), unit.begin() + c.start, unit.begin() + c.start + c.length);
    }
    if (!head.empty()) {
        m_seqHeader = std::move(head);
        Prot("MPEG_SEQUENCE_HEADER:\r\n" + BinToHexText(m_seqHeader.data(), int64_t(m_seqHeader.size())) + "\r\n");
    }
}

bool CVidMTEncH264::GetSample(const uint8_t** data, uint32_t* length, bool* key, int64_t* time)
{
    if (!m_transform || !data || !length || !key)
        return false;
    // Success alone does not mean a sample was delivered, so the caller has to preset its length
    // or pointer to tell the two cases apart.
    if (m_ready.empty())
        return true; // needs more input
    X264Session::Packet p = std::move(m_ready.front());
    m_ready.pop_front();
    if (p.key && m_seqHeader.empty())
        LearnSeqHeader(p.data);
    // The packet is a local that ends with this call, so its bytes are copied into the member
    // buffer the returned pointer refers to.
    m_outBuf.clear();
    // A key frame always goes out with its parameter sets in front.
    if (p.key && !HasSpsPps(p.data.data(), uint32_t(p.data.size())))
        m_outBuf = m_seqHeader;
    m_outBuf.insert(m_outBuf.end(), p.data.begin(), p.data.end());
    *data = m_outBuf.data();
    *length = uint32_t(m_outBuf.size());
    *key = p.key;
    if (time)
        *time = p.stamp;
    return true;
}

bool CVidMTEncH264::StopEncode()
{
    // Stopping twice, or through Close after an explicit stop, succeeds without draining again.
    if (!m_transform || !m_streaming)
        return true;
    m_streaming = false;
    Prot("StopEncode\r\n");
    // The frames the encoder still holds go out through GetSample.
    std::vector<X264Session::Packet> packets;
    ErPr_ERR_DESCR d;
    const bool ok = m_session.Drain(packets, &d) || Fail("MTENCDRAINSTOP1", d);
    // Packets handed over before a drain error are queued too, so GetSample can still deliver
    // them.
    TakePackets(packets);
    return ok;
}

bool CVidMTEncH264::ReInit()
{
    if (!m_transform)
        return false;
    // Format and parameters are copied out first, because InitMTEncH264 clears m_inFmt and assigns
    // m_prm while it runs.
    const BmiBytes in = m_inFmt;
    if (in.size() < 40)
        return false;
    const CBitmapInfo::Header h = CBitmapInfo::Read(in);
    const VidEncPrm prm = m_prm;
    BmiBytes out;
    if (!OpenIMFTransform() || !InitMTEncH264(&h, &prm, m_fps, m_multiThreads, &out)) {
        m_err->AddPoint("MTENCREINIT0001");
        return false;
    }
    return true;
}

// Packets drained here are thrown away with the queue. Whoever wants the delayed frames must call
// StopEncode and empty GetSample first. Afterwards OpenMTLib has to run again before a new
// initialisation.
void CVidMTEncH264::Close()
{
    StopEncode();
    m_session.Close();
    m_ready.clear();
    m_transform = false;
    m_libOpen = false;
    m_outBuf.clear();
    m_inFmt.clear();
    m_outFmt.clear();
    m_seqHeader.clear();
}
