/*
 * Exercises the XML wrapper mainly by round trips: values are added under the root, saved as UTF-8
 * or windows-1252 text, loaded into a second wrapper and compared. Other tests look at the saved
 * text itself, because its exact form matters too: texts and binaries sit in CDATA sections,
 * 64-bit numbers in two attributes of 32 bits each. The rest feed in malformed, oddly encoded or
 * cut-off input and check what is refused, what is dropped and what state the wrapper is left in.
 */
#include "XMLBase.h"

#include "GuardedBuffer.h"

#include <gtest/gtest.h>
#include <mxml.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Saves doc (UTF-8 or ANSI), loads the text into a fresh wrapper and returns it.
std::string SaveText(XMLBase& doc, bool ansi)
{
    const char* text = doc.SaveToText(ansi);
    EXPECT_NE(text, nullptr);
    // A null result is reported above and then turned into an empty string, so that the calling
    // test can go on.
    return text ? text : "";
}

TEST(XMLBase, EmptyCreateGivesDeclarationAndRoot)
{
    XMLBase doc;
    // With no document yet the two forms differ: UTF-8 gives null, ANSI an empty string.
    EXPECT_EQ(doc.SaveToText(false), nullptr);
    EXPECT_STREQ(doc.SaveToText(true), "");
    ASSERT_TRUE(doc.Create());
    const std::string text = SaveText(doc, false);
    // rfind with position 0 can match only at the very start, so this tests a prefix and lets
    // anything follow the root.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Root />", 0), 0u) << text;
    EXPECT_STREQ(mxmlGetElement(doc.GetRoot()), "Root");
    // A second Create replaces the document instead of adding another root to it.
    ASSERT_TRUE(doc.Create("Bookmarks"));
    EXPECT_STREQ(mxmlGetElement(doc.GetRoot()), "Bookmarks");
}

TEST(XMLBase, TextsSurviveSaveAndLoad)
{
    // Most of these attack the CDATA end mark: whole, repeated, overlapping, or cut short at the
    // end of the text. The order matters, since the ANSI pass below expects a different result for
    // index 9.
    const char* texts[] = {
        "A&B<C>\"'",
        "",
        "]]>",
        "a]]>b]]>c",
        "]]]]>>",
        "x]]",
        "]",
        "]]> at the start and at the end ]]>",
        "tab\there\r\nCR LF\nLF",
        "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
        "encoding=\"windows-1252\" inside a note",
    };
    for (bool ansi : {false, true}) {
        XMLBase doc;
        ASSERT_TRUE(doc.Create("R"));
        for (size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(doc.AddText(doc.GetRoot(), ("T" + std::to_string(i)).c_str(), texts[i]));
        const std::string saved = SaveText(doc, ansi);

        XMLBase back;
        ASSERT_TRUE(back.LoadFromText(saved.c_str())) << saved;
        for (size_t i = 0; i < std::size(texts); ++i) {
            // Index 9 is the one text that windows-1252 cannot hold in full. Umlauts and euro sign
            // survive, the two Chinese characters become one question mark each, and the four-byte
            // emoji becomes a single one.
            const std::string want = ansi && i == 9 ? "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC ?? ?" : texts[i];
            const char* got = back.GetText(back.GetRoot(), ("T" + std::to_string(i)).c_str());
            ASSERT_NE(got, nullptr) << "ansi=" << ansi << " T" << i;
            EXPECT_EQ(std::string(got), want) << "ansi=" << ansi << " T" << i;
        }
    }
}

TEST(XMLBase, TextIsStoredAsCDataUnescaped)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "T", "A&B<C"));
    // A null text is stored like an empty one, as an element with an empty CDATA section.
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "N", static_cast<const char*>(nullptr)));
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "S", "a]]>b"));
    const std::string text = SaveText(doc, false);
    EXPECT_NE(text.find("<T><![CDATA[A&B<C]]></T>"), std::string::npos) << text;
    EXPECT_NE(text.find("<N><![CDATA[]]></N>"), std::string::npos) << text;
    // A CDATA section cannot contain its own end mark, so the text is split inside it: the first
    // section ends with the two brackets, the second begins with the angle bracket. GetText joins
    // the pieces again.
    EXPECT_NE(text.find("<S><![CDATA[a]]]]><![CDATA[>b]]></S>"), std::string::npos) << text;
    const char* empty = doc.GetText(doc.GetRoot(), "N");
    // An empty text reads back as an empty string, not as null, which stands for no text at all.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::string out;
    EXPECT_TRUE(doc.GetText(doc.GetRoot(), "S", out));
    EXPECT_EQ(out, "a]]>b");
}

TEST(XMLBase, TextsThatCannotBeStoredAreRefusedOrCleaned)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    mxml_node_t* root = doc.GetRoot();
    EXPECT_FALSE(doc.AddText(root, "Bad", "a\xE4z")); // windows-1252 byte, not UTF-8
    // The explicit length carries the NUL into the call; a plain C string would end after the a.
    EXPECT_FALSE(doc.AddText(root, "Nul", std::string_view("a\0b", 3)));
    // A refused text must not leave an empty element behind.
    EXPECT_EQ(XMLBase::FindElement(root, "Bad"), nullptr);
    EXPECT_EQ(XMLBase::FindElement(root, "Nul"), nullptr);
    EXPECT_FALSE(doc.AddText(nullptr, "T", "x"));
    EXPECT_FALSE(doc.AddText(root, "", "x"));

    // Control characters XML cannot carry are left out, so the document still loads.
    ASSERT_TRUE(doc.AddText(root, "Ctl",
        "a\x01\x0B"
        "b\tc"));
    XMLBase back;
    ASSERT_TRUE(back.LoadFromText(SaveText(doc, false).c_str()));
    EXPECT_STREQ(back.GetText(back.GetRoot(), "Ctl"), "ab\tc");
}

TEST(XMLBase, PlainCharacterDataIsNoText)
{
    XMLBase doc;
    ASSERT_TRUE(doc.LoadFromText("<?xml version=\"1.0\"?><R><P>plain</P><E/><C><![CDATA[x]]></C></R>"));
    // Plain character data, an empty element and a missing element all give null, so a caller
    // cannot tell them apart by the result.
    EXPECT_EQ(doc.GetText(doc.GetRoot(), "P"), nullptr);
    EXPECT_EQ(doc.GetText(doc.GetRoot(), "E"), nullptr);
    EXPECT_EQ(doc.GetText(doc.GetRoot(), "Missing"), nullptr);
    EXPECT_STREQ(doc.GetText(doc.GetRoot(), "C"), "x");
    // Only direct children are searched.
    EXPECT_EQ(doc.GetText(doc.GetDocument(), "C"), nullptr);
}

TEST(XMLBase, AnsiDocuments)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "T", "\xC3\xA4\xE2\x82\xAC")); // a-umlaut, euro
    // Starts as true, so the check below also proves that a save without loss writes the flag.
    bool lossy = true;
    const std::string ansi = doc.SaveToText(true, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_NE(ansi.find("encoding=\"windows-1252\""), std::string::npos) << ansi;
    EXPECT_EQ(ansi.find("utf-8"), std::string::npos);
    // One byte for each character: E4 is the a-umlaut and 80 the euro sign in windows-1252.
    EXPECT_NE(ansi.find("<T><![CDATA[\xE4\x80]]></T>"), std::string::npos) << ansi;

    XMLBase back;
    ASSERT_TRUE(back.LoadFromText(ansi.c_str()));
    EXPECT_STREQ(back.GetText(back.GetRoot(), "T"), "\xC3\xA4\xE2\x82\xAC");

    // A character windows-1252 lacks is replaced, and the caller is told.
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "Han", "\xE4\xB8\xAD"));
    ASSERT_NE(doc.SaveToText(true, &lossy), nullptr);
    EXPECT_TRUE(lossy);

    // A control byte in an ANSI document is dropped on load; in a UTF-8 document the library
    // rejects it.
    const std::string withCtl = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><R><T><![CDATA[a\x01\xE4]]></T></R>";
    ASSERT_TRUE(back.LoadFromText(withCtl.c_str()));
    // The 01 byte is gone and the single byte E4 has become the UTF-8 pair C3 A4.
    EXPECT_STREQ(back.GetText(back.GetRoot(), "T"), "a\xC3\xA4");
    EXPECT_FALSE(back.LoadFromText("<?xml version=\"1.0\"?><R><T><![CDATA[a\x01]]></T></R>"));
}

TEST(XMLBase, EncodingPhraseInATextDoesNotMakeAnAnsiDocument)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    // If the phrase in the text were taken for the declaration, the UTF-8 pair C3 A4 would be
    // converted as two windows-1252 characters and come back as four bytes.
    ASSERT_TRUE(doc.AddText(doc.GetRoot(), "T", "encoding=\"windows-1252\" \xC3\xA4"));
    XMLBase back;
    ASSERT_TRUE(back.LoadFromText(SaveText(doc, false).c_str()));
    EXPECT_STREQ(back.GetText(back.GetRoot(), "T"), "encoding=\"windows-1252\" \xC3\xA4");
}

TEST(XMLBase, Binaries)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    mxml_node_t* root = doc.GetRoot();
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    ASSERT_TRUE(doc.AddBinary(root, "B", bytes, 3));
    ASSERT_TRUE(doc.AddBinary(root, "Empty", nullptr, 0));
    // Every byte value once, so each hex digit occurs in both the high and the low place.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    ASSERT_TRUE(doc.AddBinary(root, "All", all.data(), all.size()));
    const std::string text = SaveText(doc, false);
    EXPECT_NE(text.find("<B><![CDATA[00abff]]></B>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Empty><![CDATA[]]></Empty>"), std::string::npos) << text;

    for (bool ansi : {false, true}) {
        XMLBase back;
        ASSERT_TRUE(back.LoadFromText(SaveText(doc, ansi).c_str()));
        // 99 is a marker: the length has to be overwritten on success and on failure alike.
        size_t len = 99;
        const uint8_t* got = back.GetBinary(back.GetRoot(), "B", &len);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(got, got + len), std::vector<uint8_t>(bytes, bytes + 3));
        std::vector<uint8_t> out;
        EXPECT_TRUE(back.GetBinary(back.GetRoot(), "All", out));
        EXPECT_EQ(out, all);
        // An empty binary is stored, but reads back as null with length 0, the same result as for
        // invalid data.
        EXPECT_EQ(back.GetBinary(back.GetRoot(), "Empty", &len), nullptr);
        EXPECT_EQ(len, 0u);
    }

    struct Case {
        const char* cdata;
        bool ok;
    };
    // Digits of either case are accepted. The others fail on a non-digit in the last place, on an
    // odd count and on no digits at all, and a failure also sets the length to 0.
    const Case cases[] = {{"00ABff", true}, {"00aG", false}, {"0ab", false}, {"zz", false}};
    for (const Case& c : cases) {
        XMLBase d;
        const std::string xml = std::string("<?xml version=\"1.0\"?><R><B><![CDATA[") + c.cdata + "]]></B></R>";
        ASSERT_TRUE(d.LoadFromText(xml.c_str()));
        size_t len = 99;
        const uint8_t* got = d.GetBinary(d.GetRoot(), "B", &len);
        EXPECT_EQ(got != nullptr, c.ok) << c.cdata;
        EXPECT_EQ(len, c.ok ? 3u : 0u) << c.cdata;
    }
}

TEST(XMLBase, Int64AndFileTimes)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    mxml_node_t* root = doc.GetRoot();
    // The last value has low half 1 and high half all ones, so mixing up the halves or extending
    // the sign of the wrong one would show.
    const int64_t values[] = {0, 1, -1, INT64_MIN, INT64_MAX, 0x80000000LL, int64_t(0xFFFFFFFF00000001ull)};
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(doc.AddInt64(root, ("V" + std::to_string(i)).c_str(), values[i]));
    // The last entry has a low half of all ones and a high half of 1. Read back as signed -1 and
    // widened carelessly, the low half would overwrite the high one.
    const uint64_t fileTimes[] = {0, 132537600000000000ull, ~0ull, 0x00000001FFFFFFFFull};
    for (size_t i = 0; i < std::size(fileTimes); ++i)
        ASSERT_TRUE(doc.AddFileTime(root, ("F" + std::to_string(i)).c_str(), fileTimes[i]));

    const std::string text = SaveText(doc, false);
    // Both halves are written as signed 32-bit numbers, hence -1 for FFFFFFFF.
    EXPECT_NE(text.find("<V6 N64Low=\"1\" N64High=\"-1\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<F2 FTLow=\"-1\" FTHigh=\"-1\" />"), std::string::npos) << text;

    XMLBase back;
    ASSERT_TRUE(back.LoadFromText(text.c_str()));
    for (size_t i = 0; i < std::size(values); ++i) {
        // 7 is not in the table, so a getter that reports success without writing is caught.
        int64_t v = 7;
        EXPECT_TRUE(back.GetInt64(back.GetRoot(), ("V" + std::to_string(i)).c_str(), &v));
        EXPECT_EQ(v, values[i]);
    }
    for (size_t i = 0; i < std::size(fileTimes); ++i) {
        uint64_t ft = 7;
        EXPECT_TRUE(back.GetFileTime(back.GetRoot(), ("F" + std::to_string(i)).c_str(), &ft));
        EXPECT_EQ(ft, fileTimes[i]);
    }

    hvk::platform::FILETIME st {};
    EXPECT_TRUE(back.GetFileTime(back.GetRoot(), "F3", &st));
    EXPECT_EQ(st.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(st.dwHighDateTime, 1u);
    // High half 80000000 shifted up by 32 bits plus low half 5 gives the packed value expected
    // below.
    ASSERT_TRUE(back.AddFileTime(back.GetRoot(), "F4", hvk::platform::FILETIME {5, 0x80000000u}));
    uint64_t packed = 0;
    EXPECT_TRUE(back.GetFileTime(back.GetRoot(), "F4", &packed));
    EXPECT_EQ(packed, 0x8000000000000005ull);

    // Either attribute missing fails; an unsigned spelling still gives its 32 bits.
    ASSERT_TRUE(back.LoadFromText("<?xml version=\"1.0\"?><R><A N64Low=\"1\"/><B FTLow=\"4294967295\" "
                                  "FTHigh=\"2\"/></R>"));
    int64_t v = 0;
    EXPECT_FALSE(back.GetInt64(back.GetRoot(), "A", &v));
    uint64_t ft = 0;
    EXPECT_TRUE(back.GetFileTime(back.GetRoot(), "B", &ft));
    // 4294967295 is FFFFFFFF in the low half, and the 2 of the high half stands above it.
    EXPECT_EQ(ft, 0x2FFFFFFFFull);
}

TEST(XMLBase, AttributesAndElements)
{
    XMLBase doc;
    ASSERT_TRUE(doc.Create("R"));
    mxml_node_t* root = doc.GetRoot();
    EXPECT_TRUE(XMLBase::SetAttrInt(root, "Ver", 3));
    // Setting an attribute again replaces its value; the getter below must see -7, not 3.
    EXPECT_TRUE(XMLBase::SetAttrInt(root, "Ver", -7));
    int32_t v = 0;
    EXPECT_TRUE(XMLBase::GetAttrInt(root, "Ver", &v));
    EXPECT_EQ(v, -7);
    EXPECT_FALSE(XMLBase::GetAttrInt(root, "None", &v));
    EXPECT_FALSE(XMLBase::SetAttrInt(nullptr, "Ver", 1));

    mxml_node_t* a = doc.AddElement(root, "A");
    ASSERT_TRUE(doc.AddText(root, "T", "x"));
    mxml_node_t* a2 = doc.AddElement(root, "A");
    // Of two elements with the same name the first in document order is found.
    EXPECT_EQ(XMLBase::FindElement(root, "A"), a);
    EXPECT_EQ(XMLBase::GetChildCount(root), 3);
    EXPECT_EQ(XMLBase::GetFirstChild(root), a);
    mxml_node_t* t = XMLBase::GetNextSibling(root, a);
    EXPECT_EQ(XMLBase::GetNextSibling(root, t), a2);
    EXPECT_EQ(XMLBase::GetNextSibling(root, a2), nullptr);
    EXPECT_EQ(XMLBase::GetNextSibling(a, t), nullptr); // not a child of a
    // The CDATA child of T is not an element.
    EXPECT_EQ(XMLBase::GetChildCount(t), 1);
    // GetChildCount does count the CDATA node, but FindElement must not return it, even when asked
    // for the section's opening mark and content as a name.
    EXPECT_EQ(XMLBase::FindElement(t, "![CDATA[x"), nullptr);

    // Removes only the first match, which leaves a2 as the next A to be found.
    EXPECT_TRUE(XMLBase::DeleteElement(root, "A"));
    EXPECT_EQ(XMLBase::FindElement(root, "A"), a2);
    EXPECT_FALSE(XMLBase::DeleteElement(root, "Missing"));
    EXPECT_EQ(doc.AddElement(root, nullptr), nullptr);
}

TEST(XMLBase, LoadingBadOrOddInput)
{
    XMLBase doc;
    EXPECT_FALSE(doc.LoadFromText(nullptr));
    EXPECT_FALSE(doc.LoadFromText(""));
    EXPECT_FALSE(doc.LoadFromText("not xml"));
    // A declaration without a root element is not a document.
    EXPECT_FALSE(doc.LoadFromText("<?xml version=\"1.0\"?>"));
    EXPECT_FALSE(doc.LoadFromText("<?xml version=\"1.0\"?><R><A></R>"));

    // Bytes after a NUL are not part of the document.
    const char data[] = "<?xml version=\"1.0\"?><R><T><![CDATA[ok]]></T></R>\0garbage<";
    // The length leaves out the terminator that the compiler adds but includes the NUL in the
    // middle and the bytes after it, so the loader itself has to stop at that NUL.
    ASSERT_TRUE(doc.LoadFromData(data, sizeof data - 1));
    EXPECT_STREQ(doc.GetText(doc.GetRoot(), "T"), "ok");

    // Whitespace in front of the root element still finds the root.
    ASSERT_TRUE(doc.LoadFromText("<?xml version=\"1.0\"?>\r\n  <R>\n <T><![CDATA[x]]></T>\n</R>\n"));
    EXPECT_STREQ(mxmlGetElement(doc.GetRoot()), "R");
    EXPECT_STREQ(doc.GetText(doc.GetRoot(), "T"), "x");

    // Reuse after a failed load.
    EXPECT_FALSE(doc.LoadFromText("<"));
    // The failed load has also dropped the document loaded before it: the root is null, not the
    // old R.
    EXPECT_EQ(doc.GetRoot(), nullptr);
    ASSERT_TRUE(doc.Create());
}

TEST(XMLBase, ATextThatTurnsToUtf16IsReadNoFurtherThanItsEnd)
{
    // A byte order mark inside a text makes the library read two or four bytes a character;
    // with the text's end at an odd place that read would cross the terminator. Each text sits
    // right in front of a page the process may not read.
    const std::string texts[] = {
        std::string("<?xmln?>oot><T\xfe\xff\xc1\x90]]>\x8b\xc1\xc3T\x01\xf1,\xb4<$\xfe\xff\xc1\x90]][\xff><o/otX\n"),
        std::string("<?xml?><r>\xff\xfe<\0a", 16),
        std::string("<?xml?><r>\xff\xfe<\0a\0", 17),
        std::string("<r>\xff\xfe\0\xd8", 7),
        std::string("<r>\xfe\xff\xd8", 6),
    };
    for (const std::string& text : texts) {
        // One byte more than the text, for the terminator.
        GuardedBuffer buffer(text.size() + 1);
        // Copying by size keeps the NULs inside a text, where a string copy would stop at the
        // first.
        std::memcpy(buffer.Data(), text.c_str(), text.size() + 1);
        XMLBase doc;
        // Neither result is checked, since these inputs need not load; what counts is that no read
        // goes past the buffer. The first call has to find the end by the terminator, the second
        // is given the length.
        doc.LoadFromText(reinterpret_cast<const char*>(buffer.Data()));
        doc.LoadFromData(buffer.Data(), text.size());
    }
}

TEST(XMLBase, HexHelpers)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // 255 marks a character that is no hex digit, and the terminating NUL is one of those.
    EXPECT_EQ(HexDigitValue('g'), 255);
    EXPECT_EQ(HexDigitValue('\0'), 255);
    const uint8_t b[] = {0x12, 0xEF};
    EXPECT_EQ(XMLBase::BytesToHexText(b, 2), "12ef");
    EXPECT_EQ(XMLBase::BytesToHexText(b, 0), "");
    std::vector<uint8_t> out;
    EXPECT_TRUE(XMLBase::HexTextToBytes("12eF", 4, out));
    EXPECT_EQ(out, std::vector<uint8_t>({0x12, 0xEF}));
    EXPECT_FALSE(XMLBase::HexTextToBytes("12e", 3, out));
    // A failed conversion empties the output, so the two bytes from the call before are not left
    // in it.
    EXPECT_TRUE(out.empty());
}

} // namespace
