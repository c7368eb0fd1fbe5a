// The names of the media GUIDs the library knows: format types, major types, subtypes and
// pin categories, each the DirectShow identifier with its prefix shortened.
#include "GuidText.h"
#include "RmdTexts.h"

#include "STLHelper.h"

#include <array>
#include <vector>

namespace {

// One row of the look-up table. The names below are string literals, so a row owns nothing and has
// nothing to free.
struct Named {
    VidGuid guid;
    const char* name;
};

using Tail = std::array<uint8_t, 8>;

// Tails are in data4 order, the order in which GuidToText prints them: this one reads
// 9F53-0020AF0BA770. A tail alone does not make a match, because RmdGuidName compares whole ids;
// data2 and data3 have to be right as well.
constexpr Tail kStdTail = {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70};    // E436EBxx-524F-11CE
constexpr Tail kRmdFmtTail = {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}; // 05589F8x-C356-11CE
constexpr Tail kAnalogTail = {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}; // 0482Dxxx-7817-11CF
constexpr Tail kPinTail = {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA};    // FB6C42xx-0353-11D1
// MT_AUXLine21Data has 0x9B as its second tail byte where this has 0x9A, so its row spells out its
// own tail and must not be switched to this one.
constexpr Tail kLine21Tail = {0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}; // 6E8D4A2x-310C-11D0

// Puts an id together from its printed parts. The numbers are given as values, not as stored
// bytes, so a row can be compared directly with the text form of the id.
VidGuid G(uint32_t d1, uint16_t d2, uint16_t d3, const Tail& t)
{
    VidGuid g;
    g.data1 = d1;
    g.data2 = d2;
    g.data3 = d3;
    for (size_t i = 0; i < 8; ++i)
        g.data4[i] = t[i];
    return g;
}

// Takes the whole first field, not just the part that varies: Std(0xE436EB83) is
// E436EB83-524F-11CE-9F53-0020AF0BA770.
VidGuid Std(uint32_t d1)
{
    return G(d1, 0x524F, 0x11CE, kStdTail);
}
// Same scheme with its own middle fields and tail: Analog(0x0482DDE1) is
// 0482DDE1-7817-11CF-8A03-00AA006ECB65.
VidGuid Analog(uint32_t d1)
{
    return G(d1, 0x7817, 0x11CF, kAnalogTail);
}
// Used for the PC_ rows: Pin(0xFB6C4281) is FB6C4281-0353-11D1-905F-0000C0CC16BA.
VidGuid Pin(uint32_t d1)
{
    return G(d1, 0x0353, 0x11D1, kPinTail);
}
// A FOURCC in memory order ("YUY2").
VidGuid Four(const char (&c)[5])
{
    // The first character goes into the lowest byte, so "YUY2" becomes 0x32595559, the order
    // GuidFourCCText reads back. The parameter type admits only arrays of four characters and a
    // terminator, which is why "rle " and "smc " carry a space. The casts to uint8_t keep a
    // character above 127 from spreading its sign into the higher bytes.
    return FourCCGuid(uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
        | uint32_t(uint8_t(c[3])) << 24);
}

// The rows are searched from top to bottom and the first equal id wins, so the grouping by prefix
// is for the reader and a new row may go anywhere as long as its id is not there yet. FOURCC rows
// differ by case: "DVSD" and "dvsd" are separate ids with separate names.
const std::vector<Named>& Table()
{
    // Built on the first call and kept for the rest of the run; the language makes this
    // initialisation happen once even when several threads arrive together. Wave-format rows pass
    // the bare tag to FourCCGuid, so 0x0092 becomes 00000092-0000-0010-8000-00AA00389B71.
    static const std::vector<Named> table = {
        {Analog(0x0482DDE0), "F_AnalogVideo"},
        {G(0x05589F84, 0xC356, 0x11CE, kRmdFmtTail), "F_DvInfo"},
        {G(0x05589F83, 0xC356, 0x11CE, kRmdFmtTail), "F_MPEGStreams"},
        {MediaGuids::F_MPEGVideo, "F_MPEGVideo"},
        {MediaGuids::F_MPEG2_VIDEO, "F_MPEG2_VIDEO"},
        {G(0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}), "F_None"},
        {MediaGuids::F_VideoInfo, "F_VideoInfo"},
        {MediaGuids::F_VideoInfo2, "F_VideoInfo2"},
        {MediaGuids::F_WaveFormatEx, "F_WaveFormatEx"},

        {Analog(0x0482DEE1), "MT_AnalogAudio"},
        {Analog(0x0482DDE1), "MT_AnalogVideo"},
        {MediaGuids::MT_Audio, "MT_Audio"},
        {G(0x670AEA80, 0x3A82, 0x11D0, {0xB7, 0x9B, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}), "MT_AUXLine21Data"},
        {Four("file"), "MT_File"},
        {Four("iavs"), "MT_Interleaved"},
        {Four("lmrt"), "MT_LMRT"},
        {Four("mids"), "MT_Midi"},
        {Std(0xE436EB82), "MT_MPEG1SystemStream"},
        {Four("scmd"), "MT_ScriptCommand"},
        {Std(0xE436EB83), "MT_Stream"},
        {Four("txts"), "MT_Text"},
        {Analog(0x0482DEE3), "MT_Timecode"},
        {Four("urls"), "MT_URL_STREAM"},
        {G(0xF72A76E1, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}), "MT_VBI"},
        {MediaGuids::MT_Video, "MT_Video"},

        {Four("AI44"), "MST_AI44"},
        {Std(0xE436EB8D), "MST_AIFF"},
        {Analog(0x0482DDE2), "MST_AnalogVideo_NTSC_M"},
        {Analog(0x0482DDE5), "MST_AnalogVideo_PAL_B"},
        {Analog(0x0482DDE6), "MST_AnalogVideo_PAL_D"},
        {Analog(0x0482DDE7), "MST_AnalogVideo_PAL_G"},
        {Analog(0x0482DDE8), "MST_AnalogVideo_PAL_H"},
        {Analog(0x0482DDE9), "MST_AnalogVideo_PAL_I"},
        {Analog(0x0482DDEA), "MST_AnalogVideo_PAL_M"},
        {Analog(0x0482DDEB), "MST_AnalogVideo_PAL_N"},
        {Analog(0x0482DDEC), "MST_AnalogVideo_PAL_N_COMBO"},
        {Analog(0x0482DDF0), "MST_AnalogVideo_SECAM_B"},
        {Analog(0x0482DDF1), "MST_AnalogVideo_SECAM_D"},
        {Analog(0x0482DDF2), "MST_AnalogVideo_SECAM_G"},
        {Analog(0x0482DDF3), "MST_AnalogVideo_SECAM_H"},
        {Analog(0x0482DDF4), "MST_AnalogVideo_SECAM_K"},
        {Analog(0x0482DDF5), "MST_AnalogVideo_SECAM_K1"},
        {Analog(0x0482DDF6), "MST_AnalogVideo_SECAM_L"},
        {G(0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}), "MST_ARGB32"},
        {G(0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}), "MST_Asf"},
        {Std(0xE436EB8C), "MST_AU"},
        {Std(0xE436EB88), "MST_Avi"},
        {Four("AYUV"), "MST_AYUV"},
        {Four("CLJR"), "MST_CLJR"},
        {Four("CLPL"), "MST_CLPL"},
        {Four("CPLA"), "MST_CPLA"},
        {FourCCGuid(0x0092), "MST_DOLBY_AC3_SPDIF"},
        {FourCCGuid(0x0009), "MST_DRM_Audio"},
        {Four("dvhd"), "MST_dvhd"},
        {Four("DVSD"), "MST_DVSD"},
        {Four("dvsd"), "MST_dvsd"},
        {Four("dvsl"), "MST_dvsl"},
        {Four("IA44"), "MST_IA44"},
        {FourCCGuid(0x0003), "MST_IEEE_FLOAT"},
        {Four("IF09"), "MST_IF09"},
        {Four("IJPG"), "MST_IJPG"},
        {Four("IYUV"), "MST_IYUV"},
        {G(0x6E8D4A22, 0x310C, 0x11D0, kLine21Tail), "MST_Line21_BytePair"},
        {G(0x6E8D4A23, 0x310C, 0x11D0, kLine21Tail), "MST_Line21_GOPPacket"},
        {G(0x6E8D4A24, 0x310C, 0x11D0, kLine21Tail), "MST_Line21_VBIRawData"},
        {Four("MDVF"), "MST_MDVF"},
        {Four("MJPG"), "MST_MJPG"},
        {Std(0xE436EB87), "MST_MPEG1Audio"},
        {FourCCGuid(0x0050), "MST_MPEG1AudioPayload"},
        {Std(0xE436EB80), "MST_MPEG1Packet"},
        {Std(0xE436EB81), "MST_MPEG1Payload"},
        {Std(0xE436EB84), "MST_MPEG1System"},
        {Std(0xE436EB86), "MST_MPEG1Video"},
        {Std(0xE436EB85), "MST_MPEG1VideoCD"},
        {Std(0xE436EB8E), "MST_None"},
        {Std(0xE436EB7F), "MST_Overlay"},
        {MediaGuids::MST_PCM, "MST_PCM"},
        {Std(0xE436EB8A), "MST_PCMAudio_Obsolete"},
        {Four("Plum"), "MST_Plum"},
        {Four("jpeg"), "MST_QTJpeg"},
        {Std(0xE436EB89), "MST_QTMovie"},
        {Four("rle "), "MST_QTRle"},
        {Four("rpza"), "MST_QTRpza"},
        {Four("smc "), "MST_QTSmc"},
        {FourCCGuid(0x0240), "MST_RAW_SPORT"},
        {Std(0xE436EB78), "MST_RGB1"},
        {MediaGuids::MST_RGB24, "MST_RGB24"},
        {MediaGuids::MST_RGB32, "MST_RGB32"},
        {Std(0xE436EB79), "MST_RGB4"},
        {MediaGuids::MST_RGB555, "MST_RGB555"},
        {MediaGuids::MST_RGB565, "MST_RGB565"},
        {Std(0xE436EB7A), "MST_RGB8"},
        {FourCCGuid(0x0241), "MST_SPDIF_TAG_241h"},
        {Four("TVMJ"), "MST_TVMJ"},
        {Four("UYVY"), "MST_UYVY"},
        {Four("WAKE"), "MST_WAKE"},
        {Std(0xE436EB8B), "MST_WAVE"},
        {Four("Y211"), "MST_Y211"},
        {Four("Y411"), "MST_Y411"},
        {Four("Y41P"), "MST_Y41P"},
        {MediaGuids::MST_YUY2, "MST_YUY2"},
        {Four("YUYV"), "MST_YUYV"},
        {Four("YV12"), "MST_YV12"},
        {Four("YVU9"), "MST_YVU9"},
        {Four("YVYU"), "MST_YVYU"},

        {Pin(0xFB6C4283), "PC_ANALOGVIDEOIN"},
        {Pin(0xFB6C4281), "PC_CAPTURE"},
        {Pin(0xFB6C4289), "PC_CC"},
        {Pin(0xFB6C4287), "PC_EDS"},
        {Pin(0xFB6C4286), "PC_NABTS"},
        {Pin(0xFB6C4282), "PC_PREVIEW"},
        {Pin(0xFB6C428A), "PC_STILL"},
        {Pin(0xFB6C4288), "PC_TELETEXT"},
        {Pin(0xFB6C428B), "PC_TIMECODE"},
        {Pin(0xFB6C4284), "PC_VBI"},
        {Pin(0xFB6C4285), "PC_VIDEOPORT"},
        {Pin(0xFB6C428C), "PC_VIDEOPORT_VBI"},
    };
    return table;
}

} // namespace

// Gives a text for whatever id comes in, going from the most specific form to the plainest: a
// known name, a wave-format number, a FOURCC, and at last the id itself.
std::string RmdGuidName(const VidGuid& g)
{
    // The zero id has no base tail and no row, so without this test it would come out as a row of
    // zeros with dashes.
    if (g.IsZero())
        return "Null";
    // The table has to come before the general forms, since many of its ids fit them too: tag
    // 0x0003 is to read "MST_IEEE_FLOAT", not "WavFmt#3".
    for (const Named& n : Table())
        if (n.guid == g)
            return n.name;
    // A result of 0 means no tag and falls through. Tag 0x0055 gives "WavFmt#85", and 0xFFFE gives
    // "WavFmt#-2" because the tag is signed.
    if (const int32_t tag = GuidFormatTag(g))
        return FormatStr("WavFmt#%i", tag);
    // An id never fits both this and the tag form: a tag needs the upper two bytes of data1 to be
    // 0, a FOURCC needs them to be at least 32. A code without a row, such as H264, gives
    // "4CC[H264]".
    if (const auto four = GuidFourCCText(g))
        return "4CC[" + *four + "]";
    // Also reached by ids with the base tail whose data1 is neither a tag nor four characters in
    // range, for example 0x00010000.
    return GuidToText(g, true);
}
