// The program's export engine refuses every export not in this build with a message, through
// the operation's launcher, and writes nothing.
#include "AppExportEngine.h"
#include "MessError.h"
#include "WorkFile.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(AppExportEngine, RefusesExportsNotBuiltWithAMessageAndNoFile)
{
    CAppExportEngine engine;
    CWorkFile wf(nullptr);
    const std::string out = (std::filesystem::temp_directory_path() / "app-export-refused.wav").string();
    std::filesystem::remove(out);
    ExportJob job;
    job.path = out;
    ExportProgress progress;
    int reports = 0;
    progress.report = [&](int) { ++reports; };
    progress.cancelled = [] { return false; };
    for (ExportOp op : {ExportOp::Media, ExportOp::MediaProfile, ExportOp::Mp4, ExportOp::Pdf, ExportOp::Cdda}) {
        g_MessErr.Clear();
        EXPECT_EQ(engine.Run(op, wf, job, progress, nullptr), -1) << int(op);
        EXPECT_EQ(g_MessErr.GetCode(), 50u) << int(op);
        EXPECT_NE(g_MessErr.GetText().find("is not available"), std::string::npos) << g_MessErr.GetText();
    }
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    g_MessErr.Clear();
    EXPECT_FALSE(engine.BurnTracks(wf, {out}));
    EXPECT_TRUE(g_MessErr.IsError());
    EXPECT_FALSE(engine.HasPdfWriter());
    g_MessErr.Clear();
}

TEST(AppExportEngine, WavExportOfNoRecordingFailsWithoutAFile)
{
    CAppExportEngine engine;
    CWorkFile wf(nullptr);
    const std::string out = (std::filesystem::temp_directory_path() / "app-export-none.wav").string();
    std::filesystem::remove(out);
    ExportJob job;
    job.path = out;
    ExportProgress progress;
    progress.cancelled = [] { return false; };
    // The exports this build has fail on no recording with their own reason, not a refusal.
    for (ExportOp op : {ExportOp::WavBook, ExportOp::Hvk, ExportOp::HvkWhole}) {
        g_MessErr.Clear();
        EXPECT_EQ(engine.Run(op, wf, job, progress, nullptr), -1) << int(op);
        EXPECT_TRUE(g_MessErr.IsError()) << int(op);
        EXPECT_NE(g_MessErr.GetCode(), 50u) << int(op);
        EXPECT_FALSE(std::filesystem::exists(out)) << int(op);
    }
    g_MessErr.Clear();
}
