// The work file's audio-CD burning on a drive the test plays: the blank-disc prompts, a used
// disc, discs that fill up and the next one taking the track that did not fit, the partial
// sector cut and the short track padded, progress, cancel, and the end posted with the track
// files gone.
#include "FakeDiscDrives.h"
#include "ExportUiTestApp.h"
#include "ImDiscMaster.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// Runs the work file's audio-CD burn against a fake drive and checks what reaches the disc, the
// view and the folder of track files. SetUp connects the work file with the options, the view and
// the disc master; a burning test then prepares the fake disc, writes track files and calls Burn.
// BurnView has two roles: it answers the prompts from a list and collects the posted messages,
// among which Burn finds the result. End reports the first end message in that list, so a test
// that burns more than once must clear it in between.
constexpr int64_t kSector = 2352;

// The view's side: the posted messages, and the prompts answered by the test.
class BurnView : public QObject, public CWorkFile::IBurnPrompts {
public:
    // Held by the methods here that touch posted or prompts, since a burn may still be running
    // when the test asks. The tests clear the lists without it, but only while no burn runs.
    std::mutex mx;
    std::vector<std::pair<uint32_t, intptr_t>> posted;
    std::vector<std::string> prompts;
    std::vector<int> answers; // one per prompt; 1 when they run out
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        std::lock_guard l(mx);
        posted.emplace_back(m->nMsg, m->wParam);
        return true;
    }
    int Answer(const std::string& text)
    {
        std::lock_guard l(mx);
        prompts.push_back(text);
        // The prompt is already in the list, so its size is this prompt's number and the first one
        // takes answers[0]. A prompt too many is answered with OK and shows up in the count of
        // prompts.
        return prompts.size() <= answers.size() ? answers[prompts.size() - 1] : 1;
    }
    int InsertDisc(const std::string& text) override { return Answer(text); }
    // Text and drive are joined with a bar so that a test can check both in one string.
    int BurnNextDisc(const std::string& text, const std::string& drive) override { return Answer(text + "|" + drive); }
    // The result of the burn's end, or nothing while it has not arrived.
    std::optional<intptr_t> End()
    {
        std::lock_guard l(mx);
        for (const auto& [msg, w] : posted)
            if (msg == WMUSER_LongOpEnd)
                return w;
        return std::nullopt;
    }
    std::vector<intptr_t> Percents()
    {
        std::lock_guard l(mx);
        std::vector<intptr_t> out;
        for (const auto& [msg, w] : posted)
            if (msg == WMUSER_Progress)
                out.push_back(w);
        return out;
    }
};

// One poll answer partway through track 1: 300 of 600 sectors is the half that the first test
// expects to see posted as 50.
DiscWriteStatus BurnWriting(int written, int sectors)
{
    DiscWriteStatus s;
    s.action = 2, s.track = 1, s.startSector = 0, s.sectors = sectors, s.sector = written;
    return s;
}

class WorkBurn : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        char tmpl[] = "/tmp/hvk-burn-XXXXXX";
        // mkdtemp writes the final name into tmpl, which therefore has to be a writable array; dir
        // keeps its own copy.
        dir = mkdtemp(tmpl);
        disc = &drives->Add("/dev/sr0");
        opts.SetOptStr("ExpCDDABurnDrive", "/dev/sr0");
        opts.SetOptInt("CopyCDEject", 0);
        wf.SetOptions(&opts);
        wf.pView = &view;
        CWorkFile::BurnServices svc;
        svc.master = &master;
        svc.prompts = &view;
        // The burn's pauses return at once, so polling the fake drive costs no real time.
        svc.wait = [](int) {};
        wf.SetBurnServices(svc);
        ASSERT_TRUE(master.Init());
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The burn has to be over before its folder is removed and before the members it uses are
        // destroyed.
        wf.WaitLongOp();
        fs::remove_all(dir);
        g_MessErr.Clear();
    }
    std::string Track(int n, int64_t bytes)
    {
        const std::string p = (dir / ("t__" + std::to_string(n) + ".wav")).string();
        // Exactly the given number of equal bytes and no wave header, so the size asked for is the
        // size the sector reckoning starts from.
        std::ofstream(p, std::ios::binary) << std::string(size_t(bytes), '\x22');
        return p;
    }
    // Starts the burn and waits for its end; the end's result.
    intptr_t Burn(std::vector<std::string> tracks)
    {
        EXPECT_TRUE(wf.StartBurnAudio(std::move(tracks)));
        EXPECT_TRUE(WaitUntil([&] { return view.End().has_value(); }));
        wf.WaitLongOp();
        // The tests expect 1 for success, 0 for cancel and -1 for failure, so -99 keeps a missing
        // end from passing as one of them.
        return view.End().value_or(-99);
    }
    size_t TracksLeft() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().extension() == ".wav";
        return n;
    }

    fs::path dir;
    std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
    FakeDisc* disc = nullptr;
    CImDiscMaster master {drives};
    CMainOpt opts;
    BurnView view;
    // Declared last and so destroyed first, while the view, the options and the master it points
    // to still exist.
    CWorkFile wf {nullptr};
};

} // namespace

TEST_F(WorkBurn, FullDiscsGoOnOnTheNextWithTheTrackThatDidNotFit)
{
    // Each track is reckoned at 300 sectors plus 150, so two fill the 900 and the third needs a
    // new disc. Track 1 loses its extra 1000 bytes, and track 3 is padded from 10 bytes.
    disc->freeSectors = 2 * (300 + 150); // two four-second tracks a disc
    disc->polls = {BurnWriting(300, 600)};
    const std::vector<std::string> tracks {Track(1, 300 * kSector + 1000), Track(2, 300 * kSector), Track(3, 10)};
    EXPECT_EQ(Burn(tracks), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    ASSERT_EQ(disc->writes.size(), 2u);
    EXPECT_EQ(disc->writes[0], (std::vector<std::string> {tracks[0], tracks[1]}));
    EXPECT_EQ(disc->writes[1], (std::vector<std::string> {tracks[2]}));
    ASSERT_EQ(view.prompts.size(), 1u) << "one next-disc prompt";
    EXPECT_NE(view.prompts[0].find("disc 1"), std::string::npos) << view.prompts[0];
    EXPECT_NE(view.prompts[0].find("|/dev/sr0"), std::string::npos);
    EXPECT_EQ(TracksLeft(), 0u) << "the track files are deleted";
    EXPECT_FALSE(disc->acquired);
    const auto percents = view.Percents();
    EXPECT_NE(std::find(percents.begin(), percents.end(), 50), percents.end()) << "the write's progress is posted";
    EXPECT_EQ(wf.nWriteOnce.load(), -1);
}

// The burn counts its tracks into the view's steps: the total is the number of track files, the
// current step the track being queued.
TEST_F(WorkBurn, TheTracksAreTheViewsSteps)
{
    int step = -1, steps = 0;
    wf.SetProgressWnd(&view, WMUSER_Progress, &step, &steps);
    EXPECT_EQ(Burn({Track(1, 300 * kSector), Track(2, 300 * kSector), Track(3, 300 * kSector)}), 1)
        << g_MessErr.GetText();
    // The total is a count but the step starts at zero, so three tracks end on step 2.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(step, 2);
    wf.ClearProgressWnd();
}

TEST_F(WorkBurn, TracksAreCutToWholeSectorsAndShortOnesPadded)
{
    // A track keeps its whole sectors but never fewer than 300, which is four seconds at 75
    // sectors a second. 400 sectors and 7 bytes lose the 7; one byte short of 300 sectors is
    // filled up to 300 and not cut to 299.
    const struct {
        int64_t bytes, sectors;
    } cases[] = {{400 * kSector + 7, 400}, {10, 300}, {300 * kSector - 1, 300}, {301 * kSector, 301}};
    for (const auto& c : cases) {
        const std::string t = Track(1, c.bytes);
        ASSERT_TRUE(CWorkFile::FitBurnTrack(t)) << g_MessErr.GetText();
        EXPECT_EQ(int64_t(fs::file_size(t)), c.sectors * kSector) << c.bytes;
    }
    EXPECT_FALSE(CWorkFile::FitBurnTrack((dir / "missing.wav").string()));
}

TEST_F(WorkBurn, PromptsForADiscAndCancelEnds)
{
    const struct {
        DiscState state;
        const char* prompt;
    } cases[] = {
        {DiscState::NoMedia, "Please insert a blank disc"}, {DiscState::NotBlank, "Only blank CD media is supported."}};
    for (const auto& c : cases) {
        view.posted.clear();
        view.prompts.clear();
        view.answers = {2}; // Cancel
        disc->states = {c.state};
        const std::vector<std::string> tracks {Track(1, 300 * kSector)};
        // A cancel ends with 0 and leaves no error set, unlike a failure, but the track files are
        // deleted all the same.
        EXPECT_EQ(Burn(tracks), 0);
        EXPECT_FALSE(g_MessErr.IsError()) << g_MessErr.GetText();
        ASSERT_EQ(view.prompts.size(), 1u);
        EXPECT_EQ(view.prompts[0].rfind(c.prompt, 0), 0u) << view.prompts[0];
        EXPECT_NE(view.prompts[0].find("/dev/sr0"), std::string::npos);
        EXPECT_TRUE(disc->writes.empty());
        EXPECT_EQ(TracksLeft(), 0u);
    }
    // Answered OK, the next blank test finds a blank disc.
    view.posted.clear();
    view.prompts.clear();
    view.answers = {1};
    // Only NoMedia leads to a prompt; NotReady after the OK is passed over until the disc is
    // blank, so the count stays at one.
    disc->states = {DiscState::NoMedia, DiscState::NotReady, DiscState::Blank};
    EXPECT_EQ(Burn({Track(1, 300 * kSector)}), 1) << g_MessErr.GetText();
    EXPECT_EQ(view.prompts.size(), 1u);
}

TEST_F(WorkBurn, CancelDuringTheWritePostsZero)
{
    disc->polls = {BurnWriting(10, 400), BurnWriting(20, 400), BurnWriting(30, 400)};
    // The user cancels while the drive writes: the writer's next progress answer stops it.
    int waits = 0;
    // This replaces the services from SetUp as a whole, so the master and the prompts are given
    // again. The wait refers to the local counter, so the burn must end before the test returns,
    // which Burn sees to.
    CWorkFile::BurnServices svc;
    svc.master = &master;
    svc.prompts = &view;
    svc.wait = [&](int) {
        if (++waits == 2)
            wf.GetLongOp().bCancel = true;
    };
    wf.SetBurnServices(svc);
    EXPECT_EQ(Burn({Track(1, 400 * kSector)}), 0);
    EXPECT_FALSE(g_MessErr.IsError()) << g_MessErr.GetText();
    EXPECT_EQ(disc->cancels, 1);
    EXPECT_EQ(TracksLeft(), 0u);
    EXPECT_FALSE(disc->acquired);
    wf.GetLongOp().bCancel = false;
}

TEST_F(WorkBurn, NoRecorderAndEmptyListFail)
{
    opts.SetOptStr("ExpCDDABurnDrive", "/dev/sr9");
    EXPECT_EQ(Burn({Track(1, 300 * kSector)}), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 15u);
    EXPECT_EQ(TracksLeft(), 0u);

    view.posted.clear();
    g_MessErr.Clear();
    // An empty list is refused by the call itself, so Burn, which expects a successful start,
    // cannot be used here. The end with -1 must be posted even so.
    EXPECT_FALSE(wf.StartBurnAudio({}));
    ASSERT_TRUE(WaitUntil([&] { return view.End().has_value(); }));
    EXPECT_EQ(view.End().value_or(-99), -1);
}
