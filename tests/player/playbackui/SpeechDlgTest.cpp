/*
 * Checks the number conversions behind the speech and APause settings, then drives both dialogs
 * against fresh option sets. The conversion cases need no application object, while the dialog
 * cases call TestApp before any widget is made. SpeechFixture joins the options, a receiver for
 * the dialog's messages and the dialog pointer, so a case changes a control, applies it and reads
 * back what was stored and announced. Messages are posted, so a case must deliver them with
 * sendPostedEvents before it counts them.
 */
#include "APauseSetDlg.h"
#include "MainOpt.h"
#include "PlaybackUiTestApp.h"
#include "SpeechDlg.h"
#include "SpeechValues.h"
#include "WorkMsg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

TEST(SpeechValues, ToneLevelsOfEveryPosition)
{
    // The 21 slider positions cover levels -12 to 12, leaving out -9, -3, 3 and 9. The index is
    // pos + 10, so position 5 reads entry 15, which is level 6.
    const int levels[] = {-12, -11, -10, -8, -7, -6, -5, -4, -2, -1, 0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12};
    for (int pos = -10; pos <= 10; ++pos)
        EXPECT_EQ(ToneLevelFromPos(pos, -10, 10), levels[pos + 10]) << pos;
    const std::pair<int, int> back[] = {{12, 10}, {6, 5}, {-6, -5}, {-12, -10}, {0, 0}, {1, 1}, {-11, -9}};
    for (auto [level, pos] : back)
        EXPECT_EQ(TonePosFromLevel(level), pos) << level;
}

TEST(SpeechValues, ReductionAndTexts)
{
    // The stored value counts tenths of a percent: 800 is position 80 and "80 %".
    EXPECT_EQ(ReductionPosFromValue(800, 0, 100), 80);
    EXPECT_EQ(ReductionFromPos(80, 0, 100), 800);
    EXPECT_EQ(ReductionText(800), "80 %");
    // Parts of a percent are cut off, so 5 tenths give 0 and are not rounded up.
    EXPECT_EQ(ReductionText(5), "0 %");
    // A negative value means that there is no last value and gives an empty text, whereas 0 is a
    // real value and is shown.
    const std::pair<double, const char*> last[] = {{5.0, "5"}, {2.5, "2.5"}, {12, "12"}, {-1, ""}, {0, "0"}};
    for (auto [v, t] : last)
        EXPECT_EQ(LastValueText(v), t) << v;
}

struct StepCase {
    double value;
    bool up;
    APauseLimits limits;
    double expected;
};

TEST(SpeechValues, APauseStepsAndLimits)
{
    // A step goes to the next whole number and does not simply add or take 1: 2.5 up gives 3, 2.6
    // down gives 2. At a limit the value stays, with 1 as the lower end for play and 0 for the
    // others.
    const StepCase cases[] = {
        {5, true, kAPausePlayLimits, 6},
        {1, false, kAPausePlayLimits, 1},
        {1000, true, kAPausePlayLimits, 1000},
        {0, false, kAPauseOtherLimits, 0},
        {2.5, true, kAPauseOtherLimits, 3},
        {2.6, false, kAPauseOtherLimits, 2},
        {999.9, true, kAPauseOtherLimits, 1000},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(APauseStep(c.value, c.up, c.limits), c.expected) << c.value;
    EXPECT_EQ(APauseClamp(0, kAPausePlayLimits), 1);
    EXPECT_EQ(APauseClamp(1000.4, kAPausePlayLimits), 1000);
    EXPECT_EQ(APauseClamp(-2, kAPauseOtherLimits), 0);
}

// Receives the view's messages.
struct View : QObject {
    std::vector<uint32_t> msgs;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        // Other events go on to QObject, so msgs holds nothing but the dialog's notifications.
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        msgs.push_back(static_cast<WorkMsgEvent*>(e)->nMsg);
        return true;
    }
};

struct SpeechFixture : ::testing::Test {
    SpeechFixture() { TestApp(); }
    // Runs before the members are destroyed, so the dialog goes while the options and the view it
    // was given still exist.
    ~SpeechFixture() override { delete dlg; }
    CMainOpt opts;
    View view;
    CSpeechDlg* dlg = nullptr;
};

TEST_F(SpeechFixture, OpeningTwiceKeepsTheFirst)
{
    CSpeechDlg* first = CSpeechDlg::Open(dlg, nullptr, opts, &view, WMUSER_SpeechOpt);
    // The second call must return the dialog already held in dlg instead of replacing it.
    EXPECT_EQ(CSpeechDlg::Open(dlg, nullptr, opts, &view, WMUSER_SpeechOpt), first);
    EXPECT_EQ(dlg, first);
}

TEST_F(SpeechFixture, ApplyStoresAndTellsTheView)
{
    CSpeechDlg::Open(dlg, nullptr, opts, &view, WMUSER_SpeechOpt);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->RestoreButton()->isEnabled()); // a fresh set holds the defaults
    EXPECT_EQ(dlg->ReductionLabel()->text(), "80 %");
    EXPECT_EQ(dlg->ReductionSlider()->value(), 80);
    // A click takes the path of a user's action, which a change made in code might not trigger.
    dlg->ToneBox()->click();
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    EXPECT_TRUE(dlg->RestoreButton()->isEnabled());
    EXPECT_TRUE(dlg->ToneSlider()->isEnabled());
    dlg->ReductionSlider()->setValue(50);
    EXPECT_EQ(dlg->ReductionLabel()->text(), "50 %");
    dlg->ApplyButton()->click();
    EXPECT_TRUE(opts.GetOptBool("ToneUse"));
    EXPECT_EQ(opts.GetOptInt("SpeechReduc"), 500);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    QCoreApplication::sendPostedEvents(&view);
    ASSERT_EQ(view.msgs.size(), 1u);
    EXPECT_EQ(view.msgs[0], WMUSER_SpeechOpt);
    // Restoring changes the controls and enables Apply again; the defaults count as an unsaved
    // change until the accept below stores them.
    dlg->RestoreButton()->click();
    EXPECT_FALSE(dlg->ToneBox()->isChecked());
    EXPECT_FALSE(dlg->RestoreButton()->isEnabled());
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    // Follows the object itself, so the test can tell a destroyed dialog from a pointer that was
    // merely cleared.
    QPointer<CSpeechDlg> guard = dlg;
    dlg->accept();
    QCoreApplication::sendPostedEvents(&view);
    // The second message comes from accept, which applies the pending change before closing.
    EXPECT_EQ(view.msgs.size(), 2u);
    EXPECT_FALSE(opts.GetOptBool("ToneUse"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(dlg, nullptr);
}

TEST_F(SpeechFixture, ToneDragStopsAtZero)
{
    opts.SetOptBool("ToneUse", true);
    opts.SetOptInt("ToneLevel", -6);
    CSpeechDlg::Open(dlg, nullptr, opts, &view, WMUSER_SpeechOpt);
    QSlider* s = dlg->ToneSlider();
    ASSERT_EQ(s->value(), -5);
    // Marks the slider as held, as in a drag. The dialog must let go at 0, which ends the loop;
    // without the isSliderDown test the loop would push the value on to 5.
    s->setSliderDown(true);
    for (int pos = -4; pos <= 5 && s->isSliderDown(); ++pos)
        s->setValue(pos);
    EXPECT_FALSE(s->isSliderDown());
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(dlg->Current().toneLevel, 0);
}

TEST(APauseSetDlg, CorrectsOutOfRangeAndRemembersLastValues)
{
    TestApp();
    CMainOpt opts;
    opts.SetOptBool("PlayAPauseUse", true);
    {
        CAPauseSetDlg dlg(nullptr, opts);
        EXPECT_TRUE(dlg.LastValue(0)->text().isEmpty());
        dlg.Edit(0)->setText("0");
        dlg.Edit(1)->setText("1000.4");
        // Both texts are out of range, so the first accept corrects them and keeps the dialog open
        // for the user to see. The second accept, with valid values, closes it.
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Edit(0)->text(), "1");
        EXPECT_EQ(dlg.Edit(1)->text(), "1000");
        dlg.Edit(2)->setText("2.5");
        dlg.Step(2, true);
        EXPECT_EQ(dlg.Edit(2)->text(), "3");
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(opts.GetOptDouble("PlayAPausePlay"), 1);
    EXPECT_EQ(opts.GetOptDouble("PlayAPauseStep"), 3);
    CAPauseSetDlg again(nullptr, opts);
    // Field 0 shows 15 although 1 has just been stored, so the last value is kept apart from the
    // current one.
    EXPECT_EQ(again.LastValue(0)->text(), "15");
    EXPECT_EQ(again.LastValue(1)->text(), "5");
    EXPECT_EQ(again.LastValue(2)->text(), "3");
    again.EnableBox()->setChecked(false);
    EXPECT_FALSE(again.Edit(0)->isEnabled());
    // With the box unchecked a step has no effect: the text stays at 1 and does not become 2.
    again.Step(0, true);
    EXPECT_EQ(again.Edit(0)->text(), "1");
}

} // namespace
