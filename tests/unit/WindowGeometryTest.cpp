/*
 * Feeds PlaceOnDisplays a table of saved window rectangles and display lists and compares each
 * result with the rectangle expected. Every row is independent, so a case can be added without
 * touching the others. The rows fix how far a window may hang over an edge and what happens when
 * its display is gone.
 */
#include "app/WindowGeometry.h"

#include <gtest/gtest.h>

namespace
{
const ScreenRect kPrimary{0, 0, 1920, 1080};
const ScreenRect kLeft{-1280, 0, 1280, 1024};

// Turns a rectangle into text such as "300,200 1000x700", so a failed comparison prints readable
// numbers.
std::string Str(const ScreenRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}
} // namespace

TEST(WindowGeometry, PlacesSavedRectanglesOnExistingDisplays)
{
    struct Case
    {
        const char* what;
        ScreenRect saved;
        std::vector<ScreenRect> displays;
        ScreenRect expected;
    };
    // A window pushed off the left keeps 200 pixels visible: 1000 wide at -900 moves to -800. On
    // the right and bottom 100 remain: 1920 - 100 = 1820 and 1080 - 100 = 980.
    const Case cases[] = {
        {"first run keeps the default x", {-1, -1, 1000, 700}, {kPrimary}, {-1, 0, 1000, 700}},
        {"on screen stays", {300, 200, 1000, 700}, {kPrimary}, {300, 200, 1000, 700}},
        {"partly off the left edge stays", {-700, 50, 1000, 700}, {kPrimary}, {-700, 50, 1000, 700}},
        {"too far left", {-900, 50, 1000, 700}, {kPrimary}, {-800, 50, 1000, 700}},
        {"above the top", {100, -40, 1000, 700}, {kPrimary}, {100, 0, 1000, 700}},
        {"below the bottom", {100, 1050, 1000, 700}, {kPrimary}, {100, 980, 1000, 700}},
        {"wider than every display", {0, 0, 5000, 3000}, {kPrimary}, {0, 0, 1920, 1080}},
        {"on a display left of the primary",
         {-1000, 100, 800, 600},
         {kPrimary, kLeft},
         {-1000, 100, 800, 600}},
        {"that display is gone", {-1000, 100, 800, 600}, {kPrimary}, {-600, 100, 800, 600}},
        {"far away beyond the right", {6000, 3000, 800, 600}, {kPrimary, kLeft}, {1820, 980, 800, 600}},
        {"right monitor gone, moved to the nearest",
         {2500, 300, 800, 600},
         {kLeft, kPrimary},
         {1820, 300, 800, 600}},
        {"spanning two displays keeps its size",
         {-600, 100, 2400, 800},
         {kPrimary, kLeft},
         {-600, 100, 2400, 800}},
        {"no displays known", {-5000, -5000, 10, 10}, {}, {-5000, -5000, 10, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(PlaceOnDisplays(c.saved, c.displays)), Str(c.expected)) << c.what;
}
