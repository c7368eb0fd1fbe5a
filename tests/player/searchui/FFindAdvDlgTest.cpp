// The advanced find settings offscreen: what the dialog shows from the options and what OK and
// Cancel store, with and without a reachable index.
#include "FFindAdvDlg.h"

#include "MainOpt.h"
#include "SearchUiTestApp.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <cstdlib>

namespace {

// Drives the advanced settings dialog through its accessors and calls accept or reject directly,
// then compares the options with what was chosen. The first constructor argument tells the dialog
// whether the index can be used. Each test has its own config root and options, and the
// application is fetched in SetUp because no widget can be made before it exists.
QApplication& TestApp()
{
    return SearchUiTestApp();
}

struct AdvFixture : ::testing::Test {
    void SetUp() override { TestApp(); }
    TempConfigRoot config;
    CMainOpt opts;
};

TEST_F(AdvFixture, WithoutIndexTheChoiceIsKept)
{
    opts.SetOptBool("FFindUseIS", true);
    CFFindAdvDlg dlg(0, nullptr, opts);
    EXPECT_FALSE(dlg.UseIndexBox()->isChecked());
    EXPECT_FALSE(dlg.UseIndexBox()->isEnabled());
    dlg.accept();
    // The box was shown unchecked, but that was for want of an index and not the user's choice, so
    // OK must not store it as false.
    EXPECT_TRUE(opts.GetOptBool("FFindUseIS")) << "the index is used again once it is back";
}

TEST_F(AdvFixture, OkStoresTheChoices)
{
    struct Case {
        int available;
        bool useIndex, usePhonetic, soundEx;
    } cases[] = {
        {1, false, true, true},
        {1, true, false, true}, // the code is stored from the disabled radios too
        {1, true, true, false},
    };
    // The options live on from case to case, so each dialog opens with what the one before stored.
    for (const Case& c : cases) {
        CFFindAdvDlg dlg(c.available, nullptr, opts);
        dlg.UseIndexBox()->setChecked(c.useIndex);
        // One click toggles the box and a second takes it back if the state is then wrong, so at
        // least one click reaches the dialog. setChecked would not emit clicked.
        dlg.UsePhoneticBox()->click();
        if (dlg.UsePhoneticBox()->isChecked() != c.usePhonetic)
            dlg.UsePhoneticBox()->click();
        EXPECT_EQ(dlg.SoundExRadio()->isEnabled(), c.usePhonetic);
        (c.soundEx ? dlg.SoundExRadio() : dlg.MetaPhoneRadio())->setChecked(true);
        dlg.accept();
        EXPECT_EQ(opts.GetOptBool("FFindUseIS"), c.useIndex);
        EXPECT_EQ(opts.GetOptBool("FFindUsePhonetic"), c.usePhonetic);
        EXPECT_EQ(opts.GetOptInt("FFindPhoneticAlg"), c.soundEx ? 2 : 1);
    }
}

TEST_F(AdvFixture, CancelStoresNothingAndOddCodesShowMetaphone)
{
    opts.SetOptInt("FFindPhoneticAlg", 7);
    opts.SetOptBool("FFindUsePhonetic", false);
    CFFindAdvDlg dlg(1, nullptr, opts);
    EXPECT_TRUE(dlg.MetaPhoneRadio()->isChecked());
    EXPECT_FALSE(dlg.MetaPhoneRadio()->isEnabled());
    dlg.SoundExRadio()->setChecked(true);
    dlg.reject();
    // Neither the 7 set above nor the 2 of the SoundEx radio just checked.
    EXPECT_EQ(opts.GetOptInt("FFindPhoneticAlg"), 1);
    EXPECT_FALSE(opts.GetOptBool("FFindUsePhonetic"));
}

} // namespace
