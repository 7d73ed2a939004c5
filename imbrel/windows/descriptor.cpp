#include "imbrel/windows/descriptor.h"

#include <string>

#include "imbrel/character/itemtooltip.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/textcommands.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/windows/questpanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"

using TooltipColour::GREEN;
using TooltipColour::WHITE;

namespace {

constexpr int TIP_ALIGN_CENTRE = 2;
constexpr size_t TIP_MAX_PIECES = 3;

// Skill kinds whose name line has no weapon group and form count.
bool plainSkillName(int16_t kind) {
    return kind == 0 || kind == 5 || kind == 6 || kind == 7 || kind == 11 || kind == 18;
}

// One builder's line, added in its own colour or in `colour` when one is given.
template <class Build>
void tipLine(Descriptor& tip, size_t capacity, Build build, const uint32_t* colour = nullptr) {
    TooltipLine line(capacity);
    build(line);
    tip.addLine(line.text(), colour ? *colour : line.colour);
}

const StallPriceSource& noStall() {
    static const NoStall none;
    return none;
}

}  // namespace

Descriptor::Descriptor() : Descriptor(uiAtlas(UI_TEXTURE)) {}

Descriptor::Descriptor(Platform::GfxTexture* atlas) : GamePanel(atlas, 0, 0, WIDTH, HEIGHT, 0, 0, false) {}

Descriptor* Descriptor::addDrawnBy(Vantrel::GUPanel& owner) {
    auto* tip = new Descriptor(uiAtlas(UI_TEXTURE));
    tip->createChildren();
    tip->setDrawnByOwner(true);
    owner.addChild(tip);
    tip->setVisible(false);
    return tip;
}

void Descriptor::createChildren() {
    for (int i = 0; i < ROWS; ++i) {
        rows_[i] =
            new Vantrel::GULabel(nullptr, 0, FIRST_ROW_Y + ROW_HEIGHT * i, WIDTH, LABEL_HEIGHT, 0, 0, WHITE);
        addChild(rows_[i]);
    }
    updateTransform();
}

bool Descriptor::onEvent(Vantrel::Event* event) {
    Vantrel::GUPanel::onEvent(event);
    return false;
}

void Descriptor::draw() {
    if (!drawnByOwner_) GamePanel::draw();
}

void Descriptor::drawOver() {
    if (isVisible()) GamePanel::draw();
}

void Descriptor::setShown(bool shown) {
    shown_ = shown;
    setVisible(shown);
}

void Descriptor::clearLines() {
    for (Vantrel::GULabel* row : rows_)
        if (row) row->setText("", 0);
    lines_ = 0;
}

void Descriptor::startLines() {
    clearLines();
    for (Vantrel::GULabel* row : rows_)
        if (row) row->setColor(WHITE);
    textHeight_ = FIRST_ROW_Y;
}

void Descriptor::addLine(std::string_view text, uint32_t colour) {
    if (text.empty() || lines_ >= ROWS) return;
    Vantrel::GULabel* row = rows_[lines_];
    if (row == nullptr) return;
    row->setText(std::string(text).c_str(), TIP_ALIGN_CENTRE);
    row->setColor(colour);
    ++lines_;
    textHeight_ += ROW_HEIGHT;
}

void Descriptor::addSplitText(std::string_view text, uint32_t colour) {
    if (text == "0") return;
    for (size_t piece = 0; piece < TIP_MAX_PIECES; ++piece) {
        const size_t cut = piece + 1 < TIP_MAX_PIECES ? text.find('\\') : std::string_view::npos;
        TooltipLine line(TooltipLine::SKILL_CAPACITY);
        line.set(text.substr(0, cut));
        addLine(line.text(), colour);
        if (cut == std::string_view::npos) return;
        text.remove_prefix(cut + 1);
    }
}

std::string_view Descriptor::groupSuffix(int32_t groupKey) {
    switch (groupKey) {
        case 25:
        case 26:
            return tooltipText(" (도계열)");
        case 27:
        case 28:
            return tooltipText(" (부계열)");
        case 29:
        case 30:
            return tooltipText(" (창계열)");
        case 51:
        case 52:
            return tooltipText(" (비수계열)");
        case 53:
        case 54:
            return tooltipText(" (조계열)");
        case 55:
        case 56:
            return tooltipText(" (궁계열)");
        case 109:
        case 110:
            return tooltipText(" (봉계열)");
        case 111:
        case 112:
            return tooltipText(" (륜계열)");
        case 113:
        case 114:
            return tooltipText(" (추계열)");
        default:
            return {};
    }
}

Vantrel::GUPoint Descriptor::itemAnchor(int kind, int cell, Vantrel::GUPoint at) {
    // The column picks a row of the shop's shift table: a cell below 0 has no column.
    if (cell < 0) return at;
    const int c = (kind == PRODUCE || kind == STORAGE) ? cell % 6 : cell % 8;
    const bool right = c >= 2;
    switch (kind) {
        case EQUIPMENT: {
            const bool leftOfPart = cell == 2 || cell == 9 || cell == 10 || cell == 11 || cell == 13;
            return {leftOfPart ? at.x - 250 : at.x, at.y};
        }
        case BAG:
            return {c <= 3 ? at.x - 120 : at.x - 200, at.y + 25};
        case SHOP: {
            static constexpr int SHIFT[5] = {0, 0, -80, -65, -85};
            return {at.x + (c <= 4 ? SHIFT[c] : -150), c <= 4 ? at.y - 25 : at.y + 25};
        }
        case QUICK_SLOT:
            return {at.x + 25, at.y + 25};
        case OWN_TRADE:
            return {right ? at.x - 120 : at.x, right ? at.y + 25 : at.y - 25};
        case PARTNER_TRADE:
        case STORAGE:
        case STALL:
            return {right ? at.x - 150 : at.x, right ? at.y + 25 : at.y - 25};
        case PRODUCE:
            return {right ? at.x - 150 : at.x, at.y + 25};
        case OTHER_EQUIPMENT:
            return {at.x - 150, at.y};
        case QUEST_ITEM:
            return {at.x, at.y - 25};
        default:
            return at;
    }
}

void Descriptor::place(int x, int y, bool keepOnScreen) {
    const int height = textHeight_ + ROW_HEIGHT;
    if (keepOnScreen && y + height > Vantrel::guiScreenHeight()) y = Vantrel::guiScreenHeight() - height;
    setRect(x, y, WIDTH, height);
    setShown(true);
    setAlpha(255);
    updateTransform();
}

void Descriptor::addItemValueLines(const ItemData& item) {
    const size_t cap = TooltipLine::ITEM_CAPACITY;
    const PlayerData& player = HudServices::current().player();
    using Builder = void (*)(const ItemData&, TooltipLine&, ItemField);
    auto value = [&](Builder b) {
        tipLine(
            *this, cap, [&](TooltipLine& l) { b(item, l, ItemField::VALUE); }, &WHITE);
    };
    auto plain = [&](void (*b)(const ItemData&, TooltipLine&)) {
        tipLine(
            *this, cap, [&](TooltipLine& l) { b(item, l); }, &WHITE);
    };
    auto statBonuses = [&] {
        for (Builder b : {&ItemTooltip::bonusStr, &ItemTooltip::bonusInte, &ItemTooltip::bonusVital,
                          &ItemTooltip::bonusDex, &ItemTooltip::bonusAgil})
            value(b);
    };
    auto bonusBlock = [&] {
        statBonuses();
        value(&ItemTooltip::bonusMaxOuter);
        value(&ItemTooltip::bonusMaxInner);
        value(&ItemTooltip::bonusMaxVigor);
    };
    switch (ItemTooltip::wearGroup(item.slotKind())) {
        case ItemTooltip::WearGroup::PARTS_1_9_10:
            value(&ItemTooltip::attack);
            value(&ItemTooltip::defence);
            plain(&ItemTooltip::hitRate);
            plain(&ItemTooltip::dodgeRate);
            bonusBlock();
            break;
        case ItemTooltip::WearGroup::PARTS_7_8:
            value(&ItemTooltip::attackRange);
            value(&ItemTooltip::attack);
            statBonuses();
            value(&ItemTooltip::bonusMaxOuter);
            value(&ItemTooltip::bonusMaxInner);
            plain(&ItemTooltip::criticalRate);
            plain(&ItemTooltip::hitRate);
            plain(&ItemTooltip::durability);
            break;
        case ItemTooltip::WearGroup::PARTS_12_13_14:
            tipLine(*this, cap, [&](TooltipLine& l) { ItemTooltip::requiredGroup(item, player, l); });
            statBonuses();
            value(&ItemTooltip::bonusMaxOuter);
            value(&ItemTooltip::bonusMaxInner);
            plain(&ItemTooltip::recoverOuter);
            plain(&ItemTooltip::recoverInner);
            break;
        case ItemTooltip::WearGroup::OTHER_PARTS:
            value(&ItemTooltip::defence);
            plain(&ItemTooltip::hitRate);
            plain(&ItemTooltip::dodgeRate);
            plain(&ItemTooltip::durability);
            bonusBlock();
            break;
        case ItemTooltip::WearGroup::NOT_WORN:
            break;
    }
    for (Builder b : {&ItemTooltip::harmonyAttack, &ItemTooltip::harmonyDefence, &ItemTooltip::harmonyStr,
                      &ItemTooltip::harmonyInte, &ItemTooltip::harmonyDex, &ItemTooltip::harmonyAgil,
                      &ItemTooltip::harmonyVital, &ItemTooltip::harmonyMaxOuter,
                      &ItemTooltip::harmonyMaxInner, &ItemTooltip::harmonyMaxVigor})
        tipLine(
            *this, cap, [&](TooltipLine& l) { b(item, l, ItemField::HARMONY); }, &GREEN);
}

void Descriptor::showItem(int kind, int32_t itemId, int cell, Vantrel::GUPoint cellPosition) {
    clearLines();
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    const Vantrel::GUPoint anchor = itemAnchor(kind, cell, cellPosition);
    startLines();
    const size_t cap = TooltipLine::ITEM_CAPACITY;
    const PlayerData& player = HudServices::current().player();

    TooltipLine name(cap);
    name.set(item->name());
    if (const SkillData* bound = item->skillId() != 0 ? findSkill(item->skillId()) : nullptr) {
        name.append(groupSuffix(bound->group()));
        name.append(" ");
        name.appendNumber(bound->form());
        name.append(tooltipText("초식"));
    }
    addLine(name.text(), WHITE);

    using PlayerBuilder = void (*)(const ItemData&, const PlayerData&, TooltipLine&);
    tipLine(*this, cap, [&](TooltipLine& l) { ItemTooltip::specialName(*item, l); });
    for (PlayerBuilder b : {&ItemTooltip::classAndType, &ItemTooltip::requiredLevel})
        tipLine(*this, cap, [&](TooltipLine& l) { b(*item, player, l); });
    tipLine(
        *this, cap, [&](TooltipLine& l) { ItemTooltip::skillKind(*item, l); }, &WHITE);
    for (PlayerBuilder b :
         {&ItemTooltip::requiredAlignment, &ItemTooltip::requiredStr, &ItemTooltip::requiredInte,
          &ItemTooltip::requiredDex, &ItemTooltip::requiredVital, &ItemTooltip::requiredAgil})
        tipLine(*this, cap, [&](TooltipLine& l) { b(*item, player, l); });

    // Worn items (parts 0 to 14) list their values and harmony lines; an item that is
    // not worn has none of them and goes on to its price.
    if (ItemTooltip::wearGroup(item->slotKind()) != ItemTooltip::WearGroup::NOT_WORN)
        addItemValueLines(*item);
    if (kind == SHOP) {
        // A good the shop hands over as a quest's reward costs nothing: it names no price.
        if (!QuestShop::rewardMode())
            tipLine(
                *this, cap, [&](TooltipLine& l) { ItemTooltip::price(*item, player, l); }, &WHITE);
    } else if (kind == STALL) {
        const StallPriceSource& stall = stall_ ? *stall_ : noStall();
        tipLine(
            *this, cap, [&](TooltipLine& l) { ItemTooltip::totalPrice(*item, cell, stall, l); }, &WHITE);
    } else {
        const HudServices& hud = HudServices::current();
        if (hud.visible(InGameWindow::TRADE) || hud.visible(InGameWindow::STALL_KEEPER))
            tipLine(
                *this, cap, [&](TooltipLine& l) { ItemTooltip::unitPrice(*item, l); }, &WHITE);
    }
    place(anchor.x, anchor.y, false);
}

void Descriptor::showSkill(int32_t skillId, int x, int y, uint8_t flag) {
    const SkillData* skill = findSkill(skillId);
    if (skill == nullptr) return;
    startLines();
    const size_t cap = TooltipLine::SKILL_CAPACITY;
    const PlayerData& player = HudServices::current().player();

    TooltipLine name(cap);
    name.set(skill->name());
    if (!plainSkillName(skill->kind())) {
        name.append(groupSuffix(skill->group()));
        name.append(" ");
        name.appendNumber(skill->form());
        name.append(tooltipText("초식"));
    }
    addLine(name.text(), WHITE);
    tipLine(
        *this, cap, [&](TooltipLine& l) { SkillTooltip::extraText1(*skill, l); }, &GREEN);
    tipLine(
        *this, cap, [&](TooltipLine& l) { SkillTooltip::extraText2(*skill, l); }, &GREEN);
    addSplitText(skill->description(), WHITE);
    tipLine(
        *this, cap, [&](TooltipLine& l) { SkillTooltip::kind(*skill, l); }, &GREEN);

    using Requirement = bool (*)(const SkillData&, const PlayerData&, TooltipLine&);
    auto requirement = [&](Requirement b) {
        tipLine(*this, cap, [&](TooltipLine& l) { b(*skill, player, l); });
    };
    requirement(&SkillTooltip::requiredGroup);
    requirement(&SkillTooltip::requiredClass);
    requirement(&SkillTooltip::requiredLevel);
    if (flag == 0) requirement(&SkillTooltip::requiredSkillValue);
    if (skill->kind() != 5)
        for (int i = 0; i < 3; ++i)
            tipLine(*this, cap, [&](TooltipLine& l) { SkillTooltip::requiredSkill(*skill, player, i, l); });
    for (Requirement b :
         {&SkillTooltip::requiredStr, &SkillTooltip::requiredDex, &SkillTooltip::requiredVital,
          &SkillTooltip::requiredInte, &SkillTooltip::requiredAgil})
        requirement(b);
    using Value = void (*)(const SkillData&, TooltipLine&);
    for (Value b :
         {&SkillTooltip::costOuter, &SkillTooltip::costInner, &SkillTooltip::costVigor, &SkillTooltip::attack,
          &SkillTooltip::outerDefence, &SkillTooltip::hitRate, &SkillTooltip::criticalRate,
          &SkillTooltip::recoverOuter, &SkillTooltip::recoverInner, &SkillTooltip::recoverVigor,
          &SkillTooltip::absorbOuter, &SkillTooltip::absorbInner, &SkillTooltip::absorbVigor})
        tipLine(
            *this, cap, [&](TooltipLine& l) { b(*skill, l); }, &WHITE);
    place(x, y, true);
}

void Descriptor::showAction(int32_t linkKey, int x, int y) {
    const uint8_t* command = findTextCommandByLinkKey(linkKey);
    if (command == nullptr) return;
    startLines();
    TooltipLine word(TooltipLine::ITEM_CAPACITY);
    word.set(RecordBytes::text(command, TextCommandData::WORD, TextCommandData::WORD_SIZE));
    addLine(word.text(), WHITE);
    place(x, y, true);
}
