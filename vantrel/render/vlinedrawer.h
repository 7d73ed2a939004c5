#pragma once
// The display device's drawer of debug outlines (GBoundingBox::draw): position-and-colour lines drawn
// from user memory with whatever render states are set.
#include "vantrel/scene/vbound.h"

namespace Vantrel {

class GDeviceLineDrawer : public GLineDrawer {
public:
    static GDeviceLineDrawer& instance();
    void drawLineStrip(const Vertex* vertices, int count) override;
    void drawLineList(const Vertex* vertices, int count) override;
};

}  // namespace Vantrel
