// The selector's order of decoders per choice and compression, with decoder kinds whose
// opening is scripted.
#include "ReleaseModeDebug.h"
#include "StdClasses2.h"
#include "VidDecSel.h"
#include "VidDecTestUtil.h"

#include <gtest/gtest.h>

using namespace viddectest;

namespace {

// State one test shares with its fakes. They keep a raw pointer to it, read failing and hardware,
// and append to order, so a Script has to be declared before the selector that owns the fakes.
struct Script {
    std::string failing; // letters of the kinds that fail to open: V, D, M
    // Handed back through codecApi when the MFT fake opens. With false, choices 1 and 3 go on to
    // DS1 although MFT opened, while choice 4 keeps MFT.
    bool hardware = false;
    // Filled before the failure test in each InitDecoder, so refused attempts are listed too.
    std::vector<std::string> order;
};

// The decoded format each fake reports on success: the stream's own width and height at 24 bits,
// compression 0.
CVidFormat Picture(const CVidFormat* f)
{
    return CVidFormat::Picture(f->hdr.biWidth, f->hdr.biHeight, 24, 0);
}

class FakeVcm : public CVidVCMDec {
public:
    // Passes prm on to the real base class, so GetStreamPrm on this fake exercises the base's
    // handling. f is dereferenced for the copy in m_f and must not be null.
    FakeVcm(CMessError* e, int id, const CVidFormat* f, Script* s, const StreamPrm* prm = nullptr)
        : CVidVCMDec(e, id, f, "", prm), m_s(s), m_f(*f)
    { }
    bool InitDecoder(CVidFormat* decoded) override
    {
        m_s->order.push_back("VCM");
        // The comma discards SetError's result and returns false. Each kind has its own code (15
        // here), which lets a test tell whose failure was kept.
        if (m_s->failing.find('V') != std::string::npos)
            return m_err->SetError("FAKEVCMFAILED01", 15), false;
        *decoded = Picture(&m_f);
        return true;
    }
    Script* m_s;
    CVidFormat m_f;
};

class FakeDs : public CVidDSDec {
public:
    FakeDs(CMessError* e, const CVidFormat* f, int id, Script* s) : CVidDSDec(e, f, id), m_s(s), m_f(*f) { }
    bool InitDecoder(int kind, CVidFormat* decoded, const char*) override
    {
        // The kind number becomes part of the entry, so DS0, DS1 and DS4 are told apart in the
        // expected order.
        m_s->order.push_back("DS" + std::to_string(kind));
        if (m_s->failing.find('D') != std::string::npos)
            return m_err->SetError("FAKEDSFAILED001", 0x80040255u), false;
        *decoded = Picture(&m_f);
        return true;
    }
    Script* m_s;
    CVidFormat m_f;
};

class FakeMft : public CVidDecMFTWrap {
public:
    FakeMft(CMessError* e, int id, Script* s) : CVidDecMFTWrap(e, id, &g_ReleaseModeDebProt), m_s(s) { }
    // Writes through codecApi without a null check and only on success, so the caller has to
    // supply a valid pointer.
    bool InitDecoder(VidPicture, const CVidFormat* f, CVidFormat* decoded, bool* codecApi) override
    {
        m_s->order.push_back("MFT");
        if (m_s->failing.find('M') != std::string::npos)
            return m_err->SetError("FAKEMFTFAILED01", 0x2000), false;
        *decoded = Picture(f);
        *codecApi = m_s->hardware;
        return true;
    }
    Script* m_s;
};

// The lambdas capture the pointer, not the Script, so all decoders made by one factory write to
// the same order list.
CVidDecSel::Factory Fakes(Script* s)
{
    CVidDecSel::Factory f;
    // The codec name argument is left unused; the fake gives its base an empty name.
    f.vcm = [s](CMessError* e, int id, const CVidFormat* fmt, const std::string&, const CVidVCMDec::StreamPrm* prm) {
        return std::make_unique<FakeVcm>(e, id, fmt, s, prm);
    };
    f.ds = [s](CMessError* e, const CVidFormat* fmt, int id) { return std::make_unique<FakeDs>(e, fmt, id, s); };
    f.mft = [s](CMessError* e, int id) { return std::make_unique<FakeMft>(e, id, s); };
    return f;
}

CVidFormat Stream(uint32_t fourcc, int32_t w = 640, int32_t h = 480)
{
    CVidFormat f;
    f.hdr.biSize = 40;
    f.hdr.biWidth = w;
    f.hdr.biHeight = h;
    f.hdr.biPlanes = 1;
    f.hdr.biBitCount = 24;
    f.hdr.biCompression = fourcc;
    return f;
}

// Tests Vcm, then Ds, then Mft, and names the first one present; a second decoder held at the same
// time would not show.
std::string Held(const CVidDecSel& sel)
{
    return sel.Vcm() ? "VCM" : sel.Ds() ? "DS" : sel.Mft() ? "MFT" : "";
}

// The blank goes in front of every entry but the first: {"MFT", "DS1"} gives "MFT DS1", and no
// attempts give "", as the table's refused rows expect.
std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

const uint32_t kMjpg = MakeFourCC('M', 'J', 'P', 'G');

} // namespace

// When several kinds fail, the first failure's code is the one expected: H.264 with choice 1 and
// "MD" tries MFT (0x2000), then DS1 (0x80040255), and must end with 0x2000. A later success must
// leave no error behind, as in choice 1 with "V", where DS0 opens after VCM failed.
TEST(VidDecSel, OrderOfDecodersPerChoice)
{
    struct Case {
        int choice;
        uint32_t fourcc;
        bool hardware;
        const char* failing;
        const char* order;
        // Not implied by opened: after a failed open, choices 1 and 2 still hold the DS object if
        // it was the last one tried, whereas choice 3 holds nothing.
        const char* held;
        bool opened;
        uint32_t errorCode; // 0: the error object is clean afterwards
    } cases[] = {
        {0, kFourCC_H264, true, "", "", "", false, 87},
        {0, kMjpg, false, "", "VCM", "VCM", true, 0},
        {0, kMjpg, false, "V", "VCM", "", false, 15},
        {1, kFourCC_H264, true, "", "MFT", "MFT", true, 0},
        {1, kFourCC_AVC1, true, "", "MFT", "MFT", true, 0},
        {1, kFourCC_H264, false, "", "MFT DS1", "DS", true, 0},
        {1, kFourCC_H264, true, "M", "MFT DS1", "DS", true, 0},
        {1, kFourCC_H264, true, "MD", "MFT DS1", "DS", false, 0x2000},
        {1, kMjpg, false, "", "VCM", "VCM", true, 0},
        {1, kMjpg, false, "V", "VCM DS0", "DS", true, 0},
        {1, kMjpg, false, "VD", "VCM DS0", "DS", false, 15},
        {2, kFourCC_H264, true, "", "DS1", "DS", true, 0},
        {2, kMjpg, false, "D", "DS0", "DS", false, 0x80040255u},
        {3, kFourCC_H264, true, "", "MFT", "MFT", true, 0},
        {3, kFourCC_H264, false, "D", "MFT DS1 VCM", "VCM", true, 0},
        {3, kFourCC_H264, true, "MDV", "MFT DS1 VCM", "", false, 0x2000},
        {3, kMjpg, false, "D", "DS0 VCM", "VCM", true, 0},
        {4, kFourCC_H264, false, "", "MFT", "MFT", true, 0},
        {4, kFourCC_H264, false, "M", "MFT", "", false, 0x2000},
        {4, kMjpg, false, "", "", "", false, 87},
    };
    for (const Case& c : cases) {
        // Built anew for each row, since order would otherwise carry over the attempts of the row
        // before.
        Script s {c.failing, c.hardware, {}};
        CMessError err;
        CVidDecSel sel(&err, 3, Fakes(&s));
        const CVidFormat f = Stream(c.fourcc);
        CVidFormat decoded;
        const std::string what = "choice " + std::to_string(c.choice) + " " + FourCCToText(c.fourcc)
            + " hw=" + std::to_string(c.hardware) + " failing=" + c.failing;
        EXPECT_EQ(sel.Open(c.choice, &f, "", false, &decoded), c.opened) << what;
        EXPECT_EQ(Join(s.order), c.order) << what;
        EXPECT_EQ(Held(sel), c.held) << what;
        // The code is read only while an error is set, so 0 in the table means that none remains.
        EXPECT_EQ(err.IsError() ? err.GetCode() : 0u, c.errorCode) << what;
        if (c.opened) {
            EXPECT_EQ(decoded.hdr.biWidth, 640) << what;
        }
    }
}

// The first argument decides first: false gives 0 whatever the size. Otherwise 1920x1080 still
// gives 1, while one column more, a height of 1089, or the picture request gives 4. Heights 1081
// to 1088 are not pinned down here.
TEST(VidDecSel, TheFilterGraphKindFollowsSizeAndPictureRequest)
{
    EXPECT_EQ(CVidDecSel::DsKind(true, 1920, 1080, false), 1);
    EXPECT_EQ(CVidDecSel::DsKind(true, 1920, 1089, false), 4);
    EXPECT_EQ(CVidDecSel::DsKind(true, 1921, 1080, false), 4);
    EXPECT_EQ(CVidDecSel::DsKind(true, 640, 480, true), 4);
    EXPECT_EQ(CVidDecSel::DsKind(false, 4000, 3000, true), 0);

    Script s;
    CMessError err;
    CVidDecSel sel(&err, 0, Fakes(&s));
    // Choice 2 tries only the filter-graph kind, so the single entry DS4 shows that Open applies
    // the size rule itself.
    const CVidFormat f = Stream(kFourCC_H264, 1920, 1089);
    CVidFormat decoded;
    EXPECT_TRUE(sel.Open(2, &f, "", false, &decoded));
    EXPECT_EQ(Join(s.order), "DS4");
}

// Each row spoils one field of an otherwise valid stream. Choice 1 would try VCM for this
// compression, so an empty order proves that the check comes first.
TEST(VidDecSel, UnsoundFormatsAreRefusedBeforeAnyDecoder)
{
    struct Case {
        int32_t width, height;
        uint32_t clrUsed;
        uint16_t bits;
        uint32_t code;
    } cases[] = {
        {640, 480, 0x40000, 24, 87}, // colour table beyond 1 MiB
        {0, 480, 0, 24, 13},
        {640, -20000, 0, 24, 13},
        {640, 480, 0, 7, 13},
    };
    for (const Case& c : cases) {
        Script s;
        CMessError err;
        CVidDecSel sel(&err, 0, Fakes(&s));
        CVidFormat f = Stream(kMjpg, c.width, c.height);
        f.hdr.biClrUsed = c.clrUsed;
        f.hdr.biBitCount = c.bits;
        CVidFormat decoded;
        EXPECT_FALSE(sel.Open(1, &f, "", false, &decoded));
        EXPECT_TRUE(s.order.empty());
        EXPECT_EQ(err.GetCode(), c.code);
    }
}

TEST(VidDecSel, TheStreamParametersReachTheCodecManagerDecoderAsItsOwnCopy)
{
    Script s;
    CMessError err;
    CVidDecSel sel(&err, 0, Fakes(&s));
    const CVidFormat f = Stream(kMjpg);
    CVidFormat decoded;
    {
        // Lives only in this block. The parameters are read after it is gone, so a decoder that
        // merely kept the pointer would fail here.
        CVidVCMDec::StreamPrm prm;
        prm.compression = kMjpg;
        prm.codecName = "Motion JPEG";
        // 352x288 differs from the stream's 640x480, so the width checked below can only come from
        // the parameters.
        prm.picture = Stream(kMjpg, 352, 288);
        ASSERT_TRUE(sel.Open(1, &f, "", &prm, false, &decoded));
    }
    ASSERT_NE(sel.Vcm(), nullptr);
    const CVidVCMDec::StreamPrm* kept = sel.Vcm()->GetStreamPrm();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->codecName, "Motion JPEG");
    EXPECT_EQ(kept->picture.hdr.biWidth, 352);

    // The Open overload without parameters must leave the decoder with none, not with an empty
    // set.
    Script none;
    CVidDecSel plain(&err, 0, Fakes(&none));
    ASSERT_TRUE(plain.Open(1, &f, "", false, &decoded));
    EXPECT_EQ(plain.Vcm()->GetStreamPrm(), nullptr);
}

// The name is taken from the explicit argument first, then from the stream format's compression,
// and from the parameters last.
TEST(VidVCMDec, StreamParametersNameTheCodecAndGiveTheFormatOfAnUncompressedStream)
{
    CMessError err;
    CVidVCMDec::StreamPrm prm;
    prm.codecName = "stored codec";
    prm.compression = kMjpg;
    // Without a stream format the parameters name the codec.
    EXPECT_EQ(CVidVCMDec(&err, 0, nullptr, "", &prm).CodecName(), "stored codec");
    const CVidFormat f = Stream(kMjpg);
    EXPECT_EQ(CVidVCMDec(&err, 0, &f, "", &prm).CodecName(), "MJPG");
    EXPECT_EQ(CVidVCMDec(&err, 0, &f, "given", &prm).CodecName(), "given");

    // Compression 0 in the parameters: an uncompressed stream in the parameters' own format.
    prm.compression = 0;
    // The stream passed alongside is still 640 wide MJPG, so a decoded width of 176 shows that the
    // parameters' format wins.
    prm.picture = Stream(0, 176, 144);
    CVidVCMDec raw(&err, 0, &f, "", &prm);
    EXPECT_TRUE(raw.IsUncompressed());
    CVidFormat decoded;
    ASSERT_TRUE(raw.InitDecoder(&decoded)) << err.GetText();
    EXPECT_EQ(decoded.hdr.biWidth, 176);

    // ... and without a format of their own there is nothing to show.
    prm.picture = CVidFormat();
    CVidVCMDec empty(&err, 0, &f, "", &prm);
    EXPECT_FALSE(empty.InitDecoder(&decoded));
    EXPECT_EQ(err.GetCode(), 0x80004003u);
}
