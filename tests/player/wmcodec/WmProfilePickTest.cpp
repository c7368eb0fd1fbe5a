/*
 * Checks how CWmProfile picks a default codec or format and how it finds a format by its
 * description. The lists are built by hand, so no runtime is loaded. Codec lists hold pointers
 * that may be null; results are indexes into the list as given, with nulls counted, and -1 stands
 * for nothing to pick.
 */
#include "GuidText.h"
#include "WmProfile.h"

#include <gtest/gtest.h>

namespace {

using Wma = CWmProfile::CWmaCodec;
using Wmv = CWmProfile::CWmvCodec;

// Sets only the subtype and the formats, which is all these picks are given to go by.
Wma Audio(uint32_t tag, std::vector<CWmProfile::CWmaFrmt> formats = {})
{
    Wma c;
    c.subtype = FourCCGuid(tag);
    c.formats = std::move(formats);
    return c;
}

TEST(WmProfile, PreferredAudioCodec)
{
    const Wma voice = Audio(0x000A), standard = Audio(0x0161), other = Audio(0x0162);
    EXPECT_EQ(CWmProfile::FindDefWmaCodec({}), -1);
    EXPECT_EQ(CWmProfile::FindDefWmaCodec({&other, &other}), 0); // none qualifies: the first
    // Tag 0x0161 wins over 0x000A though it comes later; the null is passed over but still counts,
    // hence 2.
    EXPECT_EQ(CWmProfile::FindDefWmaCodec({&voice, nullptr, &standard}), 2);
    EXPECT_EQ(CWmProfile::FindDefWmaCodec({nullptr, &other, &voice}), 2);
    // The fallback index 0 can point at a null entry, so a caller has to check the pointer too.
    EXPECT_EQ(CWmProfile::FindDefWmaCodec({nullptr}), 0);
}

TEST(WmProfile, PreferredVideoCodec)
{
    const Wmv v1 {0x31564D57}, v2 {0x32564D57}, v3 {0x33564D57}, other {0x34363248};
    EXPECT_EQ(CWmProfile::FindDefWmvCodec({}), -1);
    // The order of preference is v3, v2, v1, regardless of position.
    EXPECT_EQ(CWmProfile::FindDefWmvCodec({&v1, &v2, nullptr, &v3}), 3);
    EXPECT_EQ(CWmProfile::FindDefWmvCodec({&v1, nullptr, &v2}), 2);
    EXPECT_EQ(CWmProfile::FindDefWmvCodec({&other, &v1}), 1);
    EXPECT_EQ(CWmProfile::FindDefWmvCodec({&other, nullptr}), 0);
}

TEST(WmProfile, FormatsByBitRateSampleRateAndDescription)
{
    const Wma three = Audio(0x0161,
        {{20000, 22050, "20 kbps, 22 kHz"}, {16000, 16000, "16 kbps, 16 kHz, mono"},
            {12000, 16000, "12 kbps, 16 kHz"}});
    // 16 kbps at 16 kHz is preferred to the 12 kbps format at the same sample rate, which in turn
    // wins in the next list, where 16 kbps is absent.
    EXPECT_EQ(three.FindDefFrmt(), 1);
    const Wma two = Audio(0x0161, {{20000, 22050, "a"}, {12000, 16000, "b"}});
    EXPECT_EQ(two.FindDefFrmt(), 1);
    const Wma none = Audio(0x0161, {{8000, 8000, "x"}, {64000, 44100, "y"}});
    EXPECT_EQ(none.FindDefFrmt(), 0);
    const Wma empty = Audio(0x0161);
    EXPECT_EQ(empty.FindDefFrmt(), -1);

    // The description is compared without regard to case.
    EXPECT_EQ(three.FindFrmt("12 KBPS, 16 KHZ"), 2);
    EXPECT_EQ(three.FindFrmt(""), -1);
    EXPECT_EQ(three.FindFrmt(nullptr), -1);

    const std::vector<const Wma*> list = {&three, nullptr, &empty};
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, 0, "20 kbps, 22 kHz"), 0);
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, 0, "unknown"), 1); // falls back to the preferred
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, 1, "a"), -1);      // a null entry
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, 2, "a"), -1);      // no formats at all
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, 3, "a"), -1);      // index equal to the count
    EXPECT_EQ(CWmProfile::FindWmaFrmt(list, -1, "a"), -1);
}

} // namespace
