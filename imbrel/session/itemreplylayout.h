#pragma once
// The byte layout of the item, trade, stall and storage replies (group 4) and of the ground-item,
// party-loot and stall-item broadcasts (group 5), shared by the client's handlers and the test peer
// that writes them. Every reply starts with int32 actor type, int32 actor id (the player it is
// about), uint8 result at 8 (0 refused, 1 done) and uint8 reason at 9. A slot record is 12 bytes: two
// bytes, uint8 row, uint8 column, int32 item id, int32 count.
#include <cstddef>
#include <cstdint>

namespace ItemReply {

constexpr size_t TYPE = 0, ID = 4, RESULT = 8, REASON = 9, KIND = 10, SOURCE = 11;
constexpr size_t SLOT_RECORD_SIZE = 12;
constexpr size_t SLOT_ROW = 2, SLOT_COLUMN = 3, SLOT_ITEM = 4, SLOT_COUNT = 8;

// 4/12 equip: kind, source slot or part, target part.
constexpr size_t EQUIP_SIZE = 16, EQUIP_TARGET = 12;
// 4/13 use: kind (1 bag slot, 2 the held item), bag slot.
constexpr size_t USE_SIZE = 12;
// 4/14 drop: kind (0 part, 1 bag slot, 2 held item, 255 money), slot or part, int32 count, int32
// ground id.
constexpr size_t DROP_SIZE = 20, DROP_COUNT = 12, DROP_GROUND_ID = 16;
// 4/15 pick up: int32 ground id, target bag slot, row, column, the slot record from 20 (its item id
// at 24, its count at 28).
constexpr size_t PICK_UP_SIZE = 32, PICK_UP_GROUND_ID = 12, PICK_UP_SLOT = 16, PICK_UP_ROW = 17,
                 PICK_UP_COLUMN = 18, PICK_UP_RECORD = 20, PICK_UP_ITEM = 24, PICK_UP_COUNT = 28;
// 4/16 move: kind (0 from a part, 1 within the bag, 2 the held item), source, target slot, row,
// column, int16 count.
constexpr size_t MOVE_SIZE = 20, MOVE_TARGET = 12, MOVE_ROW = 13, MOVE_COLUMN = 14, MOVE_COUNT = 16;
// 4/17 quick slot: link kind, value, quick slot.
constexpr size_t QUICK_SIZE = 16, QUICK_VALUE = 11, QUICK_SLOT = 12;
// 4/19 buy: shop entry, target slot, row, column, the bought slot record, int32 money.
constexpr size_t BUY_SIZE = 32, BUY_TARGET = 12, BUY_ROW = 13, BUY_COLUMN = 14, BUY_RECORD = 16,
                 BUY_MONEY = 28;
// 4/20 sell: kind (0 part, 1 bag slot, 2 held item), slot, int32 money, int16 count.
constexpr size_t SELL_SIZE = 20, SELL_MONEY = 12, SELL_COUNT = 16;
// 4/21 destroy: kind (1 bag slot, 2 held item), slot.
constexpr size_t DESTROY_SIZE = 12;
// 4/23 trade request: kind (0 refused, 2 asked, 3 started), the two actors at 12 and 16.
constexpr size_t TRADE_REQUEST_SIZE = 20, TRADE_FIRST = 12, TRADE_SECOND = 16;
// 4/24 trade offer: int8 kind (-1 money, 0-2 an item, 3 an own entry removed, 4 a partner entry
// removed), entry, source bag slot, row and column in the trade grid, slot record, int32 money.
constexpr size_t TRADE_PUT_SIZE = 36, TRADE_PUT_BAG_SLOT = 12, TRADE_PUT_ROW = 13, TRADE_PUT_COLUMN = 14,
                 TRADE_PUT_RECORD = 16, TRADE_PUT_MONEY = 28;
// 4/25 trade state: state at 8 (0 cancelled, 1 accepted, 2 acceptances cleared, 3, 4 done), int32
// money at 12, the accepting actor at 16, the received item count at 20, then 12-byte entries (int32
// the slot record's first four bytes, int32 item id, int32 count).
constexpr size_t TRADE_STATE_SIZE = 24, TRADE_STATE = 8, TRADE_STATE_MONEY = 12, TRADE_STATE_ACTOR = 16,
                 TRADE_STATE_COUNT = 20, TRADE_STATE_ENTRY_SIZE = 12;
// 4/39 gather: target slot, row, column, int16 count, int32 item id.
constexpr size_t GATHER_SIZE = 28, GATHER_TARGET = 12, GATHER_ROW = 13, GATHER_COLUMN = 14, GATHER_COUNT = 16,
                 GATHER_ITEM = 20;
// 4/40 produce: the product's slot record.
constexpr size_t PRODUCE_SIZE = 24, PRODUCE_RECORD = 12;
// 4/44 deposit, 4/45 withdraw, 4/46 storage move: kind, source slot, target slot, row, column.
constexpr size_t STORAGE_SIZE = 16, STORAGE_TARGET = 12, STORAGE_ROW = 13, STORAGE_COLUMN = 14;
// 4/50 upgrade: failure kind at 9, the material's source kind, upgraded bag slot, material bag slot,
// int32 new item id.
constexpr size_t UPGRADE_SIZE = 20, UPGRADE_FAILURE = 9, UPGRADE_MATERIAL_SLOT = 12, UPGRADE_NEW_ITEM = 16;
// 4/55 stall open: kind (0 closed, 1 opened, 2 retitled), the title from 11 (at most 33 bytes).
constexpr size_t STALL_OPEN_SIZE = 44, STALL_TITLE = 11, STALL_TITLE_SIZE = 33;
// 4/56 stall contents: 16 bytes of head (the seller at 12), 64 slot records, 64 int32 prices.
constexpr size_t STALL_CONTENTS_SIZE = 1040, STALL_SELLER = 12, STALL_RECORDS = 16, STALL_PRICES = 784;
// 4/57 stall registration: kind (1 registered, 0 withdrawn), entry, bag slot, row, column, int16
// count, int32 price.
constexpr size_t STALL_REGISTER_SIZE = 24, STALL_REGISTER_BAG_SLOT = 12, STALL_REGISTER_ROW = 13,
                 STALL_REGISTER_COLUMN = 14, STALL_REGISTER_COUNT = 16, STALL_REGISTER_PRICE = 20;
// 4/58 stall trade: the seller's id at 4 (the player sold when it is his), entry, target slot, row,
// column, int16 count, int32 money.
constexpr size_t STALL_TRADE_SIZE = 28, STALL_TRADE_TARGET = 12, STALL_TRADE_ROW = 13,
                 STALL_TRADE_COLUMN = 14, STALL_TRADE_COUNT = 16, STALL_TRADE_MONEY = 20;
// 5/57 stall item change: kind (1 written, 0 gone), entry, row, column, int16 count, int32 item id,
// int32 price.
constexpr size_t STALL_ITEM_SIZE = 24, STALL_ITEM_ROW = 12, STALL_ITEM_COLUMN = 13, STALL_ITEM_COUNT = 14,
                 STALL_ITEM_ID = 16, STALL_ITEM_PRICE = 20;
// 5/14 ground item: the dropper's type and id, source at 8 (255 money, 0 a part), part at 9, int32
// item id at 12, int32 count at 20, int32 ground id at 24, float x at 28, float z at 32.
constexpr size_t GROUND_SIZE = 48, GROUND_SOURCE = 8, GROUND_PART = 9, GROUND_ITEM = 12, GROUND_COUNT = 20,
                 GROUND_ID = 24, GROUND_X = 28, GROUND_Z = 32;
// 5/15 party loot: the looter's type and id, int32 ground id at 8.
constexpr size_t PARTY_LOOT_SIZE = 12, PARTY_LOOT_GROUND_ID = 8;

}  // namespace ItemReply
