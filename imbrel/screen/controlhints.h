#pragma once
// The control hints of the in-game screen: data/script/discript.sc (a record count, then 68-byte
// records: control id, window kind, two 30-byte CP949 lines) and where the hint box goes for a
// record under the mouse. Pure functions over bytes, so the screen stays thin and the fuzz target
// reads the same way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ControlHintRecord {
    int32_t controlId = 0;
    int32_t windowKind = 0;  // 2 menu bar, 3 inventory, 4 compact party window
    std::string line1;       // at most 30 bytes, cut at the field's first NUL
    std::string line2;
};

constexpr size_t CONTROL_HINT_RECORD_SIZE = 68;
constexpr const char* CONTROL_HINT_FILE = "data/script/discript.sc";

// The records of a discript.sc image. A count below 0 or beyond the bytes that follow is logged; the
// whole records that are there (at most the count) are kept. Nothing without a count (null).
std::optional<std::vector<ControlHintRecord>> parseControlHints(const uint8_t* bytes, size_t size);

// The first record of that id and window kind; null when none.
const ControlHintRecord* findControlHint(const std::vector<ControlHintRecord>& records, int windowKind,
                                         int controlId);

// Where the box and its two lines go for a hint shown at the mouse (x, y).
struct ControlHintLayout {
    int backgroundX = 0, backgroundY = 0, width = 0, height = 0;
    int line1X = 0, line1Y = 0, line2X = 0, line2Y = 0;
    bool twoLines = false;
};
// Ids 4000 to 4012 (the menu bar's buttons, at the screen's bottom right) put the box left of the
// mouse; every other hint starts at the mouse.
ControlHintLayout layoutControlHint(const ControlHintRecord& record, int x, int y);
