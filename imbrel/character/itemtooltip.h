#pragma once
// The item tooltip's line builders: each reads the item record and, where it needs to, the local
// player and the stat totals, and writes one CP949 line with its colour. A builder with nothing to
// show leaves the line as it was; a requirement the player does not meet marks the line's row unmet
// and colours it red or light red.
#include <cstdint>

#include "imbrel/character/tooltipline.h"

class ItemData;
class PlayerData;

// Value builders read an item's value or the harmony value paired with it.
enum class ItemField { VALUE = 0, HARMONY = 1 };

// The stall grid and the player stall window that resolve a stall cell to its entry (StallKeeperPanel,
// imbrel/windows/stallpanels.h); a description with no stall window uses NoStall.
class StallPriceSource {
public:
    virtual ~StallPriceSource() = default;
    // The price and count of the entry in the cell at (row, column).
    virtual bool entryAt(int row, int column, int32_t& price, int32_t& count) const = 0;
};

// No stall window: no cell holds an entry.
class NoStall final : public StallPriceSource {
public:
    bool entryAt(int, int, int32_t&, int32_t&) const override { return false; }
};

// True when one of the player's learned skills is a known skill of the group.
bool hasLearnedGroup(const PlayerData& player, int32_t group);

namespace ItemTooltip {

// The wear parts (item byte 806) by the value lines an item window lists for them: parts 1, 9 and 10,
// the hands (7, 8), parts 12 to 14 and the other worn parts (0, 2 to 6, 11). Parts from 15 up are
// not worn.
enum class WearGroup { PARTS_1_9_10, PARTS_7_8, PARTS_12_13_14, OTHER_PARTS, NOT_WORN };
WearGroup wearGroup(int part);

void specialName(const ItemData& item, TooltipLine& line);
void classAndType(const ItemData& item, const PlayerData& player, TooltipLine& line);
// A maximum of 0 or 144 is no maximum.
void requiredLevel(const ItemData& item, const PlayerData& player, TooltipLine& line);
void skillKind(const ItemData& item, TooltipLine& line);
void requiredAlignment(const ItemData& item, const PlayerData& player, TooltipLine& line);
void requiredStr(const ItemData& item, const PlayerData& player, TooltipLine& line);
void requiredInte(const ItemData& item, const PlayerData& player, TooltipLine& line);
void requiredDex(const ItemData& item, const PlayerData& player, TooltipLine& line);
void requiredVital(const ItemData& item, const PlayerData& player, TooltipLine& line);
void requiredAgil(const ItemData& item, const PlayerData& player, TooltipLine& line);
void attackRange(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void attack(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void defence(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusStr(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusInte(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusDex(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusVital(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusAgil(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusMaxOuter(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusMaxInner(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void bonusMaxVigor(const ItemData& item, TooltipLine& line, ItemField field = ItemField::VALUE);
void criticalRate(const ItemData& item, TooltipLine& line);
void hitRate(const ItemData& item, TooltipLine& line);
void dodgeRate(const ItemData& item, TooltipLine& line);
void recoverOuter(const ItemData& item, TooltipLine& line);
void recoverInner(const ItemData& item, TooltipLine& line);
void durability(const ItemData& item, TooltipLine& line);
void requiredGroup(const ItemData& item, const PlayerData& player, TooltipLine& line);
// The window passes the harmony field; each shows the field of its own pair.
void harmonyAttack(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyDefence(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyStr(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyInte(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyDex(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyVital(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyAgil(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyMaxOuter(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyMaxInner(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
void harmonyMaxVigor(const ItemData& item, TooltipLine& line, ItemField field = ItemField::HARMONY);
// Marks the row unmet when the player's money is below the price; the colour is the window's.
void price(const ItemData& item, const PlayerData& player, TooltipLine& line);
// A fifth of the price.
void unitPrice(const ItemData& item, TooltipLine& line);
// The stall entry in the cell the code names (row (code >> 3) & 31, column code & 7): its price, or
// for a stackable item price x count.
void totalPrice(const ItemData& item, int cellCode, const StallPriceSource& stall, TooltipLine& line);

// Builders no window calls.
void requiredItemKinds(const ItemData& item, TooltipLine& line);
void harmonyItemCount(int count, TooltipLine& line);
void rarityName(int rarity, TooltipLine& line);
void bookLabel(const ItemData& item, TooltipLine& line);

}  // namespace ItemTooltip
