/*
 * Checks the CryptData cipher and CalcChecksum against separate, simpler calculations of the same
 * results. For the cipher, Expected() turns the key text into a key with Md5() and runs
 * libcrypto's RC4, or TinyRc4() where that is not available; two tests check these helpers
 * themselves. For the checksum, ChecksumRef() is the plain loop to compare with. The default key
 * text is state of the whole process, so the test that changes it puts the built-in one back
 * before it ends.
 */
#include "CryptData.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A libcrypto failure is recorded as a test failure here; the caller still gets 16 bytes and no
// error.
Bytes Md5(std::string_view text)
{
    Bytes d(16);
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), d.data(), &len, EVP_md5(), nullptr), 1);
    return d;
}

// A plain RC4 (key schedule over a 16-byte key, then the stream), kept apart from the code
// under test; used when libcrypto's legacy provider is not installed.
Bytes TinyRc4(const uint8_t key[16], const Bytes& in)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    // Mixes the key into the table. With a key starting 1, 2 the first step gives j = 0 + 0 + 1 =
    // 1 and swaps s[0] with s[1]; the second finds 0 in s[1] and gives j = 1 + 0 + 2 = 3.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 16]) % 256;
        std::swap(s[i], s[j]);
    }
    Bytes out(in.size());
    for (size_t n = 0, i = 0, j = 0; n < in.size(); ++n) {
        // i moves before it is used, so the first stream byte starts from s[1], not s[0]. The data
        // is only XORed with the stream, so the same call also decrypts.
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        out[n] = in[n] ^ s[(s[i] + s[j]) % 256];
    }
    return out;
}

// libcrypto's RC4 (legacy provider); false when it is not available.
bool OpenSslRc4(const uint8_t key[16], const Bytes& in, Bytes& out)
{
    // The statics load each provider once and keep it for the rest of the process. Loading one
    // explicitly turns off libcrypto's automatic use of the default provider, so that one is
    // loaded by hand too; otherwise MD5 could no longer be found.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    if (!legacy || !deflt)
        return false;
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!rc4)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Leaves room for one extra block, as the EVP interface asks of callers in general. RC4 gives
    // as many bytes as it gets, and the resize below cuts off the rest.
    out.assign(in.size() + 16, 0);
    int len = 0, fin = 0;
    // The key length is checked before any data goes in, because key has exactly 16 bytes. If a
    // step fails, out holds nothing usable and the caller has to go by the return value.
    const bool ok = EVP_EncryptInit_ex2(ctx, rc4, key, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_get_key_length(ctx) == 16
        && EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), int(in.size())) == 1
        && EVP_EncryptFinal_ex(ctx, out.data() + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(rc4);
    out.resize(size_t(len + fin));
    return ok;
}

// The expected cipher text: RC4 under MD5(key text)[0..4] followed by 11 zero bytes.
Bytes Expected(std::string_view keyText, const Bytes& plain)
{
    const Bytes digest = Md5(keyText);
    uint8_t key[16] = {};
    // The 11 zero bytes count as part of the key. The key schedule repeats the key over the table,
    // so a key of only these 5 bytes would give another stream.
    std::memcpy(key, digest.data(), 5);
    Bytes out;
    if (OpenSslRc4(key, plain, out))
        return out;
    return TinyRc4(key, plain);
}

// A repeatable pattern: 3, 10, 17 and so on up to 255 at index 36, then 6 at index 37. As 7 is
// odd, 256 bytes in a row are all different, which makes shifted output show up.
Bytes Plain(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 3);
    return b;
}

Bytes Crypt(const char* keyText, const Bytes& in)
{
    Bytes out(in.size());
    CryptData_CryptOnce(keyText, in.data(), out.data(), int32_t(in.size()));
    return out;
}

TEST(CryptData, DigestsOfTheTestAreTheRfcOnes)
{
    // RFC 1321 appendix A.5, so the expected values below rest on the standard digest.
    const Bytes abc = Md5("abc");
    const uint8_t want[]
        = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(abc, Bytes(std::begin(want), std::end(want)));
}

// Compares the two RC4 forms where both can run. With 300 bytes the index i passes 255 and starts
// again from 0.
TEST(CryptData, TestsRc4AgreesWithLibcrypto)
{
    const uint8_t key[16] = {1, 2, 3, 4, 5};
    const Bytes plain = Plain(300);
    Bytes viaLibcrypto;
    if (!OpenSslRc4(key, plain, viaLibcrypto))
        GTEST_SKIP() << "libcrypto's legacy provider (RC4) is not installed";
    EXPECT_EQ(TinyRc4(key, plain), viaLibcrypto);
}

TEST(CryptData, MatchesRc4UnderTheTruncatedDigestKey)
{
    const std::string defaultKey(kCryptDataBuiltinDefaultKey);
    const char* keys[] = {"abc", "UP6XQT2ZWR8MKV4", "a", "case Sensitive key", "\xC3\xA4\xE4", defaultKey.c_str()};
    // The lengths cover a single byte, more than one key length, exactly one round of the
    // 256-entry table, and several rounds.
    for (size_t len : {size_t(1), size_t(17), size_t(256), size_t(1000)}) {
        const Bytes plain = Plain(len);
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(key) + " / " + std::to_string(len));
            EXPECT_EQ(Crypt(key, plain), Expected(key, plain));
        }
    }
}

TEST(CryptData, MissingKeyTextMeansTheDefaultKeyText)
{
    const Bytes plain = Plain(64);
    const Bytes want = Expected(kCryptDataBuiltinDefaultKey, plain);
    EXPECT_EQ(Crypt(nullptr, plain), want);
    EXPECT_EQ(Crypt("", plain), want);

    CryptDataCtx ctx;
    CryptData_Init(&ctx);
    EXPECT_FALSE(ctx.keyed);
    Bytes lazy = plain;
    // Nobody has set a key, so this first call keys the context with the default text. It
    // therefore writes to the context as well as to the data.
    CryptData_CryptInPlace(&ctx, lazy.data(), int32_t(lazy.size()));
    EXPECT_EQ(lazy, want);
    EXPECT_TRUE(ctx.keyed);
}

TEST(CryptData, ConfiguredDefaultKeyTextReplacesTheBuiltInOne)
{
    const Bytes plain = Plain(32);
    CryptData_SetDefaultKeyText("configured");
    EXPECT_EQ(CryptData_DefaultKeyText(), "configured");
    EXPECT_EQ(Crypt(nullptr, plain), Expected("configured", plain));
    CryptData_SetDefaultKeyText("");
    EXPECT_EQ(CryptData_DefaultKeyText(), kCryptDataBuiltinDefaultKey);
    EXPECT_EQ(Crypt("", plain), Expected(kCryptDataBuiltinDefaultKey, plain));
}

TEST(CryptData, EveryCallStartsTheKeyStreamAfresh)
{
    const Bytes plain = Plain(100);
    CryptDataCtx ctx;
    CryptData_Init(&ctx);
    CryptData_SetKey(&ctx, "block key");
    Bytes enc(100), dec(100);
    // Encrypting and then decrypting with one context only works because no stream position is
    // carried from the first call to the second.
    CryptData_Crypt(&ctx, plain.data(), enc.data(), 100);
    CryptData_Crypt(&ctx, enc.data(), dec.data(), 100);
    EXPECT_EQ(dec, plain);

    // Two calls of 50 bytes: the first half comes back, the second does not.
    Bytes halves = enc;
    CryptData_CryptInPlace(&ctx, halves.data(), 50);
    // These bytes were encrypted with stream bytes 50 to 99, but a new call begins at stream byte
    // 0. Data has to be decrypted in the same pieces in which it was encrypted.
    CryptData_CryptInPlace(&ctx, halves.data() + 50, 50);
    EXPECT_TRUE(std::equal(halves.begin(), halves.begin() + 50, plain.begin()));
    EXPECT_FALSE(std::equal(halves.begin() + 50, halves.end(), plain.begin() + 50));
}

TEST(CryptData, ThreadsShareOneKeyedContext)
{
    CryptDataCtx ctx;
    CryptData_Init(&ctx);
    // Keying is done before the threads start, since it changes the context; after that the
    // threads only share its finished key.
    CryptData_SetKey(&ctx, "shared");
    const Bytes plain = Plain(4096);
    const Bytes want = Expected("shared", plain);
    std::vector<std::thread> threads;
    // One int per thread needs no lock. A vector<bool> would pack the flags into shared bytes, and
    // the writes would collide.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Bytes out(plain.size());
            for (int round = 0; round < 200; ++round) {
                CryptData_Crypt(&ctx, plain.data(), out.data(), int32_t(out.size()));
                good[t] += out == want;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good, std::vector<int>(4, 200));
}

TEST(CryptData, EmptyOrInvalidCallsChangeNothing)
{
    CryptDataCtx ctx;
    CryptData_Init(&ctx);
    CryptData_SetKey(&ctx, "k");
    const Bytes plain = Plain(8);
    // The filler makes a stray write visible in the comparison at the end.
    Bytes out(8, 0xEE);
    const Bytes untouched = out;
    CryptData_Crypt(&ctx, plain.data(), out.data(), 0);
    CryptData_Crypt(&ctx, plain.data(), out.data(), -5);
    CryptData_Crypt(&ctx, nullptr, out.data(), 8);
    CryptData_Crypt(&ctx, plain.data(), nullptr, 8);
    CryptData_CryptOnce("k", plain.data(), out.data(), -1);
    CryptData_CryptOnce("k", nullptr, out.data(), 8);
    EXPECT_EQ(out, untouched);
}

// A straightforward form of the checksum to hold the optimised one against.
uint32_t ChecksumRef(const uint8_t* p, size_t n, uint64_t start)
{
    // The weight of a byte depends on its absolute position start + i, and the sum wraps at 32
    // bits.
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += g_ChecksumTable[(start + i) % kChecksumTableLen] * p[i];
    return sum;
}

TEST(CalcChecksum, TableIsTheFirst41Primes)
{
    std::vector<uint32_t> primes;
    for (uint32_t n = 2; primes.size() < kChecksumTableLen; ++n) {
        bool prime = true;
        // For 2 and 3 the loop does not run at all, so they count as primes.
        for (uint32_t d = 2; d * d <= n; ++d)
            prime = prime && n % d != 0;
        if (prime)
            primes.push_back(n);
    }
    EXPECT_EQ(primes, std::vector<uint32_t>(g_ChecksumTable, g_ChecksumTable + kChecksumTableLen));
    EXPECT_EQ(g_ChecksumTable[kChecksumTableLen - 1], 179u);
}

TEST(CalcChecksum, KnownValuesAndEmptyInput)
{
    const uint8_t one[] = {1};
    EXPECT_EQ(CalcChecksum(one, 1, 0), 2u);
    // Position 40 is the last table entry, and position 41 begins again at the first one, which is
    // 2.
    EXPECT_EQ(CalcChecksum(one, 1, 40), 179u);
    EXPECT_EQ(CalcChecksum(one, 1, 41), 2u);
    const uint8_t abc[] = {0xFF, 0x80, 0x01};
    // Starting at position 1 the weights are 3, 5 and 7: 765 + 640 + 7 = 1412.
    EXPECT_EQ(CalcChecksum(abc, 3, 1), 3u * 0xFF + 5u * 0x80 + 7u);
    for (uint64_t start : {uint64_t(0), uint64_t(12345), ~uint64_t(0)}) {
        EXPECT_EQ(CalcChecksum(nullptr, 100, start), 0u);
        EXPECT_EQ(CalcChecksum(abc, 0, start), 0u);
    }
}

TEST(CalcChecksum, MatchesTheReferenceAndWraps)
{
    std::mt19937 rng(7);
    // 300 KB of 0xFF overflows 32 bits several times.
    const std::vector<uint8_t> ff(300000, 0xFF);
    EXPECT_EQ(CalcChecksum(ff.data(), uint32_t(ff.size()), 5), ChecksumRef(ff.data(), ff.size(), 5));
    std::vector<uint8_t> data(5000);
    for (auto& b : data)
        b = uint8_t(rng());
    // With the last start the position itself wraps to 0 after 3001 bytes. As 2^64 is no multiple
    // of 41, the table index then jumps from 15 to 0, and both forms have to do the same.
    for (uint64_t start :
        {uint64_t(0), uint64_t(1), uint64_t(40), uint64_t(41), uint64_t(999983), ~uint64_t(0) - 3000}) {
        // The lengths lie just below, at and above one table period of 41, and one past two
        // periods.
        for (size_t len : {size_t(1), size_t(40), size_t(41), size_t(42), size_t(83), data.size()})
            EXPECT_EQ(CalcChecksum(data.data(), uint32_t(len), start), ChecksumRef(data.data(), len, start))
                << start << " " << len;
    }
}

TEST(CalcChecksum, PiecesAddUpToTheWhole)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> data(4096);
    for (auto& b : data)
        b = uint8_t(rng());
    const uint64_t base = 1'000'000'007;
    const uint32_t whole = CalcChecksum(data.data(), uint32_t(data.size()), base);
    for (int round = 0; round < 50; ++round) {
        uint32_t sum = 0;
        size_t pos = 0;
        while (pos < data.size()) {
            // Pieces have 1 to 300 bytes; the minimum cuts the last one to what is left.
            const size_t len = std::min(data.size() - pos, size_t(rng() % 300 + 1));
            // Each piece is given its absolute position. With 0 instead, its bytes would get the
            // wrong weights and the sums would not match.
            sum += CalcChecksum(data.data() + pos, uint32_t(len), base + pos);
            pos += len;
        }
        EXPECT_EQ(sum, whole);
    }

    // Updating a stored checksum in place when a 4-byte field is rewritten.
    std::vector<uint8_t> changed = data;
    const size_t at = 1234;
    const uint8_t field[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Takes out the share of the four old bytes and adds that of the new ones. Unsigned arithmetic
    // wraps, so it does not matter if the subtraction goes below zero on the way.
    const uint32_t updated = whole - CalcChecksum(data.data() + at, 4, base + at) + CalcChecksum(field, 4, base + at);
    std::memcpy(changed.data() + at, field, 4);
    EXPECT_EQ(updated, CalcChecksum(changed.data(), uint32_t(changed.size()), base));
}

} // namespace
