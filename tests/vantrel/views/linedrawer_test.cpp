// A box's debug outline reaches the device as one strip of nine lines and three separate lines.
#include <gtest/gtest.h>

#include "vantrel/render/vlinedrawer.h"
#include "views_fixture.h"

using namespace Vantrel;

namespace {

class LineDrawing : public viewstest::RecordingFixture {};

TEST_F(LineDrawing, BoxOutlineDrawsThroughTheDevice) {
    GBoundingBox box;
    box.min = {-1, -2, -3};
    box.max = {1, 2, 3};
    GLineDrawer* previous = setLineDrawer(nullptr);
    box.draw(GColor32());
    EXPECT_TRUE(takeCalls().empty());  // no drawer: nothing drawn

    setLineDrawer(&GDeviceLineDrawer::instance());
    box.draw(GColor32());
    std::vector<std::string> draws;
    for (const std::string& c : takeCalls())
        if (c.rfind("drawPrimitiveUP", 0) == 0) draws.push_back(c);
    // Type, primitive count, stride: a strip of ten corners and three two-corner lines.
    EXPECT_EQ((std::vector<std::string>{"drawPrimitiveUP 3 9 16", "drawPrimitiveUP 2 3 16"}), draws);
    setLineDrawer(previous);
}

TEST_F(LineDrawing, DegenerateCountsDrawNothing) {
    GLineDrawer::Vertex v[1] = {{0, 0, 0, 0xFFFFFFFF}};
    GDeviceLineDrawer::instance().drawLineStrip(v, 1);
    GDeviceLineDrawer::instance().drawLineList(v, 1);
    EXPECT_TRUE(takeCalls().empty());
}

}  // namespace
