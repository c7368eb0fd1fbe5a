// The program's export engine runs every export through the operation's launcher: without a
// recording each one fails with a message of its own (none is refused as not in this version)
// and writes nothing.
#include "AppExportEngine.h"
#include "MessError.h"
#include "WorkFile.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(AppExportEngine, EveryExportOfNoRecordingFailsWithAMessageAndNoFile)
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
    for (ExportOp op : {ExportOp::WavBook, ExportOp::Hvk, ExportOp::HvkWhole, ExportOp::Media, ExportOp::MediaProfile,
             ExportOp::Mp4, ExportOp::Pdf, ExportOp::Cdda}) {
        g_MessErr.Clear();
        EXPECT_EQ(engine.Run(op, wf, job, progress, nullptr), -1) << int(op);
        EXPECT_TRUE(g_MessErr.IsError()) << int(op);
        EXPECT_FALSE(g_MessErr.GetText().empty()) << int(op);
        EXPECT_EQ(g_MessErr.GetText().find("export is not available in this version"), std::string::npos)
            << int(op) << ": " << g_MessErr.GetText();
    }
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    // A burn starts on the long-operation thread, whose end reports how it went.
    g_MessErr.Clear();
    EXPECT_TRUE(engine.BurnTracks(wf, {out}));
    wf.WaitLongOp();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(engine.HasPdfWriter()) << "no text-to-PDF component is installed here";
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
