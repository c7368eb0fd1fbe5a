// The MPEG-4 export dialog's rules: the name by the video choice, the stream controls and
// their text, the checks of OK and the clean-up of the other layout on a folder of the test.
#include "ExpMp4Model.h"
#include "FakeExpSource.h"
#include "MainOpt.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the MPEG-4 model on a fake recording, real options and a folder on disk. A test first sets
// src and opts, then calls Make, and presses OK through Ok, which answers each question with one
// fixed reply and can note its text. The model refers to the fixture's options and err, so what OK
// writes can be read back from opts.
class ExpMp4ModelTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        opts = std::make_unique<CMainOpt>();
        // The process id keeps test programs that run at the same time out of each other's folder;
        // what an earlier run left under the same id is removed first.
        dir = fs::temp_directory_path() / ("expmp4-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // The options go before the environment they were made in. Left to the fixture's
        // destructor, they would outlive it.
        opts.reset();
        OptStoreEnv::TearDown();
    }
    std::unique_ptr<CExpMp4Model> Make() { return std::make_unique<CExpMp4Model>(src, *opts, &err); }
    // OK with the folder text; every question answered by yes; true when the dialog stays.
    bool Ok(CExpMp4Model& m, const std::string& folder, std::vector<std::string>* asked = nullptr, bool yes = true)
    {
        CExpMp4Model::Box box;
        bool focus = false;
        return m.OnOK(
            folder,
            [&](const ExpMsg& q) {
                if (asked)
                    asked->push_back(q.text);
                return yes;
            },
            &box, &focus);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // next line runs.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    FakeExpSource src;
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
    fs::path dir;
};

} // namespace

TEST_F(ExpMp4ModelTest, WithoutVideoTheNameIsM4a)
{
    auto m = Make();
    EXPECT_FALSE(m->IncludeVideo());
    EXPECT_FALSE(m->IncludeVideoEnabled());
    EXPECT_FALSE(m->SelectVideoShown());
    EXPECT_EQ(m->ProposedName(), "court7.m4a");
    m->SetSelection({65, 130, 0, 0});
    // The range goes into the name with a dash for the colon: 65 seconds is 1-05 and 130 is 2-10.
    EXPECT_EQ(m->ProposedName(), "court7__sel_1-05_to_2-10.m4a");

    src.videoCount = 1;
    auto v = Make();
    EXPECT_EQ(v->ProposedName(), "court7.mp4");
    // The extension follows the choice and not the recording: the stream is still there, but
    // without it the export is m4a.
    v->OnIncludeVideo(false);
    EXPECT_EQ(v->ProposedName(), "court7.m4a");
    v->OnMetaFile(true);
    // The meta-data layout puts the export into a sub-folder named like the file.
    EXPECT_EQ(v->FileNameText(), "court7/court7.m4a");
}

TEST_F(ExpMp4ModelTest, OneStreamHidesTheChoiceAndRetainsAtOk)
{
    src.videoCount = 1;
    // The option has no effect on the controls of a single stream; only OK applies it.
    for (const bool oneMulti : {true, false}) {
        opts->SetOptBool("ExpMP4OneMultiStrm", oneMulti);
        auto m = Make();
        EXPECT_TRUE(m->IncludeVideoEnabled());
        EXPECT_FALSE(m->SelectVideoShown());
        EXPECT_FALSE(m->RetainEnabled());
        EXPECT_FALSE(m->Retain());
        EXPECT_EQ(m->IncludeVideoText("Include video  (1,2,3,4)", true), "Include video");
        ASSERT_FALSE(Ok(*m, dir.string()));
        // Before OK, Retain was false in both rounds. OK now takes it from the option for one
        // stream, which is separate from ExpMP4MultiStrm for several.
        EXPECT_EQ(m->Retain(), oneMulti);
        EXPECT_EQ(m->SelectedStreams(), std::vector<int> {0});
    }
}

TEST_F(ExpMp4ModelTest, StreamListAndDeselectingEveryStream)
{
    src.videoCount = 3;
    // The channel names stream 1, counted from 0, so its description appears at "Stream 2" in the
    // list.
    src.chnls.push_back({"4", "Bench", 1, 8});
    opts->SetOptBool("ExpMP4MultiStrm", true);
    auto m = Make();
    EXPECT_TRUE(m->SelectVideoShown());
    EXPECT_TRUE(m->RetainChecked());
    EXPECT_EQ(m->StreamNames(), (std::vector<std::string> {"Stream 1", "Stream 2 (Bench)", "Stream 3"}));
    const std::string text = "Include video  (1,2,3,4)";
    // The numbers in the label are only a pattern: the part in brackets is replaced by the
    // selection.
    EXPECT_EQ(m->IncludeVideoText(text, true), "Include video  (all)");
    CVStrmSelPrm sel = m->VideoSel();
    // Bits 1 and 4 are streams 0 and 2; the label counts from one and shows 1,3.
    sel.mask = 1 | 4;
    m->TakeVideoSel(sel);
    EXPECT_EQ(m->IncludeVideoText(text, true), "Include video  (1,3)");
    EXPECT_EQ(m->SelectedStreams(), (std::vector<int> {0, 2}));
    EXPECT_EQ(m->IncludeVideoText(text, false), "Include video");

    // An empty mask cannot stay beside a checked video box, so the model switches video off, and
    // the name and the controls follow.
    sel.mask = 0;
    m->TakeVideoSel(sel);
    EXPECT_FALSE(m->IncludeVideo());
    EXPECT_FALSE(m->SelectVideoEnabled());
    EXPECT_EQ(m->ProposedName(), "court7.m4a");
    EXPECT_TRUE(m->SelectedStreams().empty());
}

TEST_F(ExpMp4ModelTest, BadRangesAreRefusedBeforeAnyFolderIsTouched)
{
    src.endSec = 100;
    const fs::path missing = dir / "new";
    // With 100 seconds recorded these are an empty range, one that runs backwards and one that
    // starts past the end.
    const structExpSel rows[] = {{50, 50, 0, 0}, {60, 20, 0, 0}, {150, -1, 0, 0}};
    for (const auto& sel : rows) {
        auto m = Make();
        m->SetSelection(sel);
        std::vector<std::string> asked;
        EXPECT_TRUE(Ok(*m, missing.string(), &asked));
        // Ok would answer yes and so have the folder made; no question means the range is checked
        // before the folder.
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(fs::exists(missing));
    }
    // A recording for listening only is refused even with the full range and an existing folder.
    src.listenOnly = true;
    EXPECT_TRUE(Ok(*Make(), dir.string()));
}

TEST_F(ExpMp4ModelTest, TheFolderIsTrimmedAndMadeWhenTheUserAgrees)
{
    auto m = Make();
    // Only blanks are left as an empty text after trimming, which is refused.
    EXPECT_TRUE(Ok(*m, "   "));
    const fs::path made = dir / "a" / "b";
    std::vector<std::string> asked;
    EXPECT_TRUE(Ok(*m, made.string() + "  ", &asked, false));
    EXPECT_FALSE(fs::exists(made));
    ASSERT_EQ(asked.size(), 1u);
    // The question shows the path without the two blanks typed after it.
    EXPECT_EQ(asked[0], "The folder \"" + made.string() + "\" does not exist.\r\nDo you want to create this folder?");
    ASSERT_FALSE(Ok(*m, made.string() + "  "));
    // Both missing levels, a and b, are made at one go.
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(m->TargetPath(), (made / "court7.m4a").string());
    EXPECT_EQ(opts->GetOptStr("FoldLastExp"), made.string() + "/");
}

TEST_F(ExpMp4ModelTest, SwitchingLayoutsDeletesOnlyTheExportsFiles)
{
    // To the meta-data layout: the plain export in the folder is offered and deleted.
    Touch(dir / "court7.m4a");
    Touch(dir / "court7.htm"); // not the plain export's: stays
    opts->SetOptBool("ExpMP4Meta", true);
    auto meta = Make();
    std::vector<std::string> asked;
    ASSERT_FALSE(Ok(*meta, dir.string(), &asked));
    EXPECT_EQ(meta->TargetPath(), (dir / "court7" / "court7.m4a").string());
    EXPECT_TRUE(fs::is_directory(dir / "court7"));
    EXPECT_FALSE(fs::exists(dir / "court7.m4a"));
    EXPECT_TRUE(fs::exists(dir / "court7.htm"));
    // The one question is about the file to be replaced; the new sub-folder is made without
    // asking.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (dir / "court7.m4a").string() + " already exists.\r\nDo you want to replace it?");

    // Back to the plain layout: the sub-folder's export goes, the user's own file and with it
    // the folder stay.
    const fs::path sub = dir / "court7";
    Touch(sub / "court7.m4a");
    Touch(sub / "court7.htm");
    Touch(sub / "notes.txt");
    opts->SetOptBool("ExpMP4Meta", false);
    auto plain = Make();
    asked.clear();
    EXPECT_TRUE(Ok(*plain, dir.string(), &asked, false)); // declined: nothing deleted
    EXPECT_TRUE(fs::exists(sub / "court7.m4a"));
    ASSERT_EQ(asked.size(), 1u);
    // Going back, one question names the folder instead of a single file.
    EXPECT_NE(asked[0].find("\"" + sub.string() + "\""), std::string::npos);
    // The same model can be tried again after a refusal; this time the answer is yes.
    ASSERT_FALSE(Ok(*plain, dir.string()));
    EXPECT_FALSE(fs::exists(sub / "court7.m4a"));
    EXPECT_FALSE(fs::exists(sub / "court7.htm"));
    EXPECT_TRUE(fs::exists(sub / "notes.txt"));

    // With nothing else in it the sub-folder goes too.
    fs::remove(sub / "notes.txt");
    Touch(sub / "court7.m4a");
    ASSERT_FALSE(Ok(*Make(), dir.string()));
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(ExpMp4ModelTest, OkWritesTheChoices)
{
    src.videoCount = 2;
    opts->SetOptBool("ExpMP4Reverse", true);
    opts->SetOptInt("ExpMP4PipPos", 3);
    auto m = Make();
    EXPECT_TRUE(m->VideoSel().reversible);
    m->OnRetainStreams(false);
    m->OnMetaFile(true);
    ASSERT_FALSE(Ok(*m, dir.string()));
    // It was true on opening, with the streams retained; switching that off clears it.
    EXPECT_FALSE(m->VideoSel().reversible); // only independent streams can be reversed
    EXPECT_FALSE(opts->GetOptBool("ExpMP4MultiStrm"));
    EXPECT_TRUE(opts->GetOptBool("ExpMP4Meta"));
    EXPECT_TRUE(opts->GetOptBool("ExpMP4Video"));
    // Picture position was not touched, so OK leaves the stored value.
    EXPECT_EQ(opts->GetOptInt("ExpMP4PipPos"), 3);
    EXPECT_EQ(m->ResultSecurity(), ExpSecurNoSealed);
}
