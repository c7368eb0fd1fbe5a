/*
 * FormatTagName and FormatDetailsText read a packed header byte by byte, look its tag up in kTags
 * and build a text from the result. Both clear out first and fill it only on success, so a failure
 * leaves it empty. A tag missing from the table is reported as not possible, and the entry's
 * compressed flag selects which fields the description shows.
 */
#include "WaveFormatText.h"

#include <cstdio>

namespace {

constexpr uint32_t kMmInvalParam = 11;
constexpr uint32_t kAcmNotPossible = 512;

struct TagName {
    uint16_t tag;
    const char* name;
    // Chooses the wording in FormatDetailsText: false gives rate and bits, true leads with the bit
    // rate when the byte rate is nonzero.
    bool compressed;
};

// Tags the codec layer decodes, named as it reports them.
const TagName kTags[] = {
    {0x0001, "PCM", false},
    {0x0002, "Microsoft ADPCM", true},
    {0x0003, "IEEE Float", false},
    {0x0006, "CCITT A-Law", true},
    {0x0007, "CCITT u-Law", true},
    {0x0011, "IMA ADPCM", true},
    {0x0022, "DSP Group TrueSpeech", true},
    {0x0031, "GSM 6.10", true},
    {0x0040, "G.721 ADPCM", true},
    {0x0045, "G.726 ADPCM", true},
    {0x0050, "MPEG Layer-2", true},
    {0x0055, "MPEG Layer-3", true},
    {0x0064, "G.726 ADPCM", true},
    {0x0065, "G.722 ADPCM", true},
    {0x00FF, "AAC", true},
    {0x0160, "Windows Media Audio V1", true},
    {0x0161, "Windows Media Audio", true},
    {0x0162, "Windows Media Audio 9 Professional", true},
    {0x0163, "Windows Media Audio 9 Lossless", true},
    {0x1610, "AAC (ADTS)", true},
    {0x2000, "AC-3", true},
    {0x2001, "DTS", true},
    {0xA109, "SPEEX", true},
    {0xF1AC, "FLAC", true},
    {0xFFFE, "Extensible", false},
};

const TagName* FindTag(uint16_t tag)
{
    for (const auto& t : kTags)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

uint16_t FmtLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, because a promoted int would overflow for
    // a p[3] of 128 or more shifted by 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

const char* WaveFormatTagName(uint16_t tag)
{
    const TagName* t = FindTag(tag);
    return t ? t->name : "";
}

std::vector<uint16_t> WaveFormatKnownTags()
{
    std::vector<uint16_t> tags;
    for (const auto& t : kTags)
        tags.push_back(t.tag);
    return tags;
}

uint32_t FormatTagName(const uint8_t* wfx, size_t len, std::string& out)
{
    out.clear();
    if (!wfx || len < 2)
        return kMmInvalParam;
    const TagName* t = FindTag(FmtLe16(wfx));
    if (!t)
        return kAcmNotPossible;
    out = t->name;
    return 0;
}

uint32_t FormatDetailsText(const uint8_t* wfx, size_t len, std::string& out)
{
    out.clear();
    if (!wfx || len < 18)
        return kMmInvalParam;
    const uint16_t tag = FmtLe16(wfx);
    // Bytes 16 and 17 hold the codec data size, which is ignored for PCM; with 22 there, any other
    // tag needs 40 bytes in all.
    const size_t need = tag == 1 ? 18 : 18 + static_cast<size_t>(FmtLe16(wfx + 16));
    if (len < need)
        return kMmInvalParam;
    const TagName* t = FindTag(tag);
    const uint16_t channels = FmtLe16(wfx + 2);
    const uint32_t rate = Le32(wfx + 4);
    const uint32_t byteRate = Le32(wfx + 8);
    const uint16_t bits = FmtLe16(wfx + 14);
    if (!t || channels == 0 || rate == 0)
        return kAcmNotPossible;

    char chan[32];
    if (channels == 1)
        std::snprintf(chan, sizeof chan, "Mono");
    else if (channels == 2)
        std::snprintf(chan, sizeof chan, "Stereo");
    else
        std::snprintf(chan, sizeof chan, "%u channels", channels);

    // Even with the largest value in every field the text stays below 128 characters, so nothing
    // is cut off.
    char buf[128];
    if (!t->compressed) {
        std::snprintf(buf, sizeof buf, "%u Hz, %u Bit, %s", rate, bits, chan);
    } else if (byteRate != 0) {
        // Rounds to the nearest kilobit: 1462 bytes per second gives (11696 + 500) / 1000 = 12.
        // The 64-bit product keeps byte rates of 536870912 and more from wrapping.
        const uint32_t kbit = static_cast<uint32_t>((uint64_t {byteRate} * 8 + 500) / 1000);
        if (bits != 0)
            std::snprintf(buf, sizeof buf, "%u kBit/s, %u Hz, %u Bit, %s", kbit, rate, bits, chan);
        else
            std::snprintf(buf, sizeof buf, "%u kBit/s, %u Hz, %s", kbit, rate, chan);
    } else {
        std::snprintf(buf, sizeof buf, "%u Hz, %s", rate, chan);
    }
    out = buf;
    return 0;
}
