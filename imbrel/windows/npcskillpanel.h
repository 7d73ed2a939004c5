#pragma once
// The NPC's skill teaching window: the skills a teacher can teach as icons on a background of the
// player's class, with connectors from a skill down to the skills that follow it, a tooltip with the
// skill's name and (once learned) its description, and a release on a skill not yet learned that
// opens the learning confirmation. The in-game screen has no row for it: nothing in the game opens it.
//
// The following skills come from the skill table: a walk down them that leads back ends, and a
// following skill without a button on this window gets no connector.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class NpcSkillPanel : public GamePanel {
public:
    static constexpr int WIDTH = 964, HEIGHT = 655, X = 43, Y = 11;
    static constexpr int ID_CLOSE = 1001;
    static constexpr int TOOLTIP_LINES = 5;
    static constexpr int CONNECTOR_TEXTURE = 1, FRAME_TEXTURE = 8, TOOLTIP_TEXTURE = 14;

    // One teachable skill: its frame, its button and the two overlays of a skill not learned (the
    // first goes once it is learned, the second once its learning is complete).
    struct Button {
        int32_t skillId = 0;
        Vantrel::GUComponent* frame = nullptr;
        Vantrel::GUButton* icon = nullptr;
        Vantrel::GUComponent* overlays[2] = {};
    };
    // The connector pictures leading into a skill: across, then down.
    using Connector = std::pair<Vantrel::GUComponent*, Vantrel::GUComponent*>;

    // At (43, 11), 964 x 655, no texture.
    NpcSkillPanel();

    // The background, title, close button, tooltip and one button per NPC skill record.
    void createChildren() override;
    // The overlays by what the player has learned now.
    void refresh();

    // The background atlas registered for this window (-1 none).
    static int32_t registeredBackground();
    const std::vector<Button>& buttons() const { return buttons_; }
    const Button* findButton(int32_t skillId) const;
    const std::map<int32_t, Connector>& connectors() const { return connectors_; }
    Vantrel::GUPanel* tooltip() const { return tooltip_; }
    Vantrel::GULabel* tooltipLine(int i) const {
        return i >= 0 && i < TOOLTIP_LINES ? tooltipLines_[i] : nullptr;
    }
    Vantrel::GUComponent* background() const { return background_; }

protected:
    bool onControl(int id) override;
    void onHover(int id) override;

private:
    void registerBackground();
    const Button* buttonById(int id) const;
    void addConnectors(int32_t skillId);
    bool learned(int32_t skillId, bool complete) const;

    Vantrel::GUComponent* background_ = nullptr;
    Vantrel::GUPanel* connectorLayer_ = nullptr;
    Vantrel::GUPanel* tooltip_ = nullptr;
    Vantrel::GULabel* tooltipLines_[TOOLTIP_LINES] = {};
    std::vector<Button> buttons_;
    std::map<int32_t, Connector> connectors_;
};
