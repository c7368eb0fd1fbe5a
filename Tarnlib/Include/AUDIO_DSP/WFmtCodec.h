// Wave-format utilities that ask the codec layer: texts of a format, the largest format size,
// planning and checking a conversion, stream buffer sizes, the codec "drivers" and the best
// MPEG Layer-3 format.
//
// The texts come from our own tag table ("PCM", "MPEG Layer-3", "IMA ADPCM", ..., "SPEEX")
// and read "%u Hz, %u Bit, Mono" for PCM and "%u kBit/s, %u Hz, Mono" for compressed formats;
// they are not the names another system's codec manager would give.
//
// The codecs are built into the codec layer, so a "driver" is one codec family: its id is
// ACM_DRIVER_TAG_BASE + the format tag it handles. Nothing is ever registered or removed.
#pragma once
#include "AudioCodec.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMessError;

using AcmDriverId = uint32_t;
constexpr AcmDriverId ACM_DRIVER_NONE = 0;
constexpr AcmDriverId ACM_DRIVER_TAG_BASE = 0x10000;

// The largest format record (18 + extra bytes) the codec layer takes.
constexpr size_t WFMT_MAX_SIZE = 1024;

// True when the tag table names the format and the codec layer can decode or encode it.
bool WFmtIsAcmKnown(const WAVEFORMATEX* fmt);
// The largest format size of the installed codecs (never 0 here: the codecs are built in).
size_t WFmtMaxSize(CMessError* err);

std::string WFmtDetailsText(const WAVEFORMATEX* fmt);
uint32_t WFmtDetailsText(const WAVEFORMATEX* fmt, std::string& out); // 0 also for no format
std::string WFmtTagText(const WAVEFORMATEX* fmt);
uint32_t WFmtTagText(const WAVEFORMATEX* fmt, std::string& out);
// Tag text, a blank and details text (the blank only when both are there).
std::string WFmtText(const WAVEFORMATEX* fmt);
// CMessError::WfmtText of a record.
std::string WFmtErrText(const WAVEFORMATEX* fmt);

// Plans source -> [first] -> [second] -> target: 1 with the intermediates set (none for a
// direct conversion), 0 on failure (both none).
int WFmtConvChain(const WAVEFORMATEX* src, std::unique_ptr<WAVEFORMATEX>& first, std::unique_ptr<WAVEFORMATEX>& second,
    const WAVEFORMATEX* target, CMessError* err);
// 1 every step can be opened, 0 a step cannot, -1 the source cannot be decoded.
int WFmtConvCheck(const WAVEFORMATEX* src, const WAVEFORMATEX* first, const WAVEFORMATEX* second,
    const WAVEFORMATEX* target, CMessError* err);

// Opens a conversion stream (the codec layer's result code).
uint32_t WFmtStreamOpen(hvk::platform::AudioCodecStream& stream, const WAVEFORMATEX* src, const WAVEFORMATEX* target);
// Source length (chosen when 0: a second of source, or one target block when longer, in
// whole source blocks) and the target length for it. 1 on success, 0 on failure (reported
// into g_MessErr).
int AcmStreamBufSizes(const hvk::platform::AudioCodecStream& stream, const WAVEFORMATEX* src,
    const WAVEFORMATEX* target, size_t& srcLen, size_t& dstLen);

// The driver of the MPEG Layer-3 codec (always there).
AcmDriverId Mp3CodecLoad(CMessError* err);

struct Mp3FmtRequest {
    AcmDriverId driverId = ACM_DRIVER_NONE; // in and out; none: every driver
    std::unique_ptr<WAVEFORMATEX> fmt;      // out: the chosen format, none when nothing fits
};
// The mono 44100 Hz MPEG Layer-3 format with the highest bit rate the encoder offers.
void Mp3BestFormat(Mp3FmtRequest& req);

// The long or short name of a driver; 0, or 11 for an id that names no driver.
uint32_t AcmDriverName(AcmDriverId id, std::string& out, bool longName);
// Calls f for every enabled driver until it returns false.
void AcmDriverEnum(const std::function<bool(AcmDriverId)>& f);

struct AcmDriverFind {
    AcmDriverId found = ACM_DRIVER_NONE;
    std::string name;
    bool longName = true;
    bool substring = false;
};
// Looks for a driver by its name (exact, case-sensitive, or containing it); true when found.
bool AcmDriverFindByName(AcmDriverFind& ctx);
