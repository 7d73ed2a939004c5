/*
 * Runs the quick-slot bar: several sets of links to bag items, skills and emotes, one set shown at
 * a time, with cooldown fans over the skills. The links live in the player's bag data and are read
 * again at each use, while the panel keeps only what it shows, the pressed link and the active
 * skill. Key and mouse events either use a slot or send a request to change its link; the panel
 * does not write the link itself. A press remembers its link until the release. Item models and
 * fans are drawn in the panel's own draw, after the base panel has drawn.
 */
#include "imbrel/screen/linkpanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/hudlinks.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::Event;

namespace {

constexpr uint32_t LINK_WHITE = 0xFFFFFFFFu;
constexpr float LINK_PI = 3.14159265358979f;
// Mouse button values as they arrive in the third argument of a mouse event.
constexpr int LINK_LEFT = 1, LINK_RIGHT = 2;
constexpr int LINK_CHAT_CHANNEL = 9;
constexpr uint32_t LINK_CHAT_RED = 0xFFFF0000u;
// "심법을 사용할수 없습니다."
const char* const LINK_NO_INNER_ART =
    "\xBD\xC9\xB9\xFD\xC0\xBB \xBB\xE7\xBF\xEB\xC7\xD2\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// "퀵슬롯 사용법"
const char* const LINK_HELP_TOPIC = "\xC4\xFC\xBD\xBD\xB7\xD4 \xBB\xE7\xBF\xEB\xB9\xFD";

// The set buttons' pictures before the first set change.
constexpr int LINK_UNLIT_SET_ATLAS[3][2] = {{277, 488}, {288, 488}, {299, 488}};
// Atlas x, y of the three set buttons (all states alike) by the shown set.
constexpr int LINK_SET_ATLAS[3][3][2] = {
    {{138, 309}, {288, 488}, {299, 488}},
    {{277, 488}, {149, 309}, {299, 488}},
    {{277, 488}, {288, 488}, {160, 309}},
};

// Slot places measured from the panel, not from the body: the body starts at y 86 and its first
// slot at 8, hence 94. Slot 2 lies at 94 + 64 = 158. A change to the layout in createChildren has
// to be made here as well.
constexpr int linkSlotX() {
    return 10;
}
constexpr int linkSlotY(int slot) {
    return 94 + 32 * slot;
}

// A rim point at `clockwise` radians from twelve o'clock, `radius` out, held inside the square.
void linkRimPoint(float clockwise, float radius, float halfW, float halfH, float& dx, float& dy) {
    // The radius passed in is half the square's diagonal, so clamping puts each point on the
    // border. With half side h, 45 degrees gives the corner (h, -h), and 0 degrees gives (0,
    // -1.41h), pulled back to (0, -h).
    dx = std::clamp(radius * std::sin(clockwise), -halfW, halfW);
    dy = std::clamp(-radius * std::cos(clockwise), -halfH, halfH);
}

}  // namespace

// ---- SkillTimerComponent

SkillTimerComponent::SkillTimerComponent(int x, int y)
    : GUComponent(nullptr, x, y, SIZE, SIZE, 0, 0, LINK_WHITE) {}

void SkillTimerComponent::updateTransform() {
    // The base goes first so that the fan is computed from the component's current absolute
    // position.
    GUComponent::updateTransform();
    // An index of -1 means no skill. The range test also guards the two cooldown arrays read
    // below.
    if (skillIndex_ < 0 || skillIndex_ >= LEARNED_SKILL_COUNT) {
        setVisible(false);
        return;
    }
    PlayerData& player = HudServices::current().player();
    // Brings this skill's cooldown up to date before its two values are read.
    player.updateCooldown(skillIndex_);
    const uint32_t duration = player.cooldownDuration[skillIndex_];
    const uint32_t remaining = player.cooldownRemaining[skillIndex_];
    // Without a duration there is no share to draw, and more remaining than the duration is no
    // valid share either; both hide the fan.
    if (duration == 0 || remaining > duration) {
        setVisible(false);
        return;
    }
    setVisible(true);
    computeFan(duration, remaining);
}

void SkillTimerComponent::computeFan(uint32_t duration, uint32_t remaining) {
    // Guards the divisions below for a direct call.
    if (duration == 0) return;
    // Keeps the unsigned subtraction for the elapsed time from wrapping.
    remaining = std::min(remaining, duration);
    const Vantrel::GUPoint at = getAbsolutePosition();
    const float halfW = static_cast<float>(width_) / 2.0f, halfH = static_cast<float>(height_) / 2.0f;
    const float cx = static_cast<float>(at.x) + halfW, cy = static_cast<float>(at.y) + halfH;
    // Half the diagonal, the shortest radius at which every rim point still reaches the border
    // after clamping.
    const float radius = std::sqrt(halfW * halfW + halfH * halfH);
    auto put = [&](int i, float dx, float dy) {
        vertices_[i] = {cx + dx, cy + dy, DEPTH, COLOUR, 0.0f, 0.0f};
    };
    // Vertex 0 is the fan's centre. The rim takes 1 to 9, running counter-clockwise from twelve
    // o'clock and ending there again, so the array needs ten vertices.
    put(0, 0.0f, 0.0f);
    // The whole rim is laid out anew each time: a point replaced for one share must not stay in the
    // next fan.
    for (int k = 0; k <= 8; ++k) {
        float dx, dy;
        linkRimPoint(-static_cast<float>(k) * LINK_PI / 4.0f, radius, halfW, halfH, dx, dy);
        put(k + 1, dx, dy);
    }
    // Widened to 64 bits because eight times the remaining time would overflow 32 bits from
    // 536870912 on.
    const uint64_t eighths = static_cast<uint64_t>(remaining) * 8 / duration;
    // One triangle for each full eighth and one for the rest. With 3500 of 8000 left, 28000 / 8000
    // gives 3 and so four triangles. With everything left, 9 is held to 8, the whole square.
    triangles_ = static_cast<int>(std::clamp<uint64_t>(eighths + 1, 1, 8));
    const uint32_t elapsed = duration - remaining;
    float dx, dy;
    // The moving edge, measured clockwise by the elapsed share: 4500 of 8000 is 202.5 degrees.
    // That equals 157.5 counter-clockwise, between the rim points at 135 and 180, so it closes the
    // fourth triangle.
    linkRimPoint(static_cast<float>(elapsed) / static_cast<float>(duration) * 2.0f * LINK_PI, radius, halfW,
                 halfH, dx, dy);
    // Overwrites the rim point that closes the last triangle; the vertices after it are not drawn.
    put(triangles_ + 1, dx, dy);
}

void SkillTimerComponent::drawFan() const {
    // Visibility is the result of the last updateTransform, so a skill without a running cooldown
    // draws nothing.
    if (!isVisible()) return;
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!device) return;
    // A fan of n triangles reads n + 2 vertices, that is up to the moving edge. The render states
    // must already be set, which drawFans does.
    device->drawPrimitiveUP(Platform::PT_TRIANGLEFAN, static_cast<uint32_t>(triangles_), vertices_.data(),
                            sizeof(FanVertex));
}

// ---- LinkPanel

LinkPanel::LinkPanel() : GamePanel(nullptr, 0, 105, 40, 378, 0, 0, false) {}

LinkPanel::~LinkPanel() = default;

void LinkPanel::createChildren() {
    // Without the atlas no control is made. Other methods test body_ or the control they need
    // before they go on.
    if (!uiEntry(1)) return;
    Platform::GfxTexture* atlas = uiAtlas(1);
    header_ = new Vantrel::GUPanel(atlas, 0, 0, 40, 86, 0, 211, false, LINK_WHITE);
    addChild(header_);
    // Header and body together fill the panel's height, 86 + 292 = 378. They are separate panels
    // so that folding can hide the slots and keep the header.
    body_ = new Vantrel::GUPanel(atlas, 0, 86, 40, 292, 0, 297, false, LINK_WHITE);
    addChild(body_);
    activeSkillIcon_ = new Vantrel::GUComponent(nullptr, 10, 44, 23, 23, 0, 0, LINK_WHITE);
    header_->addChild(activeSkillIcon_);
    helpButton_ = new Vantrel::GUButton(atlas, 13, 73, 11, 11, 310, 488, 310, 488, 386, 534, LINK_WHITE);
    header_->addChild(helpButton_, ID_HELP);
    foldButton_ = new Vantrel::GUButton(atlas, 24, 73, 11, 11, 332, 488, 321, 488, 116, 309, LINK_WHITE);
    header_->addChild(foldButton_, ID_FOLD);
    for (int i = 0; i < SLOTS; ++i) {
        slotButtons_[i] = new Vantrel::GUButton(nullptr, 10, 8 + 32 * i, 23, 23, 0, 0, LINK_WHITE);
        // onEvent subtracts ID_FIRST_SLOT from the active id to get the slot back, so these ids
        // must stay consecutive.
        body_->addChild(slotButtons_[i], ID_FIRST_SLOT + i);
    }
    for (int i = 0; i < SLOTS; ++i) {
        countLabels_[i] = new Vantrel::GULabel(nullptr, 25, 23 + 32 * i, 24, 24, 0, 0, LINK_WHITE);
        body_->addChild(countLabels_[i]);
        countLabels_[i]->setVisible(false);
    }
    // Before the first set change no button is lit; the first lights under the mouse.
    const int setX[SETS] = {3, 15, 27};
    for (int s = 0; s < SETS; ++s) {
        setButtons_[s] = new Vantrel::GUButton(atlas, setX[s], 239, 11, 11, LINK_UNLIT_SET_ATLAS[s][0],
                                               LINK_UNLIT_SET_ATLAS[s][1], LINK_WHITE);
        body_->addChild(setButtons_[s], ID_FIRST_SET + s);
    }
    setButtons_[0]->setTexturePositions(277, 488, 277, 488, 138, 309);
    for (int i = 0; i < SLOTS; ++i) {
        // Shares the slot button's rectangle: the button takes the mouse and carries the id, and
        // this component carries the picture.
        slotIcons_[i] = new Vantrel::GUComponent(nullptr, 10, 8 + 32 * i, 23, 23, 0, 0, LINK_WHITE);
        body_->addChild(slotIcons_[i]);
    }
    for (int i = 0; i < SLOTS; ++i) {
        slotTimers_[i] = new SkillTimerComponent(10, 8 + 32 * i);
        // No skill yet; with -1 the first updateTransform hides the fan.
        slotTimers_[i]->setSkillIndex(-1);
        body_->addChild(slotTimers_[i]);
    }
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, LINK_WHITE);
    body_->addChild(canvas_);
    lightnessFrame_ = new Vantrel::GUComponent(uiAtlas(3), 0, 0, 29, 29, 763, 655, LINK_WHITE);
    body_->addChild(lightnessFrame_);
    lightnessFrame_->setVisible(false);
    // A child of the panel itself, yet it covers the active skill's icon, because the header lies
    // at (0, 0) and the icon at the same (10, 44) inside it.
    activeSkillTimer_ = new SkillTimerComponent(10, 44);
    // The header's fan follows the active skill; none yet.
    activeSkillTimer_->setSkillIndex(-1);
    addChild(activeSkillTimer_);
    updateTransform();
    // Gives the slot fans the skills of the links the player already has. The pictures are not
    // filled here; that takes refreshSlots.
    refreshCooldowns();
}

QuickSlotLink LinkPanel::checkedLink(const QuickSlotLink& link) {
    // Turns a link whose value lies outside the bag or the learned skills into an empty one, so
    // that a checked link can index either array. The range test relies on SKILL, INNER_ART and
    // LIGHTNESS being adjacent kinds. An emote's value passes unchecked.
    const bool valid = (link.kind == ITEM && link.value < PlayerBagBlock::BAG_SLOTS) ||
                       (link.kind >= SKILL && link.kind <= LIGHTNESS && link.value < LEARNED_SKILL_COUNT) ||
                       link.kind == EMOTE;
    return valid ? link : QuickSlotLink{EMPTY, 0};
}

const QuickSlotLink& LinkPanel::rawLink(int index) const {
    return HudServices::current().player().bag.quickSlots[index];
}

void LinkPanel::makeSlotModel(int slot, int32_t itemId) {
    const Vantrel::GUPoint at = getAbsolutePosition();
    // Models take screen points, so the panel's absolute position at this moment is added. Slot 0
    // gives the panel's corner plus (2, 86), 8 pixels up and left of the slot's picture.
    models_[slot] = ItemGrid::makeModel(itemId, at.x + linkSlotX() - 8, at.y + linkSlotY(slot) - 8);
}

void LinkPanel::refreshSlots() {
    // The slot arrays below are filled together with the body, so this one test covers them.
    if (!body_) return;
    HudServices& services = HudServices::current();
    const PlayerData& player = services.player();
    for (int i = 0; i < SLOTS; ++i) {
        // Everything shown is cleared first; a slot whose link has become empty or has no picture
        // then stays blank.
        models_[i].reset();
        slotIcons_[i]->setTexture(nullptr);
        countLabels_[i]->setText("", 0);
    }
    // Walks the links of all sets, not just the shown one, since a lightness link in a hidden set
    // also affects the frame.
    for (int index = 0; index < PlayerBagBlock::QUICK_SLOTS; ++index) {
        const QuickSlotLink l = link(index);
        // Links are stored set after set: dividing by SLOTS gives the set and the remainder gives
        // the slot, so index SLOTS + 2 is slot 2 of set 1.
        if (index / SLOTS != currentSet_) {
            if (l.kind == LIGHTNESS) lightnessFrame_->setVisible(false);
            continue;
        }
        const int slot = index % SLOTS;
        switch (l.kind) {
            case ITEM: {
                const int32_t itemId = player.bag.bag[l.value].itemId;
                const ItemData* item = itemId != 0 ? findItem(itemId) : nullptr;
                // An item whose record has no quick-slot value gets no model, and slotCount then
                // gives it no count either.
                if (item && item->quickSlot() != 0) makeSlotModel(slot, itemId);
                break;
            }
            case SKILL:
            case INNER_ART:
            case LIGHTNESS: {
                const HudIcon icon = services.skillIcon(l.value);
                if (icon.valid()) setSlotIcon(slot, icon.texture, icon.x, icon.y);
                // The frame follows the service's state rather than the panel's own flag. Its
                // position was set by useSlot.
                if (l.kind == LIGHTNESS) lightnessFrame_->setVisible(services.lightnessOn());
                break;
            }
            case EMOTE: {
                const HudIcon icon = services.emoteIcon(l.value);
                if (icon.valid()) setSlotIcon(slot, icon.texture, icon.x, icon.y);
                break;
            }
            default:
                break;
        }
    }
    updateTransform();
}

void LinkPanel::refreshCooldowns() {
    if (!body_) return;
    for (int slot = 0; slot < SLOTS; ++slot) {
        const QuickSlotLink l = link(currentSet_ * SLOTS + slot);
        const bool skill = l.kind >= SKILL && l.kind <= LIGHTNESS;
        // Items, emotes and empty slots pass -1, which hides the fan left over from an earlier
        // link.
        slotTimers_[slot]->setSkillIndex(skill ? l.value : -1);
        slotTimers_[slot]->setVisible(skill);
        // Has the last word on visibility: it hides the fan again when the skill has no running
        // cooldown.
        slotTimers_[slot]->updateTransform();
    }
    activeSkillTimer_->setSkillIndex(activeSkillIndex_);
    activeSkillTimer_->updateTransform();
    HudServices::current().player().updateCooldowns();
}

void LinkPanel::selectSet(int set) {
    if (set < 0 || set >= SETS) return;
    // Must change before the refreshes below, which work out the shown links from it.
    currentSet_ = static_cast<uint8_t>(set);
    if (body_)
        for (int s = 0; s < SETS; ++s) {
            // The row is the shown set and the column the button, so only the button on the
            // diagonal gets its lit picture. For set 1 that is the middle one, at (149, 309).
            const int x = LINK_SET_ATLAS[set][s][0], y = LINK_SET_ATLAS[set][s][1];
            setButtons_[s]->setTexturePositions(x, y, x, y, x, y);
        }
    refreshSlots();
    refreshCooldowns();
    updateTransform();
}

void LinkPanel::useSlot(int slot) {
    if (slot < 0 || slot >= SLOTS) return;
    HudServices& services = HudServices::current();
    // The index over all sets, so a change of set between press and release still releases the
    // link that was pressed.
    pressedLink_ = currentSet_ * SLOTS + slot;
    const QuickSlotLink l = link(pressedLink_);
    if (l.kind == EMPTY) {
        ScreenServices::current().showNotice(NOTICE_EMPTY_LINK);
        // Nothing was started, so the press is forgotten and release() will answer false.
        pressedLink_ = -1;
        skillArmed_ = false;
        return;
    }
    PlayerData& player = services.player();
    if (l.kind >= SKILL && l.kind <= LIGHTNESS) {
        // onEvent reads this after the call to decide whether to pass the press on to the
        // services; items, emotes and empty slots clear it.
        skillArmed_ = true;
        const SkillData* skill = findSkill(player.skills[l.value].skillId);
        if (!skill) return;
        // Set before the icon refresh, which shows the skill at this index.
        activeSkillIndex_ = l.value;
        refreshActiveSkillIcon();
        activeSkill_ = player.skills[l.value];
        if (activeSkillTimer_) {
            activeSkillTimer_->setSkillIndex(activeSkillIndex_);
            activeSkillTimer_->updateTransform();
        }
        services.selectTacticalFromBar();
        if (skill->kind() == SkillData::KIND_INNER_ART) {
            // The skill works as a switch. The panel's flag changes only when the service reports
            // that the toggle went through.
            if (services.innerArtOn()) {
                if (services.toggleInnerArt(false)) innerArtOn_ = false;
            } else if (player.info.inner() >= services.maxInner() &&
                       player.info.outer() >= services.maxOuter() &&
                       player.stats.vigor >= services.maxVigor()) {
                if (ChatLogLink* chat = hudLinks().chat)
                    chat->addLine(LINK_NO_INNER_ART, LINK_CHAT_CHANNEL, LINK_CHAT_RED);
            } else if (services.toggleInnerArt(true)) {
                innerArtOn_ = true;
            }
        } else if (skill->kind() == SkillData::KIND_LIGHTNESS) {
            // The frame is a child of the body, so the body's 86 is taken off again, with a margin
            // of 3. Slot 0 gives (7, 5), which centres the 29-pixel frame on the 23-pixel icon at
            // (10, 8).
            if (lightnessFrame_) lightnessFrame_->setPosition(linkSlotX() - 3, linkSlotY(slot) - 89);
            if (services.lightnessOn()) {
                if (services.toggleLightness(false)) lightnessOn_ = false;
            } else if (services.toggleLightness(true)) {
                lightnessOn_ = true;
            }
            // Applies the frame's new position to the screen; whether the frame shows is decided
            // in refreshSlots.
            updateTransform();
        }
        return;
    }
    if (l.kind == ITEM) {
        // An item link's value is its bag slot, not an item id. The use ends here, so the press is
        // forgotten and the release does nothing.
        services.requestUseItem(1, l.value);
        skillArmed_ = false;
        pressedLink_ = -1;
        return;
    }
    // What remains is an emote, which is only made current. The pressed link stays set, and
    // release() clears it and answers false because the kind is no skill.
    services.setCurrentEmote(l.value);
    skillArmed_ = false;
}

void LinkPanel::refreshLink(int bagSlot) {
    for (int index = 0; index < PlayerBagBlock::QUICK_SLOTS; ++index) {
        const QuickSlotLink l = link(index);
        // Sends the same request as a right click on the slot, for the first link to this bag slot
        // only. Nothing on the bar changes here.
        if (l.kind == ITEM && l.value == bagSlot) {
            HudServices::current().requestQuickSlot(0, 0, static_cast<uint8_t>(index));
            return;
        }
    }
}

void LinkPanel::clearSlotModel(int slot) {
    if (slot >= 0 && slot < SLOTS) models_[slot].reset();
}

void LinkPanel::setSlotIcon(int slot, Platform::GfxTexture* texture, int atlasX, int atlasY) {
    if (slot < 0 || slot >= SLOTS || !slotIcons_[slot]) return;
    slotIcons_[slot]->setTexture(texture);
    // Without a texture the atlas position has no use and keeps its old value.
    if (texture) slotIcons_[slot]->setTexturePos(atlasX, atlasY);
    slotIcons_[slot]->updateTransform();
}

void LinkPanel::removeItemModel(int link) {
    // Takes an index over all sets. Models exist only for the shown set, so a link of another set
    // has nothing to drop.
    if (link >= 0 && link / SLOTS == currentSet_) clearSlotModel(link % SLOTS);
}

// Changes the picture only, not the link. On a bad index or an invalid icon it answers false and
// leaves the old picture in place.
bool LinkPanel::setSkillIcon(int barSlot, int learnedIndex) {
    if (learnedIndex < 0 || learnedIndex >= LEARNED_SKILL_COUNT) return false;
    const HudIcon icon = HudServices::current().skillIcon(learnedIndex);
    if (!icon.valid()) return false;
    setSlotIcon(barSlot, icon.texture, icon.x, icon.y);
    return true;
}

bool LinkPanel::setEmoteIcon(int barSlot, int emote) {
    const HudIcon icon = HudServices::current().emoteIcon(emote);
    if (!icon.valid()) return false;
    setSlotIcon(barSlot, icon.texture, icon.x, icon.y);
    return true;
}

Vantrel::GUComponent* LinkPanel::getSlotIcon(int slot) const {
    return slot >= 0 && slot < SLOTS ? slotIcons_[slot] : nullptr;
}

void LinkPanel::clearActiveSkill() {
    // Both the skill and its index must be cleared before the icon refresh, which would otherwise
    // find the skill again among the links by its id.
    activeSkill_ = LearnedSkill{};
    activeSkillIndex_ = -1;
    HudServices::current().clearPickedSkill();
    refreshActiveSkillIcon();
    if (activeSkillTimer_) {
        activeSkillTimer_->setSkillIndex(-1);
        activeSkillTimer_->updateTransform();
    }
}

void LinkPanel::refreshActiveSkillIcon() {
    if (!activeSkillIcon_ || !uiEntry(1)) return;
    HudServices& services = HudServices::current();
    const PlayerData& player = services.player();
    // The skill is known but its index is not: look for a link to the same skill id and take over
    // its index. Only plain SKILL links are searched, so an inner art or lightness skill is not
    // found this way.
    if (activeSkillIndex_ == -1 && activeSkill_.skillId != 0) {
        for (int index = 0; index < PlayerBagBlock::QUICK_SLOTS; ++index) {
            const QuickSlotLink l = link(index);
            if (l.kind == SKILL && player.skills[l.value].skillId == activeSkill_.skillId) {
                activeSkillIndex_ = l.value;
                break;
            }
        }
    }
    const HudIcon icon = activeSkillIndex_ != -1 ? services.skillIcon(activeSkillIndex_) : HudIcon{};
    // With no index the default icon is used, and one that is not valid blanks the picture.
    activeSkillIcon_->setTexture(icon.valid() ? icon.texture : nullptr);
    if (icon.valid()) activeSkillIcon_->setTexturePos(icon.x, icon.y);
    activeSkillIcon_->updateTransform();
}

uint8_t LinkPanel::findSwitchSkill(uint8_t kind, int16_t skillKind) const {
    const PlayerData& player = HudServices::current().player();
    for (int index = 0; index < PlayerBagBlock::QUICK_SLOTS; ++index) {
        const QuickSlotLink l = link(index);
        if (l.kind != kind) continue;
        const SkillData* skill = findSkill(player.skills[l.value].skillId);
        // A link of the right kind without a skill record ends the search; one whose record has
        // another kind is passed over.
        if (!skill) return NO_SKILL;
        if (skill->kind() == skillKind) return l.value;
    }
    return NO_SKILL;
}

uint8_t LinkPanel::findInnerArtSkill() const {
    return findSwitchSkill(INNER_ART, SkillData::KIND_INNER_ART);
}

uint8_t LinkPanel::findLightnessSkill() const {
    return findSwitchSkill(LIGHTNESS, SkillData::KIND_LIGHTNESS);
}

void LinkPanel::cancelEmoticonPick() {
    HudServices::current().clearPickedEmote();
}

void LinkPanel::hideLightnessFrame() {
    if (lightnessFrame_) lightnessFrame_->setVisible(false);
}

int LinkPanel::slotCount(int slot) const {
    // The answer -1 means no label at all, while 0 or more is drawn as a number. A slot without a
    // model gets no count.
    if (slot < 0 || slot >= SLOTS || !models_[slot]) return -1;
    const QuickSlotLink l = link(currentSet_ * SLOTS + slot);
    if (l.kind != ITEM) return -1;
    const PlayerData& player = HudServices::current().player();
    const int32_t itemId = player.bag.bag[l.value].itemId;
    const ItemData* item = findItem(itemId);
    if (!item || !item->stacks()) return -1;
    // Counts the item over the whole bag, not just the linked slot: stacks of 20, 20 and 5 show
    // 45. The sum is 64-bit and capped, so it cannot turn negative in the int returned.
    int64_t total = 0;
    for (const ItemSlot& s : player.bag.bag)
        if (s.itemId == itemId) total += s.count;
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

bool LinkPanel::release() {
    if (pressedLink_ == -1) return false;
    // Read anew, so if the link changed after the press, the release acts on what is there now.
    const QuickSlotLink l = link(pressedLink_);
    // Cleared before the tests below, so each press is released at most once, whatever the
    // outcome.
    pressedLink_ = -1;
    const PlayerData& player = HudServices::current().player();
    if (l.kind < SKILL || l.kind > LIGHTNESS) return false;
    const SkillData* skill = findSkill(player.skills[l.value].skillId);
    if (!skill) return false;
    // Inner art and lightness were already switched on the press; their release is reported as
    // handled but not passed on.
    if (l.kind == SKILL) HudServices::current().slotRelease(skill);
    return true;
}

bool LinkPanel::onEvent(Event* event) {
    // The base routes first, so that the active id read below belongs to this event.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible() || !body_) return taken;
    HudServices& services = HudServices::current();
    ScreenServices& screen = ScreenServices::current();
    const int key = static_cast<int>(event->args[0]);
    const int active = getActiveId();
    const bool overSlot = active >= ID_FIRST_SLOT && active < ID_FIRST_SLOT + SLOTS;
    // Only meaningful while overSlot holds; for other controls the number lies outside the slots.
    const int slot = active - ID_FIRST_SLOT;
    switch (event->type) {
        case Vantrel::EVENT_KEY_DOWN:
            // The digit keys map in order onto the slots of the shown set. Other keys keep the
            // base's answer.
            if (key < KEY_FIRST_DIGIT || key >= KEY_FIRST_DIGIT + SLOTS) return taken;
            if (services.visible(InGameWindow::KEEP)) return false;
            if (screen.waitingForRevival()) {
                screen.showNotice(NOTICE_WAITING_FOR_REVIVAL);
                return false;
            }
            useSlot(key - KEY_FIRST_DIGIT);
            // useSlot has just set the flag: true for a skill link, false for the other kinds.
            if (skillArmed_) services.slotKey();
            return true;
        case Vantrel::EVENT_KEY_UP:
            if (services.visible(InGameWindow::KEEP)) return false;
            if (key >= KEY_FIRST_DIGIT && key < KEY_FIRST_DIGIT + SLOTS) return release();
            // The set changes on the key's release: F2 selects set 0 and the next two keys sets 1
            // and 2.
            if (key >= KEY_F2 && key < KEY_F2 + SETS) {
                selectSet(key - KEY_F2);
                return true;
            }
            return taken;
        case Vantrel::EVENT_MOUSE_MOVE:
            if (overSlot) {
                const QuickSlotLink l = link(currentSet_ * SLOTS + slot);
                // The tooltip needs the item's id, so an item link is resolved through the bag;
                // for the other kinds the link's own value is passed.
                const int value = l.kind == ITEM ? services.player().bag.bag[l.value].itemId : l.value;
                services.showSlotTooltip(l.kind, value, linkSlotX(), linkSlotY(slot));
            } else {
                services.showSlotTooltip(EMPTY, 0, 0, 0);
            }
            updateTransform();
            return true;
        case Vantrel::EVENT_MOUSE_DOWN:
            if (!overSlot || event->args[2] != LINK_LEFT) return taken;
            // While an item is held or a picked icon shows, the press must not use the slot,
            // because the click that follows may put a new link there.
            if (!services.holdingItem() && !screen.pickedIconVisible()) useSlot(slot);
            if (skillArmed_) services.slotPress(LINK_LEFT);
            return true;
        case Vantrel::EVENT_MOUSE_UP:
            if (!overSlot || event->args[2] != LINK_LEFT) return taken;
            return release();
        case Vantrel::EVENT_MOUSE_CLICK:
            // A click goes on below the switch; the other events have returned by now.
            break;
        default:
            return taken;
    }
    if (screen.waitingForRevival()) {
        screen.showNotice(NOTICE_WAITING_FOR_REVIVAL);
        return false;
    }
    if (services.visible(InGameWindow::KEEP)) return false;
    if (!taken) return false;
    // Used only in branches that have checked overSlot.
    const auto linkIndex = static_cast<uint8_t>(currentSet_ * SLOTS + slot);
    if (event->args[2] == LINK_RIGHT) {
        if (!overSlot) return taken;
        // A right click asks for an empty link in this slot.
        services.requestQuickSlot(0, 0, linkIndex);
        return true;
    }
    if (event->args[2] != LINK_LEFT) return taken;
    const bool inventory = services.visible(InGameWindow::ITEM);
    const bool skills = services.visible(InGameWindow::SKILL);
    // Which window is open decides what a left click assigns: the inventory comes before the skill
    // window, and that before the emotes. An emote therefore needs both others closed.
    if (!inventory && !skills && services.visible(InGameWindow::EMOTICON) && services.pickedEmote() != -1 &&
        overSlot) {
        services.requestQuickSlot(EMOTE, static_cast<uint8_t>(services.pickedEmote()), linkIndex);
        return true;
    }
    if (!inventory && skills && services.pickedSkill() != -1 && overSlot) {
        const int learned = services.pickedSkill();
        // The test above rules out only -1; this one keeps any other value from indexing past the
        // learned skills.
        if (learned < 0 || learned >= LEARNED_SKILL_COUNT) return false;
        const SkillData* skill = findSkill(services.player().skills[learned].skillId);
        if (!skill) return false;
        // The link's kind is derived from the skill's own kind, which is what lets findSwitchSkill
        // find the two switch skills later.
        const uint8_t kind = skill->kind() == SkillData::KIND_INNER_ART   ? INNER_ART
                             : skill->kind() == SkillData::KIND_LIGHTNESS ? LIGHTNESS
                                                                          : SKILL;
        services.requestQuickSlot(kind, static_cast<uint8_t>(learned), linkIndex);
        return true;
    }
    if (inventory && services.holdingItem()) {
        // Only an item lifted out of a bag slot can be linked; one riding loose is refused.
        if (services.heldFromBag()) return false;
        // Beside the slots the click is still taken, so the set, help and fold buttons below do
        // not react while an item is held over an open inventory.
        if (overSlot)
            services.requestQuickSlot(ITEM, static_cast<uint8_t>(services.heldItemBagSlot()), linkIndex);
        return true;
    }
    if (active >= ID_FIRST_SET && active < ID_FIRST_SET + SETS) {
        selectSet(active - ID_FIRST_SET);
        return true;
    }
    if (active == ID_HELP) {
        services.openHelp(1, LINK_HELP_TOPIC);
        return true;
    }
    if (active == ID_FOLD) {
        // Folding hides the body's children, but models and fans are drawn outside the child tree,
        // so draw and drawFans test the body's visibility themselves.
        body_->setVisible(!body_->isVisible());
        return true;
    }
    return taken;
}

void LinkPanel::drawFans() {
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!device) return;
    using namespace Platform;
    // Starting values for the saved states, so that a query that writes nothing still leaves
    // something defined to restore.
    uint32_t cull = CULL_CW, blend = 0, source = BLEND_ONE, dest = BLEND_ZERO;
    uint32_t colourOp = TOP_MODULATE, colourArg = TA_TEXTURE, alphaOp = TOP_SELECTARG1, alphaArg = TA_TEXTURE;
    device->getRenderState(RS_CULLMODE, &cull);
    device->getRenderState(RS_ALPHABLENDENABLE, &blend);
    device->getRenderState(RS_SRCBLEND, &source);
    device->getRenderState(RS_DESTBLEND, &dest);
    device->getTextureStageState(0, TSS_COLOROP, &colourOp);
    device->getTextureStageState(0, TSS_COLORARG1, &colourArg);
    device->getTextureStageState(0, TSS_ALPHAOP, &alphaOp);
    device->getTextureStageState(0, TSS_ALPHAARG1, &alphaArg);
    GfxBaseTexture* texture = device->getTexture(0);
    // The rim runs counter-clockwise, so culling is switched off rather than made to depend on the
    // winding.
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_ALPHABLENDENABLE, 1);
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // Colour and alpha both come from the vertices alone, and the fan blends over the picture by
    // the alpha of its colour.
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    // Goes through GDevice, as the restore at the end does, and not straight to the device.
    Vantrel::GDevice::instance().setTexture(0, static_cast<GfxBaseTexture*>(nullptr));
    // Must match the layout of FanVertex: position, colour, then one pair of texture coordinates.
    device->setVertexShader(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    // The active skill's fan belongs to the header and is drawn even when the body is folded.
    activeSkillTimer_->drawFan();
    if (body_->isVisible())
        for (SkillTimerComponent* timer : slotTimers_) timer->drawFan();
    // From here on the saved states go back, so that whatever draws next finds them as they were.
    device->setRenderState(RS_CULLMODE, cull);
    device->setRenderState(RS_ALPHABLENDENABLE, blend);
    device->setRenderState(RS_SRCBLEND, source);
    device->setRenderState(RS_DESTBLEND, dest);
    device->setTextureStageState(0, TSS_COLOROP, colourOp);
    device->setTextureStageState(0, TSS_COLORARG1, colourArg);
    device->setTextureStageState(0, TSS_ALPHAOP, alphaOp);
    device->setTextureStageState(0, TSS_ALPHAARG1, alphaArg);
    Vantrel::GDevice::instance().setTexture(0, texture);
}

void LinkPanel::draw() {
    Vantrel::GUPanel::draw();
    // The canvas is null when createChildren stopped for want of its atlas; the fans and labels
    // used below are missing then too.
    if (!canvas_ || !isVisible()) return;
    // The fans follow the clock between refreshes: each one shows or hides by its skill's state.
    for (SkillTimerComponent* timer : slotTimers_)
        if (timer->skillIndex() != -1) timer->updateTransform();
    // Also keeps the header's fan moving with the clock; without a skill there is nothing to
    // update.
    if (activeSkillTimer_->skillIndex() != -1) activeSkillTimer_->updateTransform();
    canvas_->beginRender();
    for (int slot = 0; slot < SLOTS; ++slot) {
        // A folded body counts as -1, which hides the label in the branch below.
        const int count = body_->isVisible() ? slotCount(slot) : -1;
        if (body_->isVisible()) ItemGrid::drawModel(models_[slot].get());
        if (count >= 0) {
            countLabels_[slot]->setText(std::to_string(count).c_str(), 0);
            countLabels_[slot]->setVisible(true);
            countLabels_[slot]->setAlpha(255);
        } else {
            countLabels_[slot]->setVisible(false);
        }
    }
    // After the models, so that the fans lie over them, and still between beginRender and
    // endRender.
    drawFans();
    canvas_->endRender();
}
