// The PDF export end to end: the work file's text of notes and bookmarks laid out by the
// program's text-to-PDF component, read back with poppler's tools (pdftotext, pdfinfo,
// pdfdetach); the media file embedded or beside the PDF; refusals, aborts and cancels.
#include "ExpDataProc.h"
#include "ExpPdfCreator.h"
#include "MainOpt.h"
#include "MessError.h"
#include "TxtToPdf.h"
#include "WorkBookExport.h"
#include "WorkFile.h"
#include "player/export/ExpTestShell.h"
#include "player/workfile/WorkTestRecording.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using exptest::Shell;

// Creates the Qt application on first use and keeps it for the rest of the process.
// QGuiApplication holds on to argc and argv, so they are static and must outlive it.
QGuiApplication& GuiApp()
{
    static int argc = 1;
    static char name[] = "PdfWriterTests";
    static char* argv[] = {name, nullptr};
    // The platform is read when the application is constructed, so it has to be set before that. A
    // value from the environment wins over the offscreen default.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a caller or another process reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A media writer standing in for the Windows Media export: a few known bytes.
int FakeMedia(CExpDataProc&, const std::string& path, const std::string&, int32_t, int32_t,
    const ExportArea::structExpPos&, const ExportArea::structExpEmpty&, int, const std::string&)
{
    WriteFile(path, "fake windows media");
    return 1;
}

class PdfExport : public ::testing::Test {
protected:
    // The creator factory and the media writer are set for the whole process, not per fixture
    // object. A test that swaps one has to put it back for those that follow.
    static void SetUpTestSuite()
    {
        GuiApp();
        SetPdfCreatorFactory(&CTxtToPdf::Make);
        CExpDataProc::SetPdfMediaWriter(&FakeMedia);
    }
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        // Each test gets its own folder.
        char tmpl[] = "/tmp/hvk-pdf-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string rec = (dir / "hearing.hvk").string();
        // 8 kHz with 2 bytes per sample is 16000 bytes per second, so the buffer holds 64000 zero
        // bytes.
        std::vector<uint8_t> data(16000 * 4, 0); // four seconds of 8 kHz mono
        structHvkTabl t;
        t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size()));
        // Temporary files are directed into the test's own folder, where Leftovers can find any
        // that an export fails to delete.
        opts.SetOptInt("FoldTempType", 1);
        opts.SetOptStr("FoldTempThis", dir.string());
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
        wf->info.SetText("  Notes of the hearing  \r\n");
        CBookItem it;
        it.Id = MakeBookId(BK_BOOKMARK, 1);
        // Positions count bytes of audio: 16000 is one second in, which the PDF shows as 0:01.
        it.Pos = 16000;
        it.PublNote = "objection sustained";
        it.PrivNote = "ask the clerk";
        wf->book.AddItem(it);
        // The error object is global, so it is cleared to keep messages from the setup out of the
        // test's own checks.
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The work file goes first, while its folder and the options object it was given still
        // exist.
        wf.reset();
        fs::remove_all(dir);
        g_MessErr.Clear();
    }
    // The base request asks for bookmarks with their public notes and names no media. Tests add a
    // profile and a channel mask when they want the sound exported too.
    CWorkFile::ExpPdfPrm Prm(const std::string& name = "out.pdf")
    {
        CWorkFile::ExpPdfPrm p;
        p.path = (dir / name).string();
        p.bookKinds = PDFTXT_PUBL;
        return p;
    }
    // Files of the export's folder that are neither the recording nor what the test made.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() != ".hvk" && e.path().extension() != ".pdf")
                out.push_back(e.path().filename().string());
        return out;
    }

    fs::path dir;
    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
};

} // namespace

TEST_F(PdfExport, NotesAndBookmarksReadBackAndPrivateNotesFollowTheFlags)
{
    const struct {
        uint32_t kinds;
        bool privateShown;
    } cases[] = {{PDFTXT_PUBL, false}, {PDFTXT_PUBL | PDFTXT_PRIV, true}};
    // Both rounds write the same path, so the second export also has to replace an existing PDF.
    for (const auto& c : cases) {
        CWorkFile::ExpPdfPrm p = Prm();
        p.bookKinds = c.kinds;
        ASSERT_EQ(wf->RunExportPDF(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
        const std::string text = Shell("pdftotext -layout " + p.path + " -");
        EXPECT_NE(text.find("Notes of the hearing"), std::string::npos) << text;
        EXPECT_NE(text.find("0:01"), std::string::npos) << "the bookmark's position";
        EXPECT_NE(text.find("objection sustained"), std::string::npos) << text;
        // Compares "was found" with "should be shown", so the check fails both when a private note
        // leaks and when a requested one is missing.
        EXPECT_EQ(text.find("Private: ask the clerk") != std::string::npos, c.privateShown) << text;
        // pdfinfo pads its columns with spaces. tr squeezes them to one so that the whole line can
        // be compared.
        EXPECT_EQ(Shell("pdfinfo " + p.path + " | grep Pages: | tr -s ' '"), "Pages: 1\n");
        EXPECT_TRUE(Leftovers().empty()) << "the text file is deleted";
    }
}

TEST_F(PdfExport, MediaEmbeddedOrBesideThePdf)
{
    CWorkFile::ExpPdfPrm p = Prm("hearing.pdf");
    p.profile = "wma=audio";
    p.chnlMask = 1;
    ASSERT_EQ(wf->RunExportPDF(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    EXPECT_NE(Shell("pdfdetach -list " + p.path).find("hearing.wma"), std::string::npos);
    EXPECT_TRUE(Leftovers().empty()) << "the temporary media file is gone";

    // The request is reused for the same PDF path, so the earlier attachment must be gone
    // afterwards. The link is the prefix and the media file's name joined by a slash.
    p.separate = true;
    p.prefix = "https://court.example/media";
    ASSERT_EQ(wf->RunExportPDF(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    EXPECT_TRUE(fs::exists(dir / "hearing.wma")) << "the media stays beside the PDF";
    EXPECT_NE(Shell("pdfinfo -url " + p.path).find("https://court.example/media/hearing.wma"), std::string::npos)
        << Shell("pdfinfo -url " + p.path);
    EXPECT_EQ(Shell("pdfdetach -list " + p.path).find(".wma"), std::string::npos) << "linked, not embedded";
}

// The program's own media step: the Windows Media file comes from the media export driver,
// as long as the recording, and ffprobe reads it from the PDF.
TEST_F(PdfExport, TheMediaExportDriverWritesTheEmbeddedFile)
{
    // A null writer selects the program's own media step in place of the fake one.
    CExpDataProc::SetPdfMediaWriter(nullptr);
    CWorkFile::ExpPdfPrm p = Prm("hearing.pdf");
    p.profile = "wma=audio";
    p.chnlMask = 1;
    // The result is held until the fake writer is back in place. ASSERT_EQ returns from the test
    // on failure and would otherwise leave the real driver active for later tests.
    const int res = wf->RunExportPDF(p);
    CExpDataProc::SetPdfMediaWriter(&FakeMedia);
    ASSERT_EQ(res, 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    const fs::path media = dir / "saved.wma";
    Shell("pdfdetach -save 1 -o " + media.string() + " " + p.path);
    const std::string probe = Shell("ffprobe -v error -show_entries stream=codec_name:format=duration -of "
                                    "default=nw=1 "
        + media.string());
    // The prefix matches both wmav1 and wmav2.
    EXPECT_NE(probe.find("codec_name=wmav"), std::string::npos) << probe;
    const size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // "duration=" has 9 characters, and stod stops at the end of the number. The expected 4.0
    // seconds are 64000 bytes at 16000 per second; the tolerance leaves room for the codec's
    // framing.
    EXPECT_NEAR(std::stod(probe.substr(at + 9)), 4.0, 0.25) << probe;
}

TEST_F(PdfExport, RefusalsWriteNothing)
{
    // The first three cases vary securMode alone. The last selects a channel but names no media
    // profile.
    const struct {
        int secur;
        int chnlMask;
        std::string profile;
    } cases[] = {{1, 0, ""}, {5, 0, ""}, {0, 0, ""}, {2, 1, ""}};
    for (const auto& c : cases) {
        CWorkFile::ExpPdfPrm p = Prm();
        p.securMode = c.secur;
        p.chnlMask = c.chnlMask;
        p.profile = c.profile;
        g_MessErr.Clear();
        EXPECT_EQ(wf->RunExportPDF(p), -1) << c.secur;
        // 87 is the Windows code for an invalid parameter. The error was cleared before the call,
        // so the code belongs to this case.
        EXPECT_EQ(g_MessErr.GetCode(), 87u);
        EXPECT_FALSE(fs::exists(p.path));
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PdfExport, StoppedConversionGivesZeroAndNoPdf)
{
    CWorkFile::ExpPdfPrm p = Prm();
    // The user's cancel arrives while the component converts: its next progress answer stops it.
    p.report = [this](int) { wf->GetLongOp().bCancel = true; };
    // A cancel returns 0, apart from 1 for success and -1 for a refusal, and records no error.
    EXPECT_EQ(wf->RunExportPDF(p), 0);
    EXPECT_FALSE(g_MessErr.IsError());
    EXPECT_FALSE(fs::exists(p.path));
    EXPECT_FALSE(fs::exists(p.path + ".part"));
    EXPECT_TRUE(Leftovers().empty());
    wf->GetLongOp().bCancel = false;
}

TEST(TxtToPdf, AttachedFilesShowTheirNamesNotTheirCopies)
{
    // This test has no fixture to create the Qt application, so it does so itself before
    // converting.
    GuiApp();
    char tmpl[] = "/tmp/hvk-txt2pdf-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    WriteFile(dir / "copy-4711.tmp", "exhibit bytes");
    // Byte 5 opens the row and byte 1 separates its fields: two times, the path of the copy, the
    // name to show and the text. The literals are split because a hex escape takes in every hex
    // digit after it: joined, "\x05" and "0:05" would read as \x050, and "\x01" would swallow the
    // A of "Attachment".
    const std::string row = "\x05"
                            "0:05\x01"
                            "10:00\x01"
        + (dir / "copy-4711.tmp").string()
        + "\x01../../evil/name.txt\x01"
          "Attachment: exhibit A\r\n";
    WriteFile(dir / "text.txt",
        "\x02"
        "1/2/2024\r\n"
            + row);
    CTxtToPdf pdf;
    const std::string out = (dir / "a.pdf").string();
    ASSERT_EQ(pdf.Convert((dir / "text.txt").string(), "", out, true, ""), 0u) << pdf.GetLastError();
    const std::string list = Shell("pdfdetach -list " + out);
    // The shown name contains path parts. In the PDF its separators have become underscores and no
    // ".." remains, so the name cannot point outside a folder when the file is extracted.
    EXPECT_NE(list.find("_evil_name.txt"), std::string::npos) << list;
    EXPECT_EQ(list.find(".."), std::string::npos) << list;
    const std::string text = Shell("pdftotext " + out + " -");
    EXPECT_EQ(text.find("copy-4711"), std::string::npos) << "the working copy's path stays private";
    EXPECT_NE(text.find("exhibit A"), std::string::npos) << text;
    EXPECT_NE(text.find("1/2/2024"), std::string::npos) << "the date line";

    // A false progress answer leaves neither the PDF nor its partial file.
    int calls = 0;
    // The first call of kind 1 makes calls 1 and answers true; the second makes it 2 and answers
    // false, which stops the conversion midway.
    pdf.Advise([&](int32_t kind, double) { return kind == 1 && ++calls < 2; });
    const std::string stopped = (dir / "b.pdf").string();
    EXPECT_EQ(pdf.Convert((dir / "text.txt").string(), "", stopped, true, ""), IPdfCreator::kAborted);
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_FALSE(fs::exists(stopped + ".part"));
    EXPECT_NE(pdf.Convert((dir / "missing.txt").string(), "", stopped, true, ""), 0u);
    EXPECT_FALSE(pdf.GetLastError().empty());
    fs::remove_all(dir);
}
