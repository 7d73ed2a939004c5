#pragma once
// The learning confirmation: "이 무공을 배우시겠습니까?" with the skill's name, the points it needs and
// up to 12 requirement lines coloured by whether each is met. OK sends the learn request through the
// social rules for the skill's learned entry; with a requirement unmet it answers notice 149 instead.
// The skill window opens it for a learned skill not yet complete, the NPC's teaching window for a
// skill not yet learned (which has no learned entry, so nothing is sent).
#include <array>
#include <cstdint>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class SkillConfirmPanel : public GamePanel {
public:
    static constexpr int WIDTH = 360, HEIGHT = 280;
    static constexpr int ATLAS = 8;
    static constexpr int LINES = 12;
    static constexpr int ID_OK = 50, ID_CANCEL = 51;
    static constexpr int NOTICE_UNMET = 149;

    SkillConfirmPanel() = default;
    // Centred on `atlas` (UI texture 8) at (300, 722), modal.
    explicit SkillConfirmPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    // The skill's name, points and requirement lines, shown; a skill the table lacks opens nothing.
    // Every line is emptied and made white first, and the requirements start met.
    void open(int32_t skillId);
    void close();

    int32_t skillId() const { return skillId_; }
    bool requirementsMet() const { return requirementsMet_ != 0; }
    Vantrel::GULabel* nameLabel() const { return nameLabel_; }
    Vantrel::GULabel* pointsLabel() const { return pointsLabel_; }
    Vantrel::GULabel* questionLabel() const { return questionLabel_; }
    Vantrel::GULabel* requirementLine(int i) const {
        return i >= 0 && i < LINES ? requirementLabels_[static_cast<size_t>(i)] : nullptr;
    }

protected:
    bool onControl(int id) override;
    void onEscape() override { close(); }

private:
    Vantrel::GULabel* nameLabel_ = nullptr;
    Vantrel::GULabel* pointsLabel_ = nullptr;
    Vantrel::GULabel* questionLabel_ = nullptr;
    Vantrel::GUComponent* separator_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> requirementLabels_{};
    Vantrel::GUButton* okButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    int32_t skillId_ = 0;
    uint8_t requirementsMet_ = 1;
};
