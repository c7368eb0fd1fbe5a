// "Select Video Stream": which settings can be drawn (the validation table), the inverse views
// of the inset relation, and the dialog's include box and export list.
#include "ExpUiBox.h"
#include "VidPipDlg.h"
#include "VidPipModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QApplication& PipApp()
{
    static int argc = 1;
    static char name[] = "Mp4UiTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    return *app;
}

CVStrmSelPrm Selection(uint32_t count, uint32_t mask)
{
    CVStrmSelPrm s;
    s.count = count;
    s.mask = mask;
    s.ResetInsets();
    return s;
}

const std::vector<std::string> kNames {"Judge", "Witness", "Gallery"};

} // namespace

TEST(VidPipModel, Validation)
{
    const struct {
        std::vector<std::pair<int, int>> hosts; // (stream, host)
        int refused;
    } cases[] = {
        {{{1, 0}}, -1},
        {{{1, 0}, {2, 0}}, 2}, // two insets in one host
        {{{1, 0}, {0, 2}}, 1}, // an inset inside an inset
        {{{0, 1}, {1, 2}}, 1}, // an inset that hosts another
        {{{1, 0}, {2, 1}}, 2},
        {{}, -1},
    };
    for (const auto& c : cases) {
        CVidPipModel m(Selection(3, 7), kNames);
        for (const auto& [stream, host] : c.hosts)
            m.SetHost(stream, host);
        EXPECT_EQ(m.FindRefused(), c.refused) << c.hosts.size();
    }
}

TEST(VidPipModel, InsetRelationBothWaysAndInclusion)
{
    CVStrmSelPrm sel = Selection(3, 7);
    sel.insetOf[0] = 2; // the gallery drawn inside the judge
    CVidPipModel m(sel, kNames);
    EXPECT_EQ(m.HostOf(2), 0);
    EXPECT_EQ(m.RowText(2), "Subpicture in Judge");
    EXPECT_EQ(m.RowText(0), "Unchanged stream");
    EXPECT_EQ(m.Choices(2), (std::vector<int> {-1, 0, 1}));

    // Clearing the host turns its inset back to unchanged; a stream left out shows nothing.
    m.SetIncluded(0, false);
    EXPECT_EQ(m.HostOf(2), -1);
    EXPECT_EQ(m.RowText(0), "");
    EXPECT_EQ(m.Choices(2), (std::vector<int> {-1, 1}));
    m.SetHost(1, 2);
    const CVStrmSelPrm out = m.Result(3, 1);
    EXPECT_EQ(out.mask, 6u);
    EXPECT_EQ(out.insetOf[2], 1);
    EXPECT_EQ(out.insetOf[0], -1);
    EXPECT_EQ(out.pipPos, 3u);
    EXPECT_EQ(out.pipSize, 1u);

    // An all-streams mask is cut to the streams offered.
    EXPECT_EQ(
        CVidPipModel(Selection(3, CVStrmSelPrm::kAllStreams), kNames).Result(0, 0).mask, CVStrmSelPrm::kAllStreams);
    CVidPipModel all(Selection(3, CVStrmSelPrm::kAllStreams), kNames);
    all.SetIncluded(1, false);
    EXPECT_EQ(all.Result(0, 0).mask, 5u);
}

TEST(VidPipDlg, IncludeBoxAndRefusedSettingStaysOpen)
{
    PipApp();
    std::vector<std::string> warnings;
    SetExpBoxFn([&](QWidget*, ExpBoxKind, const std::string& text, CMessError*) {
        warnings.push_back(text);
        return true;
    });
    CVStrmSelPrm sel = Selection(3, 7);
    sel.pipPos = 1, sel.pipSize = 2;
    CVidPipDlg dlg(sel, kNames);
    EXPECT_EQ(dlg.Position()->currentData().toInt(), 1);
    EXPECT_EQ(dlg.Size()->currentData().toInt(), 2);
    ASSERT_EQ(dlg.List()->currentItem(), dlg.List()->topLevelItem(0));
    EXPECT_TRUE(dlg.Include()->isChecked());
    EXPECT_EQ(dlg.ExportAs()->count(), 3);

    // Stream 1 and stream 2 both inside stream 0.
    for (int s : {1, 2}) {
        dlg.List()->setCurrentItem(dlg.List()->topLevelItem(s));
        dlg.ExportAs()->setCurrentIndex(1);
        emit dlg.ExportAs()->activated(1);
    }
    EXPECT_EQ(dlg.List()->topLevelItem(2)->text(1), "Subpicture in Judge");
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0) << "the dialog stays open";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Settings for 'Gallery' is incorrect.");
    EXPECT_EQ(dlg.List()->currentItem(), dlg.List()->topLevelItem(2));

    // Leaving out the second inset makes it drawable.
    dlg.Include()->click();
    EXPECT_FALSE(dlg.ExportAs()->isEnabled());
    EXPECT_EQ(dlg.List()->topLevelItem(2)->text(1), "");
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.GetSelection().mask, 3u);
    EXPECT_EQ(dlg.GetSelection().insetOf[0], 1);
    SetExpBoxFn(nullptr);
}
