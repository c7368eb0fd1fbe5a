// The audio codecs of the system, over libavcodec and libswresample: which wave-format tags
// can be decoded or encoded, the PCM format a codec decodes to, and a conversion stream from
// a source format to a PCM target (stage one decodes, stage two converts rate, channels and
// sample width). 4-bit IMA ADPCM is decoded by a decoder of our own (ImaAdpcm), which gives
// libavcodec's samples at a fraction of its cost. Formats are passed packed, as they lie in recordings: 18 bytes (tag,
// channels, rate, byte rate, block align, bits, extra size) and extra-size bytes of codec
// data (none for PCM, tag 1).
//
// Results use the multimedia vocabulary the callers already report: 0 success, 3 no codec
// for the tag ("driver not enabled"), 11 bad parameter (a record shorter than it says),
// 512 the codec refuses the parameters or the conversion is not possible.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {

constexpr uint32_t kCodecOk = 0;
constexpr uint32_t kCodecNotEnabled = 3;
constexpr uint32_t kCodecInvalParam = 11;
constexpr uint32_t kCodecNotPossible = 512;

// A decoder exists for the tag (PCM: 8, 16, 24 and 32 bit; tag 3: 32 and 64 bit float).
bool AudioCodecCanDecode(uint16_t tag);
bool AudioCodecCanEncode(uint16_t tag);
// The decoder's (else the encoder's) long or short name; false when the tag has neither.
bool AudioCodecName(uint16_t tag, bool longName, std::string& out);

// The PCM format a codec decodes the format to: its rate and channels, 16 bit (8-bit PCM
// stays 8 bit). Also the PCM side of an encoder's format.
uint32_t AudioCodecSuggestPcm(const uint8_t* fmt, size_t len, std::vector<uint8_t>& pcm);

// Whether a conversion from src to dst could be opened (PCM to a compressed target means
// encoding: an encoder must exist). Opens nothing that stays open.
uint32_t AudioCodecQuery(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen);

// The format an encoder writes for the tag at a rate and channel count (bit rate in bit/s,
// 0 for the encoder's default); the encoder is opened once to learn its block layout.
// MPEG Layer-3 formats are made by Mp3WaveFmtInit instead: 512 here.
uint32_t AudioCodecEncoderFormat(
    uint16_t tag, uint32_t rate, uint16_t channels, uint32_t bitRate, std::vector<uint8_t>& fmt);

// The highest bit rate (kbit/s) the MPEG Layer-3 encoder libmp3lame accepts at the rate and
// channel count; 0 when it is missing or accepts none.
uint32_t AudioCodecMp3BestBitRate(uint32_t rate, uint16_t channels);

// Flags of AudioCodecStream::Convert.
constexpr unsigned kConvBlockAlign = 1; // only whole source blocks are consumed
constexpr unsigned kConvEnd = 2;        // the last data: drain the codec and the resampler

// One conversion from a source format to a PCM target of 8 or 16 bits (interleaved). Not
// shared between threads.
class AudioCodecStream {
public:
    AudioCodecStream();
    ~AudioCodecStream();
    AudioCodecStream(const AudioCodecStream&) = delete;
    AudioCodecStream& operator=(const AudioCodecStream&) = delete;

    uint32_t Open(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen);
    void Close();
    bool IsOpen() const;

    // Converts what it can of the input, appending PCM of the target format to out;
    // consumed is the input taken (the MP3 parser keeps a partial frame for the next call).
    // Damaged input is consumed without output; never reads outside the input.
    uint32_t Convert(const uint8_t* in, size_t len, unsigned flags, std::vector<uint8_t>& out, size_t& consumed);
    // Forgets buffered input and output (a jump in the data).
    void Reset();

    // A target size enough for srcLen bytes of source in one call.
    size_t TargetSizeFor(size_t srcLen) const;
    uint32_t SourceBlockAlign() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// One encoding from 16-bit interleaved PCM into a compressed format (MPEG Layer-3 through
// libmp3lame), the target's rate and channels. Not shared between threads.
class AudioCodecEncoder {
public:
    AudioCodecEncoder();
    ~AudioCodecEncoder();
    AudioCodecEncoder(const AudioCodecEncoder&) = delete;
    AudioCodecEncoder& operator=(const AudioCodecEncoder&) = delete;

    // The PCM source must have the target's rate and channel count.
    uint32_t Open(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen);
    // Appends the encoded bytes of the whole frames of PCM to out; with end the rest and what
    // the encoder holds are written too.
    uint32_t Encode(const uint8_t* pcm, size_t len, bool end, std::vector<uint8_t>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace hvk::platform
