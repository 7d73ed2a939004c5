/*
 * Builds, parses and scrambles game frames in place and recycles their storage. The first four
 * bytes of the frame hold its current length, so appends write at that offset and then move it,
 * while reads all pass through one bounds check that advances a separate cursor. Storage for heap
 * packets comes from a process-wide list guarded by one lock, which the class's own new and delete
 * reach through the pool functions. Packets themselves take no lock.
 */
#include "vantrel/net/vpacket.h"

#include <cstring>
#include <deque>
#include <new>

#include "tovask/tthread.h"

namespace Vantrel {

namespace {
bool validLength(uint32_t n) {
    return n >= NET_PACKET_HEADER_SIZE && n <= NET_PACKET_SIZE;
}
}  // namespace

// Because this is noexcept, a null result makes the new expression skip the constructor and yield
// null. Pool blocks are exactly one Packet long, so a derived class of another size is refused.
void* Packet::operator new(std::size_t size) noexcept {
    if (size != sizeof(Packet)) return nullptr;
    return PacketPool::alloc();
}

void Packet::operator delete(void* block) noexcept {
    if (block) PacketPool::release(block);
}

// Group and type also keep their old values, so a reused packet needs both set again.
void Packet::clear() {
    setLength(NET_PACKET_HEADER_SIZE);
    r_count_ = 0;
    readFailed_ = false;
}

bool Packet::assign(const Packet& source) {
    // Copying onto itself only rewinds; going on to clear() would cut the length to 8 and lose the
    // payload.
    if (&source == this) {
        r_count_ = 0;
        readFailed_ = false;
        return true;
    }
    clear();
    uint32_t n = source.length();
    if (!validLength(n)) return false;
    std::memcpy(frame_, source.frame_, n);
    return true;
}

bool Packet::assignFrame(const uint8_t* bytes, uint32_t length) {
    clear();
    // The order matters: the length field is read only once at least 8 bytes are known to be
    // there.
    if (!bytes || !validLength(length) || loadLE32(bytes) != length) return false;
    std::memcpy(frame_, bytes, length);
    return true;
}

// The length field can hold any value after a raw write through frame(), so it is clamped here: 5
// gives 0 and 5000 gives 4088.
uint32_t Packet::payloadSize() const {
    uint32_t n = length();
    if (n < NET_PACKET_HEADER_SIZE) return 0;
    if (n > NET_PACKET_SIZE) return NET_PACKET_DATA_SIZE;
    return n - NET_PACKET_HEADER_SIZE;
}

uint32_t Packet::remaining() const {
    uint32_t size = payloadSize();
    // The cursor can lie beyond the payload if the length was reduced after reading; the test
    // keeps the subtraction from wrapping.
    return r_count_ < size ? size - r_count_ : 0;
}

bool Packet::append(const void* data, uint32_t count) {
    uint32_t n = length();
    if (!validLength(n) || count > NET_PACKET_SIZE - n) return false;
    if (count) std::memcpy(frame_ + n, data, count);
    setLength(n + count);
    return true;
}

bool Packet::appendString(const void* data, uint32_t count) {
    uint32_t n = length();
    // Room for the count is tested first, because with n = 4094 the expression 4096 - n - 4 would
    // wrap to a huge value and let any count through.
    if (!validLength(n) || NET_PACKET_SIZE - n < 4 || count > NET_PACKET_SIZE - n - 4) return false;
    storeLE32(frame_ + n, count);
    if (count) std::memcpy(frame_ + n + 4, data, count);
    setLength(n + 4 + count);
    return true;
}

bool Packet::appendByte(uint8_t value) {
    return append(&value, 1);
}

bool Packet::appendInt(int32_t value) {
    uint8_t bytes[4];
    storeLE32(bytes, static_cast<uint32_t>(value));
    return append(bytes, 4);
}

bool Packet::take(void* destination, uint32_t count) {
    // remaining() never exceeds the payload, so this comparison cannot wrap.
    if (count > remaining()) {
        readFailed_ = true;
        return false;
    }
    if (count) std::memcpy(destination, frame_ + NET_PACKET_HEADER_SIZE + r_count_, count);
    r_count_ += count;
    return true;
}

bool Packet::read(void* destination, uint32_t count) {
    return take(destination, count);
}

bool Packet::readString(char* destination, uint32_t capacity) {
    if (destination && capacity) destination[0] = '\0';
    uint8_t countBytes[4];
    if (!take(countBytes, 4)) return false;
    uint32_t count = loadLE32(countBytes);
    // The count must be below the capacity to leave a byte for the NUL: a 16-byte destination
    // takes at most 15.
    if (count == 0 || count > remaining() || !destination || count >= capacity) {
        readFailed_ = true;
        return false;
    }
    // The result can be ignored, since the count was just checked against remaining().
    take(destination, count);
    destination[count] = '\0';
    return true;
}

uint8_t Packet::readByte() {
    uint8_t value = 0;
    return take(&value, 1) ? value : 0;
}

int32_t Packet::readInt() {
    uint8_t bytes[4];
    return take(bytes, 4) ? static_cast<int32_t>(loadLE32(bytes)) : 0;
}

float Packet::readFloat() {
    uint8_t bytes[4];
    if (!take(bytes, 4)) return 0.0f;
    uint32_t bits = loadLE32(bytes);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Packet::scramble(uint32_t key, uint32_t selector) {
    // With key 3 and selector 5, key & selector is 1, so the word is the complement 0xFFFFFFFC and
    // the payload is XORed with FC FF FF FF in turn.
    uint32_t word = ((key & selector) & 0x1F) == 1 ? ~key : key;
    uint8_t bytes[4];
    storeLE32(bytes, word);
    uint32_t size = payloadSize();
    uint8_t* payload = frame_ + NET_PACKET_HEADER_SIZE;
    for (uint32_t k = 0; k < size; ++k) payload[k] ^= bytes[k & 3];
}

namespace {

struct PoolState {
    PoolState() { lock.init(); }
    ~PoolState() {
        // Listed blocks are raw storage with no live Packet in them, so they are freed without a
        // destructor call.
        for (void* block : blocks) ::operator delete(block);
        blocks.clear();
        lock.destroy();
    }
    Tovask::CriticalSection lock;
    std::deque<void*> blocks;
};

PoolState& pool() {
    // Built on first use, which lets packets be allocated during static initialisation of other
    // files.
    static PoolState state;
    return state;
}

}  // namespace

void* PacketPool::alloc() {
    PoolState& p = pool();
    {
        Tovask::CriticalSectionHolder hold(&p.lock);
        if (!p.blocks.empty()) {
            void* block = p.blocks.front();
            p.blocks.pop_front();
            return block;
        }
    }
    return ::operator new(sizeof(Packet), std::nothrow);
}

void PacketPool::release(void* block) {
    if (!block) return;
    PoolState& p = pool();
    {
        Tovask::CriticalSectionHolder hold(&p.lock);
        // Leaving this scope without returning drops the lock before the block goes to the heap.
        if (p.blocks.size() < static_cast<size_t>(PacketPool::PREFILL_COUNT)) {
            try {
                p.blocks.push_back(block);
                return;
            } catch (const std::bad_alloc&) {
                // The list itself could not grow: the block goes back to the heap instead of leaking.
            }
        }
    }
    ::operator delete(block);
}

void PacketPool::prefill() {
    Packet* made[PREFILL_COUNT];
    int n = 0;
    for (int i = 0; i < PREFILL_COUNT; ++i) {
        Packet* p = new Packet;
        if (p) made[n++] = p;
    }
    // Deleting only after all are made is what fills the list; deleting each at once would pass
    // the same block round. If 30 blocks are listed beforehand, those are taken first and 70 come
    // from the heap, ending at 100.
    for (int i = 0; i < n; ++i) delete made[i];
}

void PacketPool::clear() {
    PoolState& p = pool();
    std::deque<void*> taken;
    {
        Tovask::CriticalSectionHolder hold(&p.lock);
        // Swapping the list out keeps the lock short; the blocks are freed after it is released.
        taken.swap(p.blocks);
    }
    for (void* block : taken) ::operator delete(block);
}

size_t PacketPool::freeCount() {
    PoolState& p = pool();
    Tovask::CriticalSectionHolder hold(&p.lock);
    return p.blocks.size();
}

}  // namespace Vantrel
