// The per-level table reader over arbitrary bytes served as users.scr: every accessor over every
// level a server byte can name, and each answer must match the bytes at its offset.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imbrel/data/recordbytes.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/usertable.h"

namespace {
// Held at file scope because the source lambda below captures nothing.
std::vector<uint8_t> userFile;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    userFile.assign(input, input + size);
    setTableFileSource([](const std::string&, std::vector<uint8_t>& bytes) {
        bytes = userFile;
        return true;
    });
    // Loading must succeed for any length, including an empty file.
    if (!loadUserTable("data/script/users.scr")) std::abort();
    namespace L = UserTableLayout;
    // The expected bytes are the input cut or zero-filled to the layout size, so a level past the
    // end of a short file must read as 0.
    std::vector<uint8_t> padded(L::SIZE, 0);
    for (size_t i = 0; i < size && i < L::SIZE; ++i) padded[i] = input[i];
    // Starts one below the first level and ends one past the largest byte value; levels outside
    // the table must answer 0 for both accessors.
    for (int level = -1; level <= 256; ++level) {
        const bool inside = level >= 0 && level < static_cast<int>(L::LEVELS);
        const int32_t experience =
            inside ? RecordBytes::i32(padded.data(), L::EXPERIENCE + 4 * static_cast<size_t>(level)) : 0;
        const int steps = inside ? padded[L::STEPS + static_cast<size_t>(level)] : 0;
        if (experienceForLevel(level) != experience || stepLimitForLevel(level) != steps) std::abort();
    }
    for (int k = -1; k <= 5; ++k) {
        for (int i = -1; i <= 3; ++i) {
            for (int j = -1; j <= 3; ++j) {
                const int16_t c = userDivisor(k, i, j);
                const float coefficient = userCoefficient(k, i, j);
                // A divisor of zero or less must give a coefficient of exactly 0, not the result
                // of a division.
                if (c <= 0 && coefficient != 0.0f) std::abort();
                // The volatile store keeps the call from being optimized away, as its result is
                // not checked.
                volatile float v = userValue(k, i, j);
                (void)v;
            }
        }
    }
    setTableFileSource(nullptr);
    return 0;
}
