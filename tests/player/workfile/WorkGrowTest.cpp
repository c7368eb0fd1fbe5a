// A recording in progress followed while the test, standing in for the recorder, appends to
// its data: the known ends move forward, description records change the frame size, seal
// markers feed the seal map, records cut by the current end wait until they are complete, and
// a file that got shorter resets the scan.
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "WorkPosData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using posdata::Bytes;
using posdata::Stream;

namespace {

// Head of a 21.00 recording still being written: header, metadata and the data chunk's head;
// no tail yet.
struct Growing {
    std::string path;
    uint64_t dataStart = 0;
    Growing(const char* name, bool video, bool sealable)
    {
        path = (std::filesystem::temp_directory_path() / ("wgrow-" + std::to_string(getpid()) + "-" + name + ".hvk"))
                   .string();
        const std::string extra = video
            ? "<VIDEO><LISTSTRM><ITEM RESX=\"320\" RESY=\"240\" FOURCC=\"875967048\" BITS=\"24\" QUAL=\"1\" "
              "RATE=\"25\" VPTC=\"0\">"
                + hvktest::Cdata("BMIDATA", hvktest::Hex(Bytes(40, 1))) + "</ITEM></LISTSTRM></VIDEO>"
            : std::string();
        std::string meta = hvktest::MetaXml(1, hvktest::PcmFormat(1, 8000), extra);
        if (sealable) {
            const std::string off = "HAVEREC=\"0\" HAVEOVE=\"0\"";
            meta.replace(meta.find(off), off.size(), "HAVEREC=\"1\" HAVEOVE=\"1\"");
        }
        Bytes f;
        hvktest::PutStr(f, "ORLTWQMS");
        hvktest::Put32(f, 21);
        hvktest::Put32(f, 0);
        const Bytes m = hvktest::Chunk("meta", meta);
        f.insert(f.end(), m.begin(), m.end());
        hvktest::PutStr(f, "data#bgn");
        hvktest::Put32(f, 0);
        dataStart = f.size();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    ~Growing() { std::remove(path.c_str()); }
    void Append(const Bytes& b, size_t from, size_t to) const
    {
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(b.data() + from), std::streamsize(to - from));
    }
    void Append(const char* tag) const { Append(Bytes(tag, tag + 8), 0, 8); }
    void CutData(uint64_t dataLen) const { ASSERT_EQ(truncate(path.c_str(), off_t(dataStart + dataLen)), 0); }
};

// The scan leaves a tail shorter than a record head for the next pass; what it knows must
// still be one consistent place: the data end right after the frame that ends the audio.
void ExpectConsistentEnd(CWorkFile& wf, const Stream& s, uint64_t audioAtLeast)
{
    const uint64_t end = wf.GetEndPos(true);
    EXPECT_GE(end, audioAtLeast);
    EXPECT_LE(end, s.audio);
    ASSERT_GT(end, 0u);
    EXPECT_EQ(wf.GetDataEnd(true), s.after[end / Stream::kBlock - 1]);
}

Bytes ActivationOf(int32_t mask)
{
    HvkPtcItem item;
    item.nType = 3;
    item.strName = "remote";
    item.nChnlMask = mask;
    std::vector<uint8_t> doc;
    COneErrInfo err;
    EXPECT_TRUE(CHvkPtc::BuildItem(2100, HvkWaveFields {8000, 16000, 2}, item, 1, 7, doc, &err)) << err.GetText();
    return posdata::PtcRecord("ptch#str", doc);
}

TEST(WorkGrow, FollowedWhileTheRecorderAppends)
{
    Growing g("follow", false, true);
    Stream s;
    s.Until(0.5);
    const uint64_t mark = s.Tag("audi#mrk");
    s.Tag("audi#crp");
    s.Until(1.0);
    g.Append(s.b, 0, s.b.size());
    g.Append("mirr#act");

    g_MessErr.Clear();
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(g.path, true, 0, false)) << g_MessErr.GetText();
    ASSERT_TRUE(wf.bOnline);
    ASSERT_TRUE(wf.IsKeyProtected());
    EXPECT_EQ(wf.GetEndPos(false), uint64_t(std::numeric_limits<int64_t>::max()));

    double t = 0.8;
    uint64_t pos = 0;
    ASSERT_TRUE(wf.TablSecToPos(&t, &pos)) << g_MessErr.GetText();
    ExpectConsistentEnd(wf, s, 16000 - 64); // the end marker is not counted as audio
    // The seal markers met were learned: clear before them, sealed from them on.
    const auto map = wf.book.GetSealMapCopy();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].EndDataPos, mark);
    EXPECT_EQ(map[1].BeginDataPos, mark);
    EXPECT_EQ(map[1].State, 5);

    // The recorder writes over its marker: a second channel joins, then 1.5 s more.
    g.CutData(s.b.size());
    const size_t from = s.b.size();
    const uint64_t ptcAt = s.Record(ActivationOf(2));
    s.chnls = 2;
    s.Until(2.5);
    g.Append(s.b, from, s.b.size());

    uint64_t d = 0;
    ASSERT_TRUE(wf.GetXPos(2.20005, &d, nullptr, nullptr, 0)) << g_MessErr.GetText();
    EXPECT_EQ(d, s.Found(2.20005)); // two-channel frames after the description record
    ExpectConsistentEnd(wf, s, 40000 - 64);
    EXPECT_EQ(wf.ptc.GetCount(), 1u);
    EXPECT_EQ(wf.ptc.GetChnlMaskAt(ptcAt + 100), 2u);
    double back = 0;
    ASSERT_TRUE(wf.XPosToSec(d, &back));
    EXPECT_NEAR(back, Stream::SecFound(2.20005), 1e-9);
    // Beyond what has been recorded: the known end.
    ASSERT_TRUE(wf.GetXPos(10.0, &d, nullptr, nullptr, 0));
    EXPECT_EQ(d, wf.GetDataEnd(true));
    const uint64_t endBefore = wf.GetEndPos(true);

    // The file got shorter than what was scanned: the scan starts again from the beginning.
    g.CutData(100);
    g_MessErr.Clear();
    t = 3.0;
    EXPECT_FALSE(wf.TablSecToPos(&t, &pos));
    EXPECT_EQ(g_MessErr.GetCode(), 1129u);
    EXPECT_EQ(wf.GetEndPos(true), 0u);
    EXPECT_EQ(wf.GetDataEnd(true), 0u);
    EXPECT_EQ(wf.nScanLength, 0u);
    g.Append(s.b, 100, s.b.size());
    t = 3.0;
    ASSERT_TRUE(wf.TablSecToPos(&t, &pos)) << g_MessErr.GetText();
    EXPECT_EQ(wf.GetEndPos(true), endBefore);
}

TEST(WorkGrow, RecordCutByTheCurrentEndIsTakenOnceComplete)
{
    struct Case {
        const char* name;
        std::function<uint64_t(Stream&)> add;
    } cases[] = {
        {"attachment", [](Stream& s) { return s.Attach(300); }},
        {"video frame", [](Stream& s) { return s.Video(true, 0, 300); }},
    };
    for (const auto& c : cases) {
        Growing g(c.name, true, false);
        Stream s;
        s.Until(0.5);
        const uint64_t at = c.add(s);
        const uint64_t recEnd = s.b.size();
        s.Until(1.0);
        g.Append(s.b, 0, at + 100); // the record's first bytes only

        g_MessErr.Clear();
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(g.path, true, 0, false)) << c.name << g_MessErr.GetText();
        ASSERT_TRUE(wf.HasVideoStreams()) << c.name;
        double t = 5;
        uint64_t pos = 0;
        ASSERT_TRUE(wf.TablSecToPos(&t, &pos)) << c.name << g_MessErr.GetText();
        EXPECT_EQ(wf.GetDataEnd(true), at) << c.name;
        EXPECT_EQ(wf.GetEndPos(true), 8000u) << c.name;

        g.Append(s.b, at + 100, s.b.size());
        t = 5;
        ASSERT_TRUE(wf.TablSecToPos(&t, &pos)) << c.name << g_MessErr.GetText();
        EXPECT_GT(wf.GetDataEnd(true), recEnd) << c.name;
        ExpectConsistentEnd(wf, s, 16000 - 64);
    }
}

TEST(WorkGrow, DamagedLengthStopsTheScanWithAnError)
{
    for (const auto& c : posdata::DamagedRecords()) {
        Growing g("damaged", true, false);
        Stream s;
        s.Until(0.5);
        s.Record(c.bytes);
        s.Until(1.0);
        g.Append(s.b, 0, s.b.size());
        g_MessErr.Clear();
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(g.path, true, 0, false)) << c.name << g_MessErr.GetText();
        double t = 0.9;
        uint64_t pos = 0;
        EXPECT_FALSE(wf.TablSecToPos(&t, &pos)) << c.name;
        EXPECT_EQ(g_MessErr.GetCode(), 2u) << c.name;
        EXPECT_EQ(wf.GetEndPos(true), 8000u) << c.name; // what came before the record stays known
    }
}

} // namespace
