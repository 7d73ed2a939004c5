/*
 * Decodes an item's display placement from a private copy of its record, field by field on each
 * call. A loader fills the table that the lookup reads, and clearing it ends the life of the
 * records handed out.
 */
#pragma once
// The extra-item table ("data/item/items_extra.zerath"): the display placement of each item model,
// 44-byte records keyed by item id.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imbrel/data/recordbytes.h"

class ExtraItemData {
public:
    static constexpr size_t RECORD_SIZE = 44;
    static constexpr size_t ITEM_ID = 0;
    static constexpr size_t DEFAULT_SCALE = 4;
    static constexpr size_t GRAB_SITE = 8;
    static constexpr size_t OFFSET_X = 12, OFFSET_Y = 16;
    static constexpr size_t SCALE_X = 20, SCALE_Y = 24, SCALE_Z = 28;
    static constexpr size_t ROTATE_X = 32, ROTATE_Y = 36, ROTATE_Z = 40;
    static constexpr float SCALE_WITHOUT_RECORD = 1.0f;

    // Copies RECORD_SIZE bytes without a null check, so raw must point to a whole record.
    explicit ExtraItemData(const uint8_t* raw);
    const uint8_t* raw() const { return raw_.data(); }
    int32_t itemId() const { return RecordBytes::i32(raw(), ITEM_ID); }
    float defaultScale() const { return RecordBytes::f32(raw(), DEFAULT_SCALE); }
    // 0 none, 1 left hand, 2 right hand, 3 both hands.
    int32_t grabSite() const { return RecordBytes::i32(raw(), GRAB_SITE); }
    // Offsets, scales and rotations are stored as 32-bit integers; only the default scale is a
    // float.
    int32_t offsetX() const { return RecordBytes::i32(raw(), OFFSET_X); }
    int32_t offsetY() const { return RecordBytes::i32(raw(), OFFSET_Y); }
    int32_t scaleX() const { return RecordBytes::i32(raw(), SCALE_X); }
    int32_t scaleY() const { return RecordBytes::i32(raw(), SCALE_Y); }
    int32_t scaleZ() const { return RecordBytes::i32(raw(), SCALE_Z); }
    int32_t rotateX() const { return RecordBytes::i32(raw(), ROTATE_X); }
    int32_t rotateY() const { return RecordBytes::i32(raw(), ROTATE_Y); }
    int32_t rotateZ() const { return RecordBytes::i32(raw(), ROTATE_Z); }

private:
    // An own copy, so the record does not depend on the buffer it was read from.
    std::array<uint8_t, RECORD_SIZE> raw_;
};

// These checks tie neighbouring fields together, so moving one offset alone stops the build
// instead of silently reading the wrong bytes.
static_assert(ExtraItemData::DEFAULT_SCALE == ExtraItemData::ITEM_ID + 4 &&
              ExtraItemData::GRAB_SITE == ExtraItemData::DEFAULT_SCALE + 4);
static_assert(ExtraItemData::OFFSET_X == ExtraItemData::GRAB_SITE + 4 &&
              ExtraItemData::OFFSET_Y == ExtraItemData::OFFSET_X + 4);
static_assert(ExtraItemData::SCALE_X == ExtraItemData::OFFSET_Y + 4 &&
              ExtraItemData::SCALE_Z == ExtraItemData::SCALE_Y + 4);
static_assert(ExtraItemData::ROTATE_X == ExtraItemData::SCALE_Z + 4 &&
              ExtraItemData::ROTATE_Z == ExtraItemData::ROTATE_Y + 4);
// The last field ends the record exactly: 40 + 4 = 44.
static_assert(RecordBytes::fits(ExtraItemData::ROTATE_Z, 4, ExtraItemData::RECORD_SIZE) &&
              ExtraItemData::ROTATE_Z + 4 == ExtraItemData::RECORD_SIZE);

// Adds to what is already loaded; clear first to replace the table.
bool loadExtraItemTable(const std::string& path);
// Do not keep the pointer past clearExtraItemTable().
const ExtraItemData* findExtraItem(int32_t itemId);
void clearExtraItemTable();
