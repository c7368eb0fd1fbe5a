// Small free functions every subsystem uses: releasing through a pointer that is nulled,
// bitmap header sizes, rounding to multiples, count/rate/time conversions, short texts,
// spreading a mono channel over interleaved channels, reversing blocks, and the two
// operations on an error description. The rounding is exact on purpose: the recording
// format, playback, export and video code depend on it.
#pragma once
#include "BitmapInfo.h"
#include "ErrDescr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// ---- Release through the address of a pointer; the pointer is null afterwards.

// Frees a C-runtime block.
template<class T> void FreeAndNull(T** p)
{
    if (p && *p) {
        std::free(const_cast<void*>(static_cast<const void*>(*p)));
        *p = nullptr;
    }
}

// Overwrites the whole C-runtime block (its size as the allocator reports it) with zeros,
// then frees it. For blocks that held secrets.
void WipeFreeAndNullRaw(void** p);
template<class T> void WipeFreeAndNull(T** p)
{
    if (p && *p) {
        void* raw = const_cast<void*>(static_cast<const void*>(*p));
        WipeFreeAndNullRaw(&raw);
        *p = nullptr;
    }
}

template<class T> void DeleteAndNull(T** p)
{
    if (p && *p) {
        delete *p;
        *p = nullptr;
    }
}

// Closes a file descriptor that is open (not negative); the variable becomes -1, the
// descriptor form of "no handle".
void CloseHandleSafe(int* fd);

// ---- Bitmap headers.

// Entries of the colour table: none for a null header; above 8 bits per pixel biClrUsed,
// plus 3 masks for BI_BITFIELDS; at 8 bits or fewer biClrUsed, or 1 << biBitCount when 0.
uint64_t GetBitmapColourCount(const hvk::platform::BITMAPINFOHEADER* h);
// 40 + 4 x the colour count (the header counts as 40 bytes whatever biSize says); 0 for null.
// Computed in 64 bits, so a damaged biClrUsed cannot wrap the size.
uint64_t GetBitmapInfoSize(const hvk::platform::BITMAPINFO* bi);
// A zero-filled copy of GetBitmapInfoSize bytes in a new C-runtime block (free with
// FreeAndNull); *out is null when the block cannot be allocated. bi must hold that many
// bytes. Nothing happens when either argument is null.
void CopyBitmapInfoGlobal(hvk::platform::BITMAPINFO** out, const hvk::platform::BITMAPINFO* bi);

// Number of set bits of a channel mask (0..32).
int ChannelCount(uint32_t mask);
// The mask of the lowest n channels; 0 for more than 32.
uint32_t AllChannelsMask(int n);

// ---- Rounding to multiples of a step (steps below 2 leave the value alone).

uint64_t RoundDown(uint64_t v, uint64_t step);
// The largest value when rounding up would overflow.
uint64_t RoundUp(uint64_t v, uint64_t step);
// The nearer of RoundUp and RoundDown; a tie goes down.
uint64_t RoundNearest(uint64_t v, uint64_t step);
// RoundDown, but at least one step (whole wave blocks out of a byte count).
uint64_t RoundDownNonZero(uint64_t v, uint64_t step);

// ---- Counts, rates and times.

// A rate record begins with two rates in units per second.
struct RatePair {
    uint32_t rateA;
    uint32_t rateB;
};

// value / rate A x rate B + 0.49, truncated: the rounding of stored bookmark positions (a
// fraction of 0.51 goes up, 0.50 down). 0 when rate A is 0 or the record is null. Results
// out of range saturate instead of being undefined.
uint64_t RatePair_ToB(int64_t valueA, const RatePair* rates);
// value / rate B x rate A + 0.49, truncated the same way; 0 when rate B is 0.
uint64_t RatePair_ToA(uint64_t valueB, const RatePair* rates);
// value / rate B in seconds; 0.0 when rate B is 0.
double RatePair_Seconds(int64_t valueB, const RatePair* rates);
double CountToSeconds(int64_t count, uint32_t rate);

// Milliseconds of a - b for two FILETIME counts: the absolute difference / 10000 (truncated)
// with the sign of a - b. 0 when either is null.
int64_t FileTimeDiffMs(const uint64_t* a, const uint64_t* b);
double FileTimeDiffSec(const uint64_t* a, const uint64_t* b);

// Hours, minutes and seconds of a second count; each output may be null.
void SecToHms(uint64_t seconds, uint64_t* hours, uint32_t* minutes, uint32_t* secs);
// h x 3600 + m x 60 + s, or -1 when minutes or seconds are 60 or more.
int64_t HmsToSec(int32_t hours, uint32_t minutes, uint32_t seconds);

// ---- Texts.

// The four bytes of a code, lowest first; bytes outside ' '..'~' become blanks.
std::string FourCCToText(uint32_t code);
// Random characters of "23456789ABCDEFGHIJKLMNPRSTUVWXYZ" (no 0, 1, O, Q) from the system's
// random source; empty for a length of 0 or less.
std::string MakeRandomCode(int32_t length);
// "0123456789abcdef"[value & 15].
char HexDigit(unsigned value);

// ---- Audio and blocks.

// Interleaves mono samples (8 or 16 bits) into frames of channels channels: channel k gets
// the samples when bit k of the mask is set, else silence (128 for 8 bits, 0 for 16). One
// channel copies the bytes unchanged. Needs outSize >= samples x channels x bytes per
// sample; returns false (writing nothing) when it is smaller or the depth is not 8 or 16.
bool SpreadToChannels(
    int bitsPerSample, int channels, uint32_t mask, const void* samples, size_t byteCount, void* out, size_t outSize);

// The source's blocks in reverse order into dest (which must not overlap it): the last
// blockSize bytes first, and so on; a shorter piece at the start of the source comes last.
// A block size of 0 copies nothing.
void CopyBlocksReversed(const void* src, void* dest, size_t count, size_t blockSize);

// ---- Error descriptions.

// Empties a description (null does nothing).
void ErPr_ClearErrDescr(ErPr_ERR_DESCR* d);
// Copies the whole description, its file-name pointer re-pointed into the destination.
// Nothing when either is null or both are the same.
void ErPr_CopyErrDescr(ErPr_ERR_DESCR* dest, const ErPr_ERR_DESCR* src);
