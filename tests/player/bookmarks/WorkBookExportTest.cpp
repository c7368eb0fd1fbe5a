// Export texts of the bookmark model: the clipboard text and the WAV cue chunks.
#include "WorkBookExport.h"

#include "BookTestUtil.h"
#include "HvkBook.h"
#include "HvkDCutBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Private note and speaker default to empty, so a test can leave them out and compare against a
// line without those parts.
CBookItem Note(uint32_t num, int64_t pos, const char* publ, const char* priv = "", const char* speaker = "")
{
    CBookItem it = MakeItem(BK_BOOKMARK, num, pos);
    it.PublNote = publ;
    it.PrivNote = priv;
    it.Speaker = speaker;
    return it;
}

// Assembles a little-endian value byte by byte, so the chunk buffer needs no alignment and the
// host's byte order does not matter. The top byte is widened to unsigned first, because shifting
// 0x80 or more by 24 as an int would reach the sign bit.
uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

TEST(WorkBookExport, BookTextJoinsLinesAfterTheTime)
{
    CWorkBook wb;
    SetRate(wb);
    // The item lies 75 seconds into the audio, hence the 1:15 below. The line break inside the
    // note must turn into one space, or one bookmark would fill two lines of the clipboard text.
    wb.AddItem(Note(1, 75 * int64_t(kBps), "first line\r\nsecond line"));
    const std::string text = GetBookText(wb, BOOKTXT_PUBL | BOOKTXT_POS, false, false);
    // Comparing from the separator on keeps the exact layout of the time field out of this check.
    // If the separator were missing, substr would throw and the test would fail as well.
    EXPECT_EQ(text.substr(text.find(" ~ ")), " ~ first line second line\r\n");
    EXPECT_NE(text.find("1:15"), std::string::npos) << text;
}

TEST(WorkBookExport, BookTextSpeakerAndPrivateForms)
{
    struct Case {
        uint32_t flags;
        bool join;
        const char* want;
    } cases[] = {
        {BOOKTXT_PUBL | BOOKTXT_PRIV, false, "pub / priv\r\n"},
        {BOOKTXT_PUBL | BOOKTXT_SPEAKER, true, "Judge: pub\r\n"},
        {BOOKTXT_PUBL | BOOKTXT_SPEAKER, false, "Judge ~ pub\r\n"}, {BOOKTXT_PRIV, false, "priv\r\n"},
        {BOOKTXT_EVENTS, false, ""}, // a bookmark is not an event
    };
    // The join flag decides how the speaker is tied to the note: "Judge: pub" with it, "Judge ~
    // pub" without. Each row gets its own model, so no item carries over from one flag set to the
    // next.
    for (const Case& c : cases) {
        CWorkBook wb;
        SetRate(wb);
        wb.AddItem(Note(1, 0, "pub", "priv", "Judge"));
        EXPECT_EQ(GetBookText(wb, c.flags, c.join, false), c.want) << c.flags;
    }
}

// With the extras a redaction's line carries its play list, which reads back to the item's
// play mode and cut set; without them the line is the note alone.
TEST(WorkBookExport, RedactionPlayListWithTheExtras)
{
    const struct {
        int32_t mode;
        const char* tag;
    } cases[] = {{1, "<play_play>"}, {2, "<play_skip>"}, {3, "<play_black>"}, {4, "<play_dist>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CWorkBook wb;
        SetRate(wb);
        CBookItem r = MakeItem(BK_REDACT_BEGIN, 1, 0);
        r.PublNote = "Witness name";
        r.PlayMode = c.mode;
        // Part of these cut values is read back from the exported text further down, so they have
        // to survive being written as tags and parsed again.
        r.Cuts.AudioMask = 5;
        r.Cuts.AudioFlag = 1;
        r.Cuts.Entries[0].Use = true;
        r.Cuts.Entries[0].AreaMode = 1;
        r.Cuts.Entries[0].Width = 40;
        r.Cuts.Entries[0].Height = 30;
        wb.AddItem(r);
        const std::string plain = BookKindName(BK_REDACT_BEGIN) + ": Witness name";
        EXPECT_EQ(GetBookText(wb, BOOKTXT_PUBL, false, false), plain + "\r\n");

        const std::string text = GetBookText(wb, BOOKTXT_PUBL, false, true);
        ASSERT_TRUE(text.starts_with(plain + " " + c.tag + "<play_dist_prm")) << text;
        ASSERT_TRUE(text.ends_with(">\r\n")) << text;
        // Cuts the play list out of the line: the start skips the space after the note, and the
        // length drops that space and the closing CR LF. With a 10-character plain part and a
        // 50-character text, 37 characters from index 11 remain.
        std::string list = text.substr(plain.size() + 1, text.size() - plain.size() - 3);
        int32_t mode = 0;
        CHvkDCutBase cut;
        // The parser removes what it reads from the string, so the empty rest checked below shows
        // that the export wrote nothing the reader leaves behind.
        ParsePlayList(list, mode, cut);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(cut.dwAudioMask, 5u);
        EXPECT_TRUE(cut.entries[0].bUse);
        EXPECT_EQ(cut.entries[0].nWidth, 40);
        EXPECT_TRUE(list.empty()) << list;
    }
}

TEST(WorkBookExport, ControlCharactersOfUserTextAreReplaced)
{
    CWorkBook wb;
    SetRate(wb);
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x01b"
    // would be one character, not a control character and a letter.
    wb.AddItem(Note(1, 0,
        "a\x01"
        "b\x02"
        "c\td"));
    EXPECT_EQ(GetBookText(wb, BOOKTXT_PUBL, false, false), "a b c\td\r\n");
    // The length is passed because the text holds a zero byte that would otherwise end it after
    // "x". The zero, 0x1F and 0x7F each become a space, while the closing CR LF stays.
    EXPECT_EQ(ExportSafeText(std::string("x\0y\x1f\x7fz\r\n", 8)), "x y  z\r\n");
}

TEST(WorkBookExport, WavChunksSizeLayoutAndLastOffset)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(Note(1, 1 * int64_t(kBps), "ab")); // label "ab\0": sub-chunk 7 bytes, padded
    wb.AddItem(Note(2, 2 * int64_t(kBps), "abc"));
    const uint32_t rate = kBps / 2;
    // The call with a null buffer only returns the size needed; the second call fills a buffer of
    // that size. The 16 extra bytes hold a pattern that exposes a write past the end.
    const size_t size = BuildWavCueChunks(wb, nullptr, BOOKTXT_PUBL, &rate);
    std::vector<uint8_t> buf(size + 16, 0xEE);
    ASSERT_EQ(BuildWavCueChunks(wb, buf.data(), BOOKTXT_PUBL, &rate), size);
    EXPECT_EQ(buf[size], 0xEE); // nothing written past the size
    ASSERT_EQ(std::memcmp(buf.data(), "cue ", 4), 0);
    // The chunk body is a four-byte count and 24 bytes for each cue, here 52. A cue's sample
    // offset is its last four bytes, hence the 20 added below.
    EXPECT_EQ(Le32(&buf[4]), 4u + 2 * 24);
    EXPECT_EQ(Le32(&buf[8]), 2u);
    EXPECT_EQ(Le32(&buf[12 + 20]), rate);              // first cue: 1 s
    EXPECT_EQ(Le32(&buf[12 + 24 + 20]), 2 * rate - 1); // the model's last item: one below
    const size_t list = 8 + 52;
    ASSERT_EQ(std::memcmp(&buf[list], "LIST", 4), 0);
    ASSERT_EQ(std::memcmp(&buf[list + 8], "adtl", 4), 0);
    // The first label follows the 12 bytes of "LIST", its size and "adtl". Its 8-byte header,
    // 4-byte cue id and 3 text bytes make 15, so a pad byte at 15 puts the next label on the even
    // offset 16. The stored size stays 7, without the pad.
    const size_t labl = list + 12;
    EXPECT_EQ(Le32(&buf[labl + 4]), 7u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&buf[labl + 12]), "ab");
    EXPECT_EQ(buf[labl + 15], 0); // pad byte
    EXPECT_EQ(std::memcmp(&buf[labl + 16], "labl", 4), 0);
    EXPECT_EQ(Le32(&buf[list + 4]), size - list - 8);
}

TEST(WorkBookExport, WavChunksNeedANoteBitAndItems)
{
    CWorkBook wb;
    SetRate(wb);
    const uint32_t rate = 8000;
    EXPECT_EQ(BuildWavCueChunks(wb, nullptr, BOOKTXT_PUBL, &rate), 0u);
    wb.AddItem(Note(1, 0, "x"));
    // A clock bit alone selects no note text, so there is nothing to label and the size is 0. A
    // null rate, in the next check, still gives chunks.
    EXPECT_EQ(BuildWavCueChunks(wb, nullptr, BOOKTXT_CLOCK, &rate), 0u);
    EXPECT_GT(BuildWavCueChunks(wb, nullptr, BOOKTXT_PUBL, nullptr), 0u);
}

} // namespace

namespace {

TEST(WorkBookExport, PdfRowsOfBookmarks)
{
    struct Case {
        const char* publ;
        const char* priv;
        const char* speaker;
        const char* want; // after time and clock fields
    } cases[] = {
        {"", "secret", "", "\x01\x01Private: secret\r\n"}, // no break before "Private: "
        {"said", "", "Judge", "\x01Judge\x01 said\r\n"},
        {"said", "secret", "", "\x01\x01said\r\nPrivate: secret\r\n"},
        {"a\x01"
         "b\x04"
         "c",
            "", "",
            "\x01\x01"
            "a b c\r\n"}, // user text cannot forge markup
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        CWorkBook wb;
        SetRate(wb);
        wb.AddItem(Note(1, 0, c.publ, c.priv, c.speaker));
        const std::string pdf = GetPdfText(wb, PDFTXT_PUBL | PDFTXT_PRIV);
        // A bookmark with neither note gives no row at all, not a row with empty fields.
        if (!*c.want) {
            EXPECT_EQ(pdf, "");
            continue;
        }
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(pdf[0], '\x04');
        // The search stops at the first separator, so the expected strings still begin with the
        // next one. A zero byte in neither text lets them be written as plain literals.
        const size_t clockSep = pdf.find('\x01');
        ASSERT_NE(clockSep, std::string::npos);
        EXPECT_EQ(pdf.substr(clockSep + 1), c.want) << c.publ;
    }
}

TEST(WorkBookExport, PdfDateHeadingOncePerDay)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    wb.AddItem(Note(2, 10 * int64_t(kBps), "one"));
    wb.AddItem(Note(3, 20 * int64_t(kBps), "two"));
    wb.AddItem(MakeItem(BK_STOP, 4, 60 * int64_t(kBps), ClockAt(10, 1, 0)));
    const std::string pdf = GetPdfText(wb, PDFTXT_PUBL);
    // Both notes fall on the day of the start mark, so the heading character may appear once, not
    // once for each row.
    EXPECT_EQ(std::count(pdf.begin(), pdf.end(), '\x02'), 1) << pdf;
    EXPECT_EQ(pdf.find("Start"), std::string::npos); // events only with their own bit
    EXPECT_NE(GetPdfText(wb, PDFTXT_OTHER).find('\x04'), std::string::npos);
}

} // namespace

namespace {

TEST(WorkBookExport, PrintColumnsFollowTheFlags)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem it = Note(1, 75 * int64_t(kBps), "pub", "priv", "Judge");
    it.Color = 0x123456;
    wb.AddItem(it);
    std::vector<std::string> time, clock, text, speaker;
    std::vector<int> colors;
    GetPrintColumns(wb, BOOKTXT_PUBL | BOOKTXT_PRIV | BOOKTXT_SPEAKER, true, &time, &clock, &text, &speaker, &colors);
    EXPECT_TRUE(time.empty()); // no time bit
    EXPECT_TRUE(clock.empty());
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], "Judge: pub / priv");
    EXPECT_EQ(speaker, std::vector<std::string> {"Judge"});
    EXPECT_EQ(colors, std::vector<int> {0x123456});
    // The vectors still hold the first call's results. With no flags the call neither clears nor
    // extends them, so the text count stays at 1.
    GetPrintColumns(wb, 0, true, &time, &clock, &text, &speaker, &colors);
    EXPECT_EQ(text.size(), 1u); // flags 0: nothing
}

} // namespace
