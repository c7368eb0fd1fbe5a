#include "DockFreePlace.h"

#include <gtest/gtest.h>

namespace {

const DockRect kFreeArea {0, 0, 1280, 800};
const DockRect kFreeMain {100, 100, 700, 500}; // 600 x 400

struct PlaceCase {
    const char* what;
    DockRect wanted;
    std::vector<DockRect> taken;
    DockRect expected;
};

TEST(DockFreePlace, OpensBesideTheOthersInsideTheWorkArea)
{
    const PlaceCase cases[] = {
        {"a free place is kept", {700, 100, 1000, 400}, {kFreeMain}, {700, 100, 1000, 400}},
        {"over the main window: right of it", {100, 100, 400, 400}, {kFreeMain}, {700, 100, 1000, 400}},
        {"off the screen on the right: below the main window", {700, 100, 1300, 400}, {kFreeMain},
            {100, 500, 700, 800}},
        {"the right taken by another: below", {700, 100, 1000, 400}, {kFreeMain, {700, 100, 1000, 400}},
            {100, 500, 400, 800}},
        {"right and below taken: above the main window", {100, 100, 300, 200},
            {kFreeMain, {700, 100, 1280, 500}, {100, 500, 1280, 800}}, {100, 0, 300, 100}},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(FindFreePlace(c.wanted, c.taken, kFreeArea), c.expected) << c.what;
}

TEST(DockFreePlace, ANoRoomPlaceStaysInTheAreaAndSparesTheOthersHeads)
{
    // The whole screen is taken: the window goes where it hides least, never over a caption,
    // menu bar and toolbar when a place beside them exists, and inside the work area.
    const std::vector<DockRect> taken = {{0, 0, 640, 800}, {640, 0, 1280, 800}};
    const DockRect r = FindFreePlace({900, 700, 1300, 1000}, taken, kFreeArea);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, 1280);
    EXPECT_LE(r.bottom, 800);
    EXPECT_EQ(r.Width(), 400);
    EXPECT_EQ(r.Height(), 300);
    EXPECT_EQ(r.bottom, 800) << "the lower part, away from the menus";
    // Larger than the work area: shrunk to it.
    EXPECT_EQ(FindFreePlace({0, 0, 2000, 900}, {}, kFreeArea), kFreeArea);
}

} // namespace
