// The one-pass reader of the bookmark document against the node-tree reader: the writer's
// documents it must read itself, odd and damaged ones it reads or declines, and whichever it
// does, the bookmarks (or the error) of a read are those the tree gives.
#include "HvkBookStream.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The writer and both readers get this one wave, 2 bytes a sample (16000 / 8000), so a difference
// between two outcomes cannot come from the format.
const HvkWaveFields kStreamWave {8000, 16000, 2};
// The lowest version in the writer's table below whose text the one-pass reader takes; 1900 there
// is already left to the tree.
constexpr uint32_t kVersion = 2100;

// Everything a read leaves behind, held by value so that two reads of the same text can be
// compared after both are done.
struct Outcome {
    bool ok = false;
    CHvkBook book;
    std::string error;
};

// A book that is not empty before the read: the readers append to it.
CHvkBook Before()
{
    // Neither the id 99 nor the edit version 5 occurs in the documents written here, so a reader
    // that clears the book, or one that leaves half a read in it, is noticed.
    CHvkBook b;
    CHvkBookMark m;
    m.nId = 99;
    m.strPublNote = "kept";
    b.marks.push_back(m);
    b.nEditVer = 5;
    return b;
}

// The error as the reader left it, without the time it was taken at (two readings may fall
// in different seconds).
std::string Untimed(const COneErrInfo& err)
{
    std::string text = err.GetText();
    const size_t at = text.find("Time: ");
    if (at != std::string::npos) {
        // Cuts from the label through its line break: with the label at 10 and the break at 30, 22
        // characters go. Without a break the rest of the text goes, and a text without the label
        // stays whole.
        const size_t end = text.find("\r\n", at);
        text.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    }
    return text;
}

// What one of the two entries (the tree reader alone, or the one-pass reader before it) makes
// of the text.
template<typename Parse> Outcome Parsed(Parse parse, std::string_view text, uint32_t v)
{
    Outcome o;
    // Each read starts from its own copy of the same book and a new error object, so the second
    // read of a pair sees nothing of the first.
    o.book = Before();
    COneErrInfo err;
    // The length goes along with the pointer because the text may be a prefix of a longer buffer,
    // with no zero behind it.
    o.ok = parse(v, kStreamWave, text.data(), text.size(), o.book, &err);
    o.error = Untimed(err);
    return o;
}

// The tree's outcome is the expected side of the comparisons below.
Outcome Tree(std::string_view text, uint32_t v = kVersion)
{
    return Parsed(&CHvkBook::ParseXmlTree, text, v);
}

// Uses the entry that may try the one-pass reader first. Its outcome does not tell which reader
// did the work; StreamTakes answers that.
Outcome Combined(std::string_view text, uint32_t v = kVersion)
{
    return Parsed(&CHvkBook::ParseXml, text, v);
}

// Whether the one-pass reader takes the text; a declined text leaves the book as it was.
bool StreamTakes(std::string_view text, uint32_t v = kVersion)
{
    CHvkBook book = Before();
    // Calls the one-pass reader directly, with no tree reader behind it that would hide a declined
    // text.
    const bool took = CHvkBookStream(v, kStreamWave).Read(text, book);
    // The readers append, so marks left by a declined read would stand in front of those a second
    // read adds to the same book. The edit version and the two flags must be untouched for the
    // same reason.
    if (!took) {
        const CHvkBook before = Before();
        EXPECT_EQ(book.marks, before.marks);
        EXPECT_EQ(book.nEditVer, before.nEditVer);
        EXPECT_FALSE(book.bHasEvents || book.bHasSealMarks);
    }
    return took;
}

// Uses EXPECT throughout, so one odd document reports every field that differs. The book is
// compared after a failed read as well, since what a failure leaves in it must also agree.
void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what)
{
    EXPECT_EQ(a.ok, b.ok) << what;
    EXPECT_EQ(a.error, b.error) << what;
    EXPECT_EQ(a.book.marks, b.book.marks) << what;
    EXPECT_EQ(a.book.nEditVer, b.book.nEditVer) << what;
    EXPECT_EQ(a.book.bHasEvents, b.book.bHasEvents) << what;
    EXPECT_EQ(a.book.bHasSealMarks, b.book.bHasSealMarks) << what;
}

CHvkBookMark Mark(int32_t id, int64_t pos)
{
    CHvkBookMark m;
    m.nId = id;
    m.nPos = pos;
    // The times follow from the id, which gives each mark its own, and the local time is set apart
    // from the UTC one so that mixing up the two fields would show.
    m.ftCrUtc = 0x01DB2C3D4E5F6071ull + uint64_t(id);
    m.ftCrLoc = m.ftCrUtc + 36000000000ull;
    return m;
}

// Every kind of mark with every field the writer stores, texts that need care in XML included.
CHvkBook RichBook()
{
    CHvkBook b;
    b.nEditVer = 17;
    CHvkBookMark note = Mark(2, 1600);
    // Holds quotes, angle brackets and an ampersand, and twice the sequence that ends a CDATA
    // section, which cannot stand inside a single section. The bytes at the end are a two-byte and
    // a four-byte UTF-8 character.
    note.strPublNote = "the witness said \"<no>\" & left ]]> twice ]]]]> \xC3\xBC\xF0\x9F\x93\x9C";
    note.strPrivNote = "private\tnote\nsecond line";
    note.strSpeaker = "Judge Harlow";
    note.nColor = 0x00FF8040;
    // The top bit is set, so the flags survive only if they are read as an unsigned 32-bit number.
    note.dwFlags = 0x80000001u;
    // A value in the top four bits is combined with a running number below it. The shift is done
    // unsigned because 10 << 28 and 13 << 28 do not fit a signed int; the attachment's id,
    // 2684354565, becomes -1610612731, so negative ids are covered too.
    CHvkBookMark event = Mark(int32_t(1u << 28 | 3), 3200);
    CHvkBookMark docket = Mark(int32_t(5u << 28 | 4), 4800);
    docket.nDockType = 3;
    // Character 1 parts the two halves of the text. XML 1.0 does not allow that character, and the
    // table of odd documents has a raw one in a SPEAKER text declined.
    docket.strPublNote = "field one\x01value two";
    CHvkBookMark attach = Mark(int32_t(10u << 28 | 5), 6400);
    attach.strAttachName = "exhibit 4.pdf";
    // This position and the size below exceed 32 bits (4294967295 at most), so losing the high
    // half of either would show.
    attach.nDataPos = 123456789012ll;
    attach.nAttachSize = 5000000000ll;
    attach.dwFlags = attach.dwAttachFlags = 2;
    CHvkBookMark cut = Mark(int32_t(13u << 28 | 6), 8000);
    cut.strPublNote = "names of minors";
    cut.nPlayMode = 3;
    cut.nDataPos = 99;
    CHvkBookMark seal = Mark(int32_t(6u << 28 | 7), 9600);
    seal.nDataPos = 4242;
    CHvkBookMark unset = Mark(8, 0);
    // Position 0 is also a valid position, so the flag alone tells that this one is unset.
    unset.bPosUnset = true;
    b.marks = {note, event, docket, attach, cut, seal, unset};
    return b;
}

std::string Written(const CHvkBook& b, uint32_t v)
{
    std::string text;
    COneErrInfo err;
    // A failed build is reported but does not stop the caller, which then goes on with whatever
    // text there is.
    EXPECT_TRUE(CHvkBook::BuildXml(v, kStreamWave, b, text, &err)) << err.GetText();
    return text;
}

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Nothing stands between the declaration and the body, as a line break there already makes the
// one-pass reader decline.
std::string Doc(const std::string& body)
{
    return std::string(kDecl) + body;
}

} // namespace

TEST(HvkBookStream, WriterDocumentsOfEveryVersionReadAsTheTreeReadsThem)
{
    // Below 21.00 the writer stores the ANSI form, which only the tree reader converts.
    const struct {
        uint32_t version;
        bool streamTakes;
    } cases[] = {{2100, true}, {2200, true}, {1900, false}, {1200, false}, {800, false}};
    for (const auto& c : cases) {
        const std::string text = Written(RichBook(), c.version);
        const std::string what = "version " + std::to_string(c.version);
        // Pins which reader does the work. The comparison below would pass just as well if the
        // one-pass reader declined everything.
        EXPECT_EQ(StreamTakes(text, c.version), c.streamTakes) << what;
        const Outcome tree = Tree(text, c.version);
        // Two reads that fail alike would compare equal, so the reference has to succeed first.
        ASSERT_TRUE(tree.ok) << what;
        ExpectSame(Combined(text, c.version), tree, what);
    }
    const Outcome back = Combined(Written(RichBook(), kVersion));
    // The mark put in by Before() stays at index 0 and the seven of RichBook() follow, eight in
    // all; index 1 is therefore the note.
    ASSERT_EQ(back.book.marks.size(), RichBook().marks.size() + 1);
    EXPECT_EQ(back.book.marks[1].strPublNote, RichBook().marks[0].strPublNote);
    EXPECT_EQ(back.book.nEditVer, 17);
    // RichBook() sets neither flag, so both must come out of the read itself.
    EXPECT_TRUE(back.book.bHasEvents);
    EXPECT_TRUE(back.book.bHasSealMarks);
}

TEST(HvkBookStream, OddDocumentsReadOrFailAsTheTreeReadsThem)
{
    const std::string bm
        = "<bm IDMARK=\"2\"><POSMARK N64Low=\"80\" N64High=\"0\" /><PUBLNOTE><![CDATA[a]]></PUBLNOTE></bm>";
    // In "sections joined" the pieces "a]]", ">b" and an empty one make the text "a]]>b", which is
    // how a section's end mark can be stored at all.
    const struct {
        const char* name;
        // A std::string rather than a char pointer, so that the rows with a NUL keep what follows
        // it.
        std::string text;
        // False means only that the one-pass reader leaves the text to the tree, not that the text
        // is unreadable; whether it reads or fails is settled by comparing with the tree.
        bool streamTakes;
    } cases[] = {
        {"plain", Doc("<Root>" + bm + "</Root>"), true},
        {"empty root", Doc("<Root/>"), true},
        {"root with its edit version only", Doc("<Root EDITVER=\"-3\"></Root>"), true},
        {"single quotes and blanks in tags", Doc("<Root ><bm\tIDMARK='7'\n COLOR = \"1\"/></Root>"), false},
        {"single quotes", Doc("<Root><bm IDMARK='7' COLOR='12' ><POSMARK N64Low='8' N64High='1'/></bm></Root>"), true},
        {"sections joined",
            Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[a]]]]><![CDATA[>b]]><![CDATA[]]></SPEAKER></bm></Root>"),
            true},
        {"first of a name counts",
            Doc("<Root><bm IDMARK=\"2\"><SPEAKER/><SPEAKER><![CDATA[late]]></SPEAKER><POSMARK N64Low=\"4\"/>"
                "<POSMARK N64Low=\"8\" N64High=\"0\"/></bm></Root>"),
            true},
        {"unknown children and any element name",
            Doc("<Root><mark IDMARK=\"2\"><EXTRA A=\"1\"><![CDATA[x]]></EXTRA></mark></Root>"), true},
        {"numbers with blanks, signs and junk",
            Doc("<Root><bm IDMARK=\" +12xy\" COLOR=\"-1\" FLAGMARK=\"4294967295\" DOCKTYPE=\"99999999999\"/></Root>"),
            true},
        {"no id", Doc("<Root><bm COLOR=\"1\"/></Root>"), false},
        {"no declaration", "<Root>" + bm + "</Root>", false},
        {"no declaration, one level deeper", "<Root><Top>" + bm + "</Top></Root>", false},
        {"ANSI declared",
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Root><bm "
            "IDMARK=\"2\"><SPEAKER><![CDATA[\xFC]]></SPEAKER></bm></Root>",
            false},
        {"byte order mark", "\xEF\xBB\xBF" + Doc("<Root>" + bm + "</Root>"), false},
        {"byte order mark inside a text",
            Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[a\xEF\xBB\xBF"
                "b]]></SPEAKER></bm></Root>"),
            false},
        {"control character", Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[a\x01]]></SPEAKER></bm></Root>"), false},
        {"malformed UTF-8", Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[\xC3(]]></SPEAKER></bm></Root>"), false},
        {"overlong UTF-8", Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[\xC0\xAF]]></SPEAKER></bm></Root>"), false},
        {"NUL ends the text", Doc("<Root>" + bm + "</Root>") + std::string(1, '\0') + "<junk", true},
        {"NUL inside", Doc("<Root>") + std::string(1, '\0') + bm + "</Root>", false},
        {"entity in an attribute", Doc("<Root><bm IDMARK=\"&#50;\" COLOR=\"&amp;1\"/></Root>"), false},
        {"unknown entity", Doc("<Root><bm IDMARK=\"2&nbsp;\"/></Root>"), false},
        {"character data in a text", Doc("<Root><bm IDMARK=\"2\"><SPEAKER>plain &amp; text</SPEAKER></bm></Root>"),
            false},
        {"blank before a section", Doc("<Root><bm IDMARK=\"2\"><SPEAKER> <![CDATA[a]]></SPEAKER></bm></Root>"), false},
        {"blanks between marks", Doc("<Root>\n  " + bm + "\n</Root>"), false},
        {"blank behind the declaration", Doc("\n<Root>" + bm + "</Root>"), false},
        {"blank in front", " " + Doc("<Root>" + bm + "</Root>"), false},
        {"comment", Doc("<Root><!-- c -->" + bm + "</Root>"), false},
        {"section among the marks", Doc("<Root><![CDATA[x]]>" + bm + "</Root>"), false},
        {"doctype", Doc("<!DOCTYPE Root><Root>" + bm + "</Root>"), false},
        {"processing instruction", Doc("<Root><?pi x?>" + bm + "</Root>"), false},
        {"text behind the root", Doc("<Root>" + bm + "</Root>trailing"), false},
        {"second root", Doc("<Root>" + bm + "</Root><Root/>"), false},
        {"nested element in a text", Doc("<Root><bm IDMARK=\"2\"><SPEAKER><b/></SPEAKER></bm></Root>"), false},
        {"duplicate attribute", Doc("<Root><bm IDMARK=\"2\" IDMARK=\"3\"/></Root>"), false},
        {"duplicate attribute apart", Doc("<Root><bm IDMARK=\"2\" COLOR=\"5\" DOCKTYPE=\"1\" COLOR=\"6\"/></Root>"),
            false},
        {"attribute without value", Doc("<Root><bm IDMARK/></Root>"), false},
        {"unquoted value", Doc("<Root><bm IDMARK=2/></Root>"), false},
        {"markup in a value", Doc("<Root><bm IDMARK=\"2>\"/></Root>"), false},
        {"attributes run together", Doc("<Root><bm IDMARK=\"2\"COLOR=\"3\"/></Root>"), false},
        {"mismatched close", Doc("<Root><bm IDMARK=\"2\"></mb></Root>"), false},
        {"close with a blank", Doc("<Root><bm IDMARK=\"2\"></bm ></Root>"), false},
        {"unclosed section", Doc("<Root><bm IDMARK=\"2\"><SPEAKER><![CDATA[a</SPEAKER></bm></Root>"), false},
        {"only a declaration", std::string(kDecl), false},
        {"unclosed declaration", "<?xml version=\"1.0\"<Root/>", false},
        {"empty", std::string(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamTakes(c.text), c.streamTakes) << c.name;
        ExpectSame(Combined(c.text), Tree(c.text), c.name);
    }
}

// A recording cut short, or a chunk of it: every prefix of a document fails or reads as the
// tree reads it, and the one-pass reader takes none but the whole.
TEST(HvkBookStream, EveryCutOfADocumentReadsAsTheTreeReadsIt)
{
    CHvkBook small;
    // The note with its split sections, the attachment and the cut give many different places to
    // cut at, while the text stays short enough to be parsed three times for each length.
    small.marks = {RichBook().marks[0], RichBook().marks[3], RichBook().marks[4]};
    const std::string text = Written(small, kVersion);
    // If the whole text were declined, declining its prefixes would prove nothing.
    ASSERT_TRUE(StreamTakes(text));
    // Runs from the empty text to one byte short of the whole.
    for (size_t n = 0; n < text.size(); ++n) {
        // The rest of the document still lies behind the view, so a reader that runs past its
        // length would find valid text there and give itself away.
        const std::string_view cut(text.data(), n);
        const std::string what = "cut at " + std::to_string(n);
        EXPECT_FALSE(StreamTakes(cut)) << what;
        ExpectSame(Combined(cut), Tree(cut), what);
    }
}

// The demonstration recordings the build makes: each bookmark chunk ("mark#bgn", instance, the
// document, "mark#end") reads alike either way (skipped when the samples were not built).
TEST(HvkBookStream, TheBuildsSamplesReadAsTheTreeReadsThem)
{
    std::vector<std::string> paths;
    // The working directory of the run is not fixed, so the samples are looked for from several
    // places; those that exist are all read.
    for (const char* dir : {"../../sample", "sample", "build/sample"})
        for (const char* name : {"court-sample.hvk", "court-sample-video.hvk"})
            if (std::filesystem::exists(std::string(dir) + "/" + name))
                paths.push_back(std::string(dir) + "/" + name);
    if (paths.empty())
        GTEST_SKIP() << "no sample recording built";
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int chunks = 0;
        for (size_t at = bytes.find("mark#bgn"); at != std::string::npos; at = bytes.find("mark#bgn", at + 1)) {
            // Eight characters of the opening mark and four bytes of the instance stand before the
            // document.
            const size_t body = at + 12;
            const size_t end = bytes.find("mark#end", body);
            // An opening mark without a closing one behind it has no document to read.
            if (end == std::string::npos)
                continue;
            const std::string_view text(bytes.data() + body, end - body);
            ++chunks;
            EXPECT_TRUE(StreamTakes(text)) << path;
            const Outcome tree = Tree(text);
            EXPECT_TRUE(tree.ok) << path;
            // One mark is there before the read, so more than one means the sample gave at least
            // one of its own.
            EXPECT_GT(tree.book.marks.size(), 1u) << path;
            ExpectSame(Combined(text), tree, path);
        }
        // Without this a sample holding no bookmark chunk would pass unchecked.
        EXPECT_GT(chunks, 0) << path;
    }
}
