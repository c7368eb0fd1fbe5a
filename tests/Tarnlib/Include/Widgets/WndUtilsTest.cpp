/*
 * Checks the window helpers: whether a rectangle counts as inside an area, how one is shifted back
 * onto it, how windows are found by class name, and how they are moved and measured. The two
 * rectangle tests work on plain numbers and need no application, while the tests that create
 * widgets call TestApp first.
 */
#include "WidgetsTestMain.h"
#include "WndUtils.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WndUtils, RectInAreaWithDefaultMargins)
{
    const QRect area(0, 0, 1280, 1024);
    struct Case {
        int left, top;
        bool in;
    };
    // Each pair of cases sits one pixel either side of a limit. With a caption of 23, 3.5 captions
    // are 80.5, counted as 80: a left of -320 leaves 400 - 320 = 80 pixels inside and passes, -321
    // leaves 79 and fails.
    const Case cases[] = {
        {1235, 100, false}, // 1235 + 46 > 1280
        {1234, 100, true},
        {100, -16, false}, // the top edge more than 15 above the area
        {100, -15, true},
        {-321, 100, false}, // less than 3.5 captions inside on the left
        {-320, 100, true},
        {100, 1007, true}, // at least 17 above the bottom
        {100, 1008, false},
    };
    for (const Case& c : cases) {
        const QRect w(c.left, c.top, 400, 300);
        EXPECT_EQ(IsRectInArea(&w, nullptr, area, 23), c.in) << c.left << "," << c.top;
    }
    const QRect huge(0, 0, 1300, 300);
    const MarginRect generous {-1, -1, -1, -1};
    // All margins negative ask for the whole window inside, which 1300 pixels of width cannot meet
    // in an area of 1280.
    EXPECT_FALSE(IsRectInArea(&huge, &generous, area, 23));
    EXPECT_FALSE(IsRectInArea(nullptr, nullptr, area, 23));
    // Given margins: a negative one stands for the window's own size.
    // (left -1: the whole width must lie right of the area's left edge)
    const MarginRect whole {-1, 0, 10, 5};
    const QRect edge(-10, 100, 400, 300);
    EXPECT_FALSE(IsRectInArea(&edge, &whole, area, 23));
    const QRect inside(0, 100, 400, 300);
    EXPECT_TRUE(IsRectInArea(&inside, &whole, area, 23));
}

TEST(WndUtils, KeepOnArea)
{
    const QRect area(0, 0, 1280, 1000);
    EXPECT_EQ(KeepRectOnArea(QRect(930, 10, 400, 300), area), QPoint(880, 10)); // 50 past the right edge
    EXPECT_EQ(KeepRectOnArea(QRect(-30, 10, 400, 300), area), QPoint(0, 10));
    // The bottom would be at 800 + 300 = 1100, 100 below the area, so the top moves up to 700.
    EXPECT_EQ(KeepRectOnArea(QRect(10, 800, 400, 300), area), QPoint(10, 700));
    EXPECT_EQ(KeepRectOnArea(QRect(10, 10, 400, 300), area), QPoint(10, 10));
}

TEST(WndUtils, ClassLookups)
{
    TestApp();
    const std::string forty(40, 'x');
    // Case is ignored and the window's name counts only up to 31 characters, while the wanted name
    // is not cut: 40 against 31 matches, 40 against the same 40 does not.
    EXPECT_TRUE(ClassNameMatches(forty, std::string(31, 'X')));
    EXPECT_FALSE(ClassNameMatches(forty, forty));
    EXPECT_TRUE(ClassNameMatches("QLabel", "qlabel"));

    QLabel a("one"), b("two");
    QWidget plain;
    EXPECT_TRUE(IsWndClass(&a, "QLABEL"));
    EXPECT_FALSE(IsWndClass(&plain, "QLabel"));
    // The labels were never shown, yet both count as top windows.
    EXPECT_EQ(CountTopWindowsOfClass("qlabel"), 2);
    QWidget* other = FindOtherTopWindow("QLabel", &a);
    EXPECT_EQ(other, &b);
    EXPECT_EQ(FindOtherTopWindow("NoSuchClass", nullptr), nullptr);
}

TEST(WndUtils, GeometryHelpers)
{
    TestApp();
    QWidget parent;
    parent.resize(500, 400);
    QLabel child("Hello", &parent);
    child.setGeometry(10, 20, 100, 30);
    QRect r;
    ASSERT_TRUE(GetWndRectInParent(&child, r));
    EXPECT_EQ(r, QRect(10, 20, 100, 30));
    // Each flag says whether the number after it is added to the current value or replaces it:
    // left 10 + 5 = 15, top 50, width 100 - 10 = 90, height 40.
    MoveWindowRel(&child, true, 5, false, 50, true, -10, false, 40);
    EXPECT_EQ(child.geometry(), QRect(15, 50, 90, 40));
    EXPECT_GT(GetWndTextWidth(&child), 0);
    EXPECT_GT(GetWndTextHeight(&child), 0);
    EXPECT_EQ(GetWndTextWidth(nullptr), 0);
    QRect full, work;
    GetMonitorRects(nullptr, &full, &work);
    EXPECT_FALSE(full.isEmpty());
    EXPECT_TRUE(full.contains(work));
    PumpMessagesWait();
}
