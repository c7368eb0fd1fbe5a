// Following a recording in progress on disk: the online footer reader while the test's
// recorder appends audio and publishes footers.
#include "HvkPtc.h"
#include "LiveRecorder.h"
#include "WorkTestLoop.h"
#include "MessError.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace hvktest;

namespace {

std::string FollowTempPath(const char* name)
{
    return TempFilePath("wfollow-", name);
}

constexpr uint32_t kSec = LiveRecorder::kBytesPerSec;

TEST(WorkFollow, GrowingRecordingMovesForwardOnly)
{
    App();
    LiveRecorder rec(FollowTempPath("grow.hvk"));
    rec.AppendSeconds(1);
    LiveRecorder::Footer f = rec.Points();
    f.notes = "first";
    f.marks = {{1, 8000}};
    rec.Publish(f);

    CountingView view;
    LogSink log;
    CWorkFile wf(&view);
    wf.SetLogSink(&log);
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
    ASSERT_TRUE(wf.bOnline);
    ASSERT_TRUE(wf.IsOnlineReaderRunning());
    // The bookmarks' message is posted after they are taken: it is waited for too.
    ASSERT_TRUE(WaitFor([&] {
        return wf.GetDataEnd(true) == kSec && wf.book.GetCount() == 1 && view.notes > 0 && view.books > 0;
    })) << wf.GetDataEnd(true)
        << " " << wf.book.GetCount() << " books " << view.books.load() << log.Text();
    EXPECT_EQ(wf.GetTablLength(), kSec);
    EXPECT_EQ(wf.info.GetText(), "first");

    // More audio and a footer with more points, notes and bookmarks.
    rec.AppendSeconds(2);
    f = rec.Points();
    f.notes = "second";
    f.marks = {{1, 8000}, {2, 40000}};
    rec.Publish(f);
    ASSERT_TRUE(WaitFor([&] { return wf.GetDataEnd(true) == 3 * kSec && wf.book.GetCount() == 2; }))
        << wf.GetDataEnd(true);
    EXPECT_EQ(wf.GetTablLength(), 3 * kSec);
    EXPECT_EQ(wf.tabl.GetCount(), 4u);
    EXPECT_TRUE(WaitFor([&] { return wf.info.GetText() == "second"; }));

    // A footer whose table has fewer points: the table and the ends stay.
    const int booksBefore = view.books;
    f = LiveRecorder::Footer();
    f.points = {{0, 0}, {1000, int64_t(kSec)}};
    f.audioLen = kSec;
    f.marks = {{1, 8000}, {2, 40000}, {3, 44000}};
    rec.Publish(f);
    ASSERT_TRUE(WaitFor([&] { return view.books > booksBefore && wf.book.GetCount() == 3; }));
    EXPECT_EQ(wf.GetDataEnd(true), 3 * kSec);
    EXPECT_EQ(wf.GetTablLength(), 3 * kSec);
    EXPECT_EQ(wf.tabl.GetCount(), 4u);

    // The file grows while its footer stays: the data end moves to the last point at or below
    // the new data length (a point the scan of the data added), and bookmarks merge again.
    wf.tabl.AddPos(4.0, 4 * kSec);
    const int booksBefore2 = view.books;
    rec.AppendSeconds(1.5);
    ASSERT_TRUE(WaitFor([&] { return wf.GetDataEnd(true) == 4 * kSec; })) << wf.GetDataEnd(true);
    EXPECT_EQ(wf.GetTablLength(), 4 * kSec);
    EXPECT_TRUE(WaitFor([&] { return view.books > booksBefore2; }));
    // The scan of the data has gone further than the next footer: the ends stay where it put them.
    rec.AppendSeconds(1.5); // 6 s in all
    {
        std::lock_guard models(wf.csModels);
        std::lock_guard lock(wf.csPos);
        wf.nDataEnd = 6 * kSec;
        wf.tabl.SetLength(6 * kSec);
    }
    f = rec.Points();
    f.points.pop_back(); // up to 5 s, above the 4 s the footers gave so far
    f.marks = {{4, 1000}};
    const int booksBefore3 = view.books;
    rec.Publish(f);
    ASSERT_TRUE(WaitFor([&] { return view.books > booksBefore3 && wf.book.GetCount() == 1; }));
    EXPECT_EQ(wf.GetDataEnd(true), 6 * kSec);
    EXPECT_EQ(wf.GetTablLength(), 6 * kSec);
    // Without the real flag the ends of a followed recording are open.
    EXPECT_EQ(wf.GetDataEnd(false), uint64_t(INT64_MAX));
}

// Returns once the follow reader has looked at least count more times whether a pass is due:
// whatever it was to do by then, it has done.
void WaitForLooks(const CWorkFile& wf, uint32_t count)
{
    const uint32_t from = wf.nOnlineLooks.load();
    ASSERT_TRUE(WaitFor([&] { return wf.nOnlineLooks.load() - from >= count; }));
}

TEST(WorkFollow, RefreshAndHold)
{
    App();
    LiveRecorder rec(FollowTempPath("refresh.hvk"));
    rec.AppendAndPublish(1);
    CWorkFile wf(nullptr);
    // A long interval: only playback's refresh request makes the reader look again soon.
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 60000, false)) << g_MessErr.GetText();
    ASSERT_TRUE(WaitFor([&] { return wf.GetDataEnd(true) == kSec; }));
    rec.AppendAndPublish(1);
    WaitForLooks(wf, 2);
    EXPECT_EQ(wf.GetDataEnd(true), kSec);
    wf.bOnlineRefresh = 1;
    ASSERT_TRUE(WaitFor([&] { return wf.bOnlineRefreshed.load() != 0; }));
    EXPECT_EQ(wf.GetDataEnd(true), 2 * kSec);
    EXPECT_EQ(wf.bOnlineRefresh.load(), 0);

    // While the view holds the reader (an export runs) no pass changes anything.
    wf.bOnlineHold = true;
    wf.bOnlineRefreshed = 0;
    rec.AppendAndPublish(1);
    wf.bOnlineRefresh = 1;
    WaitForLooks(wf, 2);
    EXPECT_EQ(wf.GetDataEnd(true), 2 * kSec);
    wf.bOnlineHold = false;
    EXPECT_TRUE(WaitFor([&] { return wf.GetDataEnd(true) == 3 * kSec && wf.bOnlineRefreshed.load() != 0; }));
}

// A description of an audio channel with a 320 x 240 video stream.
HvkPtcItem VideoItem(int32_t mask, int32_t strm)
{
    HvkPtcItem it;
    it.nType = 3;
    it.strName = "remote " + std::to_string(strm);
    it.nChnlMask = mask;
    it.nVideoNumb = it.nVideoStrm = strm;
    it.pVideo = std::make_unique<HvkVideoStrm>();
    it.pVideo->nResX = 320;
    it.pVideo->nResY = 240;
    it.pVideo->nRate = 25;
    Bytes bmi; // BITMAPINFOHEADER: size, width, height, planes, bits
    Put32(bmi, 40), Put32(bmi, 320), Put32(bmi, 240), Put16(bmi, 1), Put16(bmi, 24);
    bmi.resize(40, 0);
    it.pVideo->bmi = bmi;
    it.positions.push_back({1, 0, 0, true});
    return it;
}

// The record "ptch#str" of an item as it stands in the data.
Bytes StartRecord(const HvkPtcItem& item, int32_t event)
{
    std::vector<uint8_t> doc;
    COneErrInfo err;
    EXPECT_TRUE(CHvkPtc::BuildItem(2100, {8000, kSec, 2}, item, 1, event, doc, &err)) << err.GetText();
    Bytes rec;
    PutStr(rec, "ptch#str");
    Put32(rec, uint32_t(doc.size()));
    rec.insert(rec.end(), doc.begin(), doc.end());
    return rec;
}

TEST(WorkFollow, VideoStreamsAppear)
{
    App();
    LiveRecorder rec(FollowTempPath("video.hvk"));
    rec.AppendSeconds(1);
    LiveRecorder::Footer f = rec.Points();
    f.ptc.push_back(VideoItem(2, 1));
    rec.Publish(f);
    CountingView view;
    LogSink log;
    CWorkFile wf(&view);
    wf.SetLogSink(&log);
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
    // From the footer's descriptions.
    ASSERT_TRUE(WaitFor([&] { return wf.GetVideoPrm(1) != nullptr && view.videos > 0; }))
        << wf.ptc.GetCount() << " " << wf.GetDataEnd(true) << log.Text();
    EXPECT_EQ(wf.GetVideoPrm(1)->m_nWidth, 320);
    EXPECT_TRUE(wf.ptc.HasItem(2));

    // From a record the position walks meet in the data.
    const Bytes r = StartRecord(VideoItem(4, 2), 7);
    QCoreApplication::processEvents();
    const int videos = view.videos;
    EXPECT_TRUE(wf.OnPtcRecord(r.data(), uint32_t(r.size()), 8000, 8000));
    ASSERT_NE(wf.GetVideoPrm(2), nullptr);
    EXPECT_EQ(wf.GetVideoPrm(2)->m_nHeight, 240);
    EXPECT_TRUE(wf.ptc.HasItem(4));
    EXPECT_TRUE(WaitFor([&] { return view.videos > videos; })); // posted, never waited for

    // A record whose length runs past what was handed in is left out; the walk goes on.
    Bytes bad = StartRecord(VideoItem(8, 3), 9);
    Poke32(bad, 8, uint32_t(bad.size()));
    EXPECT_TRUE(wf.OnPtcRecord(bad.data(), uint32_t(bad.size()), 9000, 9000));
    EXPECT_FALSE(wf.ptc.HasItem(8));
    EXPECT_EQ(wf.GetVideoPrm(3), nullptr);

    // A complete recording takes no records.
    CWorkFile done(nullptr);
    EXPECT_TRUE(done.OnPtcRecord(r.data(), uint32_t(r.size()), 8000, 8000));
    EXPECT_FALSE(done.ptc.HasItem(4));
}

TEST(WorkFollow, IntervalZeroStartsNoReader)
{
    App();
    LiveRecorder rec(FollowTempPath("noreader.hvk"));
    rec.AppendAndPublish(1);
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 0, false)) << g_MessErr.GetText();
    EXPECT_TRUE(wf.bOnline);
    EXPECT_FALSE(wf.IsOnlineReaderRunning());
    EXPECT_EQ(wf.GetDataEnd(true), 0u);
    CMessError err;
    EXPECT_FALSE(wf.CheckWritable("T", &err));
}

} // namespace
