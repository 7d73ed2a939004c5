// The tools' window opens inside the usable area of its display, whatever that display's size.
#include <gtest/gtest.h>

#include "platform/tooldialog/toolwindow.h"

namespace {

using Platform::ToolPlacement;

TEST(ToolWindowPlacement, TheWindowFitsTheUsableAreaAtItsTopRight) {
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

}  // namespace
