/*
 * Checks the toolbar pictures from single pixels up to a finished toolbar. The first tests cover
 * the image class, the rendering of ids at edges 16, 24 and 32, and the choice of bitmap ids and
 * sizes by display scale. The colour button and the colour menu follow. The last test joins the
 * parts: a stored layout, tips with shortcuts, and icons for toolbar buttons and menu items. Tests
 * that render pictures or create widgets call ToolBarsTestApp first, for the QApplication.
 */
#include "ArgbImage.h"
#include "ButtonImages.h"
#include "ColorMenu.h"
#include "ImageSet.h"
#include "ImgScheme.h"
#include "MainFrameBars.h"
#include "MenuImages.h"
#include "StringTable.h"
#include "TempConfigRoot.h"
#include "TipMap.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"
#include "ToolBarResources.h"
#include "ToolBarsTestApp.h"
#include "AccelTable.h"
#include "CommandIds.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Counts pixels with an alpha above 0, so half-transparent edges count too.
int OpaquePixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(ArgbImage, RecolorFillsTheTemplatesBlackPixelsAndMakeMaskSplitsByColour)
{
    CArgbImage img;
    img.SetSize(3, 2);
    EXPECT_EQ(img.Pixel(0, 0), 0x00FFFFFFu);
    QImage templ(2, 3, QImage::Format_RGB32); // narrower and taller than the image
    templ.fill(Qt::white);
    templ.setPixel(1, 0, 0xFF000000);
    templ.setPixel(0, 1, 0xFF000000);
    templ.setPixel(1, 2, 0xFF000000);            // below the image: ignored
    // 0x00332211 holds blue 0x33, green 0x22 and red 0x11, so the pixel becomes 0x00112233.
    // Painting covers just the overlap of template and image: column 2 lies outside the 2-wide
    // template and stays white.
    ASSERT_TRUE(img.Recolor(templ, 0x00332211)); // Windows order: red 0x11
    EXPECT_EQ(img.Pixel(1, 0), 0x00112233u);
    EXPECT_EQ(img.Pixel(0, 1), 0x00112233u);
    EXPECT_EQ(img.Pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(img.Pixel(2, 1), 0x00FFFFFFu);
    EXPECT_FALSE(img.Recolor(QImage(), 0));

    // MakeMask takes the colour as the pixels hold it, not in Windows order. Matching pixels turn
    // white and the others black.
    ASSERT_TRUE(img.MakeMask(0x112233));
    EXPECT_EQ(img.Pixel(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(img.Pixel(0, 0), 0x00000000u);
}

TEST(ImageSet, EveryIdRendersAtEveryLevel)
{
    ToolBarsTestApp();
    for (int id : ImageIds())
        for (int edge : {16, 24, 32}) {
            const QImage img = RenderImage(id, edge);
            ASSERT_EQ(img.size(), QSize(edge, edge)) << id;
            EXPECT_GT(OpaquePixels(img), 0) << id << " at " << edge;
        }
    for (int res : {IDR_MAINFRAME_BAR, IDR_BOOKMARK_BAR, IDR_MENU_BAR})
        for (int cmd : ToolBarResourceItems(res))
            EXPECT_FALSE(ImageFileOf(cmd).isEmpty()) << cmd;
    EXPECT_TRUE(RenderImage(4711, 16).isNull());
    const QImage strip = BuildStripOfId(239);
    // A strip is 21 square cells side by side: 24 * 21 = 504 wide for this id, 32 * 21 = 672 for
    // the next.
    EXPECT_EQ(strip.size(), QSize(24 * 21, 24));
    EXPECT_EQ(BuildStripOfId(243).size(), QSize(32 * 21, 32));
    EXPECT_TRUE(BuildStripOfId(1).isNull());
}

TEST(ImgScheme, ResourcesAndSizesByLevel)
{
    struct Case {
        float scale;
        BarBitmaps main, second, menu;
        ButtonSizes sizes;
        int indicator;
    };
    // A scale of 1.25 keeps the bitmaps of 1.0 and changes only the second size, 22 to 26; the
    // larger pictures start at 1.5.
    const Case cases[] = {
        {1.0f, {230, 231, 234}, {237, 238, 241}, {272, 273, 0}, {16, 22}, 276},
        {1.25f, {230, 231, 234}, {237, 238, 241}, {272, 273, 0}, {16, 26}, 276},
        {1.5f, {230, 232, 235}, {237, 239, 242}, {272, 274, 0}, {24, 34}, 277},
        {2.0f, {230, 233, 236}, {237, 240, 243}, {272, 275, 0}, {32, 42}, 278},
    };
    for (const Case& c : cases) {
        const CImgScheme s(c.scale);
        EXPECT_EQ(s.GetMainBarBitmaps().disabled, c.main.disabled) << c.scale;
        EXPECT_EQ(s.GetSecondBarBitmaps().normal, c.second.normal) << c.scale;
        EXPECT_EQ(s.GetMenuButtonBitmaps().normal, c.menu.normal) << c.scale;
        EXPECT_EQ(s.GetButtonSizes().button, c.sizes.button) << c.scale;
        EXPECT_EQ(s.GetIndicatorBitmap().bitmap, c.indicator) << c.scale;
    }
    EXPECT_EQ(CImgScheme(2.0f).GetIndicatorBitmap().cellHeight, 18);
}

TEST(ColorButton, FillsExactlyTheTemplatesBlackPixels)
{
    ToolBarsTestApp();
    const QImage templ = RenderImage(IDI_COLOR_TEMPLATE, 16);
    const QImage frame = RenderImage(IDI_COLOR_FRAME, 16);
    QImage img;
    ASSERT_TRUE(MakeColorButtonImage(0x000000FF, 16, &img)); // red in Windows order
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Black in the template takes the chosen colour unless the frame is silver there.
            // Silver in the frame ends up transparent, and the remaining pixels keep the frame's
            // colour, made opaque.
            const bool black = (templ.pixel(x, y) & 0xFFFFFF) == 0;
            const bool silver = (frame.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0;
            if (black && !silver)
                EXPECT_EQ(img.pixel(x, y), 0xFFFF0000u) << x << "," << y;
            else if (!silver)
                EXPECT_EQ(img.pixel(x, y), 0xFF000000u | (frame.pixel(x, y) & 0xFFFFFF)) << x << "," << y;
            else
                EXPECT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
        }
    // With no colour chosen, the middle of the button shows the palette's Base colour.
    ASSERT_TRUE(MakeColorButtonImage(kNoColor, 16, &img));
    EXPECT_EQ(img.pixel(8, 8) & 0xFFFFFF, QApplication::palette().color(QPalette::Base).rgb() & 0xFFFFFF);
}

TEST(ColorMenu, MetricsAndTheCurrentColourChecked)
{
    ToolBarsTestApp();
    EXPECT_EQ(ColorMenuMetricsOf(1.5).swatchHeight, 27);
    EXPECT_EQ(ColorMenuMetricsOf(1.5).hMargin, 4); // 4.5 rounds down
    // 27 at 1.5 and 22 at 1.25 both fit 18 times the scale, with 22.5 rounded down.
    EXPECT_EQ(ColorMenuMetricsOf(1.25).swatchHeight, 22);
    EXPECT_EQ(ColorMenuMetricsOf(1.25).vMargin, 4);
    CColorMenu menu;
    std::vector<uint32_t> custom(16);
    // Sixteen different greys, 0x010101 to 0x101010, so just one swatch can match a given colour
    // and the byte order does not matter.
    for (uint32_t i = 0; i < 16; ++i)
        custom[i] = 0x010101 * (i + 1);
    // 0xFFFFFFFF matches no swatch and checks the None entry. The second fill, on the same menu,
    // must move the check to index 3, whose colour is 0x040404.
    FillColorMenu(&menu, 0xFFFFFFFF, custom);
    EXPECT_TRUE(menu.ItemOf(ID_COLOR_NONE)->isChecked());
    for (int i = 0; i < kColorSwatches; ++i) {
        const QAction* s = menu.ItemOf(ID_COLOR_FIRST + i);
        EXPECT_FALSE(s->isChecked());
        EXPECT_EQ(CColorMenu::ColorOf(s), custom[i]);
        EXPECT_FALSE(s->icon().isNull());
    }
    EXPECT_EQ(menu.ItemOf(ID_COLOR_MORE)->text(), "&More Colors...");
    FillColorMenu(&menu, custom[3], custom);
    EXPECT_FALSE(menu.ItemOf(ID_COLOR_NONE)->isChecked());
    EXPECT_TRUE(menu.ItemOf(ID_COLOR_FIRST + 3)->isChecked());
}

const StrTableEntry kTips[] = {{58370, "Open a recording", nullptr}};
// Registering in an initializer puts the string in the table before a test runs.
const bool kTipsRegistered = RegisterStringTable(kTips, std::size(kTips));
class OpenTips : public CTipMap {
public:
    int GetCmdFromTipId(int id) const override { return id == 58370 ? Cmd::kOpen : 0; }
    int GetTipIdFromCmd(int cmd) const override { return cmd == Cmd::kOpen ? 58370 : 0; }
};

TEST(MainToolbar, StoredLayoutShowsOurIconsAndTipsWithShortcuts)
{
    ToolBarsTestApp();
    (void)kTipsRegistered;
    // Must come before the first use of the store, so the layout written below lands in a
    // temporary folder.
    TempConfigRoot config;
    CAccelTable accel;
    accel.Load({{FVIRTKEY | FCONTROL, 'O', Cmd::kOpen}});
    OpenTips tips;
    tips.Init(58368, 58459, &accel, nullptr);
    CToolBarMgr mgr;
    mgr.SetTables(MainFrameCmdCodes(), MainFrameDefaultLayouts(), MainFrameExcludedCmds());
    CProfileToolBarStore().WriteArray("Toolbar-Tool", {1, 1, 1, 0, 3});
    const BarRegistration& r = MainFrameBarRegistrations()[0];
    ASSERT_TRUE(mgr.AddBar(r.resourceId, r.barId, "Main", r.profile, &tips, true, 0, 0, 0, "Menu Bar",
        r.companionProfile, r.companionBarId, r.companionResourceId, 0));
    QMainWindow frame;
    auto* bar = new CToolBarEx2;
    ASSERT_TRUE(mgr.CreateBar(IDR_MAINFRAME_BAR, &frame, bar, new CToolBarEx2));
    // The default layout has 14 entries, so 3 actions show that the stored one was used.
    ASSERT_EQ(bar->actions().size(), 3);
    const QAction* open = bar->ActionOf(Cmd::kOpen);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(), "Open a recording (Ctrl+O)");
    const QImage shown = open->icon().pixmap(16, 16).toImage();
    // Qt treats images of different formats as unequal, so the icon is converted before the
    // comparison.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), RenderImage(Cmd::kOpen, 16));
    EXPECT_FALSE(bar->ActionOf(Cmd::kAPauseUse)->icon().isNull());

    MenuImages::Instance().AddBarImages(mgr.GetBar(IDR_MAINFRAME_BAR), true);
    MenuImages::Instance().AddIconResource(Cmd::kPlay, 379);
    QMenu menu;
    QMenu* sub = menu.addMenu("File");
    sub->addAction("Open")->setData(Cmd::kOpen);
    menu.addAction("Play")->setData(Cmd::kPlay);
    menu.addAction("Item")->setData(Cmd::kToolItemFirst + 9);
    // One call on the outer menu also fills the submenu. The tool item at kToolItemFirst + 9 stays
    // without an icon.
    MenuImages::Instance().OnInitMenuPopup(&menu, Cmd::kToolItemFirst, Cmd::kToolItemLast);
    EXPECT_FALSE(sub->actions()[0]->icon().isNull());
    EXPECT_FALSE(menu.actions()[1]->icon().isNull());
    EXPECT_TRUE(menu.actions()[2]->icon().isNull());

    EXPECT_TRUE(SetButtonIcon(bar, Cmd::kOpen, 394));
    EXPECT_FALSE(SetButtonIcon(bar, Cmd::kHelpTopics, 394)); // not on the toolbar
    // The instance is shared by the whole process, so pictures left in it would reach later tests.
    MenuImages::Instance().Clear();
}

} // namespace
