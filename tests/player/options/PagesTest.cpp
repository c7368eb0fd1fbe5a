/*
 * Tests the playback, speed, startup and general pages together with the small dialogs they open,
 * and the stepping functions behind the spin buttons. Options are set before the dialog opens, and
 * a page is then worked through its controls or its fields. LeavePage is called directly where a
 * page may ask a question, with the answer queued in the host beforehand. Apply finally shows what
 * reaches the application's options.
 */
#include "OptGen.h"
#include "OptPlay.h"
#include "OptSpeed.h"
#include "OptSpin.h"
#include "OptStartup.h"
#include "OptTestHost.h"
#include "PlayAdv.h"
#include "PlayNotify.h"

#include "ComboBoxExt.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>

namespace {

TEST(OptSpin, StepsSnapAndClamp)
{
    struct IntCase {
        int value, step, delta, low, high, expected;
    };
    // The step ends on a multiple of its size: 2050 goes up to 2100 and not to 2150, and 45 goes
    // to 50 and not to 55. From 150 a step down ends at the lower limit of 100.
    const IntCase ints[] = {
        {2050, 100, 1, 100, 5000, 2100},
        {150, 100, -1, 100, 5000, 100},
        {5000, 100, 1, 100, 5000, 5000},
        {45, 10, 1, 10, 100, 50},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(SpinStepInt(c.value, c.step, c.delta, c.low, c.high), c.expected) << c.value;
    struct DblCase {
        double value, step;
        int delta;
        double high, expected;
    };
    // The limits hold here as well. 0.95 plus 0.1 stops at 1.0, 0.05 minus 0.1 stops at the lower
    // limit of 0.01, and 0.47 plus 0.05 stops at 0.5.
    const DblCase speeds[] = {
        {0.95, 0.1, 1, 1.0, 1.0},
        {0.05, 0.1, -1, 1.0, 0.01},
        {0.47, 0.05, 1, 0.5, 0.5},
        {0.5, 0.05, 1, 0.5, 0.5},
        {0.5, 0.1, 1, 1.0, 0.6},
    };
    // Tenths have no exact binary form, so the results are compared with a tolerance.
    for (const DblCase& c : speeds)
        EXPECT_NEAR(SpinStepRounded(c.value, c.step, c.delta, 0.01, c.high), c.expected, 1e-9) << c.value;
    EXPECT_DOUBLE_EQ(SpinStepPlain(2.95, 0.1, 1, 0.5, 3.0), 3.0);
    // The plain step does not move to a multiple: 1.23 becomes 1.33 and keeps its hundredths.
    EXPECT_NEAR(SpinStepPlain(1.23, 0.1, 1, 0.5, 3.0), 1.33, 1e-9);
}

TEST_F(OptDlgTest, SpeedSpinUsesTheEditAndRefusesBadInput)
{
    Open();
    auto* page = Page<COptSpeed>(COpt::kSpeed);
    page->PlusEdit()->setText("0.95");
    // The step starts from the text in the edit, not from the page's stored value, and a step that
    // changes something also marks the page.
    page->Spin(true, 1);
    EXPECT_EQ(page->PlusEdit()->text(), "1");
    EXPECT_TRUE(page->IsModified());
    page->MinusEdit()->setText("0.9"); // above its range: nothing moves
    // It is the other edit that is wrong, yet the faster step does not move either, because both
    // are checked before a step is made. The same value stops Apply below.
    page->Spin(true, 1);
    EXPECT_EQ(page->PlusEdit()->text(), "1");
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(dlg->Apply());
}

TEST_F(OptDlgTest, NotificationToneSpinsAndPlays)
{
    Open();
    auto* page = Page<COptPlay>(COpt::kPlay);
    ASSERT_NE(page, nullptr);
    CPlayNotify dlgTone(page, *page, host);
    // The tone is off at first; the click turns it on, which is checked as m_beep at the end.
    dlgTone.BeepBox()->click();
    dlgTone.Edit(CPlayNotify::kFreq)->setText("2050");
    dlgTone.Spin(CPlayNotify::kFreq, 1);
    EXPECT_EQ(dlgTone.Edit(CPlayNotify::kFreq)->text(), "2100");
    dlgTone.Edit(CPlayNotify::kFreq)->setText("150");
    dlgTone.Spin(CPlayNotify::kFreq, -1);
    EXPECT_EQ(dlgTone.Edit(CPlayNotify::kFreq)->text(), "100");
    // 11025 samples a second give 1102.5 for 100 ms and 551.25 for 50 ms. Each part is cut to
    // whole bytes, so the sum is 1653.
    dlgTone.PlayTone();
    // 100 ms at 11025 Hz, 8 bits, mono, and the 50 ms of silence after it.
    EXPECT_EQ(host.toneBytes, 1102u + 551u);
    host.toneOk = false;
    dlgTone.PlayTone();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "The simple tone cannot be played.");
    // The failed tone does not stand in the way: accept() still hands the frequency, now 100, to
    // the page.
    dlgTone.accept();
    EXPECT_EQ(page->m_beepFreq, 100);
    EXPECT_EQ(page->m_beep, 1);
}

// Restore Defaults gives each page the option set's defaults, and the page then says so.
TEST_F(OptDlgTest, RestoreDefaultsOfPlaybackGeneralAndStartup)
{
    // Every one of the three pages gets at least one value off its default, as its IsDefault()
    // would otherwise be true from the start.
    host.app.SetOptDouble("PlayAPausePlay", 40);
    host.app.SetOptBool("PlayLastPosUse", false);
    host.app.SetOptInt("PlayNotifyBeepFreq", 300);
    host.app.SetOptInt("MinMode", 2);
    host.app.SetOptBool("SignVerifyOpenFile", true);
    host.app.SetOptBool("SULoadThis", true);
    host.app.SetOptStr("SULoadFile", "/x/y.hvk");
    Open();
    auto* play = Page<COptPlay>(COpt::kPlay);
    auto* gen = Page<COptGen>(COpt::kGen);
    auto* su = Page<COptStartup>(COpt::kStartup);
    for (COptExt* p : std::initializer_list<COptExt*> {play, gen, su}) {
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->IsDefault());
        EXPECT_TRUE(p->DefaultsButton()->isEnabled());
        p->RestoreDefaults();
        EXPECT_TRUE(p->IsDefault()) << p->Title().toStdString();
        EXPECT_FALSE(p->DefaultsButton()->isEnabled());
        // Restoring counts as a change, so the Apply at the end stores the defaults.
        EXPECT_TRUE(p->IsModified());
    }
    // Values that were changed above, such as 40 for this pause, must return to the default, and
    // values that were left alone must have it too.
    EXPECT_EQ(play->m_aPlay, 15.0);
    EXPECT_EQ(play->m_aSize, 5.0);
    EXPECT_EQ(play->m_aStep, 3.0);
    EXPECT_EQ(play->m_stepBackSize, 5.0);
    EXPECT_EQ(play->m_lastPosUse, 1);
    EXPECT_EQ(play->m_methMix, 1);
    EXPECT_EQ(play->m_vadUse, 1);
    EXPECT_EQ(play->m_beepFreq, 2000);
    EXPECT_EQ(play->m_beepAmpl, 50);
    EXPECT_EQ(play->m_beepLen, 100);
    EXPECT_EQ(play->m_devText, "(system default)");
    EXPECT_EQ(gen->m_minMode, 0);
    EXPECT_EQ(gen->m_fnoteAutoShow, 1);
    EXPECT_EQ(gen->m_bookAutoShow, 1);
    EXPECT_EQ(gen->m_autoVideo, 1);
    EXPECT_EQ(gen->m_verifyOpen, 0);
    EXPECT_EQ(gen->m_verifyNoMess, 1);
    EXPECT_EQ(su->m_suLoadThis, 0);
    EXPECT_EQ(su->m_loadFile, "");
    // Up to here the restored values are only in the pages; the application's options still hold
    // 40, 2 and true.
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetOptDouble("PlayAPausePlay"), 15.0);
    EXPECT_EQ(host.app.GetOptInt("MinMode"), 0);
    EXPECT_FALSE(host.app.GetOptBool("SULoadThis"));
}

TEST_F(OptDlgTest, GeneralNoMessOnlyCountsWhileVerifyIsOn)
{
    // This differs from the default, but verifying is off by default, and the option does not
    // count until that is switched on.
    host.app.SetOptBool("SignVerifyNoMess", false);
    Open();
    auto* gen = Page<COptGen>(COpt::kGen);
    EXPECT_TRUE(gen->IsDefault());
    EXPECT_FALSE(gen->NoMessBox()->isEnabled());
    gen->VerifyBox()->click();
    EXPECT_TRUE(gen->NoMessBox()->isEnabled());
    // Two values differ now, the switch itself and the option that has begun to count.
    EXPECT_FALSE(gen->IsDefault());
}

TEST_F(OptDlgTest, StartupFileChoicesExcludeEachOther)
{
    Open();
    auto* su = Page<COptStartup>(COpt::kStartup);
    su->LoadLastBox()->click();
    EXPECT_FALSE(su->FileEdit()->isEnabled());
    // Choosing one box clears the other, and the file edit is open only for the choice that needs
    // a name.
    su->LoadThisBox()->click();
    EXPECT_FALSE(su->LoadLastBox()->isChecked());
    EXPECT_TRUE(su->FileEdit()->isEnabled());
    su->LoadLastBox()->click();
    EXPECT_FALSE(su->LoadThisBox()->isChecked());
    // A click on the checked box clears it, so unlike with radio buttons neither may be chosen.
    su->LoadLastBox()->click();
    EXPECT_FALSE(su->LoadLastBox()->isChecked() || su->LoadThisBox()->isChecked());
}

TEST_F(OptDlgTest, StartupFileIsCompletedOrConfirmedOnce)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("optsu-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement.
        std::ofstream((dir / "court.hvk").string()) << "x";
    }
    Open();
    auto* su = Page<COptStartup>(COpt::kStartup);
    su->LoadThisBox()->click();
    su->FileEdit()->setText(QString::fromStdString((dir / "court").string()));
    // "court" does not exist but "court.hvk" does, so the ending is added to the edit without a
    // question.
    EXPECT_TRUE(su->LeavePage(0));
    EXPECT_EQ(su->FileEdit()->text().toStdString(), (dir / "court.hvk").string());
    EXPECT_TRUE(host.boxes.empty());
    su->FileEdit()->setText("/nowhere/gone.hvk");
    // No keeps the user on the page, and Yes lets the missing file stand.
    host.answers = {kIdNo};
    EXPECT_FALSE(su->LeavePage(0));
    host.answers = {kIdYes};
    EXPECT_TRUE(su->LeavePage(0));
    EXPECT_TRUE(su->LeavePage(0)); // not asked again
    // One question for No and one for Yes. A third would have been answered with OK by the empty
    // queue, so only this count shows that it was not asked.
    EXPECT_EQ(host.boxes.size(), 2u);
    std::filesystem::remove_all(dir);
}

TEST_F(OptDlgTest, GeneralAsksOnceAndCreatesTheFolderOnlyAtApply)
{
    // Two levels are missing, so creating the folder has to create its parent as well.
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("optgen-" + std::to_string(getpid())) / "new";
    // Removes what a broken earlier run with the same process id may have left, since the folder
    // must be missing here.
    std::filesystem::remove_all(dir.parent_path());
    Open();
    auto* gen = Page<COptGen>(COpt::kGen);
    gen->ThisFolderRadio()->click();
    // The spaces around the path have to be cut off, as the stored option is compared with the
    // bare path below.
    gen->FolderEdit()->setText(QString::fromStdString("  " + dir.string() + " "));
    // Cancel keeps the page open and is not remembered, so the next attempt asks again. After Yes
    // the third attempt passes without a question.
    host.answers = {kIdCancel};
    EXPECT_FALSE(gen->LeavePage(0));
    host.answers = {kIdYes};
    EXPECT_TRUE(gen->LeavePage(0));
    EXPECT_TRUE(gen->LeavePage(0));
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_NE(host.boxes[1].find("when you close this dialog"), std::string::npos);
    // Yes only notes the wish. Until Apply the user can still cancel the dialog, and no folder is
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir));
    ASSERT_TRUE(dlg->Apply());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(host.app.GetOptStr("FoldDefThis"), dir.string());
    // Another missing folder is asked about again; No keeps it without creating it.
    const std::filesystem::path other = dir.parent_path() / "other";
    gen->FolderEdit()->setText(QString::fromStdString(other.string()));
    gen->MarkModified();
    host.answers = {kIdNo};
    EXPECT_TRUE(gen->LeavePage(0));
    EXPECT_EQ(host.boxes.size(), 3u);
    ASSERT_TRUE(dlg->Apply());
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(host.app.GetOptStr("FoldDefThis"), other.string());
    // The parent is removed, which takes the created folder with it.
    std::filesystem::remove_all(dir.parent_path());
}

TEST_F(OptDlgTest, GeneralFolderThatCannotBeCreatedStopsApply)
{
    Open();
    auto* gen = Page<COptGen>(COpt::kGen);
    gen->ThisFolderRadio()->click();
    // The kernel lets nobody create folders directly in /proc, not even root, so this fails for
    // every user.
    gen->FolderEdit()->setText("/proc/hvk-cannot-be-here");
    host.answers = {kIdYes};
    // Leaving the page succeeds because the folder is not tried until Apply.
    ASSERT_TRUE(gen->LeavePage(0));
    EXPECT_FALSE(dlg->Apply());
    // The page's error is shown from the event loop after Apply has returned, so the events have
    // to run first.
    QCoreApplication::processEvents();
    ASSERT_EQ(host.errors.size(), 1u);
    // Only the start of the text is compared; the reason from the system follows it and can
    // differ.
    EXPECT_EQ(host.errors[0].rfind("The folder \"/proc/hvk-cannot-be-here\" cannot be created.\r\n", 0), 0u);
    EXPECT_NE(host.points[0].find(COptGen::kSiteDefFolder), std::string::npos);
    // The page failed to save, so none of the dialog's changes were copied.
    EXPECT_EQ(host.app.GetOptInt("FoldDefType"), 0);
}

TEST_F(OptDlgTest, PlaybackDeviceAndPauseMemo)
{
    // A device that is not in the list falls back to row 0, the system default.
    host.app.SetOptStr("PlayDev", "no such device");
    host.app.APauseLastValues() = {10, 2, 1};
    Open();
    auto* play = Page<COptPlay>(COpt::kPlay);
    EXPECT_EQ(play->DeviceCombo()->currentIndex(), 0);
    // The system default and the two devices of the fake host.
    EXPECT_EQ(play->DeviceCombo()->count(), 3);
    play->OnDeviceChosen(2);
    EXPECT_EQ(dlg->m_strPlayDev, play->DeviceCombo()->itemData(2).toString().toStdString());
    play->OnDeviceChosen(0);
    EXPECT_EQ(play->m_devText, "(system default)");
    // For the default row the text says "(system default)", while the parameters take the name of
    // the first real device, which is row 1.
    EXPECT_EQ(play->m_prm.m_wDevName, play->DeviceCombo()->itemData(1).toString().toStdString());
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetOptStr("PlayDev"), "(system default)");
    EXPECT_EQ(host.app.APauseLastValues()[0], 10.0); // pause values unchanged: memo kept
    play->Edit(COptPlay::kRowSize)->setText("7");
    play->MarkModified();
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetOptDouble("PlayAPauseSize"), 7.0);
    // A changed pause value makes the remembered ones useless, and -1 marks them as not set.
    EXPECT_EQ(host.app.APauseLastValues()[0], -1.0);
}

TEST_F(OptDlgTest, PlaybackHintFollowsTheAutopauseKey)
{
    Open();
    auto* play = Page<COptPlay>(COpt::kPlay);
    // The key table of the fake host gives autopause no key, so the page shows the text for that
    // case.
    EXPECT_EQ(play->HintLabel()->text(), "(No hot key has been set to adjust parameters dynamically.)");
}

TEST_F(OptDlgTest, ChangingOnlyTheMixerStillStoresTheDevice)
{
    {
        // The mixer list is still empty here, so the box is disabled and the combo shows a label
        // in place of a choice. The inner block ends this dialog before the next Open() destroys
        // the page it refers to.
        Open();
        CPlayAdv none(nullptr, *Page<COptPlay>(COpt::kPlay), &host.mixers);
        EXPECT_FALSE(none.UseMixerBox()->isEnabled());
        ASSERT_NE(none.MixerCombo()->StaticLabel(), nullptr);
        EXPECT_EQ(none.MixerCombo()->StaticLabel()->text().trimmed(), "there are no devices");
    }
    // Filled before the dialog opens, so that page and dialog see the same two mixers.
    host.mixers.InitFrom({{0, "default"}, {1, "USB Card"}});
    Open();
    auto* play = Page<COptPlay>(COpt::kPlay);
    CPlayAdv adv(play, *play, &host.mixers);
    EXPECT_FALSE(adv.MixerCombo()->isEnabled());
    adv.UseMixerBox()->click();
    EXPECT_TRUE(adv.MixerCombo()->isEnabled());
    // Picks "USB Card", whose id 1 and name are both handed to the page by accept().
    adv.MixerCombo()->setCurrentIndex(1);
    adv.accept();
    EXPECT_EQ(play->m_prm.m_mDevName, "USB Card");
    EXPECT_EQ(play->m_prm.m_mDevId, 1);
    EXPECT_EQ(play->m_prm.m_useMDev, 1);
    // The device has not been stored so far and was not touched, so if it is there after Apply,
    // the mixer change alone has caused it.
    ASSERT_FALSE(host.app.HasOpt("PlayDev"));
    play->MarkModified();
    ASSERT_TRUE(dlg->Apply());
    EXPECT_TRUE(host.app.HasOpt("PlayDev"));
}

} // namespace
