/*
 * Computes and paints banner colour ramps, caches button and label states, and applies window
 * moves in batches. For the banner, ColumnIndex maps a column to one of 256 palette entries, and
 * the paint test confirms that the grabbed image uses that same mapping. The cache tests change a
 * widget directly to show that a repeated call does not touch it. Widget tests call TestApp first,
 * because Qt needs an application object before a widget is made.
 */
#include "BtnStateCache.h"
#include "TitleStatic.h"
#include "UiTestApp.h"
#include "WndSizeMove.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct RampCase {
    unsigned style;
    int x;
    int expected;
};

TEST(TitleStatic, ColumnIndexPerRamp)
{
    // With 256 columns, one column equals one palette step. The full ramp is then 255 - x, the
    // hill climbs to 127 and falls back to 0, and the valley runs from 128 down to 0 and up to
    // 127.
    const int w = 256;
    const RampCase cases[] = {
        {0, 0, 255}, {0, 200, 255}, {CTitleStatic::kRampFull, 0, 255}, {CTitleStatic::kRampFull, 255, 0},
        {CTitleStatic::kRampPart, 128, 255 - 98}, {CTitleStatic::kRampHill, 0, 0}, {CTitleStatic::kRampHill, 127, 127},
        {CTitleStatic::kRampHill, 128, 127}, // no jump at the middle
        {CTitleStatic::kRampHill, 255, 0}, {CTitleStatic::kRampValley, 0, 128}, {CTitleStatic::kRampValley, 127, 1},
        {CTitleStatic::kRampValley, 128, 0}, {CTitleStatic::kRampValley, 255, 127},
        {CTitleStatic::kRampFull | CTitleStatic::kRampHill, 0, 255}, // 0x008 tested first
    };
    for (const RampCase& c : cases)
        EXPECT_EQ(CTitleStatic::ColumnIndex(c.style, c.x, w), c.expected) << c.style << " x=" << c.x;
}

TEST(TitleStatic, DefaultColour1DarkensLightShadow)
{
    EXPECT_EQ(CTitleStatic::DefaultColour1(QColor(100, 100, 100), 0), QColor(100, 100, 100));
    // 144 is the midpoint of the darkened 128 and the original 160.
    EXPECT_EQ(CTitleStatic::DefaultColour1(QColor(160, 160, 160), CTitleStatic::kRampFull), QColor(128, 128, 128));
    // A plain background takes the lighter shade halfway back to the shadow colour.
    EXPECT_EQ(CTitleStatic::DefaultColour1(QColor(160, 160, 160), 0), QColor(144, 144, 144));
}

TEST(TitleStatic, PaletteBlendsColour2IntoColour1)
{
    // The results fit c2 + (c1 - c2) * i / 256, truncated toward zero, with channels below 64
    // first raised to 64. Red at 128: 255 + (64 - 255) * 128 / 256 = 255 - 95 = 160. Index 0 is
    // therefore colour 2, and 255 stops just short of colour 1.
    auto p = CTitleStatic::BuildPalette(QColor(0, 200, 64), QColor(255, 0, 128));
    EXPECT_EQ(p[0], QColor(255, 64, 128));
    EXPECT_EQ(p[255], QColor(65, 199, 65));
    EXPECT_EQ(p[128], QColor(160, 132, 96));
}

TEST(TitleStatic, PaintsPerColumnColours)
{
    TestApp();
    QWidget parent;
    parent.resize(300, 100);
    CTitleStatic::Colours c {Qt::white, Qt::black, QColor(0, 0, 255), QColor(255, 0, 0)};
    auto* t = new CTitleStatic;
    t->CreateTitle(QRect(0, 0, 256, 20), &parent, CTitleStatic::kRampFull, "", &c);
    QImage img = t->grab().toImage();
    // The full ramp runs backwards through the palette, so the leftmost column shows the last
    // entry.
    EXPECT_EQ(img.pixelColor(0, 10), t->GetPalette()[255]);
    EXPECT_EQ(img.pixelColor(255, 10), t->GetPalette()[0]);
}

TEST(BtnStateCache, SetsIconOnlyOnChange)
{
    TestApp();
    QPushButton b;
    CBtnStateCache cache;
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    QIcon on(pm), off;
    cache.SetIcon(&b, true, on, off);
    // Copies of an icon share its cache key, which makes the key a test for "the same icon".
    EXPECT_EQ(b.icon().cacheKey(), on.cacheKey());
    b.setIcon(QIcon()); // changed behind the cache's back: the cache does not notice
    cache.SetIcon(&b, true, on, off);
    EXPECT_TRUE(b.icon().isNull());
    // Makes the cache forget what it set, so the next call with unchanged arguments writes the
    // icon again.
    cache.OnSysColorChange();
    cache.SetIcon(&b, true, on, off);
    EXPECT_EQ(b.icon().cacheKey(), on.cacheKey());
    cache.SetIcon(&b, false, on, off);
    EXPECT_FALSE(b.isEnabled());
}

TEST(BtnStateCache, TextAndEnableOnlyOnChange)
{
    TestApp();
    QLabel l;
    CBtnStateCache cache;
    QString a = "a";
    cache.SetText(&l, &a);
    // Changed directly: the cache still remembers "a", so the second SetText below writes nothing
    // and "x" stays.
    l.setText("x");
    cache.SetText(&l, &a);
    EXPECT_EQ(l.text(), "x");
    cache.SetText(&l, nullptr);
    cache.Enable(&l, false);
    l.setEnabled(true);
    cache.Enable(&l, false);
    EXPECT_TRUE(l.isEnabled());
    // A null widget is accepted, as is the null text above.
    cache.SetText(nullptr, &a);
}

TEST(WndSizeMove, RelativeAndAbsoluteMoves)
{
    TestApp();
    QWidget parent;
    parent.resize(400, 300);
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    auto* hidden = new QWidget(&parent);
    a->setGeometry(10, 10, 100, 50);
    b->setGeometry(20, 100, 80, 30);
    hidden->setGeometry(0, 0, 10, 10);
    hidden->hide();
    parent.show();
    WndSizeMove moves;
    // Each flag says whether the number after it is relative, in the order x, y, width, height.
    // From (10, 10, 100, 50) this gives 10 + 5 = 15, 40 as it stands, 100 - 20 = 80 and 50 + 0.
    moves.Add(a, true, 5, false, 40, true, -20, true, 0);
    moves.Add(hidden, false, 50, false, 60, false, 70, false, 80);
    moves.Add(b, false, 1, false, 2, false, 3, false, 4);
    moves.Apply();
    EXPECT_EQ(a->geometry(), QRect(15, 40, 80, 50));
    EXPECT_EQ(hidden->geometry(), QRect(50, 60, 70, 80));
    EXPECT_EQ(b->geometry(), QRect(1, 2, 3, 4));
    // Painting must be enabled again after the batch, or the parent would stop redrawing.
    EXPECT_TRUE(parent.updatesEnabled());
    // Apply empties the list; otherwise a second call would add the relative offsets again.
    EXPECT_TRUE(moves.Moves().empty());
}

} // namespace
