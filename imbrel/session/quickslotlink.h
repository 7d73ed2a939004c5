#pragma once
// What the item replies and the skill switches ask of the quick-slot bar (LinkPanel,
// imbrel/screen/linkpanel.h, is the one the in-game screen builds and installs). Until it is
// installed there is no bar: nothing is shown, no skill is active or linked (255 from the finders).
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
    virtual void removeItemModel(int link) { (void)link; }
    virtual void clearIcon(int barSlot) { (void)barSlot; }
    // False when the icon's texture is missing (nothing shown).
    virtual bool setSkillIcon(int barSlot, int learnedIndex) {
        return (void)barSlot, (void)learnedIndex, true;
    }
    virtual bool setEmoteIcon(int barSlot, int emote) { return (void)barSlot, (void)emote, true; }
    // The learned-skill index the bar last used (-1 none), and forgetting it.
    virtual int dragSlot() const { return activeSkill(); }
    virtual void cancelDrag() { clearActiveSkill(); }
    // The item links changed (a bag slot's links dropped or moved).
    virtual void refresh() { refreshSlots(); }

    // Rebuilds the seven visible slots from the player's links (after items moved).
    virtual void refreshSlots() {}
    // Asks the server to unlink the first item link to bag slot `bagSlot` (the item left it).
    virtual void refreshLink(int bagSlot) { (void)bagSlot; }
    // Bar slot 0-6: drops its item model; gives its icon a texture and atlas place (null: none).
    virtual void clearSlotModel(int slot) { (void)slot; }
    virtual void setSlotIcon(int slot, Platform::GfxTexture* texture, int atlasX, int atlasY) {
        (void)slot, (void)texture, (void)atlasX, (void)atlasY;
    }
    // The learned-skill index the bar's header shows (-1 none); clearing it also drops the skill
    // picked in the skill window.
    virtual int activeSkill() const { return -1; }
    virtual void clearActiveSkill() {}
    // The learned-skill index of the first inner-art (kind 3, skill type 6) or lightness (kind 4,
    // skill type 7) link, NO_SKILL when none.
    virtual uint8_t findInnerArtSkill() const { return NO_SKILL; }
    virtual uint8_t findLightnessSkill() const { return NO_SKILL; }
    // Ends the emote pick of the emote window.
    virtual void cancelEmoticonPick() {}
    // The lightness marker over the slot and the bar's own memory of the two switches.
    virtual void hideLightnessFrame() {}
    virtual void setLightnessOn(bool on) { (void)on; }
    virtual void setInnerArtOn(bool on) { (void)on; }

    static QuickSlotBarLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(QuickSlotBarLink* link);
};
