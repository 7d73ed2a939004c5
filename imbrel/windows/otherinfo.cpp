/*
 * Shows another player's worn items, name and figure in a window docked to the left of the
 * inventory. showActor takes the player's info, builds the preview and the item models from it and
 * opens the window. After that draw does the running work: it paints, follows the inventory,
 * slides the window out once it is closed and calls clear when it has left the screen. Some slots
 * share one place in pairs, and choice_ decides which of the two is drawn and described.
 */
#include "imbrel/windows/otherinfo.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/socialwindowlink.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GUPoint;

namespace {

constexpr uint32_t INFO_WHITE = 0xFFFFFFFFu;
// Vertices already in screen coordinates, with a colour and one set of texture coordinates;
// drawPreview puts this format back after the figure.
constexpr uint32_t INFO_GUI_FORMAT = Platform::FVF_XYZRHW | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;

// The slots' places; the pairs share one.
constexpr GUPoint INFO_SLOTS[OtherInfo::SLOTS] = {{55, 107},  {96, 107},  {236, 283}, {87, 171}, {87, 171},
                                                  {87, 283},  {137, 107}, {7, 171},   {7, 171},  {273, 130},
                                                  {273, 171}, {236, 283}, {44, 320},  {273, 231}};
// The pairs: first slot, second slot, the choice buttons' x and their atlas x.
struct InfoPair {
    // Index 0 of x and atlasX belongs to the first slot's choice button and index 1 to the
    // second's. The buttons are 38 wide and stand side by side, as at x 7 and 45.
    int first, second;
    int x[2];
    int atlasX[2];
};
constexpr InfoPair INFO_PAIRS[3] = {
    {7, 8, {7, 45}, {0, 37}},
    {3, 4, {87, 125}, {75, 113}},
    {2, 11, {236, 274}, {150, 188}},
};
// Each row of choice buttons is 12 high and ends where its slots begin: 159 + 12 = 171 and 271 +
// 12 = 283.
constexpr int INFO_CHOICE_Y[3] = {159, 159, 271};
constexpr int INFO_CHOSEN_ROW = 785, INFO_OTHER_ROW = 773;

// Gives the index into INFO_PAIRS, so slot 11 gives 2; a slot with a place to itself gives -1.
int pairOfSlot(int slot) {
    for (int p = 0; p < 3; ++p)
        if (INFO_PAIRS[p].first == slot || INFO_PAIRS[p].second == slot) return p;
    return -1;
}

// createChildren picks the slot's image from this size, so a new size here needs an image there
// too.
GUPoint slotSize(int slot) {
    switch (slot) {
        case 2:
        case 11:
        case 5:
            return {75, 75};
        case 3:
        case 4:
            return {75, 110};
        case 7:
        case 8:
            return {75, 147};
        default:
            return {38, 38};
    }
}

}  // namespace

OtherInfo::OtherInfo() {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

// Defined here, where ItemModel and Actor are complete types, as destroying the owned models and
// preview requires.
OtherInfo::~OtherInfo() = default;

GUPoint OtherInfo::slotPosition(int slot) {
    return slot >= 0 && slot < SLOTS ? INFO_SLOTS[slot] : GUPoint{};
}

void OtherInfo::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* ui2 = uiAtlas(2);
    addChild(new GUComponent(ui2, 0, 85, WIDTH, 647, 0, 0, INFO_WHITE));
    addChild(new GUComponent(ui2, 0, 0, WIDTH, 85, 0, 647, INFO_WHITE));
    addChild(new GUComponent(ui2, 140, 20, 39, 17, 263, 860, INFO_WHITE));
    // A slot's button id is the slot number itself. Paired slots get two buttons on the same spot,
    // so the id the mouse reports may be either one, and onHover passes it through shownSlot.
    for (int slot = 0; slot < SLOTS; ++slot) {
        const GUPoint at = INFO_SLOTS[slot], size = slotSize(slot);
        const GUPoint image = size.x == 38    ? GUPoint{38, 986}
                              : size.y == 75  ? GUPoint{76, 949}
                              : size.y == 110 ? GUPoint{151, 914}
                                              : GUPoint{226, 877};
        auto* b = new GUButton(ui2, at.x, at.y, size.x, size.y, image.x, image.y, image.x, image.y, image.x,
                               image.y, INFO_WHITE);
        buttons_[static_cast<size_t>(slot)] = b;
        addChild(b, slot);
    }
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < 2; ++k) {
            // Pair p and choice k are packed into one id, which onControl unpacks: the second
            // choice of the last pair is ID_FIRST_CHOICE + 5. The first choice starts with the
            // chosen look, which matches a choice_ of 0.
            const int id = ID_FIRST_CHOICE + 2 * p + k;
            const int ax = INFO_PAIRS[p].atlasX[k], ay = k == 0 ? INFO_CHOSEN_ROW : INFO_OTHER_ROW;
            auto* b = new GUButton(ui2, INFO_PAIRS[p].x[k], INFO_CHOICE_Y[p], 38, 12, ax, ay, ax, ay, ax, ay,
                                   INFO_WHITE);
            buttons_[static_cast<size_t>(id)] = b;
            addChild(b, id);
        }
    }
    for (int k = 0; k < 3; ++k) {
        const int x = 62 * k;
        auto* b = new GUButton(ui2, 6 + 62 * k, 393, 62, 21, x, 797, x, 797, x, 818, INFO_WHITE);
        buttons_[static_cast<size_t>(20 + k)] = b;
        addChild(b, 20 + k);
    }
    buttons_[ID_CLOSE] = new GUButton(ui2, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, INFO_WHITE);
    addChild(buttons_[ID_CLOSE], ID_CLOSE);
    name_ = new Vantrel::GULabel(nullptr, 3, 32, 53, 12, 0, 0, INFO_WHITE);
    second_ = new Vantrel::GULabel(nullptr, 3, 52, 53, 12, 0, 0, INFO_WHITE);
    addChild(name_);
    addChild(second_);
    // Forty plain cell pictures without ids, 38 pixels apart, from (6, 418) to (272, 570).
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 8; ++column)
            addChild(new GUComponent(ui2, 6 + 38 * column, 418 + 38 * row, 38, 38, 419, 940, INFO_WHITE));
    // The canvas has no size or picture; draw uses it only to bracket the rendering of the item
    // models.
    itemCanvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, INFO_WHITE);
    addChild(itemCanvas_);
    tooltip_ = Descriptor::addDrawnBy(*this);
    updateTransform();
}

GUButton* OtherInfo::button(int id) const {
    return id >= 0 && id < static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(id)] : nullptr;
}

// Either slot of a pair gives the one now chosen: with the second choice on in pair 0, both 7 and
// 8 give 8. Other slots give themselves.
int OtherInfo::shownSlot(int slot) const {
    const int p = pairOfSlot(slot);
    if (p < 0) return slot;
    return choice_[static_cast<size_t>(p)] ? INFO_PAIRS[p].second : INFO_PAIRS[p].first;
}

// Only the choice and the button images change. Models are kept for both slots of a pair, so the
// next draw simply picks the other one. A pair outside 0 to 2 is ignored.
void OtherInfo::choose(int pair, bool second) {
    if (pair < 0 || pair > 2) return;
    choice_[static_cast<size_t>(pair)] = second ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        GUButton* b = button(ID_FIRST_CHOICE + 2 * pair + k);
        if (b == nullptr) continue;
        const int ax = INFO_PAIRS[pair].atlasX[k];
        // The test holds for the button that matches the choice: with second true, k = 1 gets row
        // 785 and k = 0 gets row 773.
        const int ay = (k == 1) == second ? INFO_CHOSEN_ROW : INFO_OTHER_ROW;
        b->setTexturePositions(ax, ay, ax, ay, ax, ay);
    }
    updateTransform();
}

// The old figure is dropped first, so if no actor can be created the preview stays empty and
// drawPreview skips it.
void OtherInfo::buildPreview(const CharInfo& info) {
    preview_.reset();
    Actor* actor = CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, info.data());
    if (actor) {
        preview_.reset(actor);
        preview_->setJointScale(PREVIEW_SCALE, -1);
        preview_->rebuildParts();
    }
    Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
    if (d == nullptr) return;
    using namespace Platform;
    // Sets the device up for flat window drawing, whether or not an actor was made: no lighting,
    // fog, alpha test or depth test, and blending on.
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_FOGENABLE, 0);
    d->setRenderState(RS_ALPHATESTENABLE, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_ALPHABLENDENABLE, 1);
    d->setRenderState(RS_DITHERENABLE, 0);
    // Blend ONE/ONE, stage 0 the texture's colour and alpha, point filters without mips, stage 1 off.
    Vantrel::guiSpriteStates();
}

void OtherInfo::showActor(int32_t actorId) {
    const Actor* player = SocialWindowLink::current().findPlayer(actorId);
    // An unknown player leaves the window and its contents just as they were.
    if (player == nullptr) return;
    // The inventory must be opened first, because draw closes this window whenever the inventory
    // is not visible.
    HudServices::current().setOpen(InGameWindow::ITEM, true);
    info_ = player->info();
    buildPreview(info_);
    placeModels();
    if (name_) {
        name_->setText(std::string(info_.name()).c_str(), 2);
        showWhole(name_);
    }
    shown_ = true;
    setOpen(true);
}

// Brings the models in line with info_: an empty slot (item 0) loses its model, an unchanged item
// is only moved and a different one is made anew. Models hold absolute screen positions, so this
// must run again whenever the window moves. With the window at (400, 20), slot 0 lands at (455,
// 127) plus the item's inset.
void OtherInfo::placeModels() {
    const GUPoint at = getAbsolutePosition();
    for (int slot = 0; slot < SLOTS; ++slot) {
        std::unique_ptr<ItemModel>& m = models_[static_cast<size_t>(slot)];
        const int32_t id = info_.slotItem(static_cast<size_t>(slot));
        if (id == 0) {
            m.reset();
            continue;
        }
        const GUPoint inset = ItemGrid::weaponInset(findItem(id));
        const int x = at.x + INFO_SLOTS[slot].x + inset.x, y = at.y + INFO_SLOTS[slot].y + inset.y;
        if (m && m->getItemId() == id)
            ItemGrid::placeModel(*m, id, x, y);
        else
            m = ItemGrid::makeModel(id, x, y);
    }
}

// Hides the window at once, without sliding, and drops the models, the figure and the player's
// info.
void OtherInfo::clear() {
    setVisible(false);
    for (auto& m : models_) m.reset();
    for (Vantrel::GULabel* l : {name_, second_}) {
        if (l == nullptr) continue;
        l->setText("", 0);
        l->setVisible(false);
    }
    preview_.reset();
    info_ = CharInfo();
    shown_ = false;
}

void OtherInfo::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
}

void OtherInfo::drawPreview() {
    if (!preview_) return;
    Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
    if (d == nullptr) return;
    using namespace Platform;
    // The figure is solid and needs the depth buffer, unlike the flat windows. The depth test and
    // the vertex format are set back afterwards for the GUI drawing that follows.
    d->setRenderState(RS_CULLMODE, CULL_CW);
    d->setRenderState(RS_ZWRITEENABLE, 1);
    d->setRenderState(RS_ZENABLE, 1);
    ItemGrid::drawPreview(*preview_, getAbsolutePosition());
    d->setRenderState(RS_ZENABLE, 0);
    d->setVertexShader(INFO_GUI_FORMAT);
}

// The panel's children are painted first, then the item models, the figure and, at the end, the
// tooltip over them all. Position is settled after painting, so a move shows at the next draw.
void OtherInfo::draw() {
    if (!isVisible()) return;
    Vantrel::GUPanel::draw();
    if (itemCanvas_) {
        itemCanvas_->beginRender();
        // Only the chosen slot of a pair is drawn, otherwise two models would lie on top of each
        // other.
        for (int slot = 0; slot < SLOTS; ++slot)
            if (shownSlot(slot) == slot) ItemGrid::drawModel(models_[static_cast<size_t>(slot)].get());
        itemCanvas_->endRender();
        drawPreview();
    }
    const int before = x_;
    // The inventory went first: this window follows it out.
    if (isOpen() && !HudServices::current().visible(InGameWindow::ITEM)) setOpen(false);
    if (isOpen()) {
        // Docked, it moves only when the inventory does.
        x_ = SocialWindowLink::current().inventoryX() - getSize().x;
        if (x_ != before) updateTransform();
    } else {
        slideStep();
        // Only when its left edge has passed the screen's right side is the window fully out and
        // may be emptied; nothing is left to place or draw after that.
        if (x_ >= Vantrel::guiScreenWidth()) {
            clear();
            return;
        }
    }
    // The item models do not move with the window by themselves, so any change of x_ places them
    // again.
    if (x_ != before) placeModels();
    if (tooltip_) tooltip_->drawOver();
}

void OtherInfo::onHover(int id) {
    if (id < 0 || id >= SLOTS || tooltip_ == nullptr) {
        hideTooltip();
        return;
    }
    const int slot = shownSlot(id);
    const int32_t item = info_.slotItem(static_cast<size_t>(slot));
    if (item == 0) {
        hideTooltip();
        return;
    }
    // The item comes from the chosen slot while the id stays that of the hovered button; the place
    // is the same for both slots of a pair.
    tooltip_->showItem(TOOLTIP_SOURCE, item, id, INFO_SLOTS[slot]);
}

bool OtherInfo::onControl(int id) {
    if (id >= ID_FIRST_CHOICE && id < ID_FIRST_CHOICE + 6) {
        // An offset of 3 gives pair 1 and the second choice.
        choose((id - ID_FIRST_CHOICE) / 2, (id - ID_FIRST_CHOICE) % 2 == 1);
        return true;
    }
    if (id == ID_CLOSE) {
        setOpen(false);
        return true;
    }
    // Other ids from 0 up to ID_CLOSE, the slots among them, are taken without doing anything; the
    // rest are left to the toolkit.
    return id >= 0 && id < ID_CLOSE;
}
