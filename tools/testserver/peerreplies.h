#pragma once
// Where the peer puts each field of the item, trade, stall and storage replies (group 4) and of the
// ground-item, party-loot and stall-item broadcasts (group 5), written from the wire format and kept
// apart from the client's own layout: a field the client reads from the wrong place then fails a
// round trip instead of agreeing with a peer that shares its mistake.
//
// Every reply opens with the same head: int32 actor type at 0, int32 actor id at 4 (the player the
// reply is about), uint8 result at 8 (0 refused, 1 done), uint8 reason at 9. The request's echo follows:
// a source kind at 10, slots, rows and columns at 11 to 15, then item ids, counts and money. A slot
// record is 12 bytes: two bytes the game does not read, uint8 row, uint8 column, int32 item id,
// int32 count.
#include <cstddef>

namespace TestServer::PeerReply {

constexpr size_t TYPE = 0, ID = 4, RESULT = 8, REASON = 9, KIND = 10, SOURCE = 11;
constexpr size_t SLOT_RECORD_SIZE = 12, SLOT_ROW = 2, SLOT_COLUMN = 3, SLOT_ITEM = 4, SLOT_COUNT = 8;

// 4/12 equip, 16 bytes: kind 10, source slot or part 11, target part 12.
constexpr size_t EQUIP_SIZE = 16, EQUIP_TARGET = 12;
// 4/13 use, 12 bytes: kind 10 (1 bag slot, 2 held item), bag slot 11.
constexpr size_t USE_SIZE = 12;
// 4/14 drop, 20 bytes: kind 10, slot or part 11, int32 count 12, int32 ground id 16.
constexpr size_t DROP_SIZE = 20, DROP_COUNT = 12, DROP_GROUND_ID = 16;
// 4/15 pick up, 32 bytes: int32 ground id 12, bag slot 16, row 17, column 18, slot record 20-31.
constexpr size_t PICK_UP_SIZE = 32, PICK_UP_GROUND_ID = 12, PICK_UP_SLOT = 16, PICK_UP_ROW = 17,
                 PICK_UP_COLUMN = 18, PICK_UP_RECORD = 20;
// 4/16 move, 20 bytes: kind 10, source 11, target slot 12, row 13, column 14, int16 count 16.
constexpr size_t MOVE_SIZE = 20, MOVE_TARGET = 12, MOVE_ROW = 13, MOVE_COLUMN = 14, MOVE_COUNT = 16;
// 4/17 quick slot, 16 bytes: link kind 10, value 11, quick slot 12.
constexpr size_t QUICK_SIZE = 16, QUICK_VALUE = 11, QUICK_SLOT = 12;
// 4/19 buy, 32 bytes: shop entry 11, target slot 12, row 13, column 14, slot record 16-27, int32
// money 28.
constexpr size_t BUY_SIZE = 32, BUY_TARGET = 12, BUY_ROW = 13, BUY_COLUMN = 14, BUY_RECORD = 16,
                 BUY_MONEY = 28;
// 4/20 sell, 20 bytes: kind 10, slot 11, int32 money 12, int16 count 16.
constexpr size_t SELL_SIZE = 20, SELL_MONEY = 12, SELL_COUNT = 16;
// 4/21 destroy, 12 bytes: kind 10, slot 11.
constexpr size_t DESTROY_SIZE = 12;
// 4/23 trade request, 20 bytes: kind 10 (0 refused, 2 asked, 3 started), int32 actors 12 and 16.
constexpr size_t TRADE_REQUEST_SIZE = 20, TRADE_FIRST = 12, TRADE_SECOND = 16;
// 4/24 trade offer, 36 bytes: int8 kind 10, entry 11, bag slot 12, row 13, column 14 in the trade
// grid, slot record 16-27, int32 money 28.
constexpr size_t TRADE_PUT_SIZE = 36, TRADE_PUT_BAG_SLOT = 12, TRADE_PUT_ROW = 13, TRADE_PUT_COLUMN = 14,
                 TRADE_PUT_RECORD = 16, TRADE_PUT_MONEY = 28;
// 4/25 trade state, 24 bytes and a list: state 8, int32 money 12, int32 accepting actor 16, uint8
// received count 20, then 12-byte entries (int32 the slot record's first four bytes, int32 item id,
// int32 count).
constexpr size_t TRADE_STATE_SIZE = 24, TRADE_STATE_MONEY = 12, TRADE_STATE_ACTOR = 16,
                 TRADE_STATE_COUNT = 20, TRADE_STATE_ENTRY_SIZE = 12;
// 4/39 gather, 28 bytes: target slot 12, row 13, column 14, int16 count 16, int32 item id 20.
constexpr size_t GATHER_SIZE = 28, GATHER_TARGET = 12, GATHER_ROW = 13, GATHER_COLUMN = 14, GATHER_COUNT = 16,
                 GATHER_ITEM = 20;
// 4/40 produce, 24 bytes: the product's slot record 12-23.
constexpr size_t PRODUCE_SIZE = 24, PRODUCE_RECORD = 12;
// 4/44 deposit, 4/45 withdraw, 4/46 storage move, 16 bytes: kind 10, source 11, target 12, row 13,
// column 14.
constexpr size_t STORAGE_SIZE = 16, STORAGE_TARGET = 12, STORAGE_ROW = 13, STORAGE_COLUMN = 14;
// 4/50 upgrade, 20 bytes: failure kind 9, material's source kind 10, upgraded bag slot 11, material
// bag slot 12, int32 new item id 16.
constexpr size_t UPGRADE_SIZE = 20, UPGRADE_FAILURE = 9, UPGRADE_MATERIAL_SLOT = 12, UPGRADE_NEW_ITEM = 16;
// 4/55 stall open, 44 bytes: kind 10, the title from 11 (NUL-ended, at most 33 bytes).
constexpr size_t STALL_OPEN_SIZE = 44, STALL_TITLE = 11;
// 4/56 stall contents, 1040 bytes: int32 seller 12, 64 slot records from 16, 64 int32 prices from 784.
constexpr size_t STALL_CONTENTS_SIZE = 1040, STALL_SELLER = 12, STALL_RECORDS = 16, STALL_PRICES = 784;
// 4/57 stall registration, 24 bytes: kind 10, entry 11, bag slot 12, row 13, column 14, int16 count
// 16, int32 price 20.
constexpr size_t STALL_REGISTER_SIZE = 24, STALL_REGISTER_BAG_SLOT = 12, STALL_REGISTER_ROW = 13,
                 STALL_REGISTER_COLUMN = 14, STALL_REGISTER_COUNT = 16, STALL_REGISTER_PRICE = 20;
// 4/58 stall trade, 28 bytes: entry 11, target slot 12, row 13, column 14, int16 count 16, int32
// money 20.
constexpr size_t STALL_TRADE_SIZE = 28, STALL_TRADE_TARGET = 12, STALL_TRADE_ROW = 13,
                 STALL_TRADE_COLUMN = 14, STALL_TRADE_COUNT = 16, STALL_TRADE_MONEY = 20;
// 5/57 stall item change, 24 bytes: kind 10, entry 11, row 12, column 13, int16 count 14, int32 item
// id 16, int32 price 20.
constexpr size_t STALL_ITEM_SIZE = 24, STALL_ITEM_ROW = 12, STALL_ITEM_COLUMN = 13, STALL_ITEM_COUNT = 14,
                 STALL_ITEM_ID = 16, STALL_ITEM_PRICE = 20;
// 5/14 ground item, 48 bytes: the dropper's type and id, source 8 (255 money, 0 a part), part 9,
// int32 item id 12, int32 count 20, int32 ground id 24, float x 28, float z 32.
constexpr size_t GROUND_SIZE = 48, GROUND_SOURCE = 8, GROUND_PART = 9, GROUND_ITEM = 12, GROUND_COUNT = 20,
                 GROUND_ID = 24, GROUND_X = 28, GROUND_Z = 32;
// 5/15 party loot, 12 bytes: the looter's type and id, int32 ground id 8.
constexpr size_t PARTY_LOOT_SIZE = 12, PARTY_LOOT_GROUND_ID = 8;

}  // namespace TestServer::PeerReply
