// "Windows Media Format": the typed quality and the slider, the preferred format of a new audio
// codec, when "Restore Defaults" can restore, the bit rate for the frame size, and an export
// without video leaving the video controls alone.
#include "ExpWmProfile.h"
#include "ExportUiTestApp.h"
#include "MessError.h"
#include "WmvFrmtDlg.h"
#include "WmvFrmtModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Two audio codecs (the second without a 16 kHz format) and two video codecs.
bool Codecs(ExpWmCodecLists* out, CMessError*)
{
    ExpWmaCodec a, b;
    a.name = "WMA 2";
    a.codec.formats = {{64000, 44100, "64 kbps, 44 kHz"}, {16000, 16000, "16 kbps, 16 kHz"}};
    b.name = "WMA 1";
    b.codec.formats = {{32000, 22050, "32 kbps, 22 kHz"}, {48000, 44100, "48 kbps, 44 kHz"}};
    out->wma = {a, b};
    out->wmv = {{"WMV 2", {0x32564D57}}, {"WMV 1", {0x31564D57}}};
    return true;
}

class WmvFrmt : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(profile.InitCodecs(0, 1, 0));
    }
    CMessError err;
    CExpWmProfile profile {&err, Codecs};
};

} // namespace

TEST_F(WmvFrmt, TypedQuality)
{
    const struct {
        const char* typed;
        int quality;
        const char* shown;
    } cases[] = {{"150", 100, "100"}, {"0", 1, "0"}, {"1", 1, "1"}, {"42", 42, "42"}, {"", 1, ""}};
    for (const auto& c : cases) {
        CWmvFrmtDlg dlg(nullptr, profile, 0, 1, 0, 15, 15, true);
        // As typed: the edit's text changes, then its edit signal.
        dlg.QualityEdit()->setText(c.typed);
        emit dlg.QualityEdit()->textEdited(c.typed);
        EXPECT_EQ(dlg.QualityEdit()->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(dlg.Slider()->value(), std::max(c.quality, 1)) << c.typed;
        dlg.accept();
        EXPECT_EQ(dlg.quality, c.quality) << c.typed;
    }
}

TEST_F(WmvFrmt, RestoreDefaultsAndPreferredFormats)
{
    // Every choice at its default: WMA 2 at its 16 kHz format, WMV 2, quality 15.
    CWmvFrmtDlg dlg(nullptr, profile, 0, 1, 0, 15, 15, true);
    EXPECT_FALSE(dlg.DefaultsButton()->isEnabled());
    dlg.Slider()->setValue(30);
    EXPECT_TRUE(dlg.DefaultsButton()->isEnabled());
    EXPECT_EQ(dlg.QualityEdit()->text(), "30");
    dlg.DefaultsButton()->click();
    EXPECT_EQ(dlg.Slider()->value(), 15);
    EXPECT_FALSE(dlg.DefaultsButton()->isEnabled());

    // A codec without a preferred format takes its first.
    dlg.AudioCodecs()->setCurrentIndex(1);
    EXPECT_EQ(dlg.AudioFormats()->currentIndex(), 0);
    EXPECT_EQ(dlg.AudioFormats()->count(), 2);
    EXPECT_TRUE(dlg.DefaultsButton()->isEnabled());
    dlg.AudioCodecs()->setCurrentIndex(0);
    EXPECT_EQ(dlg.AudioFormats()->currentIndex(), 1) << "the preferred 16 kHz format";
}

TEST_F(WmvFrmt, BitRateFollowsFrameSize)
{
    CWmvFrmtModel none(profile, 0, 1, 0, 50, 15, true);
    EXPECT_EQ(none.BitRateKbps(), 0u) << "no frame size yet";
    profile.SetFrameSize(320, 240, 10);
    CWmvFrmtDlg dlg(nullptr, profile, 0, 1, 0, 50, 15, true);
    EXPECT_EQ(dlg.BitRateEdit()->text().toStdString(), std::to_string(profile.FindFormat(0x32564D57, 50) / 1000));
    dlg.Slider()->setValue(100);
    EXPECT_EQ(dlg.BitRateEdit()->text().toStdString(), std::to_string(profile.FindFormat(0x32564D57, 100) / 1000));
}

TEST_F(WmvFrmt, AudioOnlyLeavesTheVideoAlone)
{
    CWmvFrmtDlg dlg(nullptr, profile, 0, 1, 0, 33, 15, false);
    EXPECT_FALSE(dlg.VideoCodecs()->isEnabled());
    EXPECT_FALSE(dlg.Slider()->isEnabled());
    EXPECT_FALSE(dlg.QualityEdit()->isEnabled());
    EXPECT_FALSE(dlg.DefaultsButton()->isEnabled()) << "the audio is at its defaults";
    dlg.accept();
    EXPECT_EQ(dlg.quality, 33);
}
