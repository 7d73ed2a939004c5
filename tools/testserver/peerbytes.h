#pragma once
// The little-endian fields of the peer's replies, requests and tables, read and written over byte
// vectors. A read past the end gives 0, so that a short request reads as an empty field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools/testserver/testserver.h"

namespace TestServer {

inline int32_t peerGetI32(const Bytes& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

inline int16_t peerGetI16(const Bytes& b, size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

inline float peerGetF32(const Bytes& b, size_t at) {
    const auto bits = static_cast<uint32_t>(peerGetI32(b, at));
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void peerPutI32(Bytes& b, size_t at, int32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

inline void peerPutI16(Bytes& b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
}

inline void peerPutF32(Bytes& b, size_t at, float v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Sums of server values stay inside int32: the blocks and requests may hold anything.
inline int32_t peerSum(int32_t a, int64_t b) {
    const int64_t v = int64_t{a} + b;
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace TestServer
