/*
 * Decodes one frame at a time into a single RGB24 buffer through CAvVideoDecoder. InitDecoder
 * opens a throwaway decoder to learn whether the stream can be decoded and what picture comes out;
 * the one that does the work is opened later by BeginWork, fed by SpecificDecode and closed by
 * SpecificEnd. Uncompressed streams need no decoder, and their stored format is reported as the
 * output. A frame refused as damaged is noted in m_damaged instead of the error object, which lets
 * SpecificDecode drop it and carry on.
 */
#include "VidVCMDec.h"

#include "ErrDescr.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "SeTranslator.h"
#include "StringTable.h"

namespace {

constexpr unsigned IDS_FRAME_DECOMPRESS_FAILED = 60231;
constexpr unsigned IDS_CODEC_FORMAT_UNSUPPORTED = 60237;
constexpr unsigned IDS_CODEC_NOT_INSTALLED = 60246;

const StrTableEntry kStrings[] = {
    {IDS_FRAME_DECOMPRESS_FAILED, "Decompressing a data frame has failed.",
        "La décompression d'une trame de données a échoué."},
    {IDS_CODEC_FORMAT_UNSUPPORTED, "The \"%s\" codec does not support the format specified.",
        "Le codec \"%s\" ne prend pas en charge le format indiqué."},
    {IDS_CODEC_NOT_INSTALLED, "The \"%s\" video codec is not installed or it is disabled on your computer.",
        "Le codec vidéo \"%s\" n'est pas installé ou il est désactivé sur votre ordinateur."},
};
// The table is registered as a side effect of initialising this constant; the constructor mentions
// it so that it counts as used.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// Values are matched to the fields of CVidDecBase::Traits by position, so the order must follow
// that declaration.
const CVidDecBase::Traits kVcmTraits = {
    "SHGP529BGIFUKYH",
    "3TY1AQXGFL0RZJ4",
    "29J4K8IGMI8PZAP",
    "LIABY5SWR6MGGKF",
    "8WFHR2PPYTZSYGA",
    "VideoDecodec(first key frame: pos=%.03f, before cnt=%d)\r\n",
    "VideoDecodec(second key frame: pos=%.03f, before cnt=%d)\r\n",
    "\r\n",
    true,
    SE_THR_VIDDEC_VCM,
};

// DecompressOpen records this code and InitDecoder tests for it to choose the message; the two
// have to agree.
constexpr uint32_t kNoDecompressor = 15;

} // namespace

CVidVCMDec::CVidVCMDec(
    CMessError* err, int streamId, const CVidFormat* format, const std::string& codecText, const StreamPrm* prm)
    : CVidDecBase(err, streamId, kVcmTraits)
{
    (void)kRegistered;
    if (format)
        m_format = *format;
    if (prm)
        m_prm = *prm;
    if (!codecText.empty())
        m_codecName = codecText;
    else if (format || !m_prm)
        m_codecName = FourCCToText(m_format.hdr.biCompression);
    else
        m_codecName = m_prm->codecName;
}

bool CVidVCMDec::IsUncompressed() const
{
    // An absent format also has compression 0, so biSize tells a real uncompressed header from an
    // empty one.
    return (m_format.hdr.biSize != 0 && m_format.hdr.biCompression == 0) || (m_prm && m_prm->compression == 0);
}

CVidVCMDec::~CVidVCMDec()
{
    // The worker runs this class's overrides and uses m_dec, so it is stopped while both still
    // exist.
    StopDecode();
    EndDecompress();
}

void CVidVCMDec::Prot(const std::string& text, int flags)
{
    DebugLog(FormatStr("VDEC[%d]: %s", m_streamId, text.c_str()), flags != 0);
}

bool CVidVCMDec::DecompressOpen(CAvVideoDecoder& dec, CVidFormat* decoded)
{
    const int id = CAvVideoDecoder::CodecIdForFourCC(m_format.hdr.biCompression);
    if (id == 0) {
        m_err->SetError("D9S98NRMZ4YG7S9", kNoDecompressor, {}, FourCCToText(m_format.hdr.biCompression));
        return false;
    }
    ErPr_ERR_DESCR d;
    // RGB24 is asked for whatever the caller wants. The first flag is the one VideoConverterMF
    // fills from its hardware switch; here it is off.
    if (!dec.Open(id, m_format, VidPicture::Rgb24, false, true, &d)) {
        m_err->SetFromDescr("F9UAXL2TZDYE4J4", &d);
        return false;
    }
    Prot(FormatStr("DecompressOpen(name=[%s], hand=[%s])\r\n", dec.CodecName().c_str(),
             FourCCToText(m_format.hdr.biCompression).c_str()),
        0);
    if (decoded)
        *decoded = dec.OutFormat();
    return true;
}

bool CVidVCMDec::InitDecoder(CVidFormat* decoded)
{
    Prot(FormatStr("InitDecoder VCM>> bmi_in:\r\n%s", BinToHexText(&m_format.hdr, sizeof m_format.hdr).c_str()), 0);
    bool ok;
    CVidFormat out;
    if (IsUncompressed()) {
        // The stream parameters' picture format is the one stored with the stream itself.
        const CVidFormat& use = m_prm ? m_prm->picture : m_format;
        // Once stream parameters exist their picture format alone counts: if its biSize is 0 this
        // fails even when m_format is filled in.
        ok = use.hdr.biSize != 0;
        if (ok)
            out = use;
        else
            m_err->SetError("TKEYYE8TD7SI5AI", 0x80004003u);
    } else if (m_format.hdr.biSize == 0) {
        m_err->SetError("LPDZUVJJS3PR8KJ", 0x80004003u);
        ok = false;
    } else {
        // Closed at the end of this block; the worker's decoder is a separate one from
        // BeginDecompress.
        CAvVideoDecoder probe;
        ok = DecompressOpen(probe, &out);
        if (!ok) {
            m_err->AddPoint("78KNEN3U6MESERI");
            // Read before SetText replaces it, because the unsupported-format message appends the
            // decoder's own explanation.
            const std::string previous = m_err->GetText();
            if (m_err->GetCode() == kNoDecompressor)
                m_err->SetText(LoadStr(IDS_CODEC_NOT_INSTALLED, m_codecName.c_str()));
            else
                m_err->SetText(LoadStr(IDS_CODEC_FORMAT_UNSUPPORTED, m_codecName.c_str()) + "\r\n\r\n" + previous);
        }
    }
    if (ok && decoded)
        *decoded = out;
    Prot(FormatStr("InitDecoder VCM<< (res=%s) bmi_out:\r\n%s", ok ? "OK" : "ERROR",
             ok ? BinToHexText(&out.hdr, sizeof out.hdr).c_str() : ""),
        0);
    return ok;
}

bool CVidVCMDec::BeginDecompress(uint32_t* outSize)
{
    if (!outSize)
        return false;
    // The old decoder goes first, and m_dec is set again only after a successful open, so a
    // failure leaves it empty.
    EndDecompress();
    auto dec = std::make_unique<CAvVideoDecoder>();
    if (!DecompressOpen(*dec, nullptr)) {
        m_err->AddPoint("5DDNA9M2IS9P9AR");
        return false;
    }
    *outSize = dec->PictureSize();
    m_dec = std::move(dec);
    return true;
}

bool CVidVCMDec::DecompressFrame(bool key, const uint8_t* data, uint32_t size, std::vector<uint8_t>& out, bool& got)
{
    got = false;
    if (!m_dec)
        return false;
    ErPr_ERR_DESCR d;
    int64_t stamp = 0;
    bool ok = m_dec->Send(data, size, 0, key, &d);
    if (ok) {
        // Take the newest picture: a codec that holds frames back gives one picture late.
        for (;;) {
            // Each picture is received into the same buffer, so if one frame releases two, the
            // second is what remains. The stamp is not used; Send is given 0.
            const CAvVideoDecoder::Got g = m_dec->Receive(out, stamp, &d);
            if (g == CAvVideoDecoder::Got::Failed)
                ok = false;
            if (g != CAvVideoDecoder::Got::Picture)
                break;
            got = true;
        }
    }
    if (!ok && CAvVideoDecoder::IsDamagedData(d)) {
        // Not a failure of the decoder: the caller drops the frame.
        m_damaged = d;
        // A picture received before the refusal is discarded as well, so got never stands next to
        // a false result from here.
        got = false;
        return false;
    }
    if (!ok) {
        m_err->SetFromDescr("UTYR4J43YGP9DBW", &d);
        m_err->SetText(LoadStr(IDS_FRAME_DECOMPRESS_FAILED) + "\r\n" + d.sysText);
    }
    return ok;
}

void CVidVCMDec::EndDecompress()
{
    m_dec.reset();
}

bool CVidVCMDec::BeginWork()
{
    if (!BeginDecompress(&m_outSize)) {
        m_err->AddPoint("LTKSBWYUHA4N7D7");
        return false;
    }
    m_outBuf.assign(m_outSize, 0);
    return true;
}

bool CVidVCMDec::SpecificDecode(const structVidFrame& rec)
{
    bool got = false;
    if (rec.pData && rec.nSize) {
        // Cleared per frame, so that an earlier refusal cannot make a later real failure look like
        // damage.
        m_damaged.reset();
        if (!DecompressFrame(rec.bKey != 0, rec.pData, rec.nSize, m_outBuf, got)) {
            if (m_damaged && DropDamaged(*m_damaged, rec))
                return true;
            m_err->AddTextExt(FormatStr("pos=%0.3f sec., posX=0x%llX", rec.dTime, (unsigned long long)rec.nFilePos));
            m_err->AddPoint("3893GA72BMII7W8");
            return false;
        }
        if (!got)
            return true; // the codec holds this frame back; its picture comes with a later one
    }
    // Tested after decoding: frames nobody wants to see must still pass through the codec, since
    // later ones may be predicted from them.
    if (!rec.bDeliver || !HasConsumer() || m_outSize == 0)
        return true;
    // The picture takes the time and file position of the frame just submitted. A record of size 0
    // goes out with null data, which tells the consumer of a gap.
    structVidFrame out = rec;
    out.pData = rec.nSize ? m_outBuf.data() : nullptr;
    out.nSize = rec.nSize ? m_outSize : 0;
    if (!CallConsumer(out)) {
        m_err->AddPoint("84RE4EU2EZFZCTC");
        return false;
    }
    return true;
}

void CVidVCMDec::SpecificEnd(bool)
{
    // Ends the same way after success and failure. The buffer is left empty, so BeginWork must
    // size it again before more decoding.
    m_outBuf.clear();
    EndDecompress();
}
