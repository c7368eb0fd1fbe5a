// The PDF export dialog's rules: names, the media entries and controls, the sealed-segment
// default, closing and the options it leaves, on a recording the test sets up.
#include "ExpPdfModel.h"
#include "FakeExpSource.h"
#include "GuidText.h"
#include "MainOpt.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fixed codec list with one audio codec of one format and one video codec. The tests get the
// same entries whatever codecs the machine has, and compare these names and numbers with the
// model's texts and options.
bool WmCodecs(ExpWmCodecLists* out, CMessError*)
{
    ExpWmaCodec wma;
    wma.name = "WMA Test";
    wma.codec.subtype = FourCCGuid(0x0161);
    wma.codec.formats = {{64000, 44100, "64 kbps, 44 kHz, stereo CBR"}};
    out->wma = {wma};
    out->wmv = {{"WMV Test", {0x32564D57}}};
    return true;
}

// Succeeds with empty lists: no codecs is a valid answer and sets no error, unlike FailingCodecs.
bool NoCodecs(ExpWmCodecLists* out, CMessError*)
{
    *out = {};
    return true;
}

// Leaves the lists alone and reports through err, so that the model has an error to keep.
bool FailingCodecs(ExpWmCodecLists*, CMessError* err)
{
    err->SetError("TESTCODECFAIL00", 5, "The codec list is not available.");
    return false;
}

// Runs the PDF model on a fake recording, real options and a folder on disk. A test sets src and
// opts, then calls Make, with another codec source where the lists matter, and closes the dialog
// through Close. The path goes in by reference because closing may change it.
class ExpPdfModelTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        opts = std::make_unique<CMainOpt>();
        dir = fs::temp_directory_path() / ("exppdf-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // Released before the environment is torn down, which the options would otherwise outlive.
        opts.reset();
        OptStoreEnv::TearDown();
    }
    std::unique_ptr<CExpPdfModel> Make(CExpWmProfile::CodecSource codecs = WmCodecs)
    {
        return std::make_unique<CExpPdfModel>(src, *opts, &err, codecs);
    }
    // Closes with the path, answering every question with yes; true when it stays open.
    bool Close(CExpPdfModel& m, std::string& path, const std::string& prefix = {})
    {
        CExpPdfModel::Box box;
        return m.OnFileNameOK(
            path, prefix, [](const ExpMsg&) { return true; }, &box);
    }
    FakeExpSource src;
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
    fs::path dir;
};

} // namespace

TEST_F(ExpPdfModelTest, NamesCarryTheRangeOnly)
{
    auto m = Make();
    EXPECT_EQ(m->ProposedName(), "court7.pdf");
    m->SetSelection({65, 130, 0, 0});
    EXPECT_EQ(m->MakeExpName("court7"), "court7__sel_1-05_to_2-10.pdf");
    // A typed name gets the range too; an earlier range part is replaced.
    EXPECT_EQ(m->MakeExpName("hearing"), "hearing__sel_1-05_to_2-10.pdf");
    EXPECT_EQ(m->MakeExpName("hearing__sel_0-01_to_0-02"), "hearing__sel_1-05_to_2-10.pdf");
    src.fileName = "/rec/" + std::string(300, 'a') + ".hvk";
    // The cut leaves room for the extension: the name is exactly kNameMax long, not 300 letters
    // plus ".pdf".
    EXPECT_EQ(Make()->ProposedName().size(), CExpPdfModel::kNameMax);
}

TEST_F(ExpPdfModelTest, IncludeEntriesFollowTheCodecs)
{
    src.videoCount = 2;
    src.chnls.push_back({"4", "Camera", 0, 8}); // described with a stream: not a recorded channel
    auto m = Make();
    int select = -1;
    // An index of -1 lets the model choose: the last entry, audio and video, is selected.
    EXPECT_EQ(m->IncludeItems(-1, &select),
        (std::vector<std::string> {"No Media with file notes, bookmark notes, private notes and attachments",
            "Audio (all) with file notes, bookmark notes, private notes and attachments",
            "Audio (all) and Video (all) with file notes, bookmark notes, private notes and attachments"}));
    EXPECT_EQ(select, 2);
    structExpDataPrm p = m->DataPrm();
    // Bits 1 and 4 are channels 1 and 3, and stream mask 2 is stream 2. With bookmark notes and
    // attachments off, the rest of the list is joined by "and".
    p.chnlMask = 1 | 4;
    p.strmMask = 2;
    p.bookNotes = p.attach = 0;
    m->TakeDataPrm(p);
    EXPECT_EQ(m->IncludeItems(1, &select)[2], "Audio (1,3) and Video (2) with file notes and private notes");
    EXPECT_EQ(select, 1);

    // Without WMA codecs only "No Media" is left and the media controls are off.
    auto none = Make(NoCodecs);
    // Entry 2 no longer exists in a list of one, so the selection falls back to 0.
    EXPECT_EQ(none->IncludeItems(2, &select).size(), 1u);
    EXPECT_EQ(select, 0);
    EXPECT_FALSE(none->AudioIncluded());
    EXPECT_FALSE(none->VideoIncluded());
    EXPECT_FALSE(none->MediaFileEnabled());
    EXPECT_FALSE(none->CanChangeFormat());
    EXPECT_FALSE(none->PrefixEnabled());
}

TEST_F(ExpPdfModelTest, NoMediaTurnsTheFormatButtonOffUnlessTheCodecsFailed)
{
    // The prefix belongs to a separate media file; without this option it would be off from the
    // start.
    opts->SetOptBool("ExpPdfWmvSeparate", true);
    auto m = Make();
    EXPECT_TRUE(m->CanChangeFormat());
    EXPECT_TRUE(m->PrefixEnabled());
    EXPECT_EQ(m->FormatText(), "WMA Test, 64 kbps, 44 kHz, stereo CBR");
    // Entry 0 is "No Media"; the format, the media file and the prefix depend on audio and go off
    // together.
    m->OnSelchangeInclude(0);
    EXPECT_FALSE(m->CanChangeFormat());
    EXPECT_FALSE(m->MediaFileEnabled());
    EXPECT_FALSE(m->PrefixEnabled());
    EXPECT_EQ(m->FormatText(), "");

    auto failed = Make(FailingCodecs);
    // The failure is kept in the model, so it can still be shown after the dialog has opened.
    EXPECT_TRUE(failed->OwnError().IsError());
    EXPECT_FALSE(failed->AudioIncluded());
    EXPECT_TRUE(failed->CanChangeFormat()); // to show why
    EXPECT_EQ(failed->FormatText(), "");
}

TEST_F(ExpPdfModelTest, PrefixesAreTrimmedAndKeptMostRecentFirst)
{
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back("mms://s" + std::to_string(i));
    const struct {
        std::vector<std::string> before;
        std::string typed;
        bool separate;
        std::vector<std::string> after;
    } rows[] = {
        {{"mms://a"}, "  mms://b \t", true, {"mms://b", "mms://a"}},
        {{"mms://a", "mms://b", "mms://c"}, "mms://b", true, {"mms://b", "mms://a", "mms://c"}},
        {{"mms://a"}, "MMS://A", true, {"MMS://A", "mms://a"}},
        {ten, "mms://new", true,
            {"mms://new", "mms://s0", "mms://s1", "mms://s2", "mms://s3", "mms://s4", "mms://s5", "mms://s6",
                "mms://s7", "mms://s8"}},
        // Embedded media: the prefix is not written.
        {{"mms://a"}, "mms://b", false, {"mms://a"}},
    };
    int n = 0;
    for (const auto& r : rows) {
        // The options are set before Make, so each row starts from its own list and not from what
        // the row before has written.
        opts->SetOptStrList("ExpPdfWmvPrefix", r.before);
        opts->SetOptBool("ExpPdfWmvSeparate", r.separate);
        auto m = Make();
        std::string path = (dir / ("p" + std::to_string(n++) + ".pdf")).string();
        ASSERT_FALSE(Close(*m, path, r.typed));
        EXPECT_EQ(opts->GetOptStrList("ExpPdfWmvPrefix"), r.after) << r.typed;
    }
}

TEST_F(ExpPdfModelTest, ClosingFixesTheExtensionBeforeTheChecks)
{
    std::ofstream(dir / "minutes.pdf") << "x";
    auto m = Make();
    // No minutes.doc exists, only minutes.pdf. The question about replacing can come up only if
    // the extension is changed before the file is looked for.
    std::string path = (dir / "minutes.doc").string();
    std::vector<std::string> asked;
    CExpPdfModel::Box box;
    EXPECT_TRUE(m->OnFileNameOK(
        path, {},
        [&](const ExpMsg& q) {
            asked.push_back(q.text);
            return false;
        },
        &box));
    EXPECT_EQ(path, (dir / "minutes.pdf").string());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], path + " already exists.\r\nDo you want to replace it?");
    // The user has just said no, so the dialog stays open without a further message.
    EXPECT_EQ(box.kind, ExpMsg::kNone);

    // A path too long for ".pdf" is cut so that it fits 259 characters.
    std::string longPath = (dir / std::string(300, 'n')).string() + ".doc";
    EXPECT_FALSE(Close(*Make(), longPath));
    EXPECT_EQ(longPath.size(), CExpPdfModel::kNameMax);
    // The last four characters start at 255, and 255 + 4 is the limit of 259.
    EXPECT_EQ(longPath.substr(255), ".pdf");
}

TEST_F(ExpPdfModelTest, ClosingRefusesBadRangesAndReadOnlyFiles)
{
    src.endSec = 100;
    auto m = Make();
    const struct {
        structExpSel sel;
        const char* warning;
    } rows[] = {
        {{50, 50, 0, 0}, "The selection is empty."},
        {{150, -1, 0, 0}, "Start position exceeds file length."},
        {{60, 20, 0, 0}, "Start position exceeds stop position."},
    };
    // One model serves all rows: a refused close leaves it open for the next range.
    for (const auto& r : rows) {
        m->SetSelection(r.sel);
        std::string path = (dir / "a.pdf").string();
        CExpPdfModel::Box box;
        EXPECT_TRUE(m->OnFileNameOK(
            path, {}, [](const ExpMsg&) { return true; }, &box));
        // The range 60 to 20 gets its own warning here, while the fields of CExpSelModel let a
        // stop before the start pass.
        EXPECT_EQ(box.text, r.warning);
    }
    EXPECT_FALSE(opts->HasOpt("FoldLastExp")); // nothing written
    m->SetSelection({});
    const fs::path ro = dir / "ro.pdf";
    std::ofstream(ro) << "x";
    fs::permissions(ro, fs::perms::owner_read);
    std::string path = ro.string();
    CExpPdfModel::Box box;
    // Root can write in spite of the permission bits, and the warning would not come.
    if (access(path.c_str(), W_OK) != 0) { // not when the tests run as root
        EXPECT_TRUE(m->OnFileNameOK(
            path, {}, [](const ExpMsg&) { return true; }, &box));
        EXPECT_EQ(box.kind, ExpMsg::kWarning);
        EXPECT_NE(box.text.find("marked read-only"), std::string::npos);
    }
}

TEST_F(ExpPdfModelTest, SecurityDefaultCountsSealedBookmarks)
{
    // An unprotected recording is reported as such even with cuts and a sealed bookmark. In a
    // protected one either of them is enough for delete; with neither there is nothing sealed.
    const struct {
        bool prot, cut, book, unlocked;
        int expected;
    } rows[] = {
        {false, true, true, true, ExpSecurNotProtected},
        {true, false, false, true, ExpSecurNoSealed},
        {true, false, true, false, ExpSecurDelete}, // a sealed bookmark alone counts
        {true, true, false, true, ExpSecurDelete},
    };
    for (const auto& r : rows) {
        src.version = 800;
        src.isProtected = r.prot, src.unlocked = r.unlocked, src.sealedBook = r.book;
        src.cutsMs = r.cut ? std::vector<std::pair<int64_t, int64_t>> {{1000, 2000}}
                           : std::vector<std::pair<int64_t, int64_t>> {};
        auto m = Make();
        EXPECT_EQ(m->SecurMode(), r.expected) << r.prot << r.cut << r.book << r.unlocked;
        // There is a choice only if something is sealed and the recording is unlocked: the third
        // row has the first without the second.
        EXPECT_EQ(m->CanChangeSecurity(), r.expected == ExpSecurDelete && r.unlocked);
    }
    // An unlocked recording keeps unseal once chosen.
    src.isProtected = src.unlocked = true, src.sealedBook = true;
    auto m = Make();
    m->SetSecurity(ExpSecurUnseal);
    // A second run of the default would give delete for this recording; a choice that is still
    // allowed has to survive it.
    m->DefaultSecurity();
    EXPECT_EQ(m->SecurMode(), ExpSecurUnseal);
}

TEST_F(ExpPdfModelTest, AcceptedNameLeavesTheChoicesAndTheResults)
{
    src.videoCount = 1;
    opts->SetOptBool("ExpPdfWmvSeparate", true);
    auto m = Make();
    structExpDataPrm p = m->DataPrm();
    p.privNotes = 0;
    p.chnlMask = 2;
    m->TakeDataPrm(p);
    // A name without an extension gets ".pdf" on closing.
    std::string path = (dir / "out").string();
    ASSERT_FALSE(Close(*m, path, "mms://srv/pt"));
    EXPECT_EQ(m->Path(), (dir / "out.pdf").string());
    EXPECT_EQ(m->ResultChnlMask(), 2);
    // The recording has one stream, so the mask has just bit 1.
    EXPECT_EQ(m->ResultStreamMask(), 1); // the streams with frames
    EXPECT_EQ(m->ResultSecurity(), ExpSecurNoSealed);
    std::string profile;
    ASSERT_TRUE(m->GetWmProfile(&profile));
    EXPECT_NE(profile.find("wmafmt=64 kbps, 44 kHz, stereo CBR;"), std::string::npos);
    EXPECT_NE(profile.find("wmv="), std::string::npos);
    // Only the two low bits are compared: with bookmark notes on and private notes off they read
    // 1.
    EXPECT_EQ(opts->GetOptInt("ExpPdfBM") & 3, 1);
    // The number is the one WmCodecs gives for its video codec, so the option identifies the codec
    // by number and not by name.
    EXPECT_EQ(opts->GetOptInt("ExpPdfWmvFourCC"), 0x32564D57);
    EXPECT_EQ(opts->GetOptStr("FoldLastExp"), dir.string() + "/");

    // No media: the masks say so and there is no profile to hand on.
    auto none = Make();
    none->OnSelchangeInclude(0);
    path = (dir / "none.pdf").string();
    ASSERT_FALSE(Close(*none, path));
    EXPECT_EQ(none->ResultChnlMask(), 0);
    EXPECT_EQ(none->ResultStreamMask(), 0);
    std::string untouched = "kept";
    // True here means no error and not that there is a profile: the caller's text stays as it was,
    // so the zero masks have to be looked at first.
    EXPECT_TRUE(none->GetWmProfile(&untouched));
    EXPECT_EQ(untouched, "kept");
    // This model does have a profile, but without a place to put it the call fails.
    EXPECT_FALSE(m->GetWmProfile(nullptr));
}
