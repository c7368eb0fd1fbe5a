// The audio and video file export dialog's rules: names, saved formats, sealed segments, the
// "Include data" entries, the type change and closing, on a recording the test sets up.
#include "ExpWavModel.h"
#include "FakeExpSource.h"
#include "GuidText.h"
#include "MainOpt.h"
#include "PathUtil.h"
#include "WFmtCodec.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks the export dialog's rules on CExpWavModel alone, with no widgets, over a fake recording
// and the option store. A test sets the recording's fields and the stored options, calls Make for
// a model that starts from them, and then changes type, range or data. Refusals come back in a Box
// instead of being shown. The two main calls report in opposite senses: OnTypeChange returns false
// when it refuses, OnFileNameOK returns true when the dialog has to stay open.
bool TwoWmCodecs(ExpWmCodecLists* out, CMessError*)
{
    ExpWmaCodec wma;
    wma.name = "WMA Test";
    wma.codec.subtype = FourCCGuid(0x0161);
    // The 16 kbps format is deliberately second: the default text expected in
    // WindowsMediaTextsAndProfile names it, so the model cannot just be taking the first entry.
    wma.codec.formats = {{64000, 44100, "64 kbps, 44 kHz, stereo CBR"}, {16000, 16000, "16 kbps, 16 kHz, mono CBR"}};
    out->wma = {wma};
    out->wmv = {{"WMV Test", {0x32564D57}}}; // "WMV2"
    return true;
}

// Succeeds with empty lists, which is a computer without codecs and not a failed query.
bool WavNoCodecs(ExpWmCodecLists* out, CMessError*)
{
    *out = {};
    return true;
}

// Gives a format in its stored form, 18 bytes for PCM: the tag is in bytes 0 and 1, the number of
// extra bytes in 16 and 17.
std::vector<uint8_t> Pcm(int channels, int rate, int bits)
{
    return WFmtToBytes(WFmtPcm(channels, rate, bits));
}

// The saved list: a count, then the records as they are.
std::vector<uint8_t> SavedList(uint32_t count, const std::vector<std::vector<uint8_t>>& records)
{
    // The count is written low byte first, so 12 becomes 0C 00 00 00.
    std::vector<uint8_t> out {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Needs no Qt application and no message box function, because the model hands its texts back to
// the caller.
class ExpWavModelTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        opts = std::make_unique<CMainOpt>();
    }
    void TearDown() override
    {
        opts.reset();
        OptStoreEnv::TearDown();
    }
    // Each call builds a new model, so a test that has changed src or the options calls it again
    // to see the effect.
    std::unique_ptr<CExpWavModel> Make(CExpWmProfile::CodecSource codecs = TwoWmCodecs)
    {
        return std::make_unique<CExpWavModel>(src, *opts, &err, codecs);
    }
    FakeExpSource src;
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
};

} // namespace

TEST_F(ExpWavModelTest, ProposedNamesCarryChannelsAndRange)
{
    // Long enough for the range of 65 to 130 s chosen below.
    src.endSec = 600;
    auto m = Make();
    EXPECT_EQ(m->ProposedName(), "court7__all-chs.wav");

    structExpDataPrm p = m->DataPrm();
    p.chnlMask = 1 | 4; // channels named 1 and 3
    m->TakeDataPrm(p);
    // The range is in seconds: 65 becomes 1-05 and 130 becomes 2-10 in the name. The clock times
    // stay 0 because they are not used.
    m->SetSelection({65, 130, 0, 0});
    // True always builds a new name; false does so only if the given name looks like a generated
    // one.
    EXPECT_EQ(m->MakeExpName("court7", true), "court7__1-3-ch__sel_1-05_to_2-10.wav");
    // A generated name is regenerated, a typed one stays.
    EXPECT_EQ(m->MakeExpName("court7__all-chs.wav", false), "court7__1-3-ch__sel_1-05_to_2-10.wav");
    EXPECT_EQ(m->MakeExpName("hearing one", false), "hearing one");

    // One part of an hour that starts at 9:00:00, so that a range can also be given by clock time.
    src.parts = {{FakeExpSource::Clock(2026, 3, 2, 9, 0, 0), 0, 3600}};
    src.endSec = 3600;
    src.videoCount = 1;
    opts->SetOptInt("ExpWavFType", 128);
    auto wm = Make();
    ASSERT_TRUE(wm->VideoIncluded());
    // With -1 for both second positions the clock times decide, and the name shows them as 9-05-07
    // and 9-30-00.
    wm->SetSelection({-1, -1, FakeExpSource::Clock(2026, 3, 2, 9, 5, 7), FakeExpSource::Clock(2026, 3, 2, 9, 30, 0)});
    EXPECT_EQ(wm->MakeExpName("court7", true), "court7__all-chs__sel_9-05-07_to_9-30-00.wmv");
}

TEST_F(ExpWavModelTest, TypedNamesKeepAllButTheirExtension)
{
    auto m = Make();
    std::string box = "/tmp/hearing one.wav";
    CExpWavModel::Box refusal;
    // The model's types count from 1, so 2 is the container; only the extension of the typed path
    // changes.
    EXPECT_TRUE(m->OnTypeChange(2, &box, &refusal));
    EXPECT_EQ(box, "/tmp/hearing one.hvk");
    EXPECT_EQ(m->MakeExpName(SplitPath(box).NameExt, false), "hearing one.hvk");
    // Very long names are cut to what a path may hold.
    src.fileName = "/rec/" + std::string(300, 'a') + ".hvk";
    EXPECT_EQ(Make()->ProposedName().size(), CExpWavModel::kNameMax);
    src.fileName = "/rec/a:b*c.hvk";
    // The colon and the star cannot be in a file name, and each is replaced by an x.
    EXPECT_EQ(Make()->ProposedName(), "axbxc__all-chs.wav");
}

TEST_F(ExpWavModelTest, SecurityDefault)
{
    const struct {
        bool prot, sealed, unlocked;
        int type, before, expected;
    } rows[] = {
        {false, false, false, 1, -1, ExpSecurNotProtected},
        {false, true, true, 32, -1, ExpSecurNotProtected},
        {true, false, true, 1, -1, ExpSecurNoSealed},
        {true, true, false, 1, -1, ExpSecurDelete},
        {true, true, false, 32, -1, ExpSecurDelete},
        {true, true, true, 1, -1, ExpSecurDelete},
        {true, true, true, 1, ExpSecurUnseal, ExpSecurUnseal},
        {true, true, true, 1, ExpSecurKeep, ExpSecurDelete}, // keep is for container copies only
        {true, true, true, 32, -1, ExpSecurKeep},
        {true, true, true, 32, ExpSecurNewPass, ExpSecurNewPass},
    };
    for (const auto& r : rows) {
        src.version = 2100;
        src.isProtected = r.prot, src.unlocked = r.unlocked;
        // Cleared for each row, or the sealed area of one row would leak into the next.
        src.cutsMs.clear();
        if (r.sealed)
            src.cutsMs = {{10000, 20000}};
        opts->SetOptInt("ExpWavFType", r.type);
        auto m = Make();
        // The earlier choice goes in first, since DefaultSecurity decides whether it may stay.
        m->SetSecurity(r.before, "");
        m->DefaultSecurity();
        EXPECT_EQ(m->SecurMode(), r.expected) << r.prot << r.sealed << r.unlocked << " type " << r.type;
    }
    // A range away from the sealed area has nothing sealed in it.
    src.isProtected = true, src.unlocked = true, src.cutsMs = {{10000, 20000}};
    auto m = Make();
    // The sealed area is in milliseconds, 10 to 20 s, and the selection in seconds, so 30 to 40 s
    // does not touch it.
    m->SetSelection({30, 40, 0, 0});
    m->DefaultSecurity();
    EXPECT_EQ(m->SecurMode(), ExpSecurNoSealed);
    EXPECT_EQ(m->ResultSecurity(), ExpSecurNoSealed);
    // Protection needs a recording of 5.00 or later.
    src.version = 499;
    // Versions are stored times 100, so 499 is just below 5.00. The recording is still marked as
    // protected with a sealed area, and the version alone overrules that.
    EXPECT_EQ(Make()->SecurMode(), ExpSecurNotProtected);
    EXPECT_EQ(Make()->ResultSecurity(), ExpSecurNoSealed);
}

TEST_F(ExpWavModelTest, SavedFormatsAreCheckedAndOriginalIsLast)
{
    std::vector<std::vector<uint8_t>> recs;
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 88200, 24000, 12000, 64000})
        recs.push_back(Pcm(1, rate, 16));
    recs[1] = Pcm(1, 8000, 16); // the same text again
    std::vector<uint8_t> big = Pcm(2, 8000, 8);
    // The two bytes give 0x0FFF, 4095 extra bytes. The record is then really made that long, so
    // that the reader can step over it and find the next one.
    big[0] = 0x11, big[16] = 0xFF, big[17] = 0x0F; // claims more extra bytes than any format has
    big.resize(18 + 0x0FFF);
    recs[2] = big;
    std::vector<uint8_t> unknown = Pcm(1, 8000, 16);
    unknown[0] = 0x34, unknown[1] = 0x12; // a tag no codec knows
    recs[3] = unknown;
    // Both temporary lists live until the whole call is finished, so the pointer stays valid while
    // the option is stored.
    opts->SetOptBin("ExpWavWFmtList", SavedList(12, recs).data(), int(SavedList(12, recs).size()));
    auto m = Make();
    const auto texts = m->FormatListTexts();
    // 9 records read, 3 of them dropped, and the recording's own format.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts.back(), "Original: PCM, 8000 Hz, 16 Bit, Mono");
    EXPECT_EQ(texts[0], "PCM, 8000 Hz, 16 Bit, Mono");
    EXPECT_EQ(texts[1], "PCM, 32000 Hz, 16 Bit, Mono");
    // With nothing chosen before, the last entry, the original format, is selected.
    EXPECT_EQ(m->InitialFormatSel(), 6);

    // A record cut short ends the list.
    std::vector<uint8_t> cut = SavedList(2, {Pcm(1, 22050, 16), Pcm(1, 44100, 16)});
    // The second record keeps 15 of its 18 bytes and is dropped, which leaves the first one and
    // the original.
    cut.resize(cut.size() - 3);
    opts->SetOptBin("ExpWavWFmtList", cut.data(), int(cut.size()));
    EXPECT_EQ(Make()->FormatListTexts().size(), 2u);
}

TEST_F(ExpWavModelTest, ChangedFormatsReplaceTheInsertedEntryAndAreSavedFirst)
{
    std::vector<std::vector<uint8_t>> recs;
    for (int rate : {11025, 16000, 22050, 32000, 44100, 48000, 96000, 88200, 24000})
        recs.push_back(Pcm(1, rate, 16));
    const auto saved = SavedList(9, recs);
    opts->SetOptBin("ExpWavWFmtList", saved.data(), int(saved.size()));
    auto m = Make();
    // The 9 saved formats and the recording's own.
    ASSERT_EQ(m->Formats().size(), 10u);
    // The result is the index to select; a format not yet listed goes in at the front.
    EXPECT_EQ(m->InsertChosenFormat(WFmtDup(&*WFmtFromBytes(Pcm(2, 8000, 8).data(), 18)), m->FormatListTexts()), 0);
    EXPECT_EQ(m->Formats().size(), 11u);
    // The second choice replaces the first one's entry.
    EXPECT_EQ(m->InsertChosenFormat(WFmtDup(&*WFmtFromBytes(Pcm(2, 12000, 8).data(), 18)), m->FormatListTexts()), 0);
    EXPECT_EQ(m->Formats().size(), 11u);
    // A format already listed is chosen again in its place.
    EXPECT_EQ(m->InsertChosenFormat(WFmtDup(&*WFmtFromBytes(Pcm(1, 22050, 16).data(), 18)), m->FormatListTexts()), 3);

    std::string path = (fs::temp_directory_path() / ("expwav-" + std::to_string(getpid()) + ".wav")).string();
    m->SetFormatSel(0);
    CExpWavModel::Box box;
    ASSERT_FALSE(m->OnFileNameOK(
        path, [](const CExpWavModel::Box&) { return true; }, &box))
        << box.text;
    const std::vector<uint8_t> written = opts->GetOptBin("ExpWavWFmtList");
    // Four bytes of count and 10 records of 18 bytes. The list has 11 entries, but the original
    // format is not saved.
    ASSERT_EQ(written.size(), 4 + 10 * 18u);
    EXPECT_EQ(written[0], 10);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 4, written.begin() + 22), Pcm(2, 12000, 8));
    EXPECT_FALSE(opts->GetOptBool("ExpWavWFmtOrig"));
    // The list read back keeps the most recent 9.
    auto again = Make();
    // Ten were saved but only 9 are read, so the last, 24000 Hz, falls out; the original makes 10
    // again.
    EXPECT_EQ(again->Formats().size(), 10u);
    EXPECT_EQ(again->FormatListTexts()[0], "PCM, 12000 Hz, 8 Bit, Stereo");
}

TEST_F(ExpWavModelTest, IncludeEntriesFollowTypeAndContents)
{
    src.videoCount = 2;
    // The last number of each channel is its bit in the channel mask: 1, 2 and 4.
    src.chnls = {{"1", "", -1, 1}, {"2", "", -1, 2}, {"3", "Bench", 0, 4}};
    opts->SetOptInt("ExpWavFType", 32);
    auto m = Make();
    int sel = -1;
    // Passing -1 leaves the choice to the model, which takes the entry with video.
    auto items = m->IncludeItems(-1, &sel);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "Audio (all) with file notes, bookmark notes, private notes and attachments");
    EXPECT_EQ(items[1], "Audio (all) and Video (all) with file notes, bookmark notes, private notes and attachments");
    EXPECT_EQ(sel, 1);
    structExpDataPrm p = m->DataPrm();
    // Channel mask 5 reads as (1,3) and stream mask 1 as (1). Private notes and attachments set to
    // 0 disappear from the text.
    p.chnlMask = 1 | 4, p.strmMask = 1, p.privNotes = 0, p.attach = 0;
    m->TakeDataPrm(p);
    items = m->IncludeItems(sel, &sel);
    EXPECT_EQ(items[1], "Audio (1,3) and Video (1) with file notes and bookmark notes");
    // A WAV file has no video: one entry, and video is no longer included.
    std::string box;
    CExpWavModel::Box refusal;
    m->OnTypeChange(1, &box, &refusal);
    // Asks for entry 1 when only one entry is left, so the selection has to come back as 0.
    items = m->IncludeItems(1, &sel);
    EXPECT_EQ(items, (std::vector<std::string> {"Audio (1,3) with file notes and bookmark notes"}));
    EXPECT_EQ(sel, 0);
    EXPECT_FALSE(m->VideoIncluded());
}

TEST_F(ExpWavModelTest, WindowsMediaTextsAndProfile)
{
    src.videoCount = 1;
    opts->SetOptInt("ExpWavFType", 128);
    auto m = Make();
    EXPECT_EQ(m->FormatText(), "WMA Test, 16 kbps, 16 kHz, mono CBR\r\nWMV Test, 15% CBR quality, 576 Kbps");
    std::vector<uint8_t> wfmt;
    std::string profile;
    ASSERT_TRUE(m->GetExpFormat(&wfmt, &profile));
    // The wave format is still the recording's own; what the Windows Media file should contain is
    // in the profile text.
    EXPECT_EQ(wfmt, src.wfmt);
    EXPECT_NE(profile.find("wmv=WMV2;"), std::string::npos) << profile;
    // This type cannot do without the profile, so a null pointer is refused and the error goes
    // into the object passed to the model.
    EXPECT_FALSE(m->GetExpFormat(&wfmt, nullptr));
    EXPECT_EQ(err.GetCode(), 87u);

    // Without WMA codecs the type starts as WAV and is refused when chosen.
    auto none = Make(WavNoCodecs);
    EXPECT_EQ(none->Type(), CExpWavModel::kTypeWav);
    std::string box;
    CExpWavModel::Box refusal;
    EXPECT_FALSE(none->OnTypeChange(4, &box, &refusal));
    EXPECT_EQ(refusal.text, "There are no WMA audio codecs on your computer.");
}

TEST_F(ExpWavModelTest, ClosingRefusesBeforeAnyFileCheck)
{
    const std::string path = (fs::temp_directory_path() / "expwav-never.wav").string();
    // Fails the test if it is called at all: these refusals have to come before any question about
    // the file.
    const auto never = [](const CExpWavModel::Box&) {
        ADD_FAILURE() << "asked";
        return false;
    };
    const struct {
        structExpSel sel;
        int32_t chnls;
        const char* warning;
    } rows[] = {
        {{10, 10, 0, 0}, -1, "The selection is empty."},
        {{700, -1, 0, 0}, -1, "Start position exceeds file length."},
        {{20, 10, 0, 0}, -1, "Start position exceeds stop position."},
        {{}, 0, "You have not selected any channels to export."},
    };
    for (const auto& r : rows) {
        auto m = Make();
        m->SetSelection(r.sel);
        structExpDataPrm p = m->DataPrm();
        p.chnlMask = r.chnls;
        m->TakeDataPrm(p);
        std::string pth = path;
        CExpWavModel::Box box;
        EXPECT_TRUE(m->OnFileNameOK(pth, never, &box)) << r.warning;
        EXPECT_EQ(box.text, r.warning);
        EXPECT_EQ(box.kind, CExpWavModel::Box::kWarning);
    }
    // A refused close leaves both options as they were.
    EXPECT_EQ(opts->GetOptInt("ExpWavFType"), 1);
    EXPECT_TRUE(opts->GetOptBin("ExpWavWFmtList").empty());
}

TEST_F(ExpWavModelTest, ClosingFixesTheExtensionAndAsksBeforeReplacing)
{
    const fs::path dir = fs::temp_directory_path() / ("expwav-close-" + std::to_string(getpid()));
    fs::create_directories(dir);
    opts->SetOptInt("ExpWavFType", 32);
    auto m = Make();
    std::string path = (dir / "out.wav").string();
    // Only the .hvk name exists, so a question shows that the extension was corrected before
    // looking for the file.
    std::ofstream((dir / "out.hvk").string()) << "x";
    int asked = 0;
    CExpWavModel::Box box;
    EXPECT_TRUE(m->OnFileNameOK(
        path, [&](const CExpWavModel::Box& q) { return ++asked, q.kind != q.kQuestion; }, &box));
    EXPECT_EQ(asked, 1);
    // The caller's path is corrected even though closing was refused.
    EXPECT_EQ(path, (dir / "out.hvk").string());
    EXPECT_NE(opts->GetOptStr("FoldLastExp"), dir.string() + "/"); // nothing written while it stays open
    // The recording itself is refused.
    std::string own = src.fileName;
    // Every question would be answered yes here, so the refusal does not depend on the user.
    EXPECT_TRUE(m->OnFileNameOK(
        own, [](const CExpWavModel::Box&) { return true; }, &box));
    EXPECT_NE(box.text.find("This file is opened."), std::string::npos);
    // Accepted: the options follow.
    path = (dir / "new").string();
    EXPECT_FALSE(m->OnFileNameOK(
        path, [](const CExpWavModel::Box&) { return true; }, &box));
    EXPECT_EQ(m->Path(), (dir / "new.hvk").string());
    EXPECT_EQ(opts->GetOptInt("ExpWavFType"), 32);
    EXPECT_EQ(opts->GetOptStr("FoldLastExp"), dir.string() + "/");
    fs::remove_all(dir);
}
