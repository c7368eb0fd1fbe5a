// The export metadata XML of a recording written by the project's writer, with a bookmark
// carrying private notes and attachments with and without a stored copy: a well-formed
// document (xmllint) whose values are read back with XPath.
#include "ExpMetaXml.h"
#include "ExpTestShell.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds a real recording on disk for each test, opens it as a work file and adds one bookmark and
// two attachments to its book. SetUp then copies the properties, notes, dock and fixed data into
// members, and the tests hand these with the book to CExpMetaXml. The text it builds goes through
// Write to a file beside the recording, and XPath queries that file with xmllint. A failed
// assertion in SetUp skips the test body, but TearDown still runs and deletes the files.
class ExpMeta : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        // The process id keeps test programs running side by side apart; tests within one process
        // reuse the name in turn, after TearDown has removed the file.
        path = (std::filesystem::temp_directory_path() / ("expmeta-" + std::to_string(getpid()) + ".hvk")).string();
        CHvkMeta meta = hvktest::PcmMeta(1);
        meta.m_props.strNameApp = "hvplayer";
        meta.m_props.strUserLog = "clerk-login";
        meta.m_props.strMachine = "courtroom-pc";
        meta.m_props.strUserReg = "Registered Clerk";
        meta.m_props.strFileId = "F1LE-1D";
        structHvkTabl t;
        const std::vector<uint8_t> data(32000, 0);
        t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo e;
        ASSERT_TRUE(hvktest::WriteRecording(path, meta, t, data.data(), data.size(), nullptr, &e)) << e.GetText();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        CBookItem mark;
        mark.Id = MakeBookId(BK_BOOKMARK, 0);
        mark.Pos = 16000, mark.PublNote = "public words", mark.PrivNote = "secret words", mark.Speaker = "Judge";
        wf->book.AddItem(mark);
        wf->book.AddAttachment(8000, 0, "exhibit-a.pdf", "first", 0);
        // The part after the asterisk is the stored copy: this entry must come out as ATTACHNAME
        // exhibit-b.pdf and ATTACHCOPY copy-b.pdf.
        wf->book.AddAttachment(24000, 0, "exhibit-b.pdf*copy-b.pdf", "", 0);
        wf->hvk.GetMeta().GetProps(&props);
        wf->hvk.GetFNote(&notes);
        wf->hvk.GetDock(&dock);
        wf->hvk.GetFixNota(&fixed);
    }
    void TearDown() override
    {
        wf.reset();
        std::remove(path.c_str());
        std::remove((path + ".xml").c_str());
    }
    // The document written to a file beside the recording.
    std::string Write(const std::string& text)
    {
        std::ofstream(path + ".xml", std::ios::binary) << text;
        return path + ".xml";
    }
    std::string XPath(const std::string& file, const std::string& expr)
    {
        // The expression stands in single shell quotes, so text literals inside it need double
        // quotes. Error output is dropped, so a failing query returns an empty string.
        std::string v = exptest::Shell("xmllint --xpath '" + expr + "' '" + file + "' 2>/dev/null");
        if (!v.empty() && v.back() == '\n')
            v.pop_back();
        return v;
    }

    CMainOpt opts;
    std::string path;
    std::unique_ptr<CWorkFile> wf;
    HvkFileProps props;
    structHvkFNote notes;
    CHvkDock dock;
    structHvkFixNota fixed;
};

TEST_F(ExpMeta, DocumentCarriesTheRecordingAndTheExport)
{
    CMessError err;
    CExpMetaXml meta(&err);
    meta.SetData(&wf->book, props, notes, dock, fixed, false);
    Exp::_ExpMetaData rec;
    rec.nFileVersion = 2100, rec.nEditVersion = 0, rec.nDuration = 2;
    // Each size packs the width into the low 16 bits and the height into the high 16, so the
    // second entry must read back as He 480.
    rec.frameSizes = {320 | 240 << 16, 640 | 480 << 16};
    std::string text;
    ASSERT_TRUE(meta.BuildText(&text, &rec)) << err.GetText();
    const std::string file = Write(text);
    // With --noout xmllint prints nothing but complaints, so empty output means the document
    // parsed.
    EXPECT_EQ("", exptest::Shell("xmllint --noout '" + file + "' 2>&1"));
    struct Case {
        const char* expr;
        const char* value;
    } const cases[] = {
        {"string(/Root/meta/mt/FILEID)", "F1LE-1D"},
        {"string(/Root/meta/mt/NAMEAPP)", "hvplayer"},
        {"string(/Root/Videos/VStrms[1]/@Wi)", "320"},
        {"string(/Root/Videos/VStrms[2]/@He)", "480"},
        {"string(/Root/other/@Dur)", "2"},
        {"string(/Root/other/@EditingVer)", "1"},           // never below 1
        {"string(/Root/other/Lcl)", "1601.01.01 00:00:00"}, // no recording-start event
        {"string(//bm[SPEAKER]/Note)", "public words"},
        {"string(//bm[ATTACHNAME=\"exhibit-a.pdf\"]/ATTACHCOPY)", ""},
        {"string(//bm[ATTACHNAME=\"exhibit-b.pdf\"]/ATTACHCOPY)", "copy-b.pdf"},
        {"count(//bm)", "3"},
        // Published documents leave out private notes and the operator's names.
        {"count(//PRIVNOTE)", "0"},
        {"count(//USERLOG)", "0"},
        {"count(//MACHINE)", "0"},
        {"count(//USERREG)", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, XPath(file, c.expr)) << c.expr;
    // Searching the raw text finds a leaked value under whatever element name it might appear,
    // which the counts above cannot.
    EXPECT_EQ(std::string::npos, text.find("secret words"));
    EXPECT_EQ(std::string::npos, text.find("clerk-login"));
}

TEST_F(ExpMeta, WithoutStreamsOrModel)
{
    CMessError err;
    CExpMetaXml meta(&err);
    Exp::_ExpMetaData rec;
    // A marker value: a refused call must leave the caller's string alone.
    std::string text = "unchanged";
    // No model: refused without an error.
    EXPECT_FALSE(meta.BuildText(&text, &rec));
    EXPECT_FALSE(err.IsError());
    EXPECT_EQ("unchanged", text);
    meta.SetData(&wf->book, props, notes, dock, fixed, false);
    EXPECT_FALSE(meta.BuildText(&text, nullptr));
    ASSERT_TRUE(meta.BuildText(&text, &rec));
    EXPECT_EQ("0", XPath(Write(text), "count(/Root/Videos/*)"));
    // Reads the file written on the line before, so the order matters. It tells an empty Videos
    // element from an absent one, since both give no children.
    EXPECT_EQ("1", XPath(path + ".xml", "count(/Root/Videos)"));
}

} // namespace
