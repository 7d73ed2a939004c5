#pragma once
// The quick-slot bar at the left edge: seven slots showing one of three sets of the player's 21
// links (bag item, learned skill, inner art, lightness, emote). Digits 1-7 and clicks use a slot,
// F2-F4 and three buttons switch the set, a drop asks the server to link what was picked, a right
// click to unlink. Every skill slot and the header's active skill carry a cool-down fan.
//
// Links come from the server: a kind above 5, a bag slot above 119 or a learned-skill index above 49
// counts as an empty link (nothing shown, notice 203 when used, NO_SKILL from the finders).
#include <array>
#include <cstdint>
#include <memory>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/session/quickslotlink.h"

class ItemModel;
class SkillData;
namespace Vantrel {
class GUCanvas3D;
}

// One corner of the cool-down fan: position in screen pixels, colour, an unused texture coordinate.
struct FanVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(FanVertex) == 24);

// The darkened share of a skill's cool-down over its icon: a fan from twelve o'clock
// counter-clockwise covering the remaining share, along the square's edge.
class SkillTimerComponent : public Vantrel::GUComponent {
public:
    static constexpr int SIZE = 23;
    static constexpr uint32_t COLOUR = 0xA00000FFu;
    static constexpr float DEPTH = 100.0f;
    static constexpr int VERTEX_COUNT = 10;

    SkillTimerComponent(int x, int y);

    void setSkillIndex(int index) { skillIndex_ = index; }
    int skillIndex() const { return skillIndex_; }
    // The placement, then the fan from the player's cool-down of the skill: hidden without a skill,
    // without a duration or with more remaining than the duration, else shown.
    void updateTransform() override;
    // The fan for `remaining` of `duration` ms around the component's centre (duration > 0,
    // remaining <= duration).
    void computeFan(uint32_t duration, uint32_t remaining);
    // The bar draws the fans itself, between its own state changes.
    void draw() override {}
    void drawFan() const;

    int triangleCount() const { return triangles_; }
    const std::array<FanVertex, VERTEX_COUNT>& vertices() const { return vertices_; }

private:
    int skillIndex_ = 0;
    int triangles_ = 1;
    std::array<FanVertex, VERTEX_COUNT> vertices_{};
};

class LinkPanel : public GamePanel, public QuickSlotBarLink {
public:
    static constexpr int SLOTS = 7, SETS = 3;
    static constexpr int ID_FIRST_SLOT = 500, ID_FIRST_SET = 510, ID_HELP = 513, ID_FOLD = 514;
    static constexpr int KEY_FIRST_DIGIT = 49, KEY_F2 = 1016;
    static constexpr int NOTICE_EMPTY_LINK = 203;
    enum Kind : uint8_t { EMPTY = 0, ITEM = 1, SKILL = 2, INNER_ART = 3, LIGHTNESS = 4, EMOTE = 5 };

    LinkPanel();
    ~LinkPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // The link of index 0-20 as the bar trusts it: a link out of range reads as empty.
    static QuickSlotLink checkedLink(const QuickSlotLink& link);

    void refreshSlots() override;
    void removeItemModel(int link) override;
    void clearIcon(int barSlot) override { setSlotIcon(barSlot, nullptr, 0, 0); }
    bool setSkillIcon(int barSlot, int learnedIndex) override;
    bool setEmoteIcon(int barSlot, int emote) override;
    // The drag the item replies cancel is the active skill's pick; their refresh rebuilds the slots.
    int dragSlot() const override { return activeSkill(); }
    void cancelDrag() override { clearActiveSkill(); }
    void refresh() override { refreshSlots(); }
    void refreshCooldowns();
    void selectSet(int set);
    void useSlot(int slot);
    void refreshLink(int bagSlot) override;
    void clearSlotModel(int slot) override;
    void setSlotIcon(int slot, Platform::GfxTexture* texture, int atlasX, int atlasY) override;
    Vantrel::GUComponent* getSlotIcon(int slot) const;
    int activeSkill() const override { return activeSkillIndex_; }
    // The skill id of the last skill used from the bar (0 none).
    int32_t activeSkillId() const { return activeSkill_.skillId; }
    void clearActiveSkill() override;
    // The header's icon: the active learned skill's, else the first skill link's holding the last
    // used skill, else none.
    void refreshActiveSkillIcon();
    uint8_t findInnerArtSkill() const override;
    uint8_t findLightnessSkill() const override;
    void cancelEmoticonPick() override;
    void hideLightnessFrame() override;
    void setLightnessOn(bool on) override { lightnessOn_ = on; }
    void setInnerArtOn(bool on) override { innerArtOn_ = on; }

    int currentSet() const { return currentSet_; }
    int pressedLink() const { return pressedLink_; }
    bool skillArmed() const { return skillArmed_; }
    bool innerArtOn() const { return innerArtOn_; }
    bool lightnessOn() const { return lightnessOn_; }
    SkillTimerComponent* slotTimer(int slot) const { return slotTimers_[slot]; }
    SkillTimerComponent* activeSkillTimer() const { return activeSkillTimer_; }
    Vantrel::GUComponent* activeSkillIcon() const { return activeSkillIcon_; }
    Vantrel::GULabel* countLabel(int slot) const { return countLabels_[slot]; }
    Vantrel::GUButton* setButton(int set) const { return setButtons_[set]; }
    Vantrel::GUComponent* lightnessFrame() const { return lightnessFrame_; }
    Vantrel::GUPanel* body() const { return body_; }
    bool hasSlotModel(int slot) const { return models_[slot] != nullptr; }
    // The count an item slot shows: every bag slot holding the item, summed (stackable items only;
    // -1 for a slot without an item model or an item that does not stack).
    int slotCount(int slot) const;

private:
    const QuickSlotLink& rawLink(int index) const;
    QuickSlotLink link(int index) const { return checkedLink(rawLink(index)); }
    void makeSlotModel(int slot, int32_t itemId);
    bool release();
    uint8_t findSwitchSkill(uint8_t kind, int16_t skillKind) const;
    void drawFans();

    uint8_t currentSet_ = 0;
    int pressedLink_ = -1;
    bool skillArmed_ = false;
    LearnedSkill activeSkill_{};
    int activeSkillIndex_ = -1;
    bool innerArtOn_ = false, lightnessOn_ = false;

    Vantrel::GUPanel* header_ = nullptr;
    Vantrel::GUPanel* body_ = nullptr;
    Vantrel::GUComponent* activeSkillIcon_ = nullptr;
    SkillTimerComponent* activeSkillTimer_ = nullptr;
    Vantrel::GUButton* helpButton_ = nullptr;
    Vantrel::GUButton* foldButton_ = nullptr;
    std::array<Vantrel::GUButton*, SLOTS> slotButtons_{};
    std::array<Vantrel::GULabel*, SLOTS> countLabels_{};
    std::array<Vantrel::GUButton*, SETS> setButtons_{};
    std::array<Vantrel::GUComponent*, SLOTS> slotIcons_{};
    std::array<SkillTimerComponent*, SLOTS> slotTimers_{};
    std::array<std::unique_ptr<ItemModel>, SLOTS> models_;
    Vantrel::GUCanvas3D* canvas_ = nullptr;
    Vantrel::GUComponent* lightnessFrame_ = nullptr;
};
