// The typed reads over arbitrary frames (any length field, any payload) driven by an arbitrary list
// of reads. A model of the cursor decides which reads must succeed; every result, the cursor and the
// sticky read-failed flag must agree with it, and no read may reach past the frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vantrel/net/vpacket.h"

using namespace Vantrel;

namespace {

// Unlike assert, this still stops the run when NDEBUG is defined, so a mismatch always surfaces as
// a crash the fuzzer records.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    // The low 12 bits give the number of read steps, 0 to 4095: bytes 0x34 and 0x12 give 0x234, or
    // 564. The rest of the input is the frame.
    size_t opsSize = input[0] | (input[1] & 0x0F) << 8;
    input += 2;
    size -= 2;
    if (opsSize > size) opsSize = size;
    const uint8_t* ops = input;
    const uint8_t* frameBytes = input + opsSize;
    size_t frameSize = size - opsSize;
    if (frameSize > NET_PACKET_SIZE) frameSize = NET_PACKET_SIZE;

    static Packet packet;
    // The packet is static, so refilling it keeps bytes of an earlier run from affecting this one.
    std::memset(packet.frame(), 0xA5, NET_PACKET_SIZE);
    packet.clear();
    std::memcpy(packet.frame(), frameBytes, frameSize);
    // With under four bytes the length field would be incomplete, so it is written whole: 3 bytes
    // give length 11, a payload of 3.
    if (frameSize < 4) storeLE32(packet.frame(), static_cast<uint32_t>(8 + frameSize));

    uint32_t length = packet.length();
    // Length 7 gives 0, 12 gives 4 and 5000 gives 4088. Without the first case the unsigned
    // subtraction would wrap.
    uint32_t payload = length < 8 ? 0 : length > 4096 ? 4088 : length - 8;
    const uint8_t* base = packet.frame() + 8;
    uint32_t cursor = 0;
    bool failed = false;

    for (size_t i = 0; i < opsSize; ++i) {
        uint8_t op = ops[i];
        // Cannot wrap, since the check ending each step keeps the cursor within the payload.
        uint32_t left = payload - cursor;
        switch (op % 6) {
            case 0: {
                uint8_t v = packet.readByte();
                if (left >= 1) {
                    check(v == base[cursor]);
                    cursor += 1;
                } else {
                    check(v == 0);
                    failed = true;
                }
                break;
            }
            case 1:
            case 2: {
                uint8_t bytes[4] = {};
                float f = 0;
                int32_t v = 0;
                if (op % 6 == 1) {
                    v = packet.readInt();
                } else {
                    f = packet.readFloat();
                    // Compared as bits, because a NaN would not equal itself.
                    std::memcpy(&v, &f, 4);
                }
                if (left >= 4) {
                    std::memcpy(bytes, base + cursor, 4);
                    check(static_cast<uint32_t>(v) == loadLE32(bytes));
                    cursor += 4;
                } else {
                    check(v == 0);
                    failed = true;
                }
                break;
            }
            case 3: {
                static uint8_t out[4096];
                // At most 31 * 97 + 255 = 3262, which fits the buffer. The byte added here also
                // runs as the next step.
                uint32_t count = (op >> 3) * 97u + (i + 1 < opsSize ? ops[i + 1] : 0);
                bool ok = packet.read(out, count);
                check(ok == (count <= left));
                if (ok) {
                    check(count == 0 || std::memcmp(out, base + cursor, count) == 0);
                    cursor += count;
                } else {
                    failed = true;
                }
                break;
            }
            case 4: {
                char text[64];
                uint32_t capacity = op >> 3;  // 0 to 31
                bool ok = packet.readString(text, capacity);
                if (left < 4) {
                    check(!ok);
                    failed = true;
                    break;
                }
                uint32_t count = loadLE32(base + cursor);
                // The count stays consumed even when the text is then refused.
                cursor += 4;
                // Strictly below the capacity, to leave room for the terminator: capacity 10 takes
                // 9 characters, not 10. An empty text counts as a failure.
                bool fits = count >= 1 && count <= left - 4 && count < capacity;
                check(ok == fits);
                if (ok) {
                    check(std::memcmp(text, base + cursor, count) == 0 && text[count] == '\0');
                    cursor += count;
                } else {
                    failed = true;
                    // With capacity 0 there is no room even for a terminator, so the buffer is not
                    // examined.
                    if (capacity) check(text[0] == '\0');
                }
                break;
            }
            default:
                // Clearing leaves a bare header, and is the one step that lowers the failed flag.
                packet.clear();
                length = 8;
                payload = 0;
                cursor = 0;
                failed = false;
                break;
        }
        check(packet.readCount() == cursor);
        // A later read that fits still succeeds but leaves the flag set: with 2 bytes left, an int
        // fails and the next byte read works.
        check(packet.readFailed() == failed);
        check(cursor <= payload);
    }
    return 0;
}
