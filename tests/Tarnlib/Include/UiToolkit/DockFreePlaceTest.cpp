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

// The sound image window is twice as wide as the main window: on a small screen no place of
// its size is free, and it takes the largest free part instead, down to its smallest size.
TEST(DockFreePlace, ShrinksIntoTheLargestFreePartWhenNoPlaceOfItsSizeIsFree)
{
    const DockRect mainLeft {0, 0, 700, 500}, bottom {0, 500, 1280, 800};
    struct ShrinkCase {
        const char* what;
        DockRect wanted;
        std::vector<DockRect> taken;
        FreePlaceRules rules;
        DockRect expected;
    };
    const ShrinkCase cases[] = {
        {"a place of its size is free: kept", {700, 0, 1000, 300}, {mainLeft, bottom}, {200, 100, 0},
            {700, 0, 1000, 300}},
        {"too wide: as wide as the free part, as high as wanted, near the wanted place", {100, 100, 1300, 400},
            {mainLeft, bottom}, {300, 200, 0}, {700, 100, 1280, 400}},
        {"too wide and too high: the whole free part", {0, 0, 1200, 700}, {mainLeft, bottom}, {300, 200, 0},
            {700, 0, 1280, 500}},
        {"the larger of two free parts", {0, 0, 1200, 300}, {{0, 0, 900, 500}, {0, 550, 1280, 800}}, {100, 50, 0},
            {900, 0, 1280, 300}},
        {"no part holds its smallest size: its own size, never over the guarded window", {100, 100, 1300, 400},
            {mainLeft, bottom}, {600, 200, 0}, {0, 500, 1200, 800}},
    };
    for (const ShrinkCase& c : cases)
        EXPECT_EQ(FindFreePlace(c.wanted, c.taken, kFreeArea, c.rules), c.expected) << c.what;
}

} // namespace
