// The codec runtime the Windows Media lists are read from: numbered audio and video codecs,
// each with numbered formats under its enumeration settings (variable bit rate, passes).
// Calls return 0 on success, else an HRESULT-style code. The program's runtime is FFmpeg's
// catalogue of Windows Media encoders; tests hand in runtimes of their own.
#pragma once
#include "ClsidText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMessError;

enum class WmMajor { Audio, Video };

// A four-character code, first character in the lowest byte.
constexpr uint32_t WmFourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
        | uint32_t(uint8_t(c[3])) << 24;
}

// The property a codec does not know (a codec without a variable-bit-rate mode).
constexpr uint32_t kWmErrUnsupportedProperty = 0xC00D0BCD;
constexpr uint32_t kWmErrInvalidArg = 0x80070057;

// Names of the enumeration settings.
constexpr const char* kWmVbrEnabled = "_VBRENABLED";
constexpr const char* kWmPassesUsed = "_PASSESUSED";

// One format of a codec as the runtime describes it.
struct WmFormatDesc {
    std::string description;
    bool hasConfig = true; // a stream configuration comes with it
    uint32_t bitRate = 0;  // bits per second
    VidGuid subtype;
    bool hasFormatBlock = true; // wave format (audio) or bitmap header (video)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t fourcc = 0; // compression of a video format
};

class IWmCodecInfo {
public:
    virtual ~IWmCodecInfo() = default;
    virtual uint32_t GetCodecInfoCount(WmMajor major, uint32_t* count) = 0;
    virtual uint32_t GetCodecName(WmMajor major, uint32_t codec, std::string* name) = 0;
    virtual uint32_t SetCodecEnumerationSetting(WmMajor major, uint32_t codec, const char* setting, uint32_t value) = 0;
    // Under the codec's current enumeration settings.
    virtual uint32_t GetCodecFormatCount(WmMajor major, uint32_t codec, uint32_t* count) = 0;
    virtual uint32_t GetCodecFormat(WmMajor major, uint32_t codec, uint32_t format, WmFormatDesc* desc) = 0;
};

// Reaches the runtime; none with the reason recorded in err.
using WmRuntimeLoader = std::function<std::unique_ptr<IWmCodecInfo>(CMessError* err)>;
