// The profile builder of CWmProfile: a choice from the codec lists becomes the writing profile
// of the Windows Media writer.
#include "GuidText.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "WmProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Recorded for a codec or format position outside its list and for a runtime that is not loaded.
constexpr uint32_t kErrPointer = 0x80004003;

// Negative values appear as their 32-bit pattern, so -5 is shown as 0xFFFFFFFB.
std::string Hex(int v)
{
    return FormatStr("0x%X", unsigned(v));
}

// name=value pairs separated by ';'.
std::map<std::string, std::string> ParsePairs(const std::string& text)
{
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        // The item is split at its first '=', so a value may contain more of them but no ';'.
        // Items without '=' are ignored and a repeated name keeps its last value: "a=1;b;c=x=y"
        // gives a as "1" and c as "x=y".
        if (const size_t eq = item.find('='); eq != std::string::npos)
            out[item.substr(0, eq)] = item.substr(eq + 1);
        at = end + 1;
    }
    return out;
}

int ToInt(const std::map<std::string, std::string>& m, const char* key, int def)
{
    const auto it = m.find(key);
    // The default covers a missing or empty value only. Text that does not start with a number
    // becomes 0 through atoi: with default 50, "quality=" gives 50 but "quality=x" gives 0.
    return it == m.end() || it->second.empty() ? def : std::atoi(it->second.c_str());
}

} // namespace

const std::string& WmSystemLanguage()
{
    // The static is initialised on the first call, so later changes to the environment are not
    // seen.
    static const std::string lang = [] {
        static const std::map<std::string, std::string> iso = {{"en", "eng"}, {"fr", "fra"}, {"de", "deu"},
            {"es", "spa"}, {"it", "ita"}, {"nl", "nld"}, {"pt", "por"}, {"pl", "pol"}, {"cs", "ces"}, {"sv", "swe"},
            {"da", "dan"}, {"fi", "fin"}, {"nb", "nob"}, {"ru", "rus"}, {"ja", "jpn"}, {"zh", "zho"}};
        std::string locale;
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* v = std::getenv(var); v && *v) {
                locale = v;
                break;
            }
        // Only the first two characters count: "de_DE.UTF-8" looks up "de" and gives "deu". The
        // locale "C", or none at all, finds no entry and ends as "eng".
        const auto it = iso.find(locale.substr(0, 2));
        return it == iso.end() ? std::string("eng") : it->second;
    }();
    return lang;
}

bool CWmProfile::GetFormat(int audioCodec, int audioFormat, int videoCodec, int videoQuality, int bufferWindowMs,
    int streamQuality, int keySpacingMs, CWmWriterProfile* out)
{
    if (!out)
        return false;
    StrmSetPrm set;
    set.audioFormat = audioFormat;
    set.videoQuality = videoQuality;
    set.videoBitRate = -1;
    // The picture comes from the last SetVideoSize, which therefore has to run before this when
    // video is wanted.
    set.width = int32_t(m_width), set.height = int32_t(m_height), set.fps = int32_t(m_fps);
    return CreateProfile(audioCodec, videoCodec, &set, 1, bufferWindowMs, streamQuality, keySpacingMs, out, 1);
}

bool CWmProfile::CreateProfile(int audioCodec, int videoCodec, const StrmSetPrm* sets, int count, int bufferWindowMs,
    int streamQuality, int keySpacingMs, CWmWriterProfile* out, int log)
{
    // These cases return false without recording an error; -1 means that no audio codec was
    // chosen, and a profile needs one.
    if (audioCodec == -1 || !sets || count < 1 || !out)
        return false;
    // Codec arguments are positions in m_wma and m_wmv, not runtime ids. For video, -1 is valid
    // and means a profile with audio only.
    if (audioCodec < 0 || size_t(audioCodec) >= m_wma.size()) {
        m_err->SetError("K2WX7TQF0ZDN4RB", kErrPointer, {}, Hex(audioCodec));
        return false;
    }
    if (videoCodec != -1 && (videoCodec < 0 || size_t(videoCodec) >= m_wmv.size())) {
        m_err->SetError("R5NB1VX8QJ3MH6D", kErrPointer, {}, Hex(videoCodec));
        return false;
    }
    const CWmaCodec& wma = *m_wma[size_t(audioCodec)];
    // The format positions of all sets are checked before any stream is built, so the loops below
    // can index the list directly. The error text holds the set number, then the position.
    for (int i = 0; i < count; ++i)
        if (sets[i].audioFormat < 0 || size_t(sets[i].audioFormat) >= wma.formats.size()) {
            m_err->SetError("Q8DT3KWZ6JH0YXA", kErrPointer, {}, Hex(i) + ", " + Hex(sets[i].audioFormat));
            return false;
        }
    const CWmvCodec* wmv = videoCodec == -1 ? nullptr : m_wmv[size_t(videoCodec)].get();
    if (log && m_prot) {
        std::string t = "Selected WMA/V codecs:\r\n";
        t += FormatStr("AUDIO codec: id=%d\r\n", int(wma.id));
        t += FormatStr("VIDEO codec: id=%d\r\n", wmv ? int(wmv->id) : -1);
        for (int i = 0; i < count; ++i) {
            const CWmaFrmt& f = wma.formats[size_t(sets[i].audioFormat)];
            const std::string v = sets[i].videoQuality == -1 ? FormatStr("bitrate=%d bps", sets[i].videoBitRate)
                                                             : FormatStr("VQuality=%d", sets[i].videoQuality);
            t += FormatStr("%d) AFrmt:id=%d [%s], %s, VWidth=%d, VHeight=%d, Fps=%d\r\n", i, int(f.index),
                f.description.c_str(), v.c_str(), sets[i].width, sets[i].height, sets[i].fps);
        }
        t += FormatStr("Buffer window: %d ms, KeyFrameSpacing: %d ms\r\n", bufferWindowMs, keySpacingMs);
        m_prot(t);
    }
    if (!m_codecInfo) {
        m_err->SetError("D7PQ0MZ4KX1WT9B", kErrPointer, "The Windows Media codecs are not loaded.");
        return false;
    }
    // Streams are gathered in a local profile and moved to the receiver at the end, so a
    // half-built one is not handed out.
    CWmWriterProfile p;
    std::vector<uint16_t> audioNumbers, videoNumbers;
    for (int i = 0; i < count; ++i) {
        WmStreamCfg a;
        if (!InitAudioStream(wma, wma.formats[size_t(sets[i].audioFormat)], bufferWindowMs, &a)) {
            m_err->AddPoint("C3VZ8NQ1KTX5RWM");
            *out = {};
            return false;
        }
        // With video, set 0 gets streams 1 and 2 and set 1 gets 3 and 4; without video the sets
        // get 1 and 2.
        a.number = uint16_t(wmv ? 2 * i + 1 : i + 1);
        a.name = "Audio";
        audioNumbers.push_back(a.number);
        p.streams.push_back(std::move(a));
        if (wmv) {
            WmStreamCfg v;
            if (!InitVideoStream(*wmv, sets[i], bufferWindowMs, streamQuality, keySpacingMs, &v)) {
                m_err->AddPoint("H9LK2XD6WQ0ZN4T");
                *out = {};
                return false;
            }
            v.number = uint16_t(2 * i + 2);
            v.name = "Video";
            videoNumbers.push_back(v.number);
            p.streams.push_back(std::move(v));
        }
    }
    // Two sets with video give the exclusion groups {1, 3} and {2, 4}. A single set has nothing to
    // exclude.
    if (count >= 2) {
        p.bitrateExclusions.push_back(audioNumbers);
        if (wmv)
            p.bitrateExclusions.push_back(videoNumbers);
    }
    *out = std::move(p);
    return true;
}

uint32_t CWmProfile::GetCodecFormatEx(
    WmMajor major, uint32_t codec, uint32_t format, uint32_t vbr, uint32_t passes, WmFormatDesc* desc)
{
    if (!m_codecInfo)
        return kWmErrInvalidArg;
    // A format index has meaning only under the settings it was listed with, so they are restored
    // before the read. They stay in force in the runtime afterwards.
    if (const uint32_t hr = SetCodecEnumSettings(major, codec, vbr, passes))
        return hr;
    return m_codecInfo->GetCodecFormat(major, codec, format, desc);
}

// Reads the format again from the runtime, using the id, index and settings kept in the lists. The
// caller adds the stream's number and name.
bool CWmProfile::InitAudioStream(const CWmaCodec& codec, const CWmaFrmt& format, int bufferWindowMs, WmStreamCfg* cfg)
{
    WmFormatDesc d;
    if (const uint32_t hr = GetCodecFormatEx(WmMajor::Audio, codec.id, format.index, format.vbr, format.passes, &d)) {
        m_err->SetError("B6MX0TRK4QZ8WN2", hr, "The Windows Media audio format cannot be read.",
            FormatStr("codec=%u, format=%u", codec.id, format.index));
        return false;
    }
    cfg->major = WmMajor::Audio;
    cfg->format = d;
    cfg->bitRate = d.bitRate;
    cfg->bufferWindowMs = uint32_t(bufferWindowMs);
    cfg->vbr = format.vbr;
    cfg->language = WmSystemLanguage();
    return true;
}

bool CWmProfile::InitVideoStream(const CWmvCodec& codec, const StrmSetPrm& video, int bufferWindowMs, int streamQuality,
    int keySpacingMs, WmStreamCfg* cfg)
{
    uint32_t bitRate = uint32_t(video.videoBitRate);
    // A quality other than -1 replaces the set's bit rate by the estimate, which is 0 if width,
    // height or fps is 0.
    if (video.videoQuality != -1)
        bitRate = WmvBitRateFromQuality(codec.fourcc, uint32_t(video.videoQuality), uint32_t(video.width),
            uint32_t(video.height), uint32_t(video.fps));
    WmFormatDesc d;
    // Video uses format 0 at constant bit rate, the same index the list took the FOURCC from.
    if (const uint32_t hr = GetCodecFormatEx(WmMajor::Video, codec.id, 0, 0, 1, &d)) {
        m_err->SetError(
            "W1TQ5KZ9XN3BD7M", hr, "The Windows Media video format cannot be read.", FormatStr("codec=%u", codec.id));
        return false;
    }
    cfg->major = WmMajor::Video;
    cfg->format = d;
    cfg->fourcc = codec.fourcc;
    cfg->bitRate = bitRate;
    cfg->bufferWindowMs = uint32_t(bufferWindowMs);
    cfg->width = uint32_t(video.width), cfg->height = uint32_t(video.height), cfg->fps = uint32_t(video.fps);
    // One second is 10,000,000 units of 100 ns: 25 fps gives 400000 and 30 fps gives 333333, the
    // fraction dropped. The test avoids a division by zero.
    cfg->avgTimePerFrame = video.fps ? 10000000 / video.fps : 0;
    // This is the separate stream quality; videoQuality served only to work out the bit rate
    // above.
    cfg->quality = uint32_t(streamQuality);
    // Widened before multiplying, since from 214749 ms on the product would overflow a 32-bit int.
    // 3000 ms become 30,000,000 units.
    cfg->maxKeySpacing = int64_t(keySpacingMs) * 10000;
    cfg->language = WmSystemLanguage();
    return true;
}

bool CWmProfile::ProfileFromText(const std::string& text, CWmWriterProfile* out)
{
    const auto m = ParsePairs(text);
    // Both lists are rebuilt with stereo but without variable-bit-rate formats, so codec pointers
    // obtained earlier become invalid and a variable format named in the text is not found.
    if (!InitCodecs(0, 1, 0)) {
        m_err->AddPoint("V0YB8MK3QZ6TD1N");
        return false;
    }
    std::vector<const CWmaCodec*> wma;
    for (const auto& c : m_wma)
        wma.push_back(c.get());
    // The default is set first and replaced when a subtype matches, so an unknown "wma" value
    // quietly keeps it. If several codecs share the subtype, the last one wins.
    int codec = FindDefWmaCodec(wma);
    if (const auto it = m.find("wma"); it != m.end())
        for (size_t i = 0; i < m_wma.size(); ++i)
            if (ClsidToStr(m_wma[i]->subtype) == it->second)
                codec = int(i);
    const auto frmt = m.find("wmafmt");
    const int format = FindWmaFrmt(wma, codec, frmt == m.end() ? "" : frmt->second.c_str());
    int video = -1;
    // A "wmv" value that is not exactly four characters long is treated like a missing one, giving
    // a profile without video.
    if (const auto it = m.find("wmv"); it != m.end() && it->second.size() == 4) {
        // Packed as WmFourCC does it, first character lowest: "WMV3" becomes 0x33564D57. The
        // comparison is case-sensitive.
        const uint32_t fourcc = uint32_t(uint8_t(it->second[0])) | uint32_t(uint8_t(it->second[1])) << 8
            | uint32_t(uint8_t(it->second[2])) << 16 | uint32_t(uint8_t(it->second[3])) << 24;
        for (size_t i = 0; i < m_wmv.size(); ++i)
            if (m_wmv[i]->fourcc == fourcc)
                video = int(i);
        // Unlike an unknown audio subtype, a named video codec that is not in the list ends the
        // call.
        if (video < 0) {
            m_err->SetError("N4KD9WZ1TQ7XB3M", 50,
                FormatStr(
                    "The \"%s\" video codec is not installed or it is disabled on your computer.", it->second.c_str()));
            return false;
        }
        // A missing or unreadable size leaves zeros and negative numbers are raised to 0; the
        // estimated bit rate is then 0 as well.
        int w = 0, h = 0;
        if (const auto s = m.find("size"); s != m.end())
            std::sscanf(s->second.c_str(), "%dx%d", &w, &h);
        SetVideoSize(uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)), uint32_t(ToInt(m, "rate", 0)));
    }
    // Both are -1 when the audio list is empty, because codecs without formats never enter it.
    if (codec < 0 || format < 0) {
        m_err->SetError("T7QX2MB5ZK0WN8D", 87, "The Windows Media audio format is not valid.", text);
        return false;
    }
    if (!GetFormat(codec, format, video, ToInt(m, "quality", 50), ToInt(m, "buffer", 3000), ToInt(m, "streamq", 100),
            ToInt(m, "keyspacing", 3000), out)) {
        m_err->AddPoint("Z3WN6KD1QX8TB5M");
        return false;
    }
    return true;
}
