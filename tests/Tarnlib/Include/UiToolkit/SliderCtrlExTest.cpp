#include "SliderCtrlEx.h"
#include "UiTestApp.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

TEST(SliderRuleTest, PositionFromPoint)
{
    struct Row {
        int coord, current;
        bool dragging;
        int expected;
    };
    // Span 10..110 over the range 0..100: one position per pixel.
    const Row rows[] = {
        {60, 0, false, 50},   // plain jump
        {10, 40, true, 0},    // start of the span
        {500, 40, true, 100}, // beyond the end: kept in range
        {50, 40, false, 41},  // computed = current on a click: one step towards the click
        {49, 40, false, 39},  // .. both ways (39.0 < 40)
        {50, 40, true, 40},   // not while dragging
        {10, 0, false, 1},    // at the minimum a click steps up
        {10, 5, false, 0},    // jump to the start
        {110, 100, false, 100},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SliderPosFromPoint(r.coord, 10, 110, 0, 100, r.current, r.dragging), r.expected)
            << r.coord << " " << r.current;
    // Rounding on exact binary values (span 0..256 over 0..128).
    EXPECT_EQ(SliderPosFromPoint(7, 0, 256, 0, 128, 50, true), 3);   // 3.5 stays
    EXPECT_EQ(SliderPosFromPoint(9, 0, 256, 0, 128, 50, true), 4);   // 4.5 stays
    EXPECT_EQ(SliderPosFromPoint(3, 0, 512, 0, 128, 50, true), 1);   // 0.75 goes on
    EXPECT_EQ(SliderPosFromPoint(7, 0, 256, -64, 64, 0, true), -60); // -60.5 towards zero
    EXPECT_EQ(SliderPosFromPoint(2, 0, 512, -64, 64, 0, true), -63); // -63.5
    EXPECT_EQ(SliderPosFromPoint(5, 10, 10, 0, 100, 7, false), 7);   // empty span
}

TEST(SliderRuleTest, SelectionBandOfTheWholeRange)
{
    // Groove 0..220, thumb 20: the band runs from thumb centre at min to thumb centre at max.
    const SliderBand b = SliderSelectionBand(0, 220, 20, 0, 100, 0, 100);
    EXPECT_EQ(b.start, 11);
    EXPECT_EQ(b.end, 211);
    EXPECT_EQ(MulDivRound(1, 3, 2), 2);
    EXPECT_EQ(MulDivRound(5, 5, 0), 0);
}

TEST(SliderWidgetTest, ClickJumpsAndEndsTracking)
{
    TestApp();
    CSliderCtrlEx s;
    s.setRange(0, 100);
    s.resize(300, 30);
    s.show();
    QSignalSpy notes(&s, &CSliderCtrlEx::scrollNotify);
    const QPoint far(s.width() - 5, s.height() / 2);
    QTest::mousePress(&s, Qt::LeftButton, {}, far);
    EXPECT_GT(s.value(), 90);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, far);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0][0].toInt(), TB_THUMBTRACK);
    EXPECT_EQ(notes[1][0].toInt(), TB_ENDTRACK);

    // A click next to the thumb moves at least one step.
    s.setValue(50);
    const QRect h = s.HandleRect();
    const QPoint beside(h.right() + 2, h.center().y());
    QTest::mouseClick(&s, Qt::LeftButton, {}, beside);
    EXPECT_GE(s.value(), 51);

    // At the maximum a click that cannot move sends no end of tracking.
    s.setValue(100);
    notes.clear();
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(s.width() - 1, s.height() / 2));
    EXPECT_EQ(s.value(), 100);
    EXPECT_TRUE(notes.isEmpty());
}

// The selection band lies in the groove under the handle: the handle stays whole over it.
TEST(SliderWidgetTest, SelectionBandIsDrawnUnderTheHandle)
{
    TestApp();
    CSliderCtrlEx s;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    ASSERT_NE(fusion, nullptr);
    s.setStyle(fusion.get());
    QPalette pal = s.palette();
    const QColor band(255, 0, 255);
    pal.setColor(QPalette::Highlight, band);
    s.setPalette(pal);
    s.setRange(0, 100);
    s.resize(300, 30);
    s.setValue(50);
    s.SetSelection(20, 80);
    const QImage image = s.grab().toImage();
    const QRect handle = s.HandleRect();
    const QRect groove = s.GrooveRect();
    // Beside the handle, inside the selection, the groove shows the band.
    EXPECT_EQ(image.pixelColor(handle.left() - 10, groove.center().y()), band);
    EXPECT_NE(image.pixelColor(handle.center()), band);
}
