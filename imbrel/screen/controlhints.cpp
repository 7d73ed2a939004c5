/*
 * Reads the hint table into records, finds the one for a control and works out where its box and
 * lines go. The steps build on each other: parsing gives a vector, the lookup searches it and the
 * layout takes the record found and the mouse position. The pointer from a lookup points into that
 * vector, so it lasts only while the vector is left unchanged.
 */
#include "imbrel/screen/controlhints.h"

#include <algorithm>
#include <string>

#include "imbrel/data/recordbytes.h"
#include "tovask/tlog.h"

namespace {

constexpr size_t HINT_ID = 0;
constexpr size_t HINT_KIND = 4;
constexpr size_t HINT_LINE1 = 8;
constexpr size_t HINT_LINE2 = 38;
constexpr size_t HINT_LINE_SIZE = 30;
static_assert(RecordBytes::fits(HINT_LINE2, HINT_LINE_SIZE, CONTROL_HINT_RECORD_SIZE));
constexpr int HINT_MENU_FIRST = 4000;
constexpr int HINT_MENU_LAST = 4012;
constexpr int HINT_CELL_WIDTH = 6;

}  // namespace

std::optional<std::vector<ControlHintRecord>> parseControlHints(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < 4) {
        Tovask::logWrite("ui", Tovask::LOG_WARNING, "discript.sc: no record count", -1);
        return std::nullopt;
    }
    const int32_t count = RecordBytes::i32(bytes, 0);
    const size_t present = (size - 4) / CONTROL_HINT_RECORD_SIZE;
    // The count is checked against whole records: 144 bytes leave 140 after the count, which is
    // two records and 4 spare bytes, so a count of 5 is logged and two are kept. The negative test
    // comes first, as the cast would turn -1 into a huge number.
    if (count < 0 || static_cast<size_t>(count) > present) {
        const std::string line = "discript.sc: count " + std::to_string(count) + " but " +
                                 std::to_string(present) + " whole records; keeping those";
        Tovask::logWrite("ui", Tovask::LOG_WARNING, line.c_str(), -1);
    }
    const size_t kept = count < 0 ? 0 : std::min(static_cast<size_t>(count), present);
    std::vector<ControlHintRecord> records;
    records.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const uint8_t* r = bytes + 4 + i * CONTROL_HINT_RECORD_SIZE;
        records.push_back(ControlHintRecord{RecordBytes::i32(r, HINT_ID), RecordBytes::i32(r, HINT_KIND),
                                            std::string(RecordBytes::text(r, HINT_LINE1, HINT_LINE_SIZE)),
                                            std::string(RecordBytes::text(r, HINT_LINE2, HINT_LINE_SIZE))});
    }
    return records;
}

const ControlHintRecord* findControlHint(const std::vector<ControlHintRecord>& records, int windowKind,
                                         int controlId) {
    for (const ControlHintRecord& r : records)
        if (r.controlId == controlId && r.windowKind == windowKind) return &r;
    return nullptr;
}

ControlHintLayout layoutControlHint(const ControlHintRecord& record, int x, int y) {
    ControlHintLayout l;
    l.twoLines = !record.line2.empty();
    // The box is as wide as the longer line at 6 pixels a byte, so a two-byte CP949 character
    // takes 12; lines of 8 and 12 bytes give 72.
    const size_t longer =
        l.twoLines ? std::max(record.line1.size(), record.line2.size()) : record.line1.size();
    l.width = static_cast<int>(longer) * HINT_CELL_WIDTH;
    l.height = l.twoLines ? 30 : 15;
    const bool leftOfMouse = record.controlId >= HINT_MENU_FIRST && record.controlId <= HINT_MENU_LAST;
    l.backgroundX = leftOfMouse ? x - l.width : x;
    l.backgroundY = y - 20;
    l.line1X = leftOfMouse ? x - l.width : x + 5;
    l.line1Y = y - 15;
    l.line2X = l.line1X;
    l.line2Y = y;
    return l;
}
