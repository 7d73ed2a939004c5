#pragma once
// Another player's equipment: a preview of the character built from its information record and the
// models of its 14 equipped items in slots laid out like the inventory's equipment, with tooltips.
// It opens on the answer to an information request, stands directly left of the inventory (which it
// opens) and slides out when the inventory closes. Of each pair of slots sharing one place (7 and 8,
// 3 and 4, 2 and 11) only the chosen one draws.
#include <array>
#include <cstdint>
#include <memory>

#include "imbrel/data/charinfo.h"
#include "imbrel/screen/gamepanel.h"

class Actor;
class Descriptor;
class ItemModel;
namespace Vantrel {
class GUButton;
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

class OtherInfo : public SideWindow {
public:
    static constexpr int SLOTS = 14;
    static constexpr int ID_FIRST_CHOICE = 14, ID_CLOSE = 23;
    static constexpr int TOOLTIP_SOURCE = 7;
    static constexpr float PREVIEW_SCALE = 30.0f;

    OtherInfo();
    ~OtherInfo() override;

    void createChildren() override;
    void draw() override;

    // The player's preview, models and name; opens the inventory and slides in. No actor: nothing.
    void showActor(int32_t actorId);
    // The models placed again at the window's place.
    void placeModels();
    // The window is hidden and emptied: models, labels and preview go.
    void clear();
    // The tooltip goes while the mouse is elsewhere.
    void hideTooltip();

    // Pair p (0 slots 7/8, 1 slots 3/4, 2 slots 2/11) shows its second slot.
    void choose(int pair, bool second);
    // The slot a place's button shows now (the chosen one of a pair).
    int shownSlot(int slot) const;
    const ItemModel* model(int slot) const {
        return slot >= 0 && slot < SLOTS ? models_[static_cast<size_t>(slot)].get() : nullptr;
    }
    int32_t slotItem(int slot) const { return info_.slotItem(static_cast<size_t>(slot)); }
    const Actor* preview() const { return preview_.get(); }
    Vantrel::GULabel* nameLabel() const { return name_; }
    Descriptor* tooltip() const { return tooltip_; }
    Vantrel::GUButton* button(int id) const;
    // Where a slot's model stands relative to the window (display offsets aside).
    static Vantrel::GUPoint slotPosition(int slot);

protected:
    bool onControl(int id) override;
    void onHover(int id) override;

private:
    void buildPreview(const CharInfo& info);
    void drawPreview();

    CharInfo info_;
    std::unique_ptr<Actor> preview_;
    std::array<std::unique_ptr<ItemModel>, SLOTS> models_;
    std::array<uint8_t, 3> choice_{};
    std::array<Vantrel::GUButton*, 24> buttons_{};
    Vantrel::GUCanvas3D* itemCanvas_ = nullptr;
    Descriptor* tooltip_ = nullptr;
    Vantrel::GULabel* name_ = nullptr;
    Vantrel::GULabel* second_ = nullptr;
    bool shown_ = false;
};
