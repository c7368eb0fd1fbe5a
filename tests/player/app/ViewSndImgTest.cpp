// The player view's sound image: a complete local recording gets its levels computed in the
// background, the bookmark model's edits reach its marks, a jump restarts the worker at the
// new position, and a recording in progress or a closed one has none.
#include "CommandIds.h"
#include "ViewTestView.h"

#include "WaitUntil.h"
#include "player/workfile/LiveRecorder.h"

#include <cmath>

namespace {

class ViewSndImgTest : public ViewTestView {
protected:
    void SetUp() override
    {
        ViewTestView::SetUp();
        opts.SetOptBool("SpeechUse", 0);
        opts.SetOptBool("SpeechAgcUse", 0);
        NewView();
    }
    // A recording of one channel at a constant level.
    std::string Constant(int seconds)
    {
        const std::string p = (dir / "level.hvk").string();
        const std::vector<int16_t> s(size_t(seconds) * 8000, 1000);
        std::vector<uint8_t> data(s.size() * 2);
        std::memcpy(data.data(), s.data(), data.size());
        structHvkTabl t;
        t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        EXPECT_TRUE(hvktest::WriteRecording(p, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
        return p;
    }
    std::vector<int> MarkSlots()
    {
        std::vector<int> m;
        const auto cells = view->SoundImageData().CopySlots();
        for (size_t i = 0; i < cells.size(); ++i)
            for (size_t k = 0; k < cells[i].books.size(); ++k)
                m.push_back(int(i));
        return m;
    }
};

TEST_F(ViewSndImgTest, AnOpenedRecordingGetsItsLevelsInTheBackgroundWhileTheWindowIsThere)
{
    ASSERT_EQ(view->OpenLocalFile(Constant(20), false), 1);
    SndImgData& data = view->SoundImageData();
    EXPECT_EQ(view->GetSoundImage(), &data);
    EXPECT_FALSE(view->SoundImageWorker().IsOpen()) << "no sound image window: nothing decoded";
    view->StartSoundImageWorker(); // as the window does when it shows
    ASSERT_TRUE(view->SoundImageWorker().IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return data.IsComplete(); }));
    const auto cells = data.CopySlots();
    ASSERT_EQ(cells.size(), 200u);
    for (const auto& c : cells)
        ASSERT_EQ(std::lround(c.levels[0] * 32768), 1000);
    view->DoCommand(Cmd::kClose, false); // close
    EXPECT_FALSE(view->SoundImageWorker().IsOpen());
    EXPECT_TRUE(data.IsEmpty());
}

TEST_F(ViewSndImgTest, SpeechOptionsChangedWithoutTheWindowReachALaterOne)
{
    ASSERT_EQ(view->OpenLocalFile(Constant(20), false), 1);
    SndImgData& data = view->SoundImageData();
    view->StartSoundImageWorker();
    ASSERT_TRUE(WaitUntil([&] { return data.IsComplete(); }));
    view->StopSoundImageWorker(); // the window closed; its levels stay with the recording
    EXPECT_TRUE(data.IsComplete());
    opts.SetOptBool("SpeechUse", 1);
    view->OnSpeechOpt();
    EXPECT_TRUE(data.IsSpeechOn());
    EXPECT_FALSE(data.IsComplete()) << "the levels of the old options are gone";
    view->StartSoundImageWorker();
    ASSERT_TRUE(WaitUntil([&] { return data.IsComplete(); }));
}

TEST_F(ViewSndImgTest, TheBookmarkModelsEditsReachTheMarks)
{
    ASSERT_EQ(view->OpenLocalFile(Constant(20), false), 1);
    view->StartSoundImageWorker();
    CWorkBook& book = view->WorkFile()->book;
    const uint32_t id = book.AddBookmark(3 * 16000, 0, true, nullptr, 0);
    book.SetItemPos(id, 12 * 16000 + 1600, 0); // 12.1 s
    EXPECT_EQ(MarkSlots(), std::vector<int> {121});
    EXPECT_EQ(view->SoundImageData().CopySlots()[121].books[0].text, book.GetSndImgBookText(id));
    book.SetItemPos(id, 5 * 16000, 0);
    EXPECT_EQ(MarkSlots(), std::vector<int> {50}) << "one mark per id";
    book.DeleteItems(&id, 1);
    EXPECT_TRUE(MarkSlots().empty());
}

TEST_F(ViewSndImgTest, TheWorkerStartsAtThePlayPositionAndItsTimerDoesTheRest)
{
    // Ten minutes, and the jump before the window shows: its first run starts at 300 s.
    ASSERT_EQ(view->OpenLocalFile(Constant(600), false), 1);
    ASSERT_EQ(view->GoToPoint(0, 300.0), 1);
    view->StartSoundImageWorker();
    EXPECT_DOUBLE_EQ(view->SoundImageWorker().StartTime(), 300.0);
    SndImgData& data = view->SoundImageData();
    ASSERT_TRUE(WaitUntil([&] { return data.IsComplete(); }, 20000)) << "the view's timer starts the rest";
}

TEST_F(ViewSndImgTest, ARecordingInProgressHasNoSoundImage)
{
    hvktest::LiveRecorder rec((dir / "live.hvk").string());
    rec.AppendSeconds(1);
    opts.SetOptBool("OnlineOpen", 1);
    ASSERT_EQ(view->OpenLocalFile(rec.Path(), false), 1);
    ASSERT_TRUE(view->WorkFile()->bOnline);
    view->StartSoundImageWorker();
    EXPECT_FALSE(view->SoundImageWorker().IsOpen());
    EXPECT_TRUE(view->SoundImageData().IsEmpty());
}

} // namespace
