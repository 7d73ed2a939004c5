#pragma once
// Targets that fuzz several readers of one family at once: the input's first byte picks the reader,
// the rest is that reader's file, so one corpus reaches every reader.
#include <cstddef>
#include <cstdint>

struct FuzzReaderInput {
    unsigned reader = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// False for an empty input (nothing to pick with).
inline bool pickFuzzReader(const uint8_t* input, size_t size, unsigned readers, FuzzReaderInput& out) {
    if (size == 0 || readers == 0) return false;
    out.reader = input[0] % readers;
    out.bytes = input + 1;
    out.size = size - 1;
    return true;
}
