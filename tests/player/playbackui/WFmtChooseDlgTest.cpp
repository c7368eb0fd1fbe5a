/*
 * Checks which formats the chooser offers, how its format list follows the selected tag, and what
 * WFmtChoose returns and leaves in the holder. WFmtChoose blocks in a modal loop, so those cases
 * queue the user's action with OnDialog before calling it. Which compressed tags are on offer
 * depends on the encoders present, so the cases about them check for the tag first.
 */
#include "AudioCodec.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "PlaybackUiTestApp.h"
#include "WFmtChooseDlg.h"
#include "WFmtCodec.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs f on the dialog once the modal loop shows it.
void OnDialog(std::function<void(CWFmtChooseDlg&)> f)
{
    // The zero timer fires once the modal loop runs, long after OnDialog has returned, so f is
    // captured by copy. It must be queued before the blocking call, or nothing would close the
    // dialog.
    QTimer::singleShot(0, [f] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CWFmtChooseDlg*>(w); d && d->isVisible()) {
                f(*d);
                return;
            }
    });
}

int TagIndex(const CWFmtChooseDlg& d, uint16_t tag)
{
    // Gives -1 when the tag is not on offer.
    return d.TagBox()->findData(int(tag));
}

} // namespace

TEST(WFmtChooseDlg, OffersTheEncodableTagsAndTheirFormats)
{
    TestApp();
    const auto tags = CWFmtChooseDlg::OfferedTags();
    EXPECT_NE(std::find(tags.begin(), tags.end(), WAVE_FORMAT_PCM), tags.end());
    for (uint16_t tag : tags) {
        SCOPED_TRACE(tag);
        const auto formats = CWFmtChooseDlg::OfferedFormats(tag);
        ASSERT_FALSE(formats.empty());
        for (const auto& f : formats) {
            EXPECT_EQ(f.wFormatTag, tag);
            EXPECT_TRUE(WFmtIsValid(&f));
        }
    }
    // Every offered IMA ADPCM format decodes again through the codec layer.
    if (std::find(tags.begin(), tags.end(), uint16_t(0x11)) != tags.end())
        for (const auto& f : CWFmtChooseDlg::OfferedFormats(0x11)) {
            hvk::platform::AudioCodecStream s;
            // The target keeps the channels and sample rate of the offered format, so opening the
            // stream asks for decoding alone, without any conversion of rate or channels.
            const auto pcm = WFmtPcm(f.nChannels, int(f.nSamplesPerSec), 16);
            EXPECT_EQ(WFmtStreamOpen(s, &f, &pcm), 0u) << WFmtText(&f);
        }
}

TEST(WFmtChooseDlg, StartsFromTheInitialFormatAndFollowsTheTag)
{
    TestApp();
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 22050, 64, 1));
    CWFmtChooseDlg d(nullptr, &mp3);
    if (TagIndex(d, WAVE_FORMAT_MPEGLAYER3) < 0)
        GTEST_SKIP() << "no MPEG Layer-3 encoder";
    EXPECT_EQ(d.TagBox()->currentData().toInt(), WAVE_FORMAT_MPEGLAYER3);
    auto chosen = d.Chosen();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(WFmtIsEqual(chosen.get(), &mp3));
    // Selecting another tag has to refill the format list, so the format chosen next is a PCM one
    // and no longer the initial MP3 format.
    d.TagBox()->setCurrentIndex(TagIndex(d, WAVE_FORMAT_PCM));
    chosen = d.Chosen();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(d.FormatBox()->count(), 28);
}

TEST(WFmtChooseDlg, ChooseCancelAndInitialFormats)
{
    TestApp();
    // Starts with a format other than the initial one, so the comparison below proves that the
    // holder was replaced.
    std::unique_ptr<WAVEFORMATEX> holder = std::make_unique<WAVEFORMATEX>(WFmtPcm(1, 8000, 8));
    const auto initial = WFmtPcm(2, 44100, 16);
    OnDialog([](CWFmtChooseDlg& d) { d.accept(); });
    EXPECT_EQ(WFmtChoose(nullptr, holder, &initial, nullptr), 1);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(WFmtIsEqual(holder.get(), &initial));
    EXPECT_EQ(holder->wBitsPerSample, 16);

    OnDialog([](CWFmtChooseDlg& d) { d.reject(); });
    EXPECT_EQ(WFmtChoose(nullptr, holder, &initial, nullptr), 0);
    // Cancelling returns 0 and also empties the holder, so a caller cannot count on its old format
    // surviving.
    EXPECT_FALSE(holder);

    // A format the codecs do not know is not started from.
    WAVEFORMATEX unknown = initial;
    unknown.wFormatTag = 0x7777;
    OnDialog([](CWFmtChooseDlg& d) {
        // The unknown tag is ignored and the first entry is selected, so accepting at once still
        // yields a usable format.
        EXPECT_EQ(d.TagBox()->currentIndex(), 0);
        d.accept();
    });
    EXPECT_EQ(WFmtChoose(nullptr, holder, &unknown, nullptr), 1);
    ASSERT_TRUE(holder);
    EXPECT_NE(holder->wFormatTag, 0x7777);
}
