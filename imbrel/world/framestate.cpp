#include "imbrel/world/framestate.h"

#include "imbrel/character/optionsettings.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/wind.h"

namespace {

// Without the clock, the option and the wind the overlay layers never scrolled or faded and the
// trees and grass never swayed; without the ray the buildings were never tested against it.
class FrameMassNeighbours final : public MassNeighbours {
public:
    uint32_t lastElapsedMs() override { return gameClock.lastElapsed_; }
    int groundOption() override { return optionSettings().ground(); }
    bool cameraManipulatorSet() override { return currentCameraManipulator() != nullptr; }
    bool findNearest(float z, float& range, float& speed) override {
        return Wind::instance().findNearest(z, range, speed);
    }
    Vantrel::Ray* cameraToPlayerRay() override { return &mainFrameState().cameraToPlayerRay; }
};

}  // namespace

MainFrameState& mainFrameState() {
    static MainFrameState state;
    return state;
}

MassNeighbours& mainMassNeighbours() {
    static FrameMassNeighbours neighbours;
    return neighbours;
}
