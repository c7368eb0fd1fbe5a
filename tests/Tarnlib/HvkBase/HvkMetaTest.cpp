// The metadata record in both stored forms, across the version gates of the old binary chunks.
#include "HvkBase.h"
#include "HvkMeta.h"
#include "HvkTestFile.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

using namespace hvktest;

namespace {

// The index i shifts both the width and every byte of the bitmap information, so two streams built
// with different i never compare equal and a mix-up of their order shows in the tests.
HvkVideoStrm Stream(int i, size_t bmiLen)
{
    HvkVideoStrm s;
    s.nResX = 640 + i;
    s.nResY = 480;
    s.dwFourCC = 0x34363248;
    s.nBits = 24;
    s.nQual = 70;
    s.nRate = 25;
    s.bVptc = 1;
    // Stream(0, 48) gets bytes 0 to 47 and Stream(1, 40) gets 1 to 40, so a shortened or shifted
    // copy differs in content as well as in size.
    for (size_t k = 0; k < bmiLen; ++k)
        s.bmi.push_back(uint8_t(k + i));
    s.strCodec = "H.264";
    s.strDrvFile = "drv";
    s.strVerFile = "1.2";
    s.strVerProd = "3.4";
    return s;
}

// Fills the audio, video, crypt and property blocks with telling values, so that a field lost on
// the way through a chunk shows up as a difference. Tests change single members of the returned
// copy when they need a special case.
CHvkMeta SampleMeta()
{
    CHvkMeta m;
    m.m_audio.wfmt = PcmFormat(1, 8000);
    m.m_audio.strFmtName = "PCM 8 kHz";
    // Mask 5 has bits 0 and 2 set, so it stands for two channels, matching the two names that
    // follow. The gap at bit 1 tells a bit count from a highest-bit count.
    m.m_audio.dwChnlMask = 5;
    m.m_audio.chnls = {{"Judge", "bench"}, {"Müller", ""}};
    // Runs after mask and names are set, because the channel list has to agree with the mask
    // before the record is written or compared.
    m.m_audio.FixChannels();
    m.m_video.items = {Stream(0, 48), Stream(1, 40)};
    // The product wraps at 256: i = 37 gives 259, stored as 3. The pattern is nonzero nearly
    // everywhere, which lets LegacyVersionGates see that files below 5.00 do not bring the block
    // back.
    for (size_t i = 0; i < HvkCryptInfo::kSize; ++i)
        m.m_crypt.bytes[i] = uint8_t(i * 7);
    // The first two bytes leave the pattern and hold 1 and 0. The old chunk gives these two back
    // as such small values even when its body holds a 5, as CrptBodyMayBeLonger shows.
    m.m_crypt.bytes[0] = 1;
    m.m_crypt.bytes[1] = 0;
    m.m_props.strNameApp = "Recorder";
    m.m_props.strUserLog = "clerk";
    m.m_props.strFileId = "ID-1";
    m.m_props.strTimeCr = "2026-12-15";
    m.m_props.strMachine = "court-3";
    m.m_props.strUserReg = "Jürgen Weiß";
    m.m_props.nVerApp = 7;
    m.m_props.nBuildApp = 871;
    m.m_props.nCntExp = 2;
    return m;
}

CHvkDock SampleDock()
{
    CHvkDock d;
    d.m_nKind = 0;
    for (const char* n : {"Docket No.", "Judge", "Plaintiff Attorney"}) {
        CHvkDockFld f;
        f.bUse = 1;
        f.strName = n;
        d.m_fields.push_back(f);
    }
    // One field of the three carries a list of fixed values. It tells the two old docket forms
    // apart, since the titles bring back the field names without this list.
    d.m_fields[1].arrFixed = {"Hon. A", "Hon. B"};
    d.m_fields[1].nType = 1;
    d.m_notes.strTitle = "Notes";
    return d;
}

TEST(HvkMeta, RoundTrip2100)
{
    CHvkMeta m = SampleMeta();
    CHvkDock dock = SampleDock();
    CHvkFixNota fix;
    // The second pair is empty on both sides and must still come back as an item of its own,
    // because the notes are compared as a whole.
    fix.m_nota.items = {{"Title", "Text"}, {"", ""}};
    fix.m_nota.nCin = 9;
    std::vector<uint8_t> chunk;
    COneErrInfo err;
    ASSERT_TRUE(m.WriteChunk(2100, dock, fix, 2, chunk, &err)) << err.GetText();
    ASSERT_TRUE(HvkCheckFraming("meta", chunk.data(), chunk.size()));

    // Reading goes into fresh objects, so each match below comes from the chunk and not from
    // values already in place.
    CHvkMeta r;
    CHvkDock rDock;
    CHvkFixNota rFix;
    ASSERT_TRUE(r.ReadChunkV(2100, chunk.data(), chunk.size(), &rDock, &rFix, &err)) << err.GetText();
    EXPECT_EQ(r.m_audio, m.m_audio);
    EXPECT_EQ(r.m_video, m.m_video);
    EXPECT_EQ(r.m_crypt, m.m_crypt);
    EXPECT_EQ(r.m_props, m.m_props);
    EXPECT_EQ(rDock.m_fields.size(), 3u);
    EXPECT_EQ(rDock.m_fields[1].arrFixed, dock.m_fields[1].arrFixed);
    // SampleDock sets no format. The 2 is the argument given to WriteChunk, which the reader
    // returns through the docket.
    EXPECT_EQ(rDock.m_nFormat, 2);
    EXPECT_EQ(rFix.m_nota, fix.m_nota);
    EXPECT_EQ(rFix.m_nFormat, 1) << "files carry format 1";

    // The registered name is stored enciphered, never as plain text.
    std::string text(chunk.begin(), chunk.end());
    EXPECT_EQ(text.find("Weiß"), std::string::npos);
    // Finding the element proves that the name was written at all; without this check the search
    // for the plain text would also pass on a chunk that had dropped the name.
    EXPECT_NE(text.find("<USERREG>"), std::string::npos);
}

// The two forms treat an empty name differently: 21.00 leaves the element out, 20.00 writes it
// empty. A reader must therefore clear the member in both cases, whether the element is absent or
// blank.
TEST(HvkMeta, EmptyRegisteredNameBothForms)
{
    CHvkMeta m = SampleMeta();
    m.m_props.strUserReg.clear();
    CHvkDock dock;
    CHvkFixNota fix;
    COneErrInfo err;
    std::vector<uint8_t> c21, c20;
    ASSERT_TRUE(m.WriteChunk(2100, dock, fix, 2, c21, &err));
    ASSERT_TRUE(CHvkMeta::WriteMtChunk(2000, m, dock, c20, &err));
    EXPECT_EQ(std::string(c21.begin(), c21.end()).find("USERREG"), std::string::npos);
    EXPECT_NE(std::string(c20.begin(), c20.end()).find("USERREG"), std::string::npos);
    CHvkMeta r21, r20;
    // Both targets start with a leftover value, so a reader that skips a missing or empty name
    // would be caught.
    r20.m_props.strUserReg = r21.m_props.strUserReg = "stale";
    ASSERT_TRUE(r21.ReadChunkV(2100, c21.data(), c21.size(), &dock, &fix, &err)) << err.GetText();
    ASSERT_TRUE(r20.ReadMtChunk(2000, c20.data(), c20.size(), &dock, &err)) << err.GetText();
    EXPECT_EQ(r21.m_props.strUserReg, "");
    EXPECT_EQ(r20.m_props.strUserReg, "");
}

TEST(HvkMeta, ChannelListFollowsTheMask)
{
    // The number of set bits decides the size of the list. Mask 1 with three items keeps one, mask
    // 7 with one item is filled up to three, and a full mask with 40 items stops at 32.
    struct Row {
        uint32_t mask;
        int items;
        size_t expect;
    } rows[] = {{1, 3, 1}, {7, 1, 3}, {0xFFFFFFFFu, 40, 32}};
    for (const Row& r : rows) {
        std::string list = "<LISTCHNL>";
        for (int i = 0; i < r.items; ++i)
            list += "<ITEM>" + Cdata("CHNAME", "c" + std::to_string(i)) + "</ITEM>";
        list += "</LISTCHNL>";
        std::string xml = MetaXml(r.mask);
        // The list goes in just before the closing tag, which makes it a child of the audio
        // element.
        xml.insert(xml.find("</AUDIO>"), list);
        Bytes chunk = Chunk("meta", xml);
        CHvkMeta m;
        CHvkDock dock;
        CHvkFixNota fix;
        COneErrInfo err;
        ASSERT_TRUE(m.ReadChunkV(2100, chunk.data(), chunk.size(), &dock, &fix, &err)) << err.GetText();
        // A fatal check, because the next line reads element 0 and the list must not be empty
        // there.
        ASSERT_EQ(m.m_audio.chnls.size(), r.expect) << r.mask;
        EXPECT_EQ(m.m_audio.chnls[0].strName, "c0");
        EXPECT_EQ(m.m_audio.nChnlCount, r.expect);
    }
}

// Each row spoils one spot of a document that MetaXml builds complete. The reader has to return
// false and also leave an error in err, so a caller can report why.
TEST(HvkMeta, RequiredPartsOf2100)
{
    struct Row {
        const char* what;
        std::string from, to;
    } rows[] = {
        {"USECHNL 0", "USECHNL=\"1\"", "USECHNL=\"0\""},
        {"no FMTDATA", "<FMTDATA>", "<FMTDATAX>"},
        {"no DOCKNOTA", "<DOCKNOTA", "<DOCKNOTX"},
        {"DOCKNOTA without VJ", " VJ=\"2\"", ""},
        {"short crypt block", std::string(128, '0') + "]]></CHECKOVE>", std::string(126, '0') + "]]></CHECKOVE>"},
        {"no CRYPT", "<CRYPT ", "<CRYPX "},
        {"video without RATE", "</AUDIO>",
            "</AUDIO><VIDEO><LISTSTRM><ITEM RESX=\"1\" RESY=\"1\" FOURCC=\"1\" BITS=\"1\" QUAL=\"1\">"
                + Cdata("BMIDATA", "00") + "</ITEM></LISTSTRM></VIDEO>"},
    };
    for (const Row& r : rows) {
        std::string xml = MetaXml();
        size_t at = xml.find(r.from);
        // Stops when the text to replace is not in the document. Otherwise replace would throw for
        // a position past the end, without naming the row.
        ASSERT_NE(at, std::string::npos) << r.what;
        xml.replace(at, r.from.size(), r.to);
        Bytes chunk = Chunk("meta", xml);
        CHvkMeta m;
        CHvkDock dock;
        CHvkFixNota fix;
        COneErrInfo err;
        EXPECT_FALSE(m.ReadChunkV(2100, chunk.data(), chunk.size(), &dock, &fix, &err)) << r.what;
        EXPECT_TRUE(err.IsError()) << r.what;
    }
}

// Writes the old head-region chunks of a version, builds a file around them and opens it.
struct MetaLegacy {
    CHvkBase base;
    COneErrInfo err;
    bool ok = false;
    // The outcome goes into ok because the fatal gtest assertions cannot be used in a constructor;
    // the caller has to test ok before it looks at base.
    MetaLegacy(uint32_t v, const CHvkMeta& m, const CHvkDock& dock)
    {
        std::vector<HvkChunkEntry> table;
        std::vector<uint8_t> head;
        EXPECT_TRUE(CHvkBase::WriteLegacyChunks(v, 16, m, dock, table, head, &err)) << err.GetText();
        TestFile t;
        // The version number splits by hundreds: 1799 becomes major 17, minor 99.
        t.major = v / 100;
        t.minor = v % 100;
        for (const auto& e : table) {
            // Table offsets count from the start of the file, while head begins after the 16 bytes
            // passed to WriteLegacyChunks. An entry at offset 16 therefore starts at head[0].
            const size_t at = size_t(e.offset - 16);
            t.head.emplace_back(head.begin() + long(at), head.begin() + long(at + size_t(e.size)));
        }
        t.audio.assign(64, 0);
        CHvkMemFile file(t.Build());
        ok = base.Open(&file, "", 64, nullptr, &err);
        EXPECT_TRUE(ok) << v << "\n" << err.GetText();
    }
};

TEST(HvkMeta, LegacyVersionGates)
{
    const CHvkMeta m = SampleMeta();
    const CHvkDock dock = SampleDock();
    // The versions sit on or beside the gates; 1799 and 1800 lie on the two sides of the change
    // from titles to definition text. The figures for stream 0 are looked at only in rows that
    // expect streams.
    struct Row {
        uint32_t v;
        bool names;     // channel names, from 4.00
        bool crypt;     // from 5.00
        size_t streams; // "vdeo" from 6.00
        size_t bmi0;    // bitmap information of stream 0: the rest from 9.01
        int32_t quality;
        uint8_t vptc;      // from 20.00
        size_t dockFields; // titles 9.00-17.99, the definition text from 18.00
    } rows[] = {
        {300, false, false, 0, 0, 0, 0, 0},
        {400, true, false, 0, 0, 0, 0, 0},
        {500, true, true, 0, 0, 0, 0, 0},
        {600, true, true, 2, 40, 70, 0, 0},
        {901, true, true, 2, 48, 70, 0, 3},
        {1799, true, true, 2, 48, 70, 0, 3},
        {1800, true, true, 2, 48, 70, 0, 3},
        {2000, true, true, 2, 48, 70, 1, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        MetaLegacy l(r.v, m, dock);
        if (!l.ok)
            continue;
        const CHvkMeta& got = l.base.GetMeta();
        EXPECT_EQ(got.m_audio.wfmt, m.m_audio.wfmt);
        EXPECT_EQ(got.m_audio.dwChnlMask, 5u);
        // The count follows from mask 5 and is two even at 3.00, where the names themselves are
        // not stored and come back empty.
        ASSERT_EQ(got.m_audio.chnls.size(), 2u);
        EXPECT_EQ(got.m_audio.chnls[1].strName, r.names ? "Müller" : "");
        EXPECT_EQ(got.m_audio.strFmtName, m.m_audio.strFmtName);
        EXPECT_EQ(got.m_props, m.m_props);
        // Compares two truth values: below 5.00 the blocks must differ, which holds because the
        // sample block is not blank.
        EXPECT_EQ(got.m_crypt == m.m_crypt, r.crypt);
        ASSERT_EQ(got.m_video.items.size(), r.streams);
        if (r.streams) {
            // Stream 0 is written with 48 bytes. At 6.00 the first 40 return, from 9.01 all 48.
            EXPECT_EQ(got.m_video.items[0].bmi.size(), r.bmi0);
            EXPECT_EQ(got.m_video.items[0].nQual, r.quality);
            EXPECT_EQ(got.m_video.items[0].bVptc, r.vptc);
            EXPECT_EQ(got.m_video.items[1].strVerProd, "3.4");
        }
        CHvkDock d;
        l.base.GetDock(&d);
        EXPECT_EQ(d.m_fields.size(), r.dockFields);
        if (r.dockFields) {
            EXPECT_EQ(d.m_fields[1].strName, "Judge");
            EXPECT_EQ(d.m_notes.strTitle, "Notes");
        }
        // The size test comes first so that index 1 is not read from an empty docket. At 9.01 and
        // 17.99 there are three fields but no fixed values, so the left side is false.
        EXPECT_EQ(d.m_fields.size() == 3 && !d.m_fields[1].arrFixed.empty(), r.v >= 1800)
            << "only the definition text keeps fixed values";
    }
}

// Nine streams fail and eight pass, which pins the limit from both sides. The refusal must also
// leave the output empty, so no half-written head region reaches a caller.
TEST(HvkMeta, MoreThanEightStreamsAreRefusedBelow2100)
{
    CHvkMeta m = SampleMeta();
    m.m_video.items.assign(9, Stream(0, 40));
    std::vector<HvkChunkEntry> table;
    std::vector<uint8_t> out;
    COneErrInfo err;
    EXPECT_FALSE(CHvkBase::WriteLegacyChunks(2000, 16, m, CHvkDock(), table, out, &err));
    EXPECT_TRUE(out.empty());
    m.m_video.items.resize(8);
    EXPECT_TRUE(CHvkBase::WriteLegacyChunks(2000, 16, m, CHvkDock(), table, out, &err));
}

// The marker is followed by nothing or by a single character, neither of which makes a definition.
// The read still succeeds, keeps the caller's docket and takes the properties that stand before
// the marker.
TEST(HvkMeta, DocketMarkerWithoutText)
{
    for (const char* after : {"", "x"}) {
        std::string body = MtXml() + "##DKNOTA##" + after;
        Bytes chunk = Chunk("meta", body);
        CHvkMeta m;
        CHvkDock dock = SampleDock();
        COneErrInfo err;
        ASSERT_TRUE(m.ReadMtChunk(1800, chunk.data(), chunk.size(), &dock, &err)) << err.GetText();
        EXPECT_EQ(dock.m_fields.size(), 3u) << "docket left as it was";
        EXPECT_EQ(m.m_props.strNameApp, "Recorder");
    }
}

TEST(HvkMeta, TitlesOfOldFiles)
{
    // An empty title makes no field: the first row has three elements but two fields. When no
    // title has text, as in the last row, the docket is not touched.
    struct Row {
        std::string inner;
        int kind; // -1: docket unchanged
        size_t fields;
    } rows[] = {
        {Cdata("TCASENO", "") + Cdata("TOFFICER", "Officer") + Cdata("TINCIDAT", "When"), 1, 2},
        {Cdata("TJUDGE", "Judge") + Cdata("TCASENO", "Case"), 0, 1},
        {Cdata("TJUDGE", ""), -1, 0},
    };
    for (const Row& r : rows) {
        Bytes chunk = Chunk("meta", MtXml(r.inner));
        CHvkMeta m;
        CHvkDock dock;
        // No row expects kind 2 from its titles, so finding it afterwards proves the reader left
        // the docket alone.
        dock.m_nKind = 2;
        COneErrInfo err;
        ASSERT_TRUE(m.ReadMtChunk(900, chunk.data(), chunk.size(), &dock, &err));
        if (r.kind < 0) {
            EXPECT_EQ(dock.m_nKind, 2);
            continue;
        }
        EXPECT_EQ(dock.m_nKind, r.kind);
        ASSERT_EQ(dock.m_fields.size(), r.fields);
        EXPECT_EQ(dock.m_notes.nUse, 1);
        EXPECT_EQ(dock.m_notes.strTitle, "Notes");
        // Numbering starts at the first field kept: in the first row TCASENO is empty, and the
        // officer field gets index 0.
        EXPECT_EQ(dock.m_fields[0].nIndex, 0);
    }
}

TEST(HvkMeta, FormatNameFallsBackToOldElement)
{
    Bytes chunk = Chunk("meta", MtXml(Cdata("WFMTNAME", "GSM 6.10")));
    CHvkMeta m;
    COneErrInfo err;
    // The docket pointer may be null when the caller wants just the metadata.
    ASSERT_TRUE(m.ReadMtChunk(2000, chunk.data(), chunk.size(), nullptr, &err));
    EXPECT_EQ(m.m_audio.strFmtName, "GSM 6.10");
}

// Lays out a video body by hand: 14 bytes of numbers, four more from 6.00, four zero-terminated
// texts, then afterTexts counting bytes whose number decides whether the reader accepts the chunk.
Bytes VdeoBody(uint32_t v, size_t afterTexts)
{
    Bytes b;
    Put32(b, 320);
    Put32(b, 240);
    Put32(b, 1);
    Put16(b, 0xFF18); // bits keep 16 bits, read zero-extended
    if (v >= 600)
        Put32(b, 5);
    for (const char* s : {"c", "d", "f", "p"})
        PutStr(b, s), b.push_back(0);
    for (size_t i = 0; i < afterTexts; ++i)
        b.push_back(uint8_t(i));
    return b;
}

TEST(HvkMeta, VideoChunkLengths)
{
    // At 19.01 four bytes precede the bitmap information, so 44 leaves 40 and 50 leaves 46. At
    // 20.00 eight precede it: 48 leaves 40, while 44 would leave 36 and fails. At 8.00 the
    // remaining 46 are cut to 40. At 3.00 nothing need follow the texts, yet at 3.01 a length of
    // 43 is one short.
    struct Row {
        uint32_t v;
        size_t after;
        bool ok;
        size_t bmi;
    } rows[] = {
        {1901, 44, true, 40},
        {1901, 50, true, 46},
        {2000, 44, false, 0},
        {2000, 48, true, 40},
        {800, 50, true, 40},
        {300, 0, true, 0},
        {301, 43, false, 0},
    };
    for (const Row& r : rows) {
        Bytes chunk = Chunk("vdeo", VdeoBody(r.v, r.after));
        HvkVideoStrm s;
        COneErrInfo err;
        EXPECT_EQ(CHvkBase::ReadVdeoChunk(r.v, s, chunk.data(), chunk.size(), &err), r.ok) << r.v << "/" << r.after;
        if (!r.ok)
            continue;
        EXPECT_EQ(s.bmi.size(), r.bmi) << r.v;
        EXPECT_EQ(s.nBits, 0xFF18);
        EXPECT_EQ(s.strVerProd, "p");
    }
    HvkVideoStrm s;
    COneErrInfo err;
    Bytes empty = Chunk("vdeo", Bytes {});
    EXPECT_FALSE(CHvkBase::ReadVdeoChunk(2000, s, empty.data(), empty.size(), &err));
    // Texts cut off by the body's end stay readable up to it.
    Bytes cut;
    // Three numbers of 32 bits and one of 16 fill the fixed part of a 3.00 body. The single text
    // has no closing zero and the other three are missing.
    Put32(cut, 1), Put32(cut, 2), Put32(cut, 3), Put16(cut, 4);
    PutStr(cut, "codec");
    Bytes cutChunk = Chunk("vdeo", cut);
    EXPECT_TRUE(CHvkBase::ReadVdeoChunk(300, s, cutChunk.data(), cutChunk.size(), &err));
    EXPECT_EQ(s.strCodec, "codec");
}

TEST(HvkMeta, CrptBodyMayBeLonger)
{
    CHvkBase base;
    // ReadLegacyChunk takes no version argument, so the object has to be told its version
    // beforehand.
    base.SetPresetVersion(20, 0);
    Bytes body(300, 0);
    body[0] = 5;
    body[1] = 0xAB;
    body[65] = 9;
    body[257] = 0xCD;
    Bytes chunk = Chunk("crpt", body);
    COneErrInfo err;
    // The id is given in capitals here and in small letters below; both are accepted.
    ASSERT_TRUE(base.ReadLegacyChunk("CRPT", chunk.data(), chunk.size(), &err));
    HvkCryptInfo c;
    base.GetMeta().GetCrypt(&c);
    // The stored order is not the order in memory: the 5 at body[0] comes back as 1, and the 0xAB
    // at body[1] lands in bytes[2].
    EXPECT_EQ(c.bytes[0], 1);
    EXPECT_EQ(c.bytes[1], 1);
    EXPECT_EQ(c.bytes[2], 0xAB);
    EXPECT_EQ(c.bytes[257], 0xCD);
    // Index 257 is the last one used, so 258 bytes are the least a body may have. One byte less is
    // refused, while the 42 surplus bytes above did no harm.
    Bytes shortChunk = Chunk("crpt", Bytes(257, 0));
    EXPECT_FALSE(base.ReadLegacyChunk("crpt", shortChunk.data(), shortChunk.size(), &err));
    EXPECT_TRUE(base.ReadLegacyChunk("wfmt", chunk.data(), 0, &err)) << "an empty chunk changes nothing";
}

} // namespace
