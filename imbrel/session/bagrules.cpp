/*
 * Answers whether an item or a sum of money fits, by reading the slots and the item table and
 * changing nothing. An object made by bag or storage points straight into the player's own slot
 * array, so it sees later changes at once and must not outlive that player. The stack questions
 * all end in stackLimit, which depends on the item alone.
 */
#include "imbrel/session/bagrules.h"

#include <algorithm>

#include "imbrel/data/item.h"

BagRules BagRules::bag(const PlayerData& player) {
    return BagRules(player.bag.bag, PlayerBagBlock::BAG_SLOTS, BAG_ROWS, BAG_COLUMNS);
}

BagRules BagRules::storage(const PlayerData& player) {
    return BagRules(player.store.storage, PlayerStoreBlock::STORAGE_SLOTS, STORAGE_ROWS, STORAGE_COLUMNS);
}

bool BagRules::stacks(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    return item != nullptr && item->stacks();
}

int32_t BagRules::stackLimit(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 0;
    return item->stacks() ? STACK_LIMIT : 1;
}

// An item the table lacks has limit 0, so no count passes; 0 pieces fail for every item.
bool BagRules::countFits(int32_t itemId, int32_t count) {
    return count >= 1 && count <= stackLimit(itemId);
}

bool BagRules::onGrid(int32_t itemId, int row, int column) const {
    const ItemData* item = findItem(itemId);
    return item != nullptr && row >= 0 && column >= 0 && row + item->height() <= rows_ &&
           column + item->width() <= columns_;
}

int BagRules::coveringSlot(int32_t itemId, int row, int column, int target, int ignore) const {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return -1;
    for (int i = 0; i < count_; ++i) {
        if (i == target || i == ignore || slots_[i].itemId == 0) continue;
        const ItemData* other = findItem(slots_[i].itemId);
        if (other == nullptr) continue;
        // Two footprints overlap when each begins before the other ends, in rows and in columns.
        // An item of height 2 at row 0 and another at row 2 only touch: 2 < 0 + 2 is false.
        if (slots_[i].row < row + item->height() && row < slots_[i].row + other->height() &&
            slots_[i].column < column + item->width() && column < slots_[i].column + other->width())
            return i;
    }
    return -1;
}

// The sum is made in 64 bits so that a large count cannot wrap. With 18 pieces lying there, 2 more
// are taken and 3 are not.
bool BagRules::stackTakes(int index, int32_t itemId, int32_t count) const {
    const ItemSlot* there = slot(index);
    return there != nullptr && there->itemId == itemId && stacks(itemId) &&
           int64_t{there->count} + count <= stackLimit(itemId);
}

// Not the opposite of stackTakes: for an empty slot, another item or a bad index both answer
// false.
bool BagRules::stackOverflows(int index, int32_t itemId, int32_t count) const {
    const ItemSlot* there = slot(index);
    return there != nullptr && there->itemId == itemId && stacks(itemId) &&
           int64_t{there->count} + count > stackLimit(itemId);
}

int BagRules::stackFor(int32_t itemId, int32_t count) const {
    if (!stacks(itemId)) return -1;
    for (int i = 0; i < count_; ++i) {
        if (stackTakes(i, itemId, count)) return i;
    }
    return -1;
}

// Clamped while still 64 bits wide, so the narrowing cast cannot change the value.
int32_t BagRules::cutMoney(int64_t money) {
    return static_cast<int32_t>(std::clamp<int64_t>(money, 0, MONEY_LIMIT));
}
