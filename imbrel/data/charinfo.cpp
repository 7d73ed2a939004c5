/*
 * Reads and writes equipment slots and state entries at byte offsets computed from the index. An
 * index past the end reads as 0, and a write to it is dropped.
 */
#include "imbrel/data/charinfo.h"

#include <cstring>

// A null pointer gives an all-zero record; any other must have SIZE readable bytes behind it.
CharInfo::CharInfo(const uint8_t* raw) {
    if (raw)
        std::memcpy(bytes_.data(), raw, SIZE);
    else
        bytes_.fill(0);
}

int32_t CharInfo::slotItem(size_t slot) const {
    if (slot >= SLOT_COUNT) return 0;
    return RecordBytes::i32(data(), SLOTS + slot * SLOT_SIZE);
}

// Only the item id changes: slot 13 writes bytes 232-235, clear of state entry 0 at 240.
void CharInfo::setSlotItem(size_t slot, int32_t itemId) {
    if (slot >= SLOT_COUNT) return;
    RecordBytes::putI32(data(), SLOTS + slot * SLOT_SIZE, itemId);
}

int16_t CharInfo::stateId(size_t entry) const {
    if (entry >= STATE_COUNT) return 0;
    return RecordBytes::i16(data(), STATES + entry * STATE_SIZE);
}

int16_t CharInfo::stateTime(size_t entry) const {
    if (entry >= STATE_COUNT) return 0;
    return RecordBytes::i16(data(), STATES + entry * STATE_SIZE + STATE_TIME);
}

int16_t CharInfo::stateValue(size_t entry) const {
    if (entry >= STATE_COUNT) return 0;
    return RecordBytes::i16(data(), STATES + entry * STATE_SIZE + STATE_VALUE);
}

// Entry 2 starts at 240 + 2 * 8 = 256; its last two bytes, 262-263, stay untouched.
void CharInfo::setState(size_t entry, int16_t id, int16_t time, int16_t value) {
    if (entry >= STATE_COUNT) return;
    uint8_t* p = data() + STATES + entry * STATE_SIZE;
    RecordBytes::putI16(p, 0, id);
    RecordBytes::putI16(p, STATE_TIME, time);
    RecordBytes::putI16(p, STATE_VALUE, value);
}
