/*
 * Checks how CWaveFmts picks the formats for playing a source on a device, with a fake device that
 * answers the queries. A result describes the way from the source through the decoded and device
 * formats to the output. If the device takes a PCM source as it is, one question settles it;
 * otherwise a table of the formats it accepts is filled, sorted and searched for the closest.
 * Results are cached by device, direction and source format, and failures are not. The tests count
 * the questions to tell a cached answer from a new one.
 */
#include "DevFmtTable.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "WaveFmts.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// A device that answers by a predicate and counts the questions.
class FakeDevice : public IWaveFmtQuery {
public:
    explicit FakeDevice(std::function<uint32_t(const WAVEFORMATEX&)> answer) : m_answer(std::move(answer)) { }
    // The device id and the flag are ignored, so the predicate sees the format alone.
    uint32_t QueryFormat(WaveDevId, bool, const WAVEFORMATEX& fmt) override
    {
        ++asked;
        return m_answer(fmt);
    }
    int asked = 0;

private:
    std::function<uint32_t(const WAVEFORMATEX&)> m_answer;
};

uint32_t Accept(bool yes)
{
    return yes ? WAVE_QUERY_OK : WAVE_QUERY_BADFORMAT;
}

// False for null, so a missing format fails the expectation instead of crashing. The block size is
// checked as well: 16 bits in stereo have to give 4 bytes.
bool IsFmt(const WAVEFORMATEX* f, uint32_t rate, uint16_t bits, uint16_t channels)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nSamplesPerSec == rate && f->wBitsPerSample == bits
        && f->nChannels == channels && f->nBlockAlign == channels * bits / 8;
}

} // namespace

TEST(WaveFmts, AcceptedPcmPlaysAsItIsWithoutATable)
{
    FakeDevice dev([](const WAVEFORMATEX& f) { return Accept(f.nSamplesPerSec == 8000 && f.wBitsPerSample == 16); });
    CWaveFmts fmts(&dev);
    const auto src = WFmtPcm(1, 8000, 16);
    const DescPlayFmt* d = fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &src, nullptr);
    ASSERT_TRUE(d);
    for (const auto* f : {d->pSrcFmt.get(), d->pDecFmt.get(), d->pDevFmt.get(), d->pOutFmt.get()})
        EXPECT_TRUE(IsFmt(f, 8000, 16, 1));
    EXPECT_TRUE(d->IsDirect());
    EXPECT_EQ(dev.asked, 1);
    // The device took the source format at once, so no table was filled.
    EXPECT_EQ(fmts.Tables().Count(), 0u);

    // An equal copy made apart is a cache hit: the same formats, no new question.
    const auto copy = WFmtPcm(1, 8000, 16);
    // Compares pointers: a hit hands back the very same description, not an equal one.
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &copy, nullptr), d);
    EXPECT_EQ(dev.asked, 1);
    // Another device or direction is another entry.
    EXPECT_NE(fmts.GetPlayFmt(2, 0, &copy, nullptr), d);
    EXPECT_NE(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 5, &copy, nullptr), d);
    EXPECT_EQ(fmts.Count(), 3u);
    // Without a device or a source the result is null, and the caller may leave out the error
    // object.
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_NONE, 0, &copy, nullptr), nullptr);
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, nullptr, nullptr), nullptr);
}

TEST(WaveFmts, RequiredRateTakesTheTablesFormat)
{
    FakeDevice dev([](const WAVEFORMATEX&) { return WAVE_QUERY_OK; });
    CWaveFmts fmts(&dev);
    // Has to be set before the formats are asked for. The device accepts everything, 8000 Hz
    // included, so only this setting can lead to 48000 Hz.
    fmts.Tables().SetRequiredRate(48000);
    const auto src = WFmtPcm(1, 8000, 16);
    const DescPlayFmt* d = fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &src, nullptr);
    ASSERT_TRUE(d);
    EXPECT_TRUE(IsFmt(d->pDevFmt.get(), 48000, 16, 1));
    EXPECT_TRUE(IsFmt(d->pDecFmt.get(), 48000, 16, 1)); // a PCM source decodes to the device format
    EXPECT_TRUE(IsFmt(d->pOutFmt.get(), 48000, 16, 1));
    EXPECT_TRUE(IsFmt(d->pSrcFmt.get(), 8000, 16, 1));
    EXPECT_FALSE(d->IsDirect());
    // Reset keeps the required rate.
    fmts.Reset();
    EXPECT_EQ(fmts.Tables().GetRequiredRate(), 48000u);
}

// The rate is decided first, then the bits, then the channels. The next higher rate wins, so 16000
// Hz gets 22050, and a rate above all gets the highest.
TEST(WaveFmts, ClosestFormatOfATable)
{
    struct Case {
        const char* name;
        std::vector<WAVEFORMATEX> table;
        WAVEFORMATEX wanted;
        uint32_t rate;
        uint16_t bits, channels;
    } const cases[] = {
        {"NextHigherRate", {WFmtPcm(1, 8000, 16), WFmtPcm(1, 11025, 16), WFmtPcm(1, 22050, 16), WFmtPcm(1, 44100, 16)},
            WFmtPcm(1, 16000, 16), 22050, 16, 1},
        {"HighestWhenAboveAll",
            {WFmtPcm(1, 8000, 16), WFmtPcm(1, 11025, 16), WFmtPcm(1, 22050, 16), WFmtPcm(1, 44100, 16)},
            WFmtPcm(1, 96000, 16), 44100, 16, 1},
        {"BitsBeforeChannels", {WFmtPcm(2, 22050, 16), WFmtPcm(1, 22050, 8)}, WFmtPcm(2, 22050, 8), 22050, 8, 1},
        {"ChannelsWhenNoBits", {WFmtPcm(1, 22050, 16), WFmtPcm(2, 22050, 16)}, WFmtPcm(2, 22050, 8), 22050, 16, 2},
        {"AnyAtTheRate", {WFmtPcm(1, 22050, 16)}, WFmtPcm(2, 22050, 8), 22050, 16, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessError err(1);
        DevFmtTable t(err, nullptr, 1024);
        t.SetFormats(c.table);
        // The formats go in as the case lists them, so they are sorted before the choice, as the
        // next higher rate is looked for.
        t.Sort();
        // Choose takes the owning pointer itself and may change what it holds, so the result is
        // read through w afterwards.
        auto w = std::make_unique<WAVEFORMATEX>(c.wanted);
        t.Choose(w);
        EXPECT_TRUE(IsFmt(w.get(), c.rate, c.bits, c.channels));
    }
    CMessError err(1);
    DevFmtTable empty(err, nullptr, 1024);
    auto w = std::make_unique<WAVEFORMATEX>(WFmtPcm(1, 8000, 8));
    empty.Choose(w);
    EXPECT_TRUE(IsFmt(w.get(), 8000, 8, 1)); // an empty table leaves the format
}

TEST(WaveFmts, TableIsFilledSortedAndChosenFrom)
{
    // A device of four rates, 16 bit, mono: asked for 16000 Hz it gets 22050 Hz.
    FakeDevice dev([](const WAVEFORMATEX& f) {
        const uint32_t r = f.nSamplesPerSec;
        return Accept(
            f.wBitsPerSample == 16 && f.nChannels == 1 && (r == 8000 || r == 11025 || r == 22050 || r == 44100));
    });
    CWaveFmts fmts(&dev);
    const auto src = WFmtPcm(1, 16000, 16);
    // 16000 Hz is refused, so the table has to be filled, and the next higher rate in it is 22050.
    const DescPlayFmt* d = fmts.GetPlayFmt(1, 0, &src, nullptr);
    ASSERT_TRUE(d);
    EXPECT_TRUE(IsFmt(d->pDevFmt.get(), 22050, 16, 1));
    const DevFmtTable* t = fmts.Tables().Get(1, 0, nullptr);
    ASSERT_TRUE(t);
    // Only formats that the device accepted are kept, lowest rate first.
    ASSERT_EQ(t->Formats().size(), 4u);
    EXPECT_EQ(t->Formats().front().nSamplesPerSec, 8000u);
    EXPECT_EQ(t->Formats().back().nSamplesPerSec, 44100u);
    // Another source on the same device: 96000 Hz lies above the whole table and gets its highest
    // rate.
    const auto high = WFmtPcm(1, 96000, 16);
    EXPECT_TRUE(IsFmt(fmts.GetPlayFmt(1, 0, &high, nullptr)->pDevFmt.get(), 44100, 16, 1));
}

TEST(WaveFmts, RefusingDeviceFailsAndIsAskedAgainNextTime)
{
    FakeDevice dev([](const WAVEFORMATEX&) { return WAVE_QUERY_BADFORMAT; });
    CWaveFmts fmts(&dev);
    const auto src = WFmtPcm(1, 8000, 16);
    CMessError err(1);
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &src, &err), nullptr);
    EXPECT_EQ(err.GetCode(), WAVE_QUERY_BADFORMAT);
    // The whole string is compared here, while the next test looks for a single part of it.
    EXPECT_EQ(err.GetPoint(), "SCRKBY8DJBR3NHH:XR7TGG6KBJ7KTDN:7ATCR4Y42RHVAYT:XVM26DHDFTEUELM:NDWXJYAA4P4KTDL");
    // Taken before the second try, because the test needs only the growth and not the number of
    // questions in one search.
    const int first = dev.asked;
    // A fresh object, so that the second failure is not mixed with the first.
    CMessError err2(1);
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &src, &err2), nullptr);
    EXPECT_GT(dev.asked, first); // nothing failed was cached
    EXPECT_EQ(fmts.Count(), 0u);
}

TEST(WaveFmts, DeviceErrorsAndBadSources)
{
    // The error differs from a refused format and has to reach the caller with its own code.
    FakeDevice broken([](const WAVEFORMATEX&) { return WAVE_QUERY_NODRIVER; });
    CWaveFmts fmts(&broken);
    const auto src = WFmtPcm(1, 8000, 16);
    CMessError err(1);
    EXPECT_EQ(fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &src, &err), nullptr);
    EXPECT_EQ(err.GetCode(), WAVE_QUERY_NODRIVER);
    EXPECT_NE(err.GetPoint().find("SRMU4HGEFDYFT2V"), std::string::npos);

    // Accepts everything, so the two failures below come from the checks on the source and not
    // from the device.
    FakeDevice dev([](const WAVEFORMATEX&) { return WAVE_QUERY_OK; });
    CWaveFmts ok(&dev);
    WAVEFORMATEX invalid = src;
    // PCM with a byte rate of 0 contradicts its own rate and block size and is refused.
    invalid.nAvgBytesPerSec = 0;
    CMessError err2(1);
    EXPECT_EQ(ok.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &invalid, &err2), nullptr);
    EXPECT_NE(err2.GetPoint().find("ZW8MV8P3W4ZHPC7"), std::string::npos);

    WAVEFORMATEX unknown = src;
    // A format tag that is not known fails with an error of its own, although the other fields are
    // those of valid PCM.
    unknown.wFormatTag = 0x7777;
    CMessError err3(1);
    EXPECT_EQ(ok.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &unknown, &err3), nullptr);
    EXPECT_EQ(err3.GetCode(), 3u);
    EXPECT_NE(err3.GetPoint().find("8JAETRVCRJI2T79"), std::string::npos);
}

// The device accepts everything, so the limit to 16 bits comes from the choice of formats and not
// from the device.
TEST(WaveFmts, CompressedAndWidePcmPlayAsEightOrSixteenBits)
{
    FakeDevice dev([](const WAVEFORMATEX&) { return WAVE_QUERY_OK; });
    CWaveFmts fmts(&dev);
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 22050, 32, 2));
    const DescPlayFmt* d = fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &mp3, nullptr);
    ASSERT_TRUE(d);
    // The decoder keeps the rate and channels of the MP3 source and gives 16 bits, which the
    // device takes as they are, so no second conversion is needed.
    EXPECT_TRUE(IsFmt(d->pDecFmt.get(), 22050, 16, 2));
    EXPECT_TRUE(IsFmt(d->pOutFmt.get(), 22050, 16, 2));
    EXPECT_FALSE(d->NeedsStageTwo());

    const auto wide = WFmtPcm(2, 44100, 24);
    d = fmts.GetPlayFmt(WAVE_DEV_DEFAULT, 0, &wide, nullptr);
    ASSERT_TRUE(d);
    EXPECT_TRUE(IsFmt(d->pDevFmt.get(), 44100, 16, 2));
    EXPECT_TRUE(IsFmt(d->pDecFmt.get(), 44100, 16, 2));
    // Rate and channels stay, but 24 bits become 16, so the source cannot go to the device
    // unchanged.
    EXPECT_FALSE(d->IsDirect());

    // A 12-bit PCM record in 16-bit slots equals a 16-bit one for the cache, not for playing.
    WAVEFORMATEX twelve = WFmtPcm(1, 8000, 16);
    // Only the bit count changes; the block size stays at 2 bytes and the byte rate at 16000, as
    // for 16 bits.
    twelve.wBitsPerSample = 12;
    const auto sixteen = WFmtPcm(1, 8000, 16);
    EXPECT_TRUE(WFmtIsEqual(&twelve, &sixteen));
    // The stricter comparison tells the two apart by their bits, so one is not played as the
    // other.
    EXPECT_FALSE(DescPlayFmt::IsSamePcm(&twelve, &sixteen));
}
