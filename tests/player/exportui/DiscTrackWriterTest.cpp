// Audio tracks onto discs through a drive the test plays: what a track costs, the full disc
// refused before anything is written, progress records, cancel, a failed poll, and the burn's
// per-disc sequence across several discs with its prompts and ejection.
#include "FakeDiscDrives.h"
#include "ImDiscFrmtAudio.h"
#include "ImDiscMaster.h"
#include "ImDiscRecorder.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Keeps whatever the writer reports, in order, and plays the user's cancel through the return
// value of OnBurnProgress.
struct RecordingEvents : IBurnAEventHelper {
    std::vector<BurnProgressInfo> reports;
    std::vector<std::string> logs;
    size_t cancelAfter = SIZE_MAX; // reports before the user cancels
    void OnImapiLog(uint32_t, const char* function) override { logs.push_back(function); }
    bool OnBurnProgress(const BurnProgressInfo& p) override
    {
        reports.push_back(p);
        // The report is stored before the count is compared. With cancelAfter = 2 the first report
        // gives 1 < 2 and goes on, the second gives 2 < 2 and cancels. The default is never
        // reached.
        return reports.size() < cancelAfter;
    }
};

// A drive state in the middle of writing track 1, which starts at sector 150. The expected records
// follow from it: last written is 150 + sector, and the used buffer is 1000 - 250 = 750.
DiscWriteStatus Writing(int sector, int sectors = 400)
{
    DiscWriteStatus s;
    s.action = 2, s.track = 1, s.startSector = 150, s.sectors = sectors, s.sector = sector;
    s.bufferTotal = 1000, s.bufferFree = 250;
    return s;
}

class TrackWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/hvk-tracks-XXXXXX";
        dir = mkdtemp(tmpl);
        // The drive is added before the recorder is initialised with its path. The pointer stays
        // with the fixture so that tests can script the disc and read what reached it.
        disc = &drives->Add("/dev/sr0");
        ASSERT_TRUE(rec.Init("/dev/sr0"));
    }
    void TearDown() override { fs::remove_all(dir); }
    // A track of whole sectors plus a part of one.
    std::string Track(const std::string& name, int sectors, int extraBytes = 0)
    {
        const std::string path = (dir / name).string();
        // 2352 bytes make one audio sector, so 100 sectors and 1 extra byte give 235201 bytes. The
        // temporary stream closes at the end of the statement, so the file is complete when its
        // path is returned.
        std::ofstream(path, std::ios::binary) << std::string(size_t(sectors) * 2352 + size_t(extraBytes), '\x11');
        return path;
    }
    std::unique_ptr<CImDiscFrmtAudio> Writer()
    {
        auto w = std::make_unique<CImDiscFrmtAudio>(&err);
        // Pauses are added up instead of slept, which keeps the tests fast and lets them check the
        // polling time.
        w->SetWait([this](int ms) { waited += ms; });
        EXPECT_TRUE(w->Init(&rec, &events));
        return w;
    }

    fs::path dir;
    std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
    FakeDisc* disc = nullptr;
    CMessError err;
    // Members are built in the order of declaration, so err and drives must stay above this line:
    // the recorder is constructed from both.
    CImDiscRecorder rec {&err, drives};
    RecordingEvents events;
    int waited = 0;
};

} // namespace

TEST_F(TrackWriterTest, AddTrackNeedsPreparedMediaAndChecksSpace)
{
    auto w = Writer();
    const std::string t = Track("a.wav", 100, 1);
    EXPECT_EQ(w->AddTrack(t), 0) << "not prepared";
    // The track fills 100 sectors and one byte of the next, so it counts as 101, and the gap adds
    // 150. Two such tracks need exactly 502 sectors, which shows that an exact fit is accepted and
    // the third is refused.
    disc->freeSectors = 2 * (101 + 150);
    ASSERT_TRUE(w->Prepare(true));
    EXPECT_EQ(w->AddTrack(t), 1);
    EXPECT_EQ(w->AddTrack(t), 1) << "a partial sector counts whole, with the gap before the track";
    EXPECT_EQ(w->AddTrack(t), -1);
    EXPECT_EQ(err.GetCode(), DiscCode::kNoSpace);
    EXPECT_TRUE(disc->writes.empty()) << "a full disc refuses before anything is written";
    EXPECT_EQ(fs::file_size(t), 100u * 2352 + 1) << "the track file is never changed";
}

TEST_F(TrackWriterTest, NinetyNineTracksAtMost)
{
    auto w = Writer();
    ASSERT_TRUE(w->Prepare(true));
    // One sector with its gap costs 151, so 99 tracks take 14949 sectors. The tracks are this
    // short so that the count stops the next one and not the space, as the error code confirms.
    const std::string t = Track("short.wav", 1);
    for (int i = 0; i < CImDiscFrmtAudio::kMaxTracks; ++i)
        ASSERT_EQ(w->AddTrack(t), 1) << i;
    EXPECT_EQ(w->AddTrack(t), -1);
    EXPECT_EQ(err.GetCode(), DiscCode::kTrackLimit);
}

TEST_F(TrackWriterTest, WriteReportsProgressAndEmptiesTheQueue)
{
    DiscWriteStatus preparing;
    preparing.action = 1;
    DiscWriteStatus finishing;
    finishing.action = 3, finishing.track = 1, finishing.sectors = 400, finishing.sector = 400;
    // Each entry answers one poll. These five become the five reports, and a sixth poll finds the
    // write over, which is why six waits are expected below.
    disc->polls = {preparing, Writing(0, 0), Writing(100), Writing(300), finishing};
    auto w = Writer();
    ASSERT_TRUE(w->Prepare(true));
    ASSERT_EQ(w->AddTrack(Track("a.wav", 400)), 1);
    EXPECT_EQ(w->WriteTracks(), 1) << err.GetText();
    EXPECT_EQ(w->QueuedTracks(), 0u);
    ASSERT_EQ(disc->writes.size(), 1u);
    EXPECT_EQ(waited, 6 * CImDiscFrmtAudio::kPollMs) << "one wait before every poll";

    ASSERT_EQ(events.reports.size(), 5u);
    const BurnProgressInfo& prep = events.reports[0];
    EXPECT_EQ(prep.currentAction, 1);
    EXPECT_EQ(prep.currentTrack, 0) << "a preparing record holds only the action";
    EXPECT_EQ(prep.sectorCount, 0);
    EXPECT_EQ(events.reports[1].sectorCount, 0);
    const BurnProgressInfo& mid = events.reports[3];
    EXPECT_EQ(mid.currentAction, 2);
    EXPECT_EQ(mid.startLba, 150);
    // Start 150 plus 300 sectors written.
    EXPECT_EQ(mid.lastWrittenLba, 450);
    EXPECT_EQ(mid.sectorCount, 400);
    EXPECT_EQ(mid.usedSystemBuffer, 750);
    const BurnProgressInfo& fin = events.reports[4];
    EXPECT_EQ(fin.currentAction, 3);
    EXPECT_EQ(fin.currentTrack, 1);
    // The drive's finishing state did carry 400 sectors, so the zero shows that the writer drops
    // them outside action 2.
    EXPECT_EQ(fin.sectorCount, 0) << "sectors only while writing";
}

TEST_F(TrackWriterTest, CancelGivesZeroWithoutError)
{
    disc->polls = {Writing(10), Writing(20), Writing(30), Writing(40)};
    // The second report is answered with a cancel, so the states at sectors 30 and 40 are never
    // reported.
    events.cancelAfter = 2;
    auto w = Writer();
    ASSERT_TRUE(w->Prepare(true));
    ASSERT_EQ(w->AddTrack(Track("a.wav", 400)), 1);
    EXPECT_EQ(w->WriteTracks(), 0);
    EXPECT_FALSE(err.IsError());
    EXPECT_EQ(disc->cancels, 1);
    EXPECT_EQ(events.reports.size(), 2u) << "no reports after the cancel";
}

TEST_F(TrackWriterTest, FailedWritesAndPolls)
{
    disc->polls = {Writing(10)};
    // The final code of the write, separate from the polls: progress is read normally and the
    // failure appears only at the end.
    disc->result = DiscCode::kWriteFailed;
    auto w = Writer();
    ASSERT_TRUE(w->Prepare(true));
    ASSERT_EQ(w->AddTrack(Track("a.wav", 400)), 1);
    EXPECT_EQ(w->WriteTracks(), -1);
    EXPECT_EQ(err.GetCode(), DiscCode::kWriteFailed);
    EXPECT_NE(err.GetText().find("the drive said no"), std::string::npos) << "the drive's message reaches the text";

    // A write whose state cannot be read is stopped: no write without progress and cancel.
    err.Clear();
    disc->result = 0;
    disc->pollFails = true;
    EXPECT_EQ(w->WriteTracks(), -1);
    EXPECT_EQ(disc->cancels, 1);
    // The list covers both writes of this test, so the first failure, with its polls readable,
    // added no log line.
    EXPECT_EQ(events.logs, std::vector<std::string> {"PollWrite"});
}

TEST_F(TrackWriterTest, BlankTestAndWriteOnce)
{
    auto w = Writer();
    // Each blank test takes the next state, so the index into this list matches the two
    // expectation tables. A disc that is not blank is no error: the code is 0 and only the flag
    // tells it from a blank one.
    disc->states = {DiscState::NotReady, DiscState::NoMedia, DiscState::NotBlank, DiscState::Blank};
    const uint32_t expected[] = {DiscCode::kBecomingReady, DiscCode::kNoMedia, 0, 0};
    const bool blank[] = {false, false, false, true};
    for (int i = 0; i < 4; ++i) {
        // Starts as true so that a false result proves the call wrote the flag.
        bool b = true;
        EXPECT_EQ(w->MediaHeuristicallyBlank(&b), expected[i]) << i;
        EXPECT_EQ(b, blank[i]) << i;
    }
    // The answer has three values: 1 for write-once, 0 for rewritable, and -1 when the profile is
    // 0 and neither can be said.
    const struct {
        uint32_t profile;
        int once;
    } cases[] = {{0x09, 1}, {0x0A, 0}, {0x1B, 1}, {0x1A, 0}, {0, -1}};
    for (const auto& c : cases) {
        disc->profile = c.profile;
        EXPECT_EQ(w->IsWriteOnceMedia(), c.once) << c.profile;
    }
}

TEST_F(TrackWriterTest, RecorderWithoutCdWritingIsRefused)
{
    drives->Add("/dev/sr1", {0x10, 0x11, 0x1B});
    CImDiscRecorder dvd(&err, drives);
    // The recorder itself accepts this drive; it is the track writer that refuses it, with code
    // 50.
    ASSERT_TRUE(dvd.Init("/dev/sr1"));
    CImDiscFrmtAudio w(&err);
    EXPECT_FALSE(w.Init(&dvd, &events));
    EXPECT_EQ(err.GetCode(), 50u);
    // A null recorder is refused with false as well.
    EXPECT_FALSE(w.Init(nullptr, &events));
}

namespace {

// The burn's sequence for each disc as the export drives it: blank test with its prompts,
// exclusive access, the tracks until the disc is full, the write, ejection and the next-disc
// prompt. 1 done, 0 cancelled, -1 failed.
struct BurnSequence {
    CImDiscRecorder& rec;
    IBurnAEventHelper& events;
    CMessError& err;
    // Both prompts answer with the dialogs' results: 1 goes on, and any other value, such as 2
    // from the close box, cancels the burn.
    std::function<int(const std::string& message)> insertDisc;
    std::function<int(const std::string& message, const std::string& drives)> nextDisc;
    std::vector<std::string> log {};

    int Run(const std::vector<std::string>& tracks)
    {
        // Index of the first track not yet queued. It outlives the single disc, so each disc
        // starts where the one before it stopped.
        size_t next = 0;
        int result = 1;
        // An empty track list never enters the loop and gives 1 without touching the drive.
        for (int discNo = 1; next < tracks.size() && result == 1; ++discNo)
            result = OneDisc(tracks, &next, discNo);
        // A disc that fails, is cancelled or is the last one leaves exclusive access held. After a
        // full disc it is already released, hence the question first.
        if (rec.HoldsExclusive())
            rec.ReleaseExclusive();
        return result;
    }

    int OneDisc(const std::vector<std::string>& tracks, size_t* next, int discNo)
    {
        // A new writer for each disc starts with an empty queue, so nothing from the previous disc
        // is written again.
        CImDiscFrmtAudio w(&err);
        w.SetWait([](int) {});
        if (!w.Init(&rec, &events))
            return -1;
        for (bool blank = false; !blank;) {
            const uint32_t rc = w.MediaHeuristicallyBlank(&blank);
            // A drive still getting ready is asked again without bothering the user.
            if (rc == DiscCode::kBecomingReady)
                continue;
            // After the user confirms, the loop tests the disc again, so an inserted disc is
            // checked and not taken on the user's word.
            if ((rc == DiscCode::kNoMedia || (rc == 0 && !blank)) && insertDisc(rc ? "insert" : "not blank") != 1)
                return 0;
        }
        // Prepare must come before the first AddTrack, which gives 0 on unprepared media and would
        // end the burn as a failure here.
        if (!rec.AcquireExclusive(true, "hvplayer") || !w.Prepare(true))
            return -1;
        bool full = false;
        while (*next < tracks.size() && !full) {
            const int r = w.AddTrack(tracks[*next]);
            // The index moves only when the track was accepted, so the track refused by a full
            // disc becomes the first one on the next disc.
            if (r == 1)
                ++*next;
            else if (r == -1 && (err.GetCode() == DiscCode::kNoSpace || err.GetCode() == DiscCode::kTrackLimit))
                full = true, err.Clear();
            else
                return -1;
        }
        // Without this stop such a track would be refused by each new disc in turn and the index
        // would never move.
        if (w.QueuedTracks() == 0)
            return -1; // a track larger than a disc
        const int written = w.WriteTracks();
        log.push_back("disc " + std::to_string(discNo) + ": " + std::to_string(written));
        if (written != 1)
            return written;
        w.ReleaseMedia();
        // Not full means the tracks ran out, so this was the last disc: it stays in the drive and
        // no prompt follows. This also holds when the last track fits exactly.
        if (!full)
            return 1;
        // The disc is ejected while access is still held, and access is released before the
        // prompt. The next disc acquires it anew after its own blank test.
        rec.Eject();
        rec.ReleaseExclusive();
        return nextDisc("disc " + std::to_string(discNo) + " done", rec.GetVolume(false)) == 1 ? 1 : 0;
    }
};

} // namespace

TEST_F(TrackWriterTest, BurnRunsOverSeveralDiscs)
{
    // Each track costs 250 of these 500 sectors, so five tracks are split 2, 2 and 1.
    disc->freeSectors = 2 * (100 + 150); // two tracks a disc
    // The missing disc causes the single insert prompt, the drive getting ready is passed over
    // silently, and the blank state then also serves the second and third disc.
    disc->states = {DiscState::NoMedia, DiscState::NotReady, DiscState::Blank};
    disc->polls = {Writing(50, 100)};
    std::vector<std::string> prompts;
    // The comma expression records the prompt and then answers 1, as a user who always continues.
    BurnSequence burn {rec, events, err, [&](const std::string& m) { return prompts.push_back(m), 1; },
        [&](const std::string& m, const std::string& d) { return prompts.push_back(m + " | " + d), 1; }};
    std::vector<std::string> tracks;
    for (int i = 1; i <= 5; ++i)
        tracks.push_back(Track("t__" + std::to_string(i) + ".wav", 100));

    EXPECT_EQ(burn.Run(tracks), 1) << err.GetText();
    ASSERT_EQ(disc->writes.size(), 3u);
    EXPECT_EQ(disc->writes[0], (std::vector<std::string> {tracks[0], tracks[1]}));
    EXPECT_EQ(disc->writes[1], (std::vector<std::string> {tracks[2], tracks[3]}));
    EXPECT_EQ(disc->writes[2], (std::vector<std::string> {tracks[4]}));
    EXPECT_EQ(prompts, (std::vector<std::string> {"insert", "disc 1 done | /dev/sr0", "disc 2 done | /dev/sr0"}));
    // The third disc takes the last track without being full, so it is not ejected.
    EXPECT_EQ(disc->ejects, 2) << "each full disc comes out";
    EXPECT_FALSE(disc->acquired) << "exclusive access is given back at the end";
    // One scripted poll for each of the three writes.
    EXPECT_EQ(events.reports.size(), 3u);
    EXPECT_EQ(events.reports[0].lastWrittenLba - events.reports[0].startLba, 50);
}

TEST_F(TrackWriterTest, BurnStopsOnACancelledPromptOrWrite)
{
    // Room for a single track, so the first disc is full after one and the next-disc prompt is
    // reached with a track left over.
    disc->freeSectors = 100 + 150;
    disc->polls = {Writing(50, 100)};
    const std::vector<std::string> tracks {Track("t__1.wav", 100), Track("t__2.wav", 100)};
    BurnSequence burn {rec, events, err, [](const std::string&) { return 2; },
        [](const std::string&, const std::string&) { return 2; }};
    EXPECT_EQ(burn.Run(tracks), 0) << "the next-disc prompt was closed";
    EXPECT_EQ(disc->writes.size(), 1u);

    disc->writes.clear();
    // The first run has already left one report, so the next one makes two. As 2 < 1 is false, the
    // first report of this run cancels.
    events.cancelAfter = 1;
    EXPECT_EQ(burn.Run(tracks), 0) << "the user interrupted the write";
    EXPECT_FALSE(err.IsError());
    // A cancelled write returns before the release in OneDisc, so this checks the one at the end
    // of Run.
    EXPECT_FALSE(disc->acquired);
}
