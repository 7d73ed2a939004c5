#include "imbrel/session/bagrules.h"

#include <algorithm>

#include "imbrel/data/item.h"

BagRules BagRules::bag(const PlayerData& player) {
    return BagRules(player.bag.bag, PlayerBagBlock::BAG_SLOTS, BAG_ROWS, BAG_COLUMNS);
}

BagRules BagRules::storage(const PlayerData& player) {
    return BagRules(player.store.storage, PlayerStoreBlock::STORAGE_SLOTS, STORAGE_ROWS, STORAGE_COLUMNS);
}

int32_t BagRules::stackLimit(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return 0;
    return item->stackable() == 1 ? STACK_LIMIT : 1;
}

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
        if (slots_[i].row < row + item->height() && row < slots_[i].row + other->height() &&
            slots_[i].column < column + item->width() && column < slots_[i].column + other->width())
            return i;
    }
    return -1;
}

bool BagRules::stackTakes(int index, int32_t itemId, int32_t count) const {
    const ItemSlot* there = slot(index);
    const ItemData* item = findItem(itemId);
    return there != nullptr && item != nullptr && item->stackable() == 1 && there->itemId == itemId &&
           int64_t{there->count} + count <= STACK_LIMIT;
}

int32_t BagRules::cutMoney(int64_t money) {
    return static_cast<int32_t>(std::clamp<int64_t>(money, 0, MONEY_LIMIT));
}
