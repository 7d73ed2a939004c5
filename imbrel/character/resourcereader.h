#pragma once
// Sequential little-endian reads over a character resource file (bind poses, motions, skins, item
// meshes). Every read checks what remains; after the first short read the reader stays failed and
// answers zeros, so a parser can read a whole header and test `ok()` once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imbrel/data/recordbytes.h"
#include "imbrel/data/tablecore.h"

class ResourceReader {
public:
    ResourceReader(const uint8_t* data, size_t size) : cursor_(data, size) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return cursor_.remaining(); }

    // The next `count` bytes, or null (and the reader failed).
    const uint8_t* take(size_t count) {
        const uint8_t* p = ok_ ? cursor_.take(count) : nullptr;
        if (!p) ok_ = false;
        return p;
    }
    int32_t i32() {
        const uint8_t* p = take(4);
        return p ? RecordBytes::i32(p, 0) : 0;
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? RecordBytes::u32(p, 0) : 0;
    }
    float f32() {
        const uint8_t* p = take(4);
        return p ? RecordBytes::f32(p, 0) : 0.0f;
    }
    // The file layer's binary string: a 32-bit length, then that many bytes. The files' readers keep
    // names in 256-byte buffers, so a length above `maximum` fails the reader.
    bool string(std::string& out, uint32_t maximum = 255) {
        uint32_t n = u32();
        if (!ok_ || n > maximum) {
            ok_ = false;
            return false;
        }
        const uint8_t* p = take(n);
        if (!p) return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }
    // True when `count` records of `size` bytes each fit in what remains (no overflow).
    bool holds(uint64_t count, size_t size) const { return ok_ && count <= cursor_.remaining() / size; }

private:
    RecordCursor cursor_;
    bool ok_ = true;
};
