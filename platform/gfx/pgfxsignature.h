#pragma once
// A running 64-bit signature over what a frame asks the device to draw: equal signatures mean, with
// overwhelming likelihood, equal call streams and so equal pictures. Words go in through a multiply
// and rotate round (the shape of the fast non-cryptographic hashes); bytes are taken eight at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Platform {

class GfxSignature {
public:
    void reset(uint64_t seed = 0) { h_ = seed ^ START; }
    void mix(uint64_t v) {
        h_ += v * PRIME2;
        h_ = (h_ << 31) | (h_ >> 33);
        h_ *= PRIME1;
    }
    void mixBytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        mix(size);
        for (; size >= 8; size -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (size) {
            uint64_t w = 0;
            std::memcpy(&w, p, size);
            mix(w);
        }
    }
    // The value so far, with its bits spread (a final avalanche: close inputs give far values).
    uint64_t value() const {
        uint64_t v = h_;
        v ^= v >> 33;
        v *= PRIME2;
        v ^= v >> 29;
        v *= PRIME3;
        v ^= v >> 32;
        return v;
    }

private:
    static constexpr uint64_t PRIME1 = 0x9E3779B185EBCA87ull;
    static constexpr uint64_t PRIME2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t PRIME3 = 0x165667B19E3779F9ull;
    static constexpr uint64_t START = 0x27D4EB2F165667C5ull;
    uint64_t h_ = START;
};

}  // namespace Platform
