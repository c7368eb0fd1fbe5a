/*
 * Checks the property dialogs by building each from prepared data and reading its rows back by
 * number through ValueOf and HasRow. The bookmark tests fill a BookPropRec, by hand or from a work
 * book. The file tests open the sample recording in a fixture, put video streams into its table
 * where they need them, and only then build the dialog, so the data is complete before it is read.
 * The last test reads its result from the clipboard.
 */
#include "AppTestApp.h"
#include "HvkMeta.h"
#include "MessError.h"
#include "PropAdvDlg.h"
#include "PropBookDlg.h"
#include "PropFileDlg.h"
#include "WorkFile.h"
#include "player/bookmarks/BookTestUtil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The kind takes the top four bits and the number the 28 below: Item(3, 42) is 0x30000000 | 0x2A =
// 0x3000002A, the text row 3307 must show. A number of 2^28 or more would run into the kind.
constexpr uint32_t Item(uint32_t kind, uint32_t number)
{
    return (kind << 28) | number;
}

TEST(PropBookDlg, TheRecordComesFromTheItemAsTheListShowsIt)
{
    CWorkBook book;
    SetRate(book);
    CBookItem att = MakeItem(BK_ATTACH, 3, 4 * kBps, ClockAt(9, 30, 0));
    att.PublNote = "exhibit";
    att.AttachName = "/docs/exhibit.pdf";
    att.AttachSize = 5120;
    const uint32_t id = book.AddItem(att);
    CBookItem sealed = MakeItem(BK_ATTACH, 4, 5 * kBps);
    sealed.Flags = BOOKF_SEAL_ATTACH;
    const uint32_t sealedId = book.AddItem(sealed);
    BookPropRec rec;
    ASSERT_TRUE(FillBookPropRec(book, id, &rec));
    EXPECT_EQ(rec.nItemId >> 28, CPropBookDlg::kKindAttachment);
    EXPECT_EQ(rec.strNote, "exhibit");
    // The item was placed at 4 * kBps and the record holds seconds at the book's rate, hence 4.0.
    EXPECT_DOUBLE_EQ(rec.dPos, 4.0);
    EXPECT_EQ(rec.ftCreated, ClockAt(9, 30, 0));
    EXPECT_EQ(rec.strAttFile, "/docs/exhibit.pdf");
    EXPECT_EQ(rec.nAttSize, 5120u);
    EXPECT_EQ(rec.nFlags, 0u);
    // The same record is filled again, so the flag has to come from the second item; it was 0
    // after the first. The book's BOOKF_SEAL_ATTACH arrives as the dialog's own kFlagSealed.
    ASSERT_TRUE(FillBookPropRec(book, sealedId, &rec));
    EXPECT_EQ(rec.nFlags, CPropBookDlg::kFlagSealed);
    // The id after the last one belongs to neither item, and the call must say so by its return
    // value, since the record still holds the earlier answer.
    EXPECT_FALSE(FillBookPropRec(book, sealedId + 1, &rec));
}

TEST(PropBookDlg, ADocketShowsNoAttachmentSection)
{
    AppTestApp();
    BookPropRec rec;
    rec.nItemId = Item(3, 42);
    rec.strNote = "Witness sworn";
    // 3723.456 is 3600 + 2 * 60 + 3.456 seconds, shown as 1:02:03.46: minutes and seconds get two
    // digits, and the fraction is rounded to hundredths.
    rec.dPos = 3723.456;
    CPropBookDlg docket(rec);
    EXPECT_EQ(docket.ValueOf(3307), "0x3000002A");
    EXPECT_EQ(docket.ValueOf(3309), "1:02:03.46 sec.");
    EXPECT_EQ(docket.ValueOf(3310), "Witness sworn");
    EXPECT_FALSE(docket.HasRow(3300));
    EXPECT_FALSE(docket.HasRow(3304));

    rec.nItemId = Item(CPropBookDlg::kKindAttachment, 7);
    rec.strAttFile = "/tmp/exhibits/statement.xyzzy";
    rec.nAttSize = 2048;
    rec.nFlags = CPropBookDlg::kFlagSealed;
    CPropBookDlg attachment(rec);
    EXPECT_EQ(attachment.ValueOf(3302), "statement.xyzzy");
    // A type nobody knows: its extension in capitals, and no program.
    EXPECT_EQ(attachment.ValueOf(3300), "XYZZY File");
    EXPECT_EQ(attachment.ValueOf(3301), "");
    EXPECT_EQ(attachment.ValueOf(3304), "yes");
    // The attachment rows add to the form, so this dialog must want more height than the one
    // without them.
    EXPECT_GT(attachment.sizeHint().height(), docket.sizeHint().height());
}

TEST(PropBookDlg, AKnownTypeShowsItsNameAndTheProgramThatOpensIt)
{
    AppTestApp();
    // The process id in the name keeps test programs that run side by side out of each other's
    // folder. The two XDG variables point the desktop's lookup here, so the answer does not depend
    // on what is installed on the machine.
    const fs::path home = fs::temp_directory_path() / ("hvkprop-" + std::to_string(::getpid()));
    fs::create_directories(home / "cfg");
    fs::create_directories(home / "data/applications");
    ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::ofstream(home / "cfg/mimeapps.list") << "[Default Applications]\napplication/pdf=reader.desktop;\n";
    // The file name must match the entry in mimeapps.list, which leads from the type to this file;
    // its Name is the text expected in row 3301.
    std::ofstream(home / "data/applications/reader.desktop")
        << "[Desktop Entry]\nType=Application\nName=Court Reader\nExec=sh %f\n";

    BookPropRec rec;
    rec.nItemId = Item(CPropBookDlg::kKindAttachment, 1);
    rec.strAttFile = "exhibit.pdf";
    CPropBookDlg dlg(rec);
    // The type's name comes from the system and can differ between machines, so the test only
    // rules out the fallback made from the extension, like "XYZZY File" above.
    EXPECT_NE(dlg.ValueOf(3300), "PDF File") << "the desktop's own name of the type";
    EXPECT_FALSE(dlg.ValueOf(3300).isEmpty());
    EXPECT_EQ(dlg.ValueOf(3301), "Court Reader");
    EXPECT_EQ(dlg.ValueOf(3304), "no");

    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
}

class PropFileDlgTest : public ::testing::Test {
protected:
    // A skip or failed assertion here keeps the test body from running, so the tests can rely on
    // an open work file. Each test gets a fresh fixture, and streams added by one are not seen by
    // the next.
    void SetUp() override
    {
        AppTestApp();
        sample = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
        if (!fs::exists(sample))
            GTEST_SKIP() << "no sample recording built";
        ASSERT_TRUE(wf.OpenWFile(sample, false, 0, false)) << g_MessErr.GetText();
    }
    // A stream as the work file reads it from the recording's description (no format block).
    void AddStream(int index, int width, int height, int version = 400, uint32_t fourcc = kMjpg)
    {
        // A failed ASSERT in this helper leaves only the helper, not the calling test. The
        // parameters are made and filled before the lock is taken, so the lock covers just the
        // change of the table.
        HvkVideoStrm d;
        d.nResX = width, d.nResY = height, d.nRate = 25, d.nBits = 24, d.dwFourCC = fourcc;
        d.strCodec = fourcc ? "Motion JPEG" : "";
        auto prm = std::make_unique<CVideoFilePrm>(index);
        ASSERT_TRUE(prm->SetFromMeta(version, d));
        std::lock_guard lock(wf.csVideoTabl);
        wf.videoTabl[size_t(index)] = std::move(prm);
    }
    static constexpr uint32_t kMjpg = 0x47504A4D;
    std::string sample;
    CWorkFile wf {nullptr};
};

TEST_F(PropFileDlgTest, FileFactsAndNoVideo)
{
    CPropFileDlg dlg(wf, false);
    EXPECT_EQ(dlg.ValueOf(3119), "court-sample.hvk");
    EXPECT_EQ(dlg.ValueOf(3120).toStdString(), fs::path(sample).parent_path().string());
    EXPECT_TRUE(dlg.ValueOf(3122).endsWith(" sec."));
    EXPECT_EQ(dlg.ValueOf(3126), "1, 2, 3");
    EXPECT_EQ(dlg.ValueOf(3135), "is absent");
    EXPECT_TRUE(dlg.ValueOf(3125).startsWith("PCM, ")) << dlg.ValueOf(3125).toStdString();
    EXPECT_FALSE(dlg.ValueOf(3123).isEmpty());
    EXPECT_EQ(dlg.ValueOf(3127), "is absent");
    // Without streams the count row says "is absent", while the size row is left out altogether
    // rather than shown empty.
    EXPECT_FALSE(dlg.HasRow(3128));
    EXPECT_NE(dlg.AdvancedText().find("Location: " + fs::path(sample).parent_path().string()), std::string::npos);
}

TEST_F(PropFileDlgTest, AHiddenPathShowsNoLocationAnywhere)
{
    CPropFileDlg dlg(wf, true);
    EXPECT_EQ(dlg.ValueOf(3120), "");
    // Both line ends are part of the search, so any path left after "Location: " would make it
    // fail.
    EXPECT_NE(dlg.AdvancedText().find("\r\nLocation: \r\n"), std::string::npos);
}

TEST_F(PropFileDlgTest, StreamsThatDifferFromTheFirstAreMarked)
{
    AddStream(0, 640, 480);
    AddStream(1, 1280, 720);
    CPropFileDlg dlg(wf, false);
    EXPECT_EQ(dlg.ValueOf(3127), "2");
    // The row shows the first stream's size, and the dots say that another one differs (1280 x
    // 720). Rate and codec are equal in both streams and stay unmarked.
    EXPECT_EQ(dlg.ValueOf(3128), "640 x 480 pixels ...");
    EXPECT_EQ(dlg.ValueOf(3129), "25 fps");
    EXPECT_EQ(dlg.ValueOf(3130), "Motion JPEG");
}

// The stream fields are the texts of the stream's parameters, by the recording's version and
// the stream's compression.
TEST_F(PropFileDlgTest, StreamFieldsAreTheStreamParametersTexts)
{
    const struct {
        const char* name;
        int version;
        uint32_t fourcc;
        const char* rate;
        const char* codec;
    } cases[] = {
        {"version 3.00", 300, kMjpg, "variable range", "Motion JPEG"},
        {"uncompressed", 400, 0, "25 fps", "None (Uncompressed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round puts its stream into slot 0 again and builds a new dialog, so there is one
        // stream and no dots. Both cases carry a rate of 25, yet version 300 must show "variable
        // range"; a compression code of 0 gives the uncompressed text.
        AddStream(0, 320, 240, c.version, c.fourcc);
        CPropFileDlg dlg(wf, false);
        EXPECT_EQ(dlg.ValueOf(3128), "320 x 240 pixels");
        EXPECT_EQ(dlg.ValueOf(3129), c.rate);
        EXPECT_EQ(dlg.ValueOf(3130), c.codec);
    }
}

TEST(PropAdvDlg, CopyIsFramed)
{
    AppTestApp();
    CPropAdvDlg dlg("line one\nline two");
    dlg.CopyToClipboard();
    // The text goes in unchanged; it has no line end of its own, so the closing frame starts with
    // one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        "\n------------------------------\nline one\nline two"
        "\n------------------------------\n");
}

} // namespace
