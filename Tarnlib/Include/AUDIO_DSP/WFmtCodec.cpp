/*
 * Bridges WAVEFORMATEX records and the codec layer, which takes formats as plain bytes and answers
 * with result codes. A conversion is planned by WFmtConvChain, which picks PCM formats to pass
 * through, and tested step by step by WFmtConvCheck. WFmtStreamOpen then opens a stream, which
 * must be open before AcmStreamBufSizes can size its buffers. The driver functions keep no list of
 * their own: they derive ids from format tags and ask the codec layer whether it handles them.
 * Failures are reported with a site code and format texts, either to the caller's error object or
 * to g_MessErr.
 */
#include "WFmtCodec.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "WaveFormatText.h"

#include <cmath>

namespace pf = hvk::platform;

namespace {

// No format gives an empty vector, so callers can convert first and test for null later.
std::vector<uint8_t> Bytes(const WAVEFORMATEX* f)
{
    return f ? WFmtToBytes(*f) : std::vector<uint8_t> {};
}

bool IsPcm(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM;
}

// Lays the value out with the lowest byte first on any host: 0x1234 is handed on as 34 12 followed
// by six zero bytes.
std::string HexOf(uint64_t v)
{
    uint8_t le[8];
    for (int i = 0; i < 8; ++i)
        le[i] = uint8_t(v >> (8 * i));
    return BinToHexText(le, 8);
}

// The caller's error object, else a local one that stays silent unless shown.
class ErrTarget {
public:
    // Without a caller's object m_err points into this very object, so a copy would still refer to
    // the first one's m_local.
    explicit ErrTarget(CMessError* err) : m_err(err ? err : &m_local) { }
    CMessError* operator->() { return m_err; }
    CMessError& operator*() { return *m_err; }

private:
    CMessError m_local;
    CMessError* m_err;
};

void SetCodecError(CMessError& err, const char* site, uint32_t code, const std::string& ext)
{
    err.SetError(site, code, MmErrText(code), ext);
}

// Callers test the pointer and not the code, because the pointer is also null if the returned
// bytes make no format.
std::unique_ptr<WAVEFORMATEX> Suggest(const WAVEFORMATEX* fmt, uint32_t& code)
{
    const auto b = Bytes(fmt);
    std::vector<uint8_t> pcm;
    code = pf::AudioCodecSuggestPcm(b.data(), b.size(), pcm);
    return code ? nullptr : WFmtFromBytes(pcm.data(), pcm.size());
}

uint32_t Query(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    const auto x = Bytes(a), y = Bytes(b);
    return pf::AudioCodecQuery(x.data(), x.size(), y.data(), y.size());
}

// Id 0x10055 gives tag 0x55. The bare base and ids outside the 16-bit tag range give 0, which
// IsDriver takes as no driver.
uint16_t TagOfDriver(AcmDriverId id)
{
    return id > ACM_DRIVER_TAG_BASE && id <= ACM_DRIVER_TAG_BASE + 0xFFFF ? uint16_t(id - ACM_DRIVER_TAG_BASE) : 0;
}

// One direction is enough, so a family that only decodes counts as well; PCM is never a driver.
bool IsDriver(AcmDriverId id)
{
    const uint16_t tag = TagOfDriver(id);
    return tag != 0 && tag != WAVE_FORMAT_PCM && (pf::AudioCodecCanDecode(tag) || pf::AudioCodecCanEncode(tag));
}

} // namespace

bool WFmtIsAcmKnown(const WAVEFORMATEX* fmt)
{
    if (!fmt || WFmtSize(fmt) > WFMT_MAX_SIZE)
        return false;
    std::string details;
    if (WFmtDetailsText(fmt, details) != 0 || details.empty())
        return false;
    return pf::AudioCodecCanDecode(fmt->wFormatTag) || pf::AudioCodecCanEncode(fmt->wFormatTag);
}

size_t WFmtMaxSize(CMessError*)
{
    return WFMT_MAX_SIZE;
}

uint32_t WFmtDetailsText(const WAVEFORMATEX* fmt, std::string& out)
{
    out.clear();
    if (!fmt)
        return 0;
    const auto b = Bytes(fmt);
    return FormatDetailsText(b.data(), b.size(), out);
}

std::string WFmtDetailsText(const WAVEFORMATEX* fmt)
{
    std::string s;
    WFmtDetailsText(fmt, s);
    return s;
}

uint32_t WFmtTagText(const WAVEFORMATEX* fmt, std::string& out)
{
    out.clear();
    if (!fmt)
        return 0;
    const auto b = Bytes(fmt);
    const uint32_t r = FormatTagName(b.data(), b.size(), out);
    // The fallback applies only when the lookup succeeded with an empty name; an error code is
    // passed on with no substitute.
    if (r == 0 && out.empty() && fmt->wFormatTag == WAVE_FORMAT_SPEEX)
        out = "SPEEX";
    return r;
}

std::string WFmtTagText(const WAVEFORMATEX* fmt)
{
    std::string s;
    WFmtTagText(fmt, s);
    return s;
}

std::string WFmtText(const WAVEFORMATEX* fmt)
{
    const std::string tag = WFmtTagText(fmt), details = WFmtDetailsText(fmt);
    // If either text is empty, joining them yields just the other, without a stray blank.
    return tag.empty() || details.empty() ? tag + details : tag + " " + details;
}

std::string WFmtErrText(const WAVEFORMATEX* fmt)
{
    const auto b = Bytes(fmt);
    return CMessError::WfmtText(fmt ? b.data() : nullptr, b.size());
}

int WFmtConvChain(const WAVEFORMATEX* src, std::unique_ptr<WAVEFORMATEX>& first, std::unique_ptr<WAVEFORMATEX>& second,
    const WAVEFORMATEX* target, CMessError* err)
{
    first.reset();
    second.reset();
    // PCM to PCM and equal formats need no intermediate, so both outputs stay empty and the codec
    // layer is not asked.
    if ((IsPcm(src) && IsPcm(target)) || WFmtIsEqual(src, target))
        return 1;
    ErrTarget e(err);
    if (WFmtMaxSize(&*e) == 0) {
        e->AddPoint("XR8PU42T348H5G7");
        return 0;
    }
    const std::string ext = WFmtErrText(src) + WFmtErrText(target);
    uint32_t code = 0;
    // Between two compressed formats each side gets the PCM format suggested for it, and the step
    // from first to second converts between the two.
    if (!IsPcm(src) && !IsPcm(target)) {
        first = Suggest(src, code);
        if (!first) {
            SetCodecError(*e, "D49IUYTZUNBGGNW", code, ext);
            return 0;
        }
        second = Suggest(target, code);
        if (!second) {
            // A failure has to leave both outputs empty, so the first suggestion is dropped again.
            first.reset();
            SetCodecError(*e, "26VYFFNJIE69AK2", code, ext);
            return 0;
        }
    } else {
        // With PCM on one side, the suggestion is made for the compressed side.
        first = Suggest(IsPcm(src) ? target : src, code);
        if (!first) {
            SetCodecError(*e, "8JC7KYLS9MKTEF9", code, ext);
            return 0;
        }
    }
    // Steps that would change nothing are removed: equal PCM suggestions shrink to one, and a
    // suggestion equal to either end makes the conversion direct.
    if (second) {
        if (WFmtIsEqual(first.get(), second.get()))
            second.reset();
    } else if (WFmtIsEqual(first.get(), src) || WFmtIsEqual(first.get(), target)) {
        first.reset();
    }
    return 1;
}

int WFmtConvCheck(const WAVEFORMATEX* src, const WAVEFORMATEX* first, const WAVEFORMATEX* second,
    const WAVEFORMATEX* target, CMessError* err)
{
    struct Step {
        const WAVEFORMATEX* from;
        const WAVEFORMATEX* to;
        const char* site;
        int failResult;
    };
    std::vector<Step> steps;
    if (!first) {
        // From a compressed source the direct step is the decoding itself, hence -1; from PCM the
        // source needs no decoding and a failure is 0.
        steps.push_back({src, target, "EXT8INCFGY556JF", IsPcm(src) ? 0 : -1});
    } else {
        steps.push_back({src, first, "4W2FF9U9ZERNE6L", -1});
        if (second) {
            steps.push_back({first, second, "KUTAAL5GBI6ZR4W", 0});
            steps.push_back({second, target, "26XR7MG2ZG83WU2", 0});
        } else {
            steps.push_back({first, target, "RZMVZPPUN4JG93S", 0});
        }
    }
    // Steps are queried in order and the first refusal decides the result, so later steps are then
    // not asked.
    for (const Step& s : steps) {
        const uint32_t code = Query(s.from, s.to);
        if (code == 0)
            continue;
        ErrTarget e(err);
        SetCodecError(
            *e, s.site, code, WFmtErrText(src) + WFmtErrText(first) + WFmtErrText(second) + WFmtErrText(target));
        return s.failResult;
    }
    return 1;
}

uint32_t WFmtStreamOpen(pf::AudioCodecStream& stream, const WAVEFORMATEX* src, const WAVEFORMATEX* target)
{
    const auto a = Bytes(src), b = Bytes(target);
    if (!src || !target)
        return pf::kCodecInvalParam;
    return stream.Open(a.data(), a.size(), b.data(), b.size());
}

int AcmStreamBufSizes(const pf::AudioCodecStream& stream, const WAVEFORMATEX* src, const WAVEFORMATEX* target,
    size_t& srcLen, size_t& dstLen)
{
    dstLen = 0;
    if (srcLen == 0 && src && target) {
        // t is how many seconds one target block lasts, raised to at least 1. A block of 32000
        // bytes at 16000 bytes per second gives 2, so two seconds of source are taken; a zero byte
        // rate also ends up as 1.
        double t = WFmtAvgBytes(target) ? double(WFmtBlockAlign(target)) / WFmtAvgBytes(target) : 0.0;
        if (t < 1.0)
            t = 1.0;
        const uint64_t align = WFmtBlockAlign(src);
        // Rounding down keeps whole source blocks: 44359 bytes with blocks of 2048 become 43008.
        uint64_t len = DspRoundDown(uint64_t(std::trunc(double(WFmtAvgBytes(src)) * t)), align);
        // When a block is longer than the computed length, rounding gives 0 and one full block is
        // used instead.
        if (len == 0 && align >= 2)
            len = align;
        srcLen = size_t(len);
    }
    // This also catches a length still 0 because a format was missing; dstLen is then already 0.
    if (!stream.IsOpen() || srcLen == 0) {
        g_MessErr.SetError("ZWACZ2CR6P57MNN", pf::kCodecInvalParam, MmErrText(pf::kCodecInvalParam),
            HexOf(reinterpret_cast<uintptr_t>(&stream)) + WFmtErrText(src) + WFmtErrText(target) + HexOf(srcLen)
                + HexOf(dstLen));
        return 0;
    }
    dstLen = stream.TargetSizeFor(srcLen);
    return 1;
}

AcmDriverId Mp3CodecLoad(CMessError*)
{
    return ACM_DRIVER_TAG_BASE + WAVE_FORMAT_MPEGLAYER3;
}

void Mp3BestFormat(Mp3FmtRequest& req)
{
    req.fmt.reset();
    const AcmDriverId mp3 = ACM_DRIVER_TAG_BASE + WAVE_FORMAT_MPEGLAYER3;
    if (req.driverId != ACM_DRIVER_NONE && req.driverId != mp3) {
        // Only the MPEG Layer-3 driver offers such formats; any other one has none to give.
        if (!IsDriver(req.driverId))
            g_MessErr.SetError("7ZK2LNF3Z759KZU", pf::kCodecInvalParam, MmErrText(pf::kCodecInvalParam));
        return;
    }
    const uint32_t kbps = pf::AudioCodecMp3BestBitRate(44100, 1);
    if (kbps == 0)
        return;
    auto fmt = std::make_unique<WAVEFORMATEX>();
    if (!Mp3WaveFmtInit(*fmt, 44100, kbps, 1))
        return;
    // driverId is written only on success, so a request that finds no format keeps the id it came
    // with.
    req.driverId = mp3;
    req.fmt = std::move(fmt);
}

uint32_t AcmDriverName(AcmDriverId id, std::string& out, bool longName)
{
    out.clear();
    if (!IsDriver(id))
        return pf::kCodecInvalParam;
    return pf::AudioCodecName(TagOfDriver(id), longName, out) ? 0 : pf::kCodecInvalParam;
}

void AcmDriverEnum(const std::function<bool(AcmDriverId)>& f)
{
    for (uint16_t tag : WaveFormatKnownTags()) {
        const AcmDriverId id = ACM_DRIVER_TAG_BASE + tag;
        // Tags without a codec are skipped without calling f, and a false from f ends the walk.
        if (IsDriver(id) && !f(id))
            return;
    }
}

bool AcmDriverFindByName(AcmDriverFind& ctx)
{
    ctx.found = ACM_DRIVER_NONE;
    AcmDriverEnum([&ctx](AcmDriverId id) {
        std::string name;
        if (AcmDriverName(id, name, ctx.longName) != 0)
            return true; // a driver without a readable name is passed over
        // In substring mode an empty name matches the first driver whose name can be read.
        const bool hit = ctx.substring ? name.find(ctx.name) != std::string::npos : name == ctx.name;
        if (hit)
            ctx.found = id;
        // Returning false on a hit stops the enumeration, so the first match in tag-table order is
        // kept.
        return !hit;
    });
    return ctx.found != ACM_DRIVER_NONE;
}
