// The one-line form of the edit operations' XML: documents saved by the XML layer with the texts
// notes really hold come out without CR, LF or the command separator, and a standard XML reader
// reads every value back as it was.
#include "EdOpText.h"
#include "VqsProtocol.h"
#include "XMLBase.h"
#include "XmlLeaves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EdOpText, SavedDocumentsBecomeOneLineAndReadBackEqual)
{
    const char* const texts[] = {
        "one line",
        "first\r\nsecond\r\n\r\nfourth",
        "bare\nfeeds\rand returns",
        "holds the separator [1E7XBPFXUD] inside",
        "ends a section ]]> and\r\ngoes on",
        "<markup> & 'quotes' \"double\"\r\n",
        "caf\xc3\xa9 \xe2\x82\xac\r\nnext",
        "\r\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        XMLBase x;
        ASSERT_TRUE(x.Create("FIXNOTA"));
        ASSERT_TRUE(XMLBase::SetAttrInt(x.GetRoot(), "Changed", 1));
        mxml_node_t* item = x.AddElement(x.GetRoot(), "ITEM");
        ASSERT_TRUE(item);
        ASSERT_TRUE(x.AddText(item, "TL", "Title"));
        ASSERT_TRUE(x.AddText(item, "DF", text));
        const char* saved = x.SaveToText(false);
        ASSERT_TRUE(saved);
        std::string line;
        ASSERT_TRUE(EdOpText::OneLine(saved, &line)) << saved;
        EXPECT_TRUE(VqsProtocol::IsSafeValue(line)) << line;
        const auto leaves = XmlLeaves(line);
        ASSERT_EQ(leaves.size(), 2u) << line;
        EXPECT_EQ(leaves[0], (std::pair<std::string, std::string>("TL", "Title")));
        EXPECT_EQ(leaves[1], (std::pair<std::string, std::string>("DF", text)));
    }
}

TEST(EdOpText, LineBreaksInAttributesAndLayoutAndTextsThatCannotBeCarried)
{
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    const Case cases[] = {
        // An attribute value keeps its line break as a reference; layout between attributes
        // and around the root is white space.
        {"<?xml version=\"1.0\"?>\n<a x=\"1\r\n2\"\ny=\"3\">t</a>\n", true,
            "<?xml version=\"1.0\"?><a x=\"1&#13;&#10;2\" y=\"3\">t</a>"},
        {"<a><!-- a\ncomment --><b/></a>\r\n", true, "<a><!-- a comment --><b/></a>"},
        {"<a>text\r\nin an element</a>", true, "<a>text&#13;&#10;in an element</a>"},
        {"<a><![CDATA[no break]]></a>\n", true, "<a><![CDATA[no break]]></a>"},
        {"<a><![CDATA[never closed\n</a>", false, ""},
        {"<a x=\"never closed\n", false, ""},
        {"<a>[1E7XBPFXUD]</a>", true, "<a>&#91;1E7XBPFXUD]</a>"},
        {"<!DOCTYPE a [1E7XBPFXUD]><a/>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out = "before";
        EXPECT_EQ(EdOpText::OneLine(c.in, &out), c.ok);
        EXPECT_EQ(out, c.ok ? std::string(c.out) : std::string("before"));
    }
}

} // namespace
