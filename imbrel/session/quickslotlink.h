#pragma once
// What the item replies and the skill switches ask of the quick-slot bar (LinkPanel,
// imbrel/screen/linkpanel.h, is the one the in-game screen builds and installs). Until it is
// installed ScreenlessQuickSlotBar answers: nothing is shown, no skill is active or linked (255 from
// the finders).
#include <cstdint>

namespace Platform {
class GfxTexture;
}

class QuickSlotBarLink {
public:
    static constexpr uint8_t NO_SKILL = 255;
    static constexpr int BAR_SLOTS = 7;

    virtual ~QuickSlotBarLink() = default;

    // The quick-slot reply's view of the bar: bar slots are the link index mod 7.
    // Drops the item model of link `link` when its set is the one shown.
    virtual void removeItemModel(int link) = 0;
    virtual void clearIcon(int barSlot) = 0;
    // False when the icon's texture is missing (nothing shown).
    virtual bool setSkillIcon(int barSlot, int learnedIndex) = 0;
    virtual bool setEmoteIcon(int barSlot, int emote) = 0;
    // The learned-skill index the bar last used (-1 none), and forgetting it.
    virtual int dragSlot() const = 0;
    virtual void cancelDrag() = 0;
    // The item links changed (a bag slot's links dropped or moved).
    virtual void refresh() = 0;

    // Rebuilds the seven visible slots from the player's links (after items moved).
    virtual void refreshSlots() = 0;
    // Asks the server to unlink the first item link to bag slot `bagSlot` (the item left it).
    virtual void refreshLink(int bagSlot) = 0;
    // Bar slot 0-6: drops its item model; gives its icon a texture and atlas place (null: none).
    virtual void clearSlotModel(int slot) = 0;
    virtual void setSlotIcon(int slot, Platform::GfxTexture* texture, int atlasX, int atlasY) = 0;
    // The learned-skill index the bar's header shows (-1 none); clearing it also drops the skill
    // picked in the skill window.
    virtual int activeSkill() const = 0;
    virtual void clearActiveSkill() = 0;
    // The learned-skill index of the first inner-art (kind 3, skill type 6) or lightness (kind 4,
    // skill type 7) link, NO_SKILL when none.
    virtual uint8_t findInnerArtSkill() const = 0;
    virtual uint8_t findLightnessSkill() const = 0;
    // Ends the emote pick of the emote window.
    virtual void cancelEmoticonPick() = 0;
    // The lightness marker over the slot and the bar's own memory of the two switches.
    virtual void hideLightnessFrame() = 0;
    virtual void setLightnessOn(bool on) = 0;
    virtual void setInnerArtOn(bool on) = 0;

    static QuickSlotBarLink& current();
    // Null goes back to ScreenlessQuickSlotBar. The caller keeps ownership.
    static void install(QuickSlotBarLink* link);
};

// The answers while no in-game screen is installed: there is no bar, so nothing is shown, no skill is
// active and no switch skill is linked.
class ScreenlessQuickSlotBar : public QuickSlotBarLink {
public:
    void removeItemModel(int) override {}
    void clearIcon(int) override {}
    bool setSkillIcon(int, int) override { return true; }
    bool setEmoteIcon(int, int) override { return true; }
    int dragSlot() const override { return -1; }
    void cancelDrag() override {}
    void refresh() override {}
    void refreshSlots() override {}
    void refreshLink(int) override {}
    void clearSlotModel(int) override {}
    void setSlotIcon(int, Platform::GfxTexture*, int, int) override {}
    int activeSkill() const override { return -1; }
    void clearActiveSkill() override {}
    uint8_t findInnerArtSkill() const override { return NO_SKILL; }
    uint8_t findLightnessSkill() const override { return NO_SKILL; }
    void cancelEmoticonPick() override {}
    void hideLightnessFrame() override {}
    void setLightnessOn(bool) override {}
    void setInnerArtOn(bool) override {}
};
