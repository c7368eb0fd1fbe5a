// The files of the exports on the demonstration recording with video, for every kind: a
// cancelled export leaves the older file of the name whole and no work file, an export never
// writes over its own recording however the target is spelled, and the work files a killed
// export left are gone before the next export to the name, unless a live export holds them.
#include "ExpTarget.h"
#include "ExpTargetKinds.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace exptarget_test {

// The names in the folder that begin with the target's name, the target itself left out.
std::vector<std::string> Beside(const fs::path& target)
{
    std::vector<std::string> out;
    const std::string base = target.filename().string();
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        if (const std::string n = e.path().filename().string(); n != base && n.rfind(base, 0) == 0)
            out.push_back(n);
    return out;
}

class ExpTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        ASSERT_TRUE(exptest::VideoSample().Made());
        dir = fs::temp_directory_path() / ("exptarget-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A recording of our own: the guard tests must be able to see it damaged.
        rec = dir / "rec.hvk";
        fs::copy_file(exptest::VideoSample().File("rec.hvk"), rec, fs::copy_options::overwrite_existing);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec.string(), false, 0, false)) << g_MessErr.GetText();
        if (!wf->videoTabl[0]) {
            wf.reset();
            GTEST_SKIP() << "no H.264 encoder: the sample has no video";
        }
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        g_MessErr.Clear();
        fs::remove_all(dir);
    }
    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    fs::path dir, rec;
};

TEST_F(ExpTargetTest, CancelledExportLeavesTheOlderFileWhole)
{
    for (const exptest::ExportKind& k : exptest::ExportKinds()) {
        SCOPED_TRACE(k.name);
        const fs::path out = dir / (std::string("older") + k.ext);
        std::ofstream(out) << "an older export";
        // Cancelled at its second progress report, in the middle of the work.
        int reports = 0;
        const int res = k.run(*wf, out.string(), [&](int) {
            if (++reports == 2)
                wf->GetLongOp().bCancel = true;
        });
        wf->GetLongOp().bCancel = false;
        EXPECT_EQ(res, 0) << g_MessErr.GetText();
        EXPECT_GE(reports, 2);
        EXPECT_EQ(exptest::FileText(out.string()), "an older export");
        EXPECT_EQ(Beside(out), std::vector<std::string> {});
        fs::remove(out);
        g_MessErr.Clear();
    }
}

TEST_F(ExpTargetTest, NoExportWritesOverItsRecording)
{
    const std::string before = exptest::FileText(rec.string());
    fs::create_directory_symlink(dir, dir / "linked");
    fs::create_directories(dir / "sub");
    fs::create_hard_link(rec, dir / "hard.hvk");
    fs::create_symlink(rec, dir / "sym.hvk");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir / "sub");
    const std::string spellings[] = {
        "./.././././rec.hvk",
        (dir / "sub" / ".." / "rec.hvk").string(),
        (dir / "linked" / "rec.hvk").string(),
        (dir / "hard.hvk").string(),
        (dir / "sym.hvk").string(),
    };
    for (const exptest::ExportKind& k : exptest::ExportKinds())
        for (const std::string& target : spellings) {
            SCOPED_TRACE(std::string(k.name) + " to " + target);
            g_MessErr.Clear();
            EXPECT_EQ(k.run(*wf, target, {}), -1);
            EXPECT_NE(g_MessErr.GetText().find("This file is opened"), std::string::npos) << g_MessErr.GetText();
            EXPECT_TRUE(exptest::FileText(rec.string()) == before) << "the recording changed";
        }
    fs::current_path(cwd);
    EXPECT_EQ(Beside(rec), std::vector<std::string> {});
    // The recording is still what it was, for the player as well.
    g_MessErr.Clear();
    CWorkFile again(nullptr);
    again.SetOptions(&opts);
    EXPECT_TRUE(again.OpenWFile(rec.string(), false, 0, false)) << g_MessErr.GetText();
}

TEST_F(ExpTargetTest, StaleWorkFilesGoBeforeTheNextExportUnlessAnExportHoldsThem)
{
    const char* stale[] = {".part", ".part.hvkjournal", ".part.tmp4242", ".partial", ".part.partial"};
    const char* others[] = {".party", ".part.keep", ".partial.old"};
    for (const exptest::ExportKind& k : exptest::ExportKinds()) {
        SCOPED_TRACE(k.name);
        const fs::path out = dir / (std::string("stale") + k.ext);
        // While another export holds the name, its work files are not touched and this
        // export is refused.
        {
            CMessError err;
            CExpTarget live(out.string());
            ASSERT_TRUE(live.Begin({}, &err)) << err.GetText();
            for (const char* s : stale)
                std::ofstream(out.string() + s) << "left by a killed export";
            g_MessErr.Clear();
            EXPECT_EQ(k.run(*wf, out.string(), {}), -1);
            EXPECT_NE(g_MessErr.GetText().find("being written by another export"), std::string::npos)
                << g_MessErr.GetText();
            EXPECT_EQ(Beside(out).size(), std::size(stale));
            live.Done(); // it wrote nothing of its own
        }
        for (const char* s : others)
            std::ofstream(out.string() + s) << "the user's";
        g_MessErr.Clear();
        ASSERT_EQ(k.run(*wf, out.string(), {}), 1) << g_MessErr.GetText();
        std::vector<std::string> left = Beside(out), kept;
        for (const char* s : others)
            kept.push_back(out.filename().string() + s);
        std::sort(left.begin(), left.end()), std::sort(kept.begin(), kept.end());
        EXPECT_EQ(left, kept);
        EXPECT_GT(fs::file_size(out), 1000u);
        for (const char* s : others)
            fs::remove(out.string() + s);
        fs::remove(out);
    }
}

// The reversible MP4 is only whole with its native-information file: when that cannot be
// written beside it (its work name or its name taken by a folder), the MP4 stays out too.
TEST_F(ExpTargetTest, Mp4WithoutItsNativeInformationFileIsNotPutInPlace)
{
    for (const char* blocked : {".hvkn.part", ".hvkn"}) {
        SCOPED_TRACE(blocked);
        const fs::path mp4 = dir / "whole.mp4";
        std::ofstream(mp4) << "an older export";
        fs::create_directory(dir / (std::string("whole") + blocked));
        CVStrmSelPrm sel;
        sel.count = 1, sel.mask = 1, sel.multiStream = 1, sel.reversible = 1;
        sel.ResetInsets();
        g_MessErr.Clear();
        EXPECT_EQ(-1,
            wf->ExportMp4(
                mp4.string(), WFmtToBytes(WFmtPcm(1, 22050, 16)), sel, -1, 0, -1, 2000, 4, 1, false, nullptr));
        EXPECT_NE(g_MessErr.GetText().find("whole.hvkn"), std::string::npos) << g_MessErr.GetText();
        EXPECT_EQ(exptest::FileText(mp4.string()), "an older export");
        EXPECT_EQ(Beside(mp4), std::vector<std::string> {});
        fs::remove_all(dir / (std::string("whole") + blocked));
    }
}

} // namespace exptarget_test
