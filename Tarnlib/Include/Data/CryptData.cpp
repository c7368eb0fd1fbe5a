#include "CryptData.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_defaultKeyLock;
std::string g_defaultKey(kCryptDataBuiltinDefaultKey);

// MD5 (RFC 1321) of the key text; only its first 5 bytes key the cipher.
bool Md5(std::string_view text, uint8_t digest[16])
{
    unsigned int len = 0;
    return EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) == 1 && len == 16;
}

void Schedule(CryptDataCtx* ctx, std::string_view keyText)
{
    std::string fallback;
    if (keyText.empty()) {
        fallback = CryptData_DefaultKeyText();
        keyText = fallback;
    }
    uint8_t digest[16] = {};
    uint8_t key[16] = {};
    if (Md5(keyText, digest))
        std::memcpy(key, digest, 5);
    // MD5 is always present in libcrypto's default provider; should it ever fail, the zero key
    // still gives a defined state rather than stale bytes.
    uint8_t* s = ctx->permutation;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i & 15]);
        std::swap(s[i], s[j]);
    }
    ctx->keyed = true;
}

} // namespace

std::string CryptData_DefaultKeyText()
{
    std::lock_guard lock(g_defaultKeyLock);
    return g_defaultKey;
}

void CryptData_SetDefaultKeyText(std::string_view keyText)
{
    std::lock_guard lock(g_defaultKeyLock);
    g_defaultKey = keyText.empty() ? kCryptDataBuiltinDefaultKey : keyText;
}

void CryptData_Init(CryptDataCtx* ctx)
{
    if (!ctx)
        return;
    std::memset(ctx->permutation, 0, sizeof ctx->permutation);
    ctx->keyed = false;
}

void CryptData_SetKey(CryptDataCtx* ctx, const char* keyText)
{
    CryptData_SetKey(ctx, keyText ? std::string_view(keyText) : std::string_view());
}

void CryptData_SetKey(CryptDataCtx* ctx, std::string_view keyText)
{
    if (ctx)
        Schedule(ctx, keyText);
}

void CryptData_Crypt(CryptDataCtx* ctx, const void* in, void* out, int32_t length)
{
    if (!ctx || !in || !out || length <= 0)
        return;
    if (!ctx->keyed)
        Schedule(ctx, {});
    uint8_t w[256];
    std::memcpy(w, ctx->permutation, sizeof w);
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    uint8_t i = 0, j = 0;
    for (int32_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        const uint8_t si = w[i];
        j = static_cast<uint8_t>(j + si);
        const uint8_t sj = w[j];
        w[i] = sj;
        w[j] = si;
        dst[n] = src[n] ^ w[static_cast<uint8_t>(si + sj)];
    }
}

void CryptData_CryptInPlace(CryptDataCtx* ctx, void* buffer, int32_t length)
{
    CryptData_Crypt(ctx, buffer, buffer, length);
}

void CryptData_CryptOnce(std::string_view keyText, const void* in, void* out, int32_t length)
{
    if (!in || !out || length <= 0)
        return;
    CryptDataCtx ctx;
    CryptData_Init(&ctx);
    CryptData_SetKey(&ctx, keyText);
    CryptData_Crypt(&ctx, in, out, length);
}

void CryptData_CryptOnce(const char* keyText, const void* in, void* out, int32_t length)
{
    CryptData_CryptOnce(keyText ? std::string_view(keyText) : std::string_view(), in, out, length);
}

void CryptData_CryptOnceInPlace(const char* keyText, void* buffer, int32_t length)
{
    CryptData_CryptOnce(keyText, buffer, buffer, length);
}

void CryptData_CryptOnceInPlace(std::string_view keyText, void* buffer, int32_t length)
{
    CryptData_CryptOnce(keyText, buffer, buffer, length);
}

const uint32_t g_ChecksumTable[kChecksumTableLen] = {
    2,
    3,
    5,
    7,
    11,
    13,
    17,
    19,
    23,
    29,
    31,
    37,
    41,
    43,
    47,
    53,
    59,
    61,
    67,
    71,
    73,
    79,
    83,
    89,
    97,
    101,
    103,
    107,
    109,
    113,
    127,
    131,
    137,
    139,
    149,
    151,
    157,
    163,
    167,
    173,
    179,
};

namespace {

uint32_t ChecksumRun(const uint8_t* p, size_t length, uint64_t start)
{
    const uint8_t* const end = p + length;
    uint32_t sum = 0;
    // Head up to the next table boundary, then rows of 16 table periods: the bytes of each
    // column are summed in 16-bit lanes (a vertical add the compiler vectorises; 257 rows of
    // 0xFF just fit) and weighted once per column. Then the tail.
    unsigned k = static_cast<unsigned>(start % kChecksumTableLen);
    while (k != 0 && p != end) {
        sum += g_ChecksumTable[k] * *p++;
        if (++k == kChecksumTableLen)
            k = 0;
    }
    constexpr unsigned kRow = kChecksumTableLen * 16;
    constexpr size_t kMaxRows = 257;
    while (static_cast<size_t>(end - p) >= kRow) {
        const size_t rows = std::min(static_cast<size_t>(end - p) / kRow, kMaxRows);
        alignas(16) uint16_t col[kRow] = {};
        for (size_t r = 0; r < rows; ++r, p += kRow)
            for (unsigned t = 0; t < kRow; ++t)
                col[t] = static_cast<uint16_t>(col[t] + p[t]);
        for (unsigned t = 0; t < kRow; ++t)
            sum += g_ChecksumTable[t % kChecksumTableLen] * col[t];
    }
    for (unsigned t = 0; p != end; ++t) {
        if (t == kChecksumTableLen)
            t = 0;
        sum += g_ChecksumTable[t] * *p++;
    }
    return sum;
}

} // namespace

uint32_t CalcChecksum(const void* data, uint32_t length, uint64_t start)
{
    if (!data || length == 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    // Positions are 64-bit and wrap; 2^64 is no multiple of the table length, so the weights
    // restart at T[0] behind the wrap.
    const uint64_t room = UINT64_MAX - start; // positions left after start
    if (room < uint64_t(length) - 1) {
        const size_t head = size_t(room) + 1;
        return ChecksumRun(p, head, start) + ChecksumRun(p + head, length - head, 0);
    }
    return ChecksumRun(p, length, start);
}
