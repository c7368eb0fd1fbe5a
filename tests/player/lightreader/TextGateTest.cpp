// The gate that passes a recording over when a word of the search stands nowhere in the bytes
// of its notes and bookmark chunks: which searches it decides and which bytes it lets through.
#include "TextGate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FFindPrm Prm(const char* text, uint32_t phonetic = 0)
{
    FFindPrm p;
    p.strText = text;
    p.nPhonAlg = phonetic;
    return p;
}

const std::string kMarks = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><bm IDMARK=\"2\"><PUBLNOTE><![CDATA[The "
                           "Witness was sworn]]></PUBLNOTE></bm></Root>";
const std::string kNotes = "<Root><NOTE><![CDATA[Case4711 adjourned]]></NOTE></Root>";

TEST(TextGate, DecidesOnPlainWordsOfAPlainSearch)
{
    struct Case {
        const char* name;
        FFindPrm prm;
        bool active;
        bool mayHold;
    } cases[] = {
        {"a word in the bookmarks, in another case", Prm("WITNESS"), true, true},
        {"a word in the notes", Prm("case4711"), true, true},
        {"every word must stand somewhere", Prm("witness bailiff"), true, false},
        {"the heading the reader gives the notes", Prm("notes"), true, true},
        {"a phonetic search finds other spellings", Prm("bailiff", 1), false, true},
        {"a date in digits may come from a date field", Prm("20260304"), false, true},
        {"a word with a character beyond ASCII", Prm("caf\xC3\xA9"), false, true},
        {"a phrase", Prm("\"was sworn\""), false, true},
        {"no text", Prm(""), false, true},
    };
    for (const Case& c : cases) {
        const CTextGate gate(c.prm);
        EXPECT_EQ(gate.IsActive(), c.active) << c.name;
        EXPECT_EQ(gate.MayHold(kNotes, kMarks), c.mayHold) << c.name;
    }
}

TEST(TextGate, LetsThroughBytesThatMayNotShowTheText)
{
    const CTextGate gate(Prm("redacted"));
    ASSERT_FALSE(gate.MayHold(kNotes, kMarks));
    // The reader cuts play-list tags out of a note, joining what stood around them.
    EXPECT_TRUE(gate.MayHold(kNotes, "<![CDATA[red<play_skip>acted]]>"));
    // ... also where the note is written as escaped character data, and a character reference
    // may stand for a letter of the word.
    EXPECT_TRUE(gate.MayHold(kNotes, "<PUBLNOTE>red&lt;play_skip&gt;acted</PUBLNOTE>"));
    EXPECT_TRUE(gate.MayHold(kNotes, "<PUBLNOTE>red&#97;cted</PUBLNOTE>"));
    // Control characters are dropped, windows-1252 texts converted.
    EXPECT_TRUE(gate.MayHold(kNotes,
        std::string("<![CDATA[red\x01"
                    "acted]]>")));
    EXPECT_TRUE(gate.MayHold("<?xml version=\"1.0\" encoding=\"windows-1252\"?><Root/>", kMarks));
}

} // namespace
