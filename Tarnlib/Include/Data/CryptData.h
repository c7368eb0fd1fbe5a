// The data cipher and the position-weighted checksum.
//
// The cipher is RC4 keyed with the first 5 bytes of the MD5 digest of a key text (the other 11
// bytes of the 16-byte key are zero). Every call of CryptData_Crypt starts the key stream
// afresh, so a block enciphered in one call must be deciphered in one call covering the same
// bytes. It serves sealed audio, video and attachments, protected chunks of a recording and
// saved passwords; every writer and reader of those bytes must use the same key texts.
//
// Key texts are byte strings used exactly as given (no terminating zero, case-sensitive). Key
// texts taken from a recording are its stored bytes, not a converted text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct CryptDataCtx {
    uint8_t permutation[256]; // RC4 state after the key schedule
    bool keyed;               // a key schedule has run
};

// The key text used for a null or empty key text. The built-in value is
// kCryptDataBuiltinDefaultKey; it is a setting of the base library, so the settings layer
// installs the configured value with CryptData_SetDefaultKeyText at start-up (before any
// cipher use). Both functions are thread-safe.
inline constexpr std::string_view kCryptDataBuiltinDefaultKey = "W9ZQ3XKTRMV7PL2NBH5DJF8GCS4YEU6A";
std::string CryptData_DefaultKeyText();
// An empty text restores the built-in value.
void CryptData_SetDefaultKeyText(std::string_view keyText);

// Zeroes the permutation; the context is unkeyed.
void CryptData_Init(CryptDataCtx* ctx);
// Runs the key schedule for the key text (null or empty: the default key text).
void CryptData_SetKey(CryptDataCtx* ctx, const char* keyText);
void CryptData_SetKey(CryptDataCtx* ctx, std::string_view keyText);

// Enciphers or deciphers length bytes from in to out (the same operation; in may equal out).
// An unkeyed context is first keyed with the default key text. Nothing happens for a null
// buffer or a length of 0 or less. Only reads a keyed context, so threads may share one once
// it is keyed; keying (explicit or this lazy one) must not overlap other use of the context.
void CryptData_Crypt(CryptDataCtx* ctx, const void* in, void* out, int32_t length);
void CryptData_CryptInPlace(CryptDataCtx* ctx, void* buffer, int32_t length);

// One-shot forms with a local context.
void CryptData_CryptOnce(const char* keyText, const void* in, void* out, int32_t length);
void CryptData_CryptOnce(std::string_view keyText, const void* in, void* out, int32_t length);
void CryptData_CryptOnceInPlace(const char* keyText, void* buffer, int32_t length);
void CryptData_CryptOnceInPlace(std::string_view keyText, void* buffer, int32_t length);

// Number of multipliers in the checksum's weight table, and the table itself (the first 41
// primes, in order). Fixed for every writer and reader of checksums.
inline constexpr unsigned kChecksumTableLen = 41;
extern const uint32_t g_ChecksumTable[kChecksumTableLen];

// Sum over the bytes b at index n of T[(start + n) mod 41] * b, modulo 2^32. A byte's weight
// depends only on its absolute position, so checksums of consecutive pieces (each with its own
// start) add up to the checksum of the whole. Null data or length 0 gives 0.
uint32_t CalcChecksum(const void* data, uint32_t length, uint64_t start);
