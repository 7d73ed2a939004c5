#pragma once
// The rules a player's belongings keep, in one place: every item lies inside its grid, no cell is
// covered by two slots' items, a slot holds 1 to its item's limit (20 pieces of an item that
// stacks, 1 of any other), the hand holds at most one item that lies in no slot, and the money stays
// within 0 to its limit. Every reply asks them before it changes anything; they only read.
//
// One object answers for one grid of slots (the bag's 120 slots over 15 x 8 cells, the storage's 60
// over 10 x 6). Cells are read from the slots, not from an occupancy grid: a window may have taken the
// item it lifted out of the trial grid, and that item still lies where its slot says.
#include <cstdint>
#include <limits>

#include "imbrel/character/playerdata.h"

class BagRules {
public:
    static constexpr int32_t STACK_LIMIT = 20;
    static constexpr int64_t MONEY_LIMIT = std::numeric_limits<int32_t>::max();
    static constexpr int BAG_ROWS = 15, BAG_COLUMNS = 8, STORAGE_ROWS = 10, STORAGE_COLUMNS = 6;

    BagRules(const ItemSlot* slots, int count, int rows, int columns)
        : slots_(slots), count_(count), rows_(rows), columns_(columns) {}
    static BagRules bag(const PlayerData& player);
    static BagRules storage(const PlayerData& player);

    // The item is in the table and stacks. Every rule, reply and window asks this (or the item's own
    // `stacks`, which it reads), so whether pieces pile up is decided once.
    static bool stacks(int32_t itemId);
    // The most pieces one slot of the item holds: 20 for an item that stacks, 1 for any other, 0 for
    // an item the table lacks.
    static int32_t stackLimit(int32_t itemId);
    // The item is in the table and `count` pieces of it make one slot.
    static bool countFits(int32_t itemId, int32_t count);
    // The item's footprint at (row, column) lies inside the grid; an item the table lacks fits
    // nowhere.
    bool onGrid(int32_t itemId, int row, int column) const;
    // The first slot other than `target` and `ignore` whose item covers a cell of the footprint
    // `itemId` would cover at (row, column); -1 when none. Pass the source as `ignore` only when the
    // whole of it leaves its place: a part moved away leaves the rest covering its cells.
    int coveringSlot(int32_t itemId, int row, int column, int target, int ignore = -1) const;
    // `count` more pieces of `itemId` go onto the slot's stack: the same item, one that stacks, and
    // the sum within its limit.
    bool stackTakes(int slot, int32_t itemId, int32_t count) const;
    // The slot holds a stack of the item that `count` more would take past its limit: a placement
    // onto it is refused rather than taken for a swap.
    bool stackOverflows(int slot, int32_t itemId, int32_t count) const;
    // The lowest slot whose stack takes `count` more pieces of the item, -1 when none does.
    int stackFor(int32_t itemId, int32_t count) const;
    // Money after a change: never below 0 nor past what it holds.
    static bool moneyFits(int64_t money) { return money >= 0 && money <= MONEY_LIMIT; }
    static int32_t cutMoney(int64_t money);
    // An item lifted into the hand (a swap's previous record, a product) needs a hand without a loose
    // item: the loose one lies in no slot and would be gone.
    static bool handTakes(bool looseInHand) { return !looseInHand; }

    const ItemSlot* slot(int index) const { return index >= 0 && index < count_ ? &slots_[index] : nullptr; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    const ItemSlot* slots_;
    int count_, rows_, columns_;
};
