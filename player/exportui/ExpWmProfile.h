// The Windows Media codec lists of an export and the profile built from the user's choice.
// The program's lists are those of the media library's catalogue (CWmProfile over FFmpeg's
// Windows Media encoders; there is no WMV 3 encoder, so the default falls to WMV 2). Tests
// hand in lists of their own.
#pragma once
#include "WmProfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMessError;
class IExpSource;
struct structExpSel;

struct ExpWmaCodec {
    std::string name;
    CWmProfile::CWmaCodec codec; // its formats and media subtype
};
struct ExpWmvCodec {
    std::string name;
    CWmProfile::CWmvCodec codec;
};
struct ExpWmCodecLists {
    std::vector<ExpWmaCodec> wma;
    std::vector<ExpWmvCodec> wmv;
};

class CExpWmProfile {
public:
    // Fills the lists; false with the error recorded.
    using CodecSource = std::function<bool(ExpWmCodecLists* out, CMessError* err)>;
    // The encoders of the codec layer.
    static bool FfmpegCodecs(ExpWmCodecLists* out, CMessError* err);

    explicit CExpWmProfile(CMessError* err, CodecSource source = FfmpegCodecs);

    bool InitCodecs(int vbr, int stereo, int flags);
    const std::vector<ExpWmaCodec>& Wma() const { return m_lists.wma; }
    const std::vector<ExpWmvCodec>& Wmv() const { return m_lists.wmv; }

    int FindDefWmaCodec() const;
    int FindDefWmvCodec() const;
    // The codec of that FourCC, else the default one.
    int FindWmvCodec(uint32_t fourcc) const;
    // The codec whose media subtype is the id, else the default one.
    int FindWmaCodec(const VidGuid& subtype) const;
    int FindWmaFrmt(int codec, const std::string& description) const;

    // The export's frame size and rate of the chosen streams.
    void SetFrameSize(int cx, int cy, uint32_t rate);
    // Estimated constant bit rate (bits per second) of a video codec at a quality; 0 while no
    // frame size is set.
    uint32_t FindFormat(uint32_t fourcc, uint32_t quality) const;

    // The profile text handed to the export: "wma=<subtype>;wmafmt=<description>;" with
    // "wmv=<FourCC>;quality=;buffer=;streamq=;keyspacing=;size=WxH;rate=" when video goes with
    // it. False for a bad audio codec or format index.
    bool GetFormat(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality, int bufferWindow, int streamQuality,
        int keySpacing, std::string* profile) const;

    std::string WmaName(int codec) const;
    std::string WmaFrmtText(int codec, int frmt) const;
    std::string WmvName(int codec) const;
    uint32_t WmvFourCC(int codec) const;
    VidGuid WmaSubtype(int codec) const;

private:
    std::vector<const CWmProfile::CWmaCodec*> WmaList() const;
    std::vector<const CWmProfile::CWmvCodec*> WmvList() const;

    CMessError* m_err;
    CodecSource m_source;
    ExpWmCodecLists m_lists;
    int m_cx = 0, m_cy = 0;
    uint32_t m_rate = 0; // frames per second
};

// The streams of the mask that have frames in the export of the range (into mask); their frame
// size and rate go to the profile. False with the error recorded (mask keeps the given one).
bool ExpCheckVideoStreams(
    IExpSource& src, const structExpSel& sel, int deltaMs, int32_t* mask, CExpWmProfile& profile, CMessError* err);
