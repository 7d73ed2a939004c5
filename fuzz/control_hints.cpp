// The control-hint file over arbitrary bytes: whatever the count says, the records kept are whole
// ones within the bytes, each line at most its 30-byte field, and every layout computes.
#include <cstdint>
#include <cstdlib>

#include "imbrel/screen/controlhints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const auto records = parseControlHints(input, size);
    if (!records) return 0;
    if (records->size() * CONTROL_HINT_RECORD_SIZE + 4 > size) std::abort();
    for (const ControlHintRecord& r : *records) {
        if (r.line1.size() > 30 || r.line2.size() > 30) std::abort();
        const ControlHintLayout l = layoutControlHint(r, 512, 384);
        if (l.width < 0 || l.width > 180) std::abort();
        if (findControlHint(*records, r.windowKind, r.controlId) == nullptr) std::abort();
    }
    return 0;
}
