// File notes ("info" chunk) and fixed notations ("FIXNOTA") in every stored form.
#include "HvkBase.h"
#include "HvkFNote.h"
#include "HvkFixNota.h"
#include "HvkTestFile.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

using namespace hvktest;

namespace {

// Round-trips file notes and fixed notations through their writers and readers, and checks that
// bad input is refused with error code 9. Most notes tests start from the sample built here, store
// it as a chunk for one or more versions, and compare what is read back. The others cover empty
// notes, damaged chunks, the changed flag, and notes reached by opening a whole file. The fixed
// notation tests do the same with an XML element in place of a chunk.
structHvkFNote Sample()
{
    structHvkFNote n;
    // Accented letter, XML special characters, quotes and a CR LF pair: a slip in encoding or
    // escaping shows up as a changed text. The letter and the dash below both exist in
    // windows-1252, so the older form can hold them.
    n.strNote = "Café <&> \"quoted\"\r\nsecond line";
    n.items = {{"Room", "3 – north"}, {"", ""}};
    return n;
}

TEST(HvkFNote, SameTextsAcrossVersions)
{
    for (uint32_t v : {300u, 2000u, 2100u}) {
        std::vector<uint8_t> chunk;
        std::string text;
        COneErrInfo err;
        ASSERT_TRUE(CHvkFNote::WriteChunk(v, Sample(), chunk, &err, &text)) << err.GetText();
        ASSERT_TRUE(HvkCheckFraming("info", chunk.data(), chunk.size()));
        // The framing adds 20 bytes to the text: 12 in front (id, "#bgn", a 32-bit value) and 8
        // behind (id, "#end").
        EXPECT_EQ(chunk.size(), text.size() + 20);
        // Versions 300 and 2000 must name windows-1252 in the XML, 2100 must not.
        EXPECT_EQ(text.find("windows-1252") != std::string::npos, v < 2100) << v;
        structHvkFNote r;
        ASSERT_TRUE(CHvkFNote::ReadChunk(v, chunk.data(), chunk.size(), r, &err)) << err.GetText();
        EXPECT_TRUE(r.IsEqual(Sample())) << v << ": " << r.strNote;
    }
}

TEST(HvkFNote, EmptyNotesGiveNoChunk)
{
    // Filled beforehand so that an output left alone can be told from one that was cleared.
    std::vector<uint8_t> chunk {1, 2};
    COneErrInfo err;
    ASSERT_TRUE(CHvkFNote::WriteChunk(2100, structHvkFNote(), chunk, &err));
    EXPECT_EQ(chunk, (std::vector<uint8_t> {1, 2}));
    // Only an entry: still written.
    structHvkFNote n;
    n.items.push_back({});
    // The vector still holds 1, 2 here, and the read below takes it from its first byte, so the
    // writer has to replace the old content.
    ASSERT_TRUE(CHvkFNote::WriteChunk(2100, n, chunk, &err));
    structHvkFNote r;
    ASSERT_TRUE(CHvkFNote::ReadChunk(2100, chunk.data(), chunk.size(), r, &err));
    ASSERT_EQ(r.items.size(), 1u);
}

TEST(HvkFNote, DamagedChunks)
{
    // No text at all, an element cut off in its tag, and well-formed XML without the fl element.
    const char* bodies[] = {"", "<Root><fl>", "<?xml version=\"1.0\"?><Root><other/></Root>"};
    for (const char* b : bodies) {
        Bytes chunk = Chunk("info", b);
        structHvkFNote r;
        COneErrInfo err;
        EXPECT_FALSE(CHvkFNote::ReadChunk(2100, chunk.data(), chunk.size(), r, &err)) << b;
        EXPECT_EQ(err.GetCode(), 9u) << b;
    }
    // Any element name counts as an entry.
    Bytes chunk = Chunk(
        "info", "<?xml version=\"1.0\"?><Root><fl><FIXED><x>" + Cdata("name", "n") + "</x><y/></FIXED></fl></Root>");
    structHvkFNote r;
    COneErrInfo err;
    ASSERT_TRUE(CHvkFNote::ReadChunk(2100, chunk.data(), chunk.size(), r, &err));
    // Both x and the childless y count, so an entry without a name is kept as an empty one.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].strName, "n");
    // A missing note text is no error; it reads as empty.
    EXPECT_EQ(r.strNote, "");
}

TEST(HvkFNote, ChangedFlagCopies)
{
    CHvkFNote notes;
    structHvkFNote src = Sample();
    src.bChanged = true;
    notes.SetWithFlag(src);
    EXPECT_TRUE(notes.m_notes.bChanged);
    src.bChanged = false;
    src.strNote = "new";
    notes.SetWithFlag(src);
    EXPECT_TRUE(notes.m_notes.bChanged) << "a clear source flag keeps a set one";
    EXPECT_EQ(notes.m_notes.strNote, "new");
    structHvkFNote out;
    notes.Get(&out);
    // Get does not hand over the stored flag, although it is still set; GetWithFlag does.
    EXPECT_FALSE(out.bChanged);
    notes.GetWithFlag(&out);
    EXPECT_TRUE(out.bChanged);
    EXPECT_TRUE(notes.IsEqual(out));
    notes.Clear();
    EXPECT_FALSE(notes.m_notes.bChanged);
}

TEST(HvkFNote, OpenedFileHoldsItsNotes)
{
    for (uint32_t major : {2u, 21u}) {
        TestFile t = major == 21 ? Minimal2100() : Legacy(2, 0);
        std::vector<uint8_t> chunk;
        COneErrInfo err;
        // The writer takes the version as major times 100, so 2 gives 200 and 21 gives 2100,
        // matching the file built above.
        ASSERT_TRUE(CHvkFNote::WriteChunk(major * 100, Sample(), chunk, &err));
        t.tail.push_back(chunk);
        CHvkMemFile file(t.Build());
        CHvkBase base;
        ASSERT_TRUE(base.Open(&file, "", 64, nullptr, &err)) << err.GetText();
        structHvkFNote r;
        base.GetFNote(&r);
        EXPECT_TRUE(r.IsEqual(Sample()));
    }
}

TEST(HvkFixNota, WriteAndParse)
{
    struct Row {
        int32_t cin;
        std::vector<HvkFixNotaItem> items;
        // Whether the saved XML must hold a VQ element: not for the row with nCin 0, but for the
        // one with -3.
        bool vq;
    } rows[] = {
        {0, {{"Title", "Text"}}, false},
        {-3, {{"", ""}, {"T", ""}}, true},
    };
    for (const Row& r : rows) {
        CHvkFixNota fix;
        fix.m_nota.items = r.items;
        fix.m_nota.nCin = r.cin;
        XMLBase xml;
        xml.Create("Root");
        XMLNode el = xml.AddElement(xml.GetRoot(), "FIXNOTA");
        COneErrInfo err;
        ASSERT_TRUE(fix.WriteXml(0, xml, el, &err));
        std::string text = xml.SaveToText(false);
        EXPECT_NE(text.find("VJ=\"1\""), std::string::npos);
        EXPECT_EQ(text.find("<VQ") != std::string::npos, r.vq) << text;
        XMLBase in;
        ASSERT_TRUE(in.LoadFromText(text.c_str()));
        CHvkFixNota back;
        // A value the writer does not store, so the 1 expected below can only come from the read.
        back.m_nFormat = 7;
        ASSERT_TRUE(back.ReadXml(in, XMLBase::FindElement(in.GetRoot(), "FIXNOTA"), &err));
        EXPECT_EQ(back.m_nota, fix.m_nota);
        EXPECT_EQ(back.m_nFormat, 1);
    }
    CHvkFixNota empty;
    XMLBase xml;
    xml.Create("Root");
    COneErrInfo err;
    // A notation without content succeeds and adds nothing under the element it is given.
    EXPECT_TRUE(empty.WriteXml(0, xml, xml.GetRoot(), &err));
    EXPECT_EQ(XMLBase::GetChildCount(xml.GetRoot()), 0);
}

TEST(HvkFixNota, RequiredItems)
{
    // The first element lacks the VJ attribute; the second has it, but its VQ is bare. Both must
    // fail.
    const char* texts[] = {"<Root><FIXNOTA/></Root>", "<Root><FIXNOTA VJ=\"1\"><VQ/></FIXNOTA></Root>"};
    for (const char* t : texts) {
        XMLBase xml;
        ASSERT_TRUE(xml.LoadFromText((std::string("<?xml version=\"1.0\"?>") + t).c_str()));
        CHvkFixNota fix;
        COneErrInfo err;
        EXPECT_FALSE(fix.ReadXml(xml, XMLBase::FindElement(xml.GetRoot(), "FIXNOTA"), &err)) << t;
        EXPECT_EQ(err.GetCode(), 9u);
    }
}

} // namespace
