// The change-list XML of notes and bookmarks built from a writer-made recording, read back
// with the recording format's own readers: texts with control characters and "]]>" survive.
#include "HvkBase.h"
#include "HvkBook.h"
#include "HvkFNote.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "WorkTestRecording.h"
#include "XMLBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

const char* const kHard[] = {
    "plain",
    "ends a section ]]> and goes on",
    "tab\tand lines\r\nsecond",
    "control \x01\x02\x1f characters",
    "<tag attr=\"x\"> & 'quotes'",
    "caf\xc3\xa9 \xe2\x82\xac",
};

class XmlOfRecording : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        path = (std::filesystem::temp_directory_path()
            / ("wxml-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()) + ".hvk"))
                   .string();
        CHvkMeta meta = hvktest::PcmMeta(1);
        meta.m_props.strNameApp = "recorder";
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, GetParam(), meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 16000, t.nPosStep = 1, t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        CHvkBook book;
        CHvkBookMark m;
        m.nId = 1, m.nPos = 320, m.strPublNote = "judge enters", m.strSpeaker = "clerk";
        book.marks = {m};
        b.SetBook(book);
        structHvkFNote notes;
        notes.strNote = "file note";
        b.SetFNote(notes);
        std::vector<uint8_t> audio(16000, 0);
        ASSERT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
        b.Close();
        wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    }
    void TearDown() override
    {
        wf.reset();
        std::remove(path.c_str());
    }

    std::string path;
    std::unique_ptr<CWorkFile> wf;
};

// Note texts travel as XML text, which cannot carry control characters other than tab, CR and
// LF: the XML layer leaves those out and keeps the document well formed.
std::string XmlText(const char* s)
{
    std::string out;
    for (; *s; ++s)
        if (uint8_t(*s) >= 0x20 || *s == '\t' || *s == '\r' || *s == '\n')
            out += *s;
    return out;
}

TEST_P(XmlOfRecording, NotesReadBack)
{
    for (const char* raw : kHard) {
        const std::string text = XmlText(raw);
        WorkNotesData d;
        d.strText = raw;
        d.names = {"Case", raw};
        d.values = {raw, ""};
        std::string xml;
        ASSERT_TRUE(wf->BuildNotesXml(d, &xml)) << text;
        XMLBase doc;
        ASSERT_TRUE(doc.LoadFromText(xml.c_str())) << xml;
        XMLNode fl = XMLBase::FindElement(doc.GetRoot(), "fl");
        ASSERT_TRUE(fl) << xml;
        structHvkFNote back;
        ASSERT_TRUE(CHvkFNote::ParseXml(wf->hvk.GetVersion(), doc, fl, back, nullptr)) << xml;
        EXPECT_EQ(back.strNote, text);
        ASSERT_EQ(back.items.size(), 2u);
        EXPECT_EQ(back.items[0].strValue, text);
        EXPECT_EQ(back.items[1].strName, text);
    }
}

TEST_P(XmlOfRecording, BookmarkReadBack)
{
    for (const char* raw : kHard) {
        const std::string text = XmlText(raw);
        CHvkBookMark m;
        m.nId = 1, m.strPublNote = raw; // the model's item with a new public note
        std::string xml;
        ASSERT_TRUE(wf->BuildBookXml(m, &xml)) << text;
        XMLBase doc;
        ASSERT_TRUE(doc.LoadFromText(xml.c_str())) << xml;
        XMLNode lst = XMLBase::FindElement(doc.GetRoot(), "bmLst");
        ASSERT_TRUE(lst) << xml;
        XMLNode bm = XMLBase::FindElement(lst, "bm");
        ASSERT_TRUE(bm) << xml;
        CHvkBookMark back;
        ASSERT_TRUE(CHvkBookMark::ReadXml(wf->hvk.GetVersion(), wf->hvk.GetWaveFields(), doc, bm, back, nullptr))
            << xml;
        EXPECT_EQ(back.nId, 1);
        EXPECT_EQ(back.nPos, 320); // the rest is the model's
        EXPECT_EQ(back.strSpeaker, "clerk");
        EXPECT_EQ(back.strPublNote, text);
    }
}

TEST_P(XmlOfRecording, ItemsOutsideTheModel)
{
    // A docket not in the model is written as given; any other unknown item gives no text.
    CHvkBookMark dock;
    dock.nId = int32_t(5u << 28 | 9), dock.strPublNote = "docket ]]> text";
    std::string xml = "old";
    ASSERT_TRUE(wf->BuildBookXml(dock, &xml));
    EXPECT_NE(xml.find("bmLst"), std::string::npos);
    CHvkBookMark unknown;
    unknown.nId = 77;
    ASSERT_TRUE(wf->BuildBookXml(unknown, &xml));
    EXPECT_TRUE(xml.empty());
}

TEST_P(XmlOfRecording, OwnRecordsOnlyWhenChanged)
{
    std::string xml;
    ASSERT_TRUE(wf->BuildXml(&xml));
    EXPECT_TRUE(xml.empty()); // just opened: nothing changed
    BookTextPresence p;
    wf->GetTextPresence(&p, false);
    EXPECT_EQ(p.NotesWord, 0);
    EXPECT_EQ(p.NoItems, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, XmlOfRecording, ::testing::Values(2050u, 2100u));

} // namespace
