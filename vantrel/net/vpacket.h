#pragma once
// One frame of the game connection and the free list all frame blocks come from.
//
// Wire layout (little-endian, no padding): 32-bit total length including the 8-byte header, 16-bit
// group, 16-bit type, then the payload. Reads are bounded by the frame's own length: a read that would
// pass it fails, returns nothing and sets a sticky read-failed flag that handlers test once after
// parsing (cleared by `clear`).
#include <cstddef>
#include <cstdint>

namespace Vantrel {

constexpr uint32_t NET_PACKET_SIZE = 4096;
constexpr uint32_t NET_PACKET_HEADER_SIZE = 8;
constexpr uint32_t NET_PACKET_DATA_SIZE = NET_PACKET_SIZE - NET_PACKET_HEADER_SIZE;

inline uint32_t loadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t loadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void storeLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void storeLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A plain block: no virtual functions, copyable byte for byte. `new Packet` takes its storage from
// PacketPool and `delete` gives it back; a null from `new` means the heap is exhausted.
class Packet {
public:
    Packet() { clear(); }
    ~Packet() = default;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Header only, cursor at the payload's start, read flag cleared. Payload bytes of an earlier use
    // stay in the block.
    void clear();
    // Copies `source`'s frame (as many bytes as its length says) and rewinds. A source whose length
    // is not 8 to 4096 is not copied: this packet is cleared and false returned.
    bool assign(const Packet& source);
    // Copies a whole frame of `length` bytes (8 to 4096) from raw bytes and rewinds; false otherwise.
    bool assignFrame(const uint8_t* bytes, uint32_t length);

    uint32_t length() const { return loadLE32(frame_); }
    uint16_t group() const { return loadLE16(frame_ + 4); }
    uint16_t type() const { return loadLE16(frame_ + 6); }
    void setGroup(uint16_t group) { storeLE16(frame_ + 4, group); }
    void setType(uint16_t type) { storeLE16(frame_ + 6, type); }
    // The frame as it travels; the first `length()` bytes are meaningful.
    uint8_t* frame() { return frame_; }
    const uint8_t* frame() const { return frame_; }

    // Appends return false and change nothing when the frame would pass 4096 bytes.
    bool append(const void* data, uint32_t count);
    // A 32-bit byte count, then the bytes (the caller decides whether they include a NUL).
    bool appendString(const void* data, uint32_t count);
    bool appendByte(uint8_t value);
    bool appendInt(int32_t value);

    // Copies `count` bytes when they lie inside the frame; otherwise false, nothing copied, cursor
    // unchanged, flag set.
    bool read(void* destination, uint32_t count);
    // Reads a count, then that many bytes plus a terminating NUL into `destination`, which holds
    // `capacity` bytes. Refused (false, flag set) when the count cannot be read, is 0, passes the
    // frame, or needs more than `capacity` bytes with its NUL; after a readable count the cursor stays
    // just behind it, and the destination is left empty whenever `capacity` allows.
    bool readString(char* destination, uint32_t capacity);
    // Each returns 0 and sets the flag when the value would pass the frame's end.
    uint8_t readByte();
    int32_t readInt();
    float readFloat();

    bool readFailed() const { return readFailed_; }
    uint32_t readCount() const { return r_count_; }
    // Payload bytes not read yet (0 for a frame whose length field is below 8).
    uint32_t remaining() const;

    // XORs the payload with a 32-bit little-endian word, repeated, a trailing partial word included:
    // the key, or its complement when the low five bits of (key & selector) equal 1. The header never
    // changes, and a second call with the same arguments restores the payload.
    void scramble(uint32_t key, uint32_t selector);

private:
    void setLength(uint32_t length) { storeLE32(frame_, length); }
    // Payload bytes the frame holds, from its length field, never beyond the block.
    uint32_t payloadSize() const;
    bool take(void* destination, uint32_t count);

    uint8_t frame_[NET_PACKET_SIZE];
    uint32_t r_count_ = 0;
    bool readFailed_ = false;
};

// The process-wide free list of packet blocks: taken from the front, returned at the back, under one
// lock. The list keeps at most PREFILL_COUNT blocks: a block returned to a full list goes back to the
// heap, so a burst that took more from the heap leaves no more than that behind.
class PacketPool {
public:
    static constexpr int PREFILL_COUNT = 100;

    // A block from the front, or a new heap block when the list is empty; null when the heap is
    // exhausted. The caller constructs it (or uses `new Packet`).
    static void* alloc();
    // Back on the list, or to the heap when the list holds PREFILL_COUNT blocks already.
    static void release(void* block);
    // Makes PREFILL_COUNT packets and releases them all.
    static void prefill();
    // Frees every block held.
    static void clear();
    // Blocks on the list now.
    static size_t freeCount();
};

}  // namespace Vantrel
