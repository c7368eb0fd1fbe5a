/*
 * Checks a DES implementation against known key, plain and cipher triples, then on its nibble
 * form, its length handling and its in-place use. Keys reach the cipher as sixteen nibbles, while
 * the data goes in and out as bytes, so the helpers turn hex text into either form. The buffer
 * functions take a byte length, and the block functions work on one block in nibble form. The
 * parameterized test runs both over each vector and expects the same result.
 */
#include "Des.h"

#include <array>
#include <ostream>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Takes two digits per byte, so the text needs at least sixteen hex digits: "133457799BBCDFF1"
// gives 0x13, 0x34 and so on up to 0xF1.
std::array<uint8_t, 8> Hex8(const char* hex)
{
    std::array<uint8_t, 8> b {};
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return b;
}

// The key 0123456789ABCDEF becomes the nibbles 0, 1, 2 up to 15, high half of each byte first.
// This is the form that the cipher calls below expect.
std::array<uint8_t, 16> KeyNibbles(const char* hex)
{
    const auto k = Hex8(hex);
    std::array<uint8_t, 16> n {};
    DesToNibbles(k.data(), n.data());
    return n;
}

struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published vectors: the worked example of the standard's tutorials, the ECB example of
// FIPS 81 ("Now is t"), and entries of the variable-plaintext, variable-key and S-box tables
// of NBS SP 500-20 / NIST SP 800-17.
constexpr KnownAnswer kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

class DesKnownAnswer : public ::testing::TestWithParam<KnownAnswer> { };

void PrintTo(const KnownAnswer& v, std::ostream* os)
{
    *os << "key " << v.key << " plain " << v.plain;
}

} // namespace

TEST_P(DesKnownAnswer, EnciphersAndDeciphers)
{
    const auto& v = GetParam();
    const auto key = KeyNibbles(v.key);
    const auto plain = Hex8(v.plain);
    const auto cipher = Hex8(v.cipher);
    std::array<uint8_t, 8> out {};
    DesEncipher(plain.data(), out.data(), key.data(), 8);
    EXPECT_EQ(out, cipher);
    DesDecipher(cipher.data(), out.data(), key.data(), 8);
    EXPECT_EQ(out, plain);

    // The block operations in nibble form give the same.
    std::array<uint8_t, 16> pn {}, cn {};
    DesToNibbles(plain.data(), pn.data());
    DesBlockEncipher(cn.data(), pn.data(), key.data());
    DesFromNibbles(cn.data(), out.data());
    EXPECT_EQ(out, cipher);
    // Reuses pn as the output, so the plain nibbles must come back from cn alone.
    DesBlockDecipher(pn.data(), cn.data(), key.data());
    DesFromNibbles(pn.data(), out.data());
    EXPECT_EQ(out, plain);
}

INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswer, ::testing::ValuesIn(kVectors));

TEST(Des, NibbleForm)
{
    const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    uint8_t n[16];
    DesToNibbles(bytes, n);
    const uint8_t want[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    EXPECT_EQ(std::memcmp(n, want, 16), 0);
    uint8_t back[8];
    DesFromNibbles(n, back);
    EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
}

TEST(Des, LengthSelectsWholeBlocksWithoutChaining)
{
    const auto key = KeyNibbles("0123456789ABCDEF");
    struct Case {
        int32_t len;
        int blocks;
    };
    // A started block counts as a whole one: 1 byte gives one block and 9 bytes give two, while
    // zero and negative lengths write nothing. The buffers hold three blocks, so even the longest
    // case leaves the last one to show a write past the end.
    for (const Case c : {Case {-3, 0}, Case {0, 0}, Case {1, 1}, Case {8, 1}, Case {9, 2}, Case {16, 2}}) {
        std::vector<uint8_t> buf(24, 0x5A), out(24, 0xEE);
        DesEncipher(buf.data(), out.data(), key.data(), c.len);
        for (int b = 0; b < 3; ++b) {
            // A block counts as written once it differs from the 0xEE filling.
            const bool touched
                = std::vector<uint8_t>(out.begin() + 8 * b, out.begin() + 8 * b + 8) != std::vector<uint8_t>(8, 0xEE);
            EXPECT_EQ(touched, b < c.blocks) << "len " << c.len << " block " << b;
        }
        if (c.blocks == 2) { // equal plain blocks give equal enciphered blocks
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, out.begin() + 8));
        }
    }
}

TEST(Des, InPlaceRoundTripAndParityBitsIgnored)
{
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 37 + 1);
    const auto original = data;
    const auto key = KeyNibbles("0123456789ABCDEF");
    const auto keyParity = KeyNibbles("0022446688AACCEE"); // every lowest bit flipped
    std::vector<uint8_t> other(32);
    // This run must come first, because the next call overwrites the plain data in place. Bytes
    // such as 0x01 and 0x00, or 0x23 and 0x22, differ only in the bit that the cipher must ignore.
    DesEncipher(data.data(), other.data(), keyParity.data(), 32);
    DesEncipher(data.data(), data.data(), key.data(), 32);
    EXPECT_EQ(data, other);
    EXPECT_NE(data, original);
    DesDecipher(data.data(), data.data(), key.data(), 32);
    EXPECT_EQ(data, original);
}
