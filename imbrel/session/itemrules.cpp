// The checks an item request runs before it leaves. Each returns -1 or the notice code of the first
// rule that fails, in a fixed order; stats and levels compare strictly (equal values pass). Sums of
// counts and count x price are taken in 64 bits: a large count must not wrap past the money check.
#include "imbrel/character/actor.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/session/itemactions.h"

namespace {

// Skill kinds whose forms are levels of one group: a book teaches the next level, and a
// requirement on them is met by any level of the group.
bool isLevelledSkillKind(int16_t kind) {
    return kind == 0 || kind == 5 || kind == 6 || kind == 7 || kind == 11 || kind == 18;
}

// Returns the first match in list order, not the highest form, so the level comparison in
// skillBookRule() rests on a group standing in the list once. Entries with id 0 are empty, and ids
// without skill data are passed over.
const SkillData* firstLearnedOfGroup(const PlayerData& player, int32_t group) {
    for (const LearnedSkill& learned : player.skills) {
        if (learned.skillId == 0) continue;
        const SkillData* skill = findSkill(learned.skillId);
        if (skill != nullptr && skill->group() == group) return skill;
    }
    return nullptr;
}

}  // namespace

bool ItemActionManager::tradeOrStallShown() const {
    return services_->tradeShown() || services_->stallShown();
}

bool ItemActionManager::tradeAcceptedShown() const {
    return services_->tradeShown() && services_->tradeAccepted();
}

bool ItemActionManager::inDuel() const {
    return services_->isInDuel();
}

bool ItemActionManager::equipmentWorn() const {
    for (size_t part = 0; part < CharInfo::SLOT_COUNT; ++part) {
        if (player_.info.slotItem(part) != 0) return true;
    }
    return false;
}

// Outside the three named places the source is the item id itself and the slot is ignored, so a
// source of 5000 means item 5000.
int32_t ItemActionManager::itemOfSource(int32_t source, int slot) const {
    switch (source) {
        case SOURCE_PART:
            return equipmentSlot(slot).itemId;
        case SOURCE_BAG:
            return inventorySlot(slot).itemId;
        case SOURCE_HELD:
            return held_.itemId;
        default:
            return source;
    }
}

// A worn part and a bare item id count as one piece, which lets them past the stack rule in
// checkEquip().
int32_t ItemActionManager::piecesOfSource(int32_t source, int slot) const {
    switch (source) {
        case SOURCE_BAG:
            return inventorySlot(slot).count;
        case SOURCE_HELD:
            return held_.count;
        default:
            return 1;
    }
}

// The table's order decides which shortage is named: with STAT_STR and STAT_DEX both short, only
// 110 is returned. Each row carries its own code, as the codes do not follow the order of the
// rows.
int ItemActionManager::requirementStats(const ItemData& item) const {
    struct StatRule {
        ItemStat stat;
        int (*total)(const PlayerData&);
        int code;
    };
    static constexpr StatRule RULES[] = {{STAT_STR, totalStr, 110},
                                         {STAT_DEX, totalDex, 111},
                                         {STAT_INTE, totalInte, 112},
                                         {STAT_VITAL, totalVital, 113},
                                         {STAT_AGIL, totalAgil, 109}};
    for (const StatRule& rule : RULES) {
        if (rule.total(player_) < item.requiredStat(rule.stat)) return rule.code;
    }
    return -1;
}

// A result of -1 also proves that findItem() knows the id. checkEquip() and checkUseItem() rely on
// that and use the item without a null test, so the 120 must stay the first rule.
int ItemActionManager::checkItemRequirements(int32_t itemId) const {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    const CharInfo& me = player_.info;
    if (me.level() < item->minLevel()) return 104;
    // A maximum of 0 means no upper limit. With limits 20 and 30, level 19 gives 104, level 30
    // passes and level 31 gives 119.
    if (item->maxLevel() != 0 && me.level() > item->maxLevel()) return 119;
    if (int code = requirementStats(*item); code != -1) return code;
    const int job = me.characterClass();
    // The range test has to stand before classFlag(job), which is asked only for 0 to 4.
    if (job < 0 || job > 4 || item->classFlag(job) != 1) return 105;
    if (item->affiliation() != 0 && services_->selectedQuickSkill() != item->affiliation()) return 124;
    if (item->alignment() != 0 && me.alignment() != item->alignment()) return 106;
    if (item->gender() == 2 && me.gender() == 1) return 100;
    if (item->gender() == 1 && me.gender() == 2) return 101;
    if (static_cast<float>(item->minKarma()) > me.karma()) return 125;
    if (item->minStage() != 0 && me.stage() < item->minStage()) return 126;
    for (size_t i = 0; i < ItemData::MIN_RANK_COUNT; ++i) {
        // The code tells which minimum failed: with minimums 2, 3 and 4 and a rank of 3, the third
        // fails at index 2 and gives 129.
        if (item->minRank(i) > me.rank()) return 127 + static_cast<int>(i);
    }
    return -1;
}

int ItemActionManager::checkEquip(int32_t source, int slot, int part) const {
    const int32_t itemId = itemOfSource(source, slot);
    if (int code = checkItemRequirements(itemId); code != -1) return code;
    const ItemData* item = findItem(itemId);
    if (item->slotKind() == NO_PART) return 102;
    // The two weapon hands take weapons, the two ring fingers rings; every other part its own kind.
    const int wanted = (part == 7 || part == 8) ? 7 : (part == 9 || part == 10) ? 9 : part;
    // Parts 7 and 8 both want kind 7, and parts 9 and 10 both want kind 9: an item of kind 7 fits
    // part 8, but on part 3 it gives 103.
    if (item->slotKind() != wanted) return 103;
    // A part wears one piece and the answer to this request moves the whole bag slot or hand onto
    // it: the rest of a stack would be lost on both sides, so a stack is not put on at all.
    if (piecesOfSource(source, slot) > 1) return 102;
    // The open windows come last, so an item that cannot be worn gets its own reason even during a
    // trade.
    if (tradeOrStallShown()) return 719;
    if (services_->upgradePick()) return 406;
    return -1;
}

int ItemActionManager::skillBookRule(const ItemData& item) const {
    const SkillData* book = findSkill(item.skillId());
    if (book == nullptr) return 122;
    if (player_.findSkillIndex(book->id()) >= 0) return 508;
    if (isLevelledSkillKind(book->kind())) {
        const SkillData* learned = firstLearnedOfGroup(player_, book->group());
        // With form 2 of the group learned, the book of form 3 passes and the one of form 4 gives
        // 512.
        if (learned != nullptr && learned->form() + 1 != book->form()) return 512;
    }
    int required = 0, met = 0;
    for (size_t i = 0; i < SkillData::REQUIRED_SKILL_COUNT; ++i) {
        const int32_t id = book->requiredSkill(i);
        if (id == 0) continue;
        ++required;
        const int index = player_.findSkillIndex(id);
        // A required skill that is learned but still at value 0 ends the check at once, so 148
        // wins over the 506 below.
        if (index >= 0 && player_.skills[index].value == 0) return 148;
        const SkillData* need = findSkill(id);
        if (need != nullptr && isLevelledSkillKind(need->kind())) {
            if (firstLearnedOfGroup(player_, need->group()) != nullptr) ++met;
        } else if (index >= 0) {
            ++met;
        }
    }
    // Empty requirement entries were not counted, so a book without any compares 0 with 0 and
    // passes.
    if (met < required) return 506;
    if (book->requiredGroup() != 0 && firstLearnedOfGroup(player_, book->requiredGroup()) == nullptr)
        return 147;
    return -1;
}

int ItemActionManager::checkUseItem(int32_t source, int slot) const {
    // Only 1 and 2 name a place; any other source is the item id itself, and 0 is no item.
    const int32_t itemId = source == SOURCE_PART ? 0 : itemOfSource(source, slot);
    if (int code = checkItemRequirements(itemId); code != -1) return code;
    const ItemData* item = findItem(itemId);
    const int16_t kind = item->type();
    if (kind < KIND_USABLE && kind != KIND_MAP) return 300;
    if ((kind == KIND_TALISMAN || kind == KIND_MAP) && item->mapId() != player_.info.mapId()) return 303;
    // Parameter 6 needs every equipment part empty; parameter 0 is refused outright by the next
    // line.
    if (kind == KIND_CHIVALRY && item->useParameter() == 6 && equipmentWorn()) return 118;
    if (kind == KIND_CHIVALRY && item->useParameter() == 0) return 300;
    if (kind == KIND_PET_FOOD) {
        // The target's type is tested before its capture state is asked for. A state of 0 or 1
        // gives 157; 2 and above pass.
        if (services_->targetType() != Actor::TYPE_MONSTER) return 151;
        uint8_t capture = 0;
        if (!services_->targetCaptureState(capture)) return 150;
        if (capture < 2) return 157;
    }
    if (kind == KIND_SKILL_BOOK) {
        if (int code = skillBookRule(*item); code != -1) return code;
    }
    if (tradeAcceptedShown()) return 707;
    if (services_->duelKind() == 0) return 836;
    if (services_->upgradePick()) return 406;
    return -1;
}

int ItemActionManager::checkQuickSlot(int kind, int value, int slot) const {
    // Has to come first, because links[slot] is read right after it.
    if (slot < 0 || slot >= QUICK_SLOTS) return 200;
    const QuickSlotLink* links = player_.bag.quickSlots;
    const bool taken = links[slot].kind != 0;
    auto anyLink = [&](auto match) {
        for (int i = 0; i < QUICK_SLOTS; ++i) {
            if (match(links[i])) return true;
        }
        return false;
    };
    switch (kind) {
        case 1: {
            if (taken) return 200;
            const ItemSlot* source = bagSlot(value);
            const ItemData* item = source ? findItem(source->itemId) : nullptr;
            if (item == nullptr) return 120;
            if (item->quickSlot() == 0) return 201;
            // A link from the server may name any byte: one outside the bag links nothing here.
            if (anyLink([&](const QuickSlotLink& l) {
                    const ItemSlot* linked = l.kind == 1 ? bagSlot(l.value) : nullptr;
                    // Compares items, not places: with item 300 linked from bag slot 4, linking
                    // another stack of it in slot 9 gives 202.
                    return linked != nullptr && linked->itemId == source->itemId;
                }))
                return 202;
            if (tradeOrStallShown()) return 719;
            break;
        }
        case 2:
        case 5:
            if (taken) return 200;
            // Kind and value must both match to refuse here, whereas kinds 3 and 4 allow one link
            // each, whatever its value.
            if (anyLink([&](const QuickSlotLink& l) { return l.kind == kind && l.value == value; }))
                return 202;
            break;
        case 3:
        case 4:
            if (taken) return 200;
            if (anyLink([&](const QuickSlotLink& l) { return l.kind == kind; })) return 202;
            break;
        // Kind 0 lands here, so clearing does not ask for an empty slot.
        default:
            break;
    }
    if (tradeAcceptedShown()) return 707;
    if (services_->upgradePick()) return 406;
    return -1;
}

int ItemActionManager::checkBuy(int entry, int32_t count) {
    const ItemSlot* entries = services_->shopEntries();
    // A missing shop list or an entry outside it becomes item id 0, so the array is not read out
    // of range.
    const int32_t itemId =
        entries && entry >= 0 && entry < ItemServices::SHOP_ENTRIES ? entries[entry].itemId : 0;
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    // Reward mode skips the money rule. Otherwise 3,000 pieces at 1,000,000 make 3,000,000,000,
    // more than a signed 32-bit number holds, hence the widening before the multiplication.
    if (!services_->shopRewardMode() && int64_t{player_.bag.money} < int64_t{count} * item->price())
        return 600;
    if (services_->upgradePick()) return 406;
    return -1;
}

int ItemActionManager::checkDrop(int source, int slot, int32_t amount) const {
    int32_t itemId = 0;
    if (source == SOURCE_BAG) {
        itemId = inventorySlot(slot).itemId;
    } else if (source == SOURCE_HELD) {
        itemId = player_.heldItem.itemId;
    } else if (source == SOURCE_MONEY) {
        // Money has no slot: the amount is held against the purse, and then MONEY_ITEM goes
        // through the same droppable rule as other items. An amount equal to the purse passes.
        if (player_.bag.money < amount) return 600;
        itemId = MONEY_ITEM;
    } else {
        return 120;
    }
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 120;
    if (item->droppable() == 0) return 408;
    if (services_->upgradePick()) return 406;
    return -1;
}

int ItemActionManager::checkDestroy(int source, int slot) const {
    // Asked first here, so 406 wins over 120. The droppable flag plays no part: an item that
    // cannot be dropped can still be destroyed.
    if (services_->upgradePick()) return 406;
    int32_t itemId = 0;
    if (source == SOURCE_BAG)
        itemId = inventorySlot(slot).itemId;
    else if (source == SOURCE_HELD)
        itemId = player_.heldItem.itemId;
    else
        return 120;
    return findItem(itemId) == nullptr ? 120 : -1;
}

int ItemActionManager::checkPcTradePut(int sourceKind, int slot, int32_t money) {
    if (const TradeOffer* offers = services_->tradeOffers(ItemServices::TRADE_OWN)) {
        for (int i = 0; i < TRADE_CELLS; ++i) {
            // The item id test keeps an emptied cell from blocking the bag slot it still names.
            if (offers[i].flag == sourceKind && offers[i].bagSlot == slot && offers[i].slot.itemId != 0)
                return 710;
        }
    }
    if (player_.bag.money < money) return 600;
    if (tradeAcceptedShown()) return 707;
    if (services_->upgradePick()) return 406;
    if (sourceKind == SOURCE_PART) return 723;
    return -1;
}

int ItemActionManager::checkPcTradeConfirm(int flag) {
    // The player's own offer leaves the bag, so its items count as free places: with 2 free and 1
    // offered, 3 partner items fit and 4 give 704.
    if (flag == 1 && freeInventorySlots() + countPcTradeOwnItems() < countPcTradePartnerItems()) return 704;
    return -1;
}

int ItemActionManager::checkStorageDeposit() const {
    if (player_.bag.money < 5) return 600;
    if (services_->upgradePick()) return 406;
    return -1;
}

// Reads the record that requestStallBuy() lays out, so the offsets 4 and 8 have to change in both
// together.
int ItemActionManager::checkStallBuy(const uint8_t* record) {
    const StallEntry entry = stallEntry(record[4]);
    const int32_t count = RecordBytes::i32(record, 8);
    if (int64_t{player_.bag.money} < int64_t{entry.price} * count) return 600;
    return -1;
}

// Two steps, told apart by the NPC's kind: 6 and 7 want level 36, a class already chosen and no
// alignment yet; the others want level 12 and no class.
int ItemActionManager::checkJobJoin() const {
    const uint8_t kind = currentNpcKind();
    const CharInfo& me = player_.info;
    const bool hasJob = me.characterClass() != 0;
    if (kind != 6 && kind != 7) {
        if (me.level() < 12) return 502;
        // Has to precede the next line, which would otherwise catch this case and return 504 for
        // it.
        if (hasJob && me.alignment() == kind) return 503;
        if (hasJob) return 504;
        return -1;
    }
    if (me.level() < 36) return 502;
    if (!hasJob) return 117;
    if (me.alignment() != 0) return 116;
    return -1;
}
