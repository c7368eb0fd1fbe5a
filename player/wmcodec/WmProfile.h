// The Windows Media codecs the exports can write and the audio formats of each, read from the
// codec runtime and filtered for the exports: no multichannel formats, none of 1,000 bit/s or
// less, no stereo ones when only mono is wanted, not the "ACELP.net" codec, not the video
// codecs "WMVP" and "WVP2". Each audio codec's constant-bit-rate formats come first, by bit
// rate then sample rate; its variable-bit-rate formats follow in the runtime's order. Also the
// bit-rate estimate of a video codec at a quality, and the pickers that preselect an entry
// when the user has no saved choice (the pickers only read the lists; entries may be null).
// Used on one thread.
#pragma once
#include "ClsidText.h"
#include "WmCodecInfo.h"
#include "WmWriterProfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMessError;

class CWmProfile {
public:
    struct CWmaFrmt {
        CWmaFrmt() = default;
        CWmaFrmt(uint32_t bits, uint32_t rate, std::string text, uint32_t vbrFlag = 0, uint32_t passCount = 1,
            uint32_t formatIndex = 0)
            : bitRate(bits),
              sampleRate(rate),
              description(std::move(text)),
              vbr(vbrFlag),
              passes(passCount),
              index(formatIndex)
        { }
        uint32_t bitRate = 0;    // bits per second
        uint32_t sampleRate = 0; // samples per second
        std::string description;
        uint32_t vbr = 0;    // the enumeration setting it was listed under
        uint32_t passes = 1; // the same
        uint32_t index = 0;  // in the codec's enumeration under that setting
    };

    struct CWmaCodec {
        std::vector<CWmaFrmt> formats;
        VidGuid subtype;  // that of its first format
        uint32_t id = 0;  // in the runtime's audio codec enumeration
        std::string name; // the runtime's

        // The first format of at least 16000 bit/s at 16000 Hz, else of at least 12000 bit/s
        // at 16000 Hz, else 0; -1 without formats.
        int FindDefFrmt() const;
        // The first format whose description equals the text without regard to case; -1
        // when none (or no text).
        int FindFrmt(const char* description) const;
    };

    struct CWmvCodec {
        CWmvCodec() = default;
        CWmvCodec(uint32_t code, uint32_t codecId = 0, std::string text = {})
            : fourcc(code), id(codecId), name(std::move(text))
        { }
        uint32_t fourcc = 0; // compression of its first format
        uint32_t id = 0;     // in the runtime's video codec enumeration
        std::string name;
    };

    using ProtFn = std::function<void(const std::string& text)>;

    // Without an error object the profile keeps one of its own.
    explicit CWmProfile(CMessError* err = nullptr, WmRuntimeLoader loader = {});
    ~CWmProfile();
    CWmProfile(const CWmProfile&) = delete;
    CWmProfile& operator=(const CWmProfile&) = delete;

    // Where InitCodecs logs (the application's debug log, with its time stamp).
    void SetProt(ProtFn prot) { m_prot = std::move(prot); }

    // Rebuilds both lists. False when the runtime cannot be reached; the error object then
    // holds the reason. Codecs and formats dropped on the way are no errors.
    bool InitCodecs(int vbr, int stereo, int log);
    void FreeCodecs();
    std::string GetCodecsText(bool withFormats) const;

    void SetVideoSize(uint32_t width, uint32_t height, uint32_t fps);
    // The estimated bit rate of the video codec at the quality, with the kept video size.
    uint32_t FindFormat(uint32_t fourcc, uint32_t quality) const;
    uint32_t SetCodecEnumSettings(WmMajor major, uint32_t codec, uint32_t vbr, uint32_t passes);

    const std::vector<std::unique_ptr<CWmaCodec>>& WmaCodecs() const { return m_wma; }
    const std::vector<std::unique_ptr<CWmvCodec>>& WmvCodecs() const { return m_wmv; }
    // The runtime, kept while the lists are valid (none before InitCodecs).
    IWmCodecInfo* CodecInfo() const { return m_codecInfo.get(); }

    // Constant-bit-rate formats first, sorted; with vbr the variable ones follow.
    void InitWmaFrmts(uint32_t codec, CWmaCodec& into, VidGuid* subtype, uint32_t vbr, uint32_t stereo);
    void AddWmaFrmts(uint32_t codec, CWmaCodec& into, uint32_t vbr, uint32_t passes, uint32_t stereo, VidGuid* subtype);
    // By bit rate, then sample rate; ties keep their order.
    static void SortWmaFrmts(CWmaCodec& codec);

    // The first standard audio codec (wave tag 0x0161), else the first voice codec (0x000A),
    // else 0; -1 for an empty list.
    static int FindDefWmaCodec(const std::vector<const CWmaCodec*>& list);
    // The first codec of "WMV3", else "WMV2", else "WMV1", else 0; -1 for an empty list.
    static int FindDefWmvCodec(const std::vector<const CWmvCodec*>& list);
    // The format of that description in the codec, else its preferred format; -1 for a bad
    // codec index or a null entry.
    static int FindWmaFrmt(const std::vector<const CWmaCodec*>& list, int codec, const char* description);

    // ---- the writing profile ----
    // One stream set: audio format position, video quality (-1: the bit rate counts), video
    // bit rate, width, height and frames per second.
    struct StrmSetPrm {
        int32_t audioFormat = 0;
        int32_t videoQuality = -1;
        int32_t videoBitRate = 0;
        int32_t width = 0, height = 0, fps = 0;
    };
    // A profile of one stream set from the user's choice, with the kept video size; false
    // without a receiver or with the reason recorded.
    bool GetFormat(int audioCodec, int audioFormat, int videoCodec, int videoQuality, int bufferWindowMs,
        int streamQuality, int keySpacingMs, CWmWriterProfile* out);
    // Audio streams 1, 2, ... without video, 1, 3, 5, ... with video (video 2, 4, 6, ...); with
    // two or more sets the audio and the video streams exclude each other by bit rate. A
    // failed build leaves the receiver empty.
    bool CreateProfile(int audioCodec, int videoCodec, const StrmSetPrm* sets, int count, int bufferWindowMs,
        int streamQuality, int keySpacingMs, CWmWriterProfile* out, int log);
    bool InitAudioStream(const CWmaCodec& codec, const CWmaFrmt& format, int bufferWindowMs, WmStreamCfg* cfg);
    bool InitVideoStream(const CWmvCodec& codec, const StrmSetPrm& video, int bufferWindowMs, int streamQuality,
        int keySpacingMs, WmStreamCfg* cfg);
    uint32_t GetCodecFormatEx(
        WmMajor major, uint32_t codec, uint32_t format, uint32_t vbr, uint32_t passes, WmFormatDesc* desc);

    // The profile the export dialogs describe as text ("wma=<subtype>;wmafmt=<description>;",
    // then for video "wmv=<FOURCC>;quality=;buffer=;streamq=;keyspacing=;size=WxH;rate=;"):
    // the lists are read and the choice found in them. False with the reason recorded.
    bool ProfileFromText(const std::string& text, CWmWriterProfile* out);

private:
    bool ReadAudioCodecs(uint32_t vbr, uint32_t stereo);
    bool ReadVideoCodecs();
    bool CodecName(WmMajor major, uint32_t codec, std::string* name);

    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    WmRuntimeLoader m_loader;
    std::unique_ptr<IWmCodecInfo> m_codecInfo;
    std::vector<std::unique_ptr<CWmaCodec>> m_wma;
    std::vector<std::unique_ptr<CWmvCodec>> m_wmv;
    uint32_t m_width = 0, m_height = 0, m_fps = 0;
    ProtFn m_prot;
};

// quality 0..100: the integer part of quality x 0.01 x width x height x fps, halved for the
// codecs of WmvRateDivisor; 0 when a dimension or the rate is 0.
uint32_t WmvBitRateFromQuality(uint32_t fourcc, uint32_t quality, uint32_t width, uint32_t height, uint32_t fps);
// 2 for "WMV1", "WMV2", "MP43" and "MP4S" (exactly, case counts), else 0.
uint32_t WmvRateDivisor(uint32_t fourcc);
