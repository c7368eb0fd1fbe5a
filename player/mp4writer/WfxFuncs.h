// Small wave-format functions shared by the audio converters: validity, PCM derivation,
// block size, and the time a byte count plays (and back).
#pragma once
#include "WFmtUtil.h"

#include <cstdint>

struct ErPr_ERR_DESCR;

constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Tag, channels, rate, byte rate and block align all set.
bool WfxIsSet(const WAVEFORMATEX* f);
// Set, PCM, 8/16/24/32 bits, block align and byte rate consistent, no extra bytes.
bool WfxIsValidPcm(const WAVEFORMATEX* f);
// Block align and byte rate from bits, channels and rate; extra size 0.
void WfxUpdatePcm(WAVEFORMATEX* f);
// 16-bit PCM of the source's channels and rate; a PCM source is copied as it is.
void WfxPcmOf(WAVEFORMATEX* out, const WAVEFORMATEX* f);
// The block size of an MPEG Layer-3 format's extra part when it has one, else the block align.
uint32_t WfxBlockSize(const WAVEFORMATEX* f);
// Milliseconds the bytes play, rounded up; bytes for the milliseconds, rounded up to whole
// blocks. A format that is not set or has no block size fails with 87 (0 returned). Results
// beyond 32 bits saturate.
uint32_t WfxMsForBytes(const WAVEFORMATEX* f, uint32_t bytes, ErPr_ERR_DESCR* d);
uint32_t WfxBytesForMs(const WAVEFORMATEX* f, uint32_t ms, ErPr_ERR_DESCR* d);
// The extensible form: the source's first 16 bytes, tag 0xFFFE, 22 extra bytes (valid bits,
// channel mask, sub-format PCM or IEEE float).
void WfxToExtensible(WAVEFORMATEX* out, const WAVEFORMATEX* f, uint32_t channelMask);
