// The tools' window opens inside the usable area of its display, whatever that display's size.
#include <gtest/gtest.h>

#include "platform/tooldialog/toolwindow.h"

namespace {

using Platform::ToolPlacement;

// Checks the arithmetic that places the tools' window, with plain rectangles and no display. The
// first test places the window alone in the usable area; the second places it beside a game window
// and also checks where the game ends up. Both walk a table of cases and compare each coordinate,
// with the case's name in the failure.
TEST(ToolWindowPlacement, TheWindowFitsTheUsableAreaAtItsTopRight) {
    // The size is first cut to the area, then x is the area's right edge less the width: 1920 +
    // 1280 - 560 = 2640 on the second display, and -1280 + 1280 - 560 = -560 on the left one.
    struct Case {
        const char* name;
        ToolPlacement area;
        int width, height;
        ToolPlacement expected;
    } cases[] = {
        {"a 1024 x 768 screen cuts the height", {0, 0, 1024, 768}, 560, 900, {464, 0, 560, 768}},
        {"a tall screen keeps the size", {0, 0, 1920, 1200}, 560, 900, {1360, 0, 560, 900}},
        {"a panel at the top moves the area down", {0, 28, 1280, 996}, 560, 900, {720, 28, 560, 900}},
        {"a second display to the right", {1920, 0, 1280, 720}, 560, 900, {2640, 0, 560, 720}},
        {"a display narrower than the window", {0, 0, 400, 300}, 560, 900, {0, 0, 400, 300}},
        {"a display left of the first", {-1280, 0, 1280, 1024}, 560, 900, {-560, 0, 560, 900}},
        {"an unknown area keeps the wished size", {0, 0, 0, 0}, 560, 900, {0, 0, 560, 900}},
    };
    for (const Case& c : cases) {
        const ToolPlacement p = Platform::placeToolWindow(c.area, c.width, c.height);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
        EXPECT_EQ(p.width, c.expected.width) << c.name;
        EXPECT_EQ(p.height, c.expected.height) << c.name;
    }
}

TEST(ToolWindowPlacement, TheToolsStandBesideTheGameAndTheGameStepsAsideForThem) {
    using Platform::ToolArrangement;
    // The right side is tried first: 100 + 1024 = 1124, and 1124 + 560 still fits in 1920. Next
    // comes the left: 800 - 560 = 240. With room on neither side the tools go to the right edge,
    // 1700 - 560 = 1140, and the game moves to 1140 - 1024 = 116, but not past the area's left
    // edge. The game's y stays as it was.
    struct Case {
        const char* name;
        ToolPlacement area, game;
        ToolArrangement expected;
    } cases[] = {
        {"room on the game's right",
         {0, 0, 1920, 1080},
         {100, 50, 1024, 768},
         {{1124, 0, 560, 900}, 100, 50}},
        {"room only on its left", {0, 0, 1920, 1080}, {800, 50, 1024, 768}, {{240, 0, 560, 900}, 800, 50}},
        {"the game moves left only as far as the tools need",
         {0, 0, 1700, 1080},
         {400, 30, 1024, 768},
         {{1140, 0, 560, 900}, 116, 30}},
        {"too narrow for both: the game at the left edge, the tools at the right",
         {0, 0, 1280, 1024},
         {128, 128, 1024, 768},
         {{720, 0, 560, 900}, 0, 128}},
        {"a panel at the top and a display to the right",
         {1920, 28, 1920, 1052},
         {2000, 100, 800, 600},
         {{2800, 28, 560, 900}, 2000, 100}},
        {"a game reaching off the area's left edge keeps its place",
         {0, 0, 1280, 1024},
         {-200, 0, 640, 480},
         {{440, 0, 560, 900}, -200, 0}},
        {"no game known: the area's top-right", {0, 0, 1024, 768}, {0, 0, 0, 0}, {{464, 0, 560, 768}, 0, 0}},
        {"no area known: nothing moves", {0, 0, 0, 0}, {10, 20, 1024, 768}, {{0, 0, 560, 900}, 10, 20}},
    };
    for (const Case& c : cases) {
        const ToolArrangement a = Platform::arrangeToolWindow(c.area, c.game, 560, 900);
        EXPECT_EQ(a.tools.x, c.expected.tools.x) << c.name;
        EXPECT_EQ(a.tools.y, c.expected.tools.y) << c.name;
        EXPECT_EQ(a.tools.width, c.expected.tools.width) << c.name;
        EXPECT_EQ(a.tools.height, c.expected.tools.height) << c.name;
        EXPECT_EQ(a.gameX, c.expected.gameX) << c.name;
        EXPECT_EQ(a.gameY, c.expected.gameY) << c.name;
    }
}

}  // namespace
