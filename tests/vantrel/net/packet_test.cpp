/*
 * Checks the packet's byte layout, the limits on appends and reads, the scrambling, and the pool
 * that serves packets made with new. A frame starts with a little-endian length that counts the
 * eight header bytes, then a 16-bit group at offset 4, a 16-bit type at offset 6, and the payload.
 * Appends advance the length, while reads advance a separate cursor that counts payload bytes from
 * 0. Many rows sit one byte either side of a limit or use counts near 2^32, where a 32-bit sum
 * would wrap and look small.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "vantrel/net/vpacket.h"

using namespace Vantrel;

namespace {

// A packet holding a frame of `payloadSize` bytes, payload byte k = k & 0xFF.
void fillFrame(Packet& p, uint32_t payloadSize) {
    p.clear();
    std::vector<uint8_t> bytes(payloadSize);
    for (uint32_t k = 0; k < payloadSize; ++k) bytes[k] = static_cast<uint8_t>(k);
    // A fatal assertion in a helper returns only from the helper, so after a failure the calling
    // test would go on with an empty packet.
    ASSERT_TRUE(p.append(bytes.data(), payloadSize));
}

}  // namespace

TEST(Packet, NewPacketAndAppendsKeepTheWireLayout) {
    Packet p;
    EXPECT_EQ(p.length(), 8u);
    EXPECT_EQ(p.readCount(), 0u);
    p.setGroup(0x0201);
    p.setType(0xBEEF);
    // A string goes in as a four-byte count and then its bytes with no NUL added, so the length
    // becomes 8 + 4 + 3 = 15.
    ASSERT_TRUE(p.appendString("xyz", 3));
    EXPECT_EQ(p.length(), 15u);
    const uint8_t expected[] = {15, 0, 0, 0, 0x01, 0x02, 0xEF, 0xBE, 3, 0, 0, 0, 'x', 'y', 'z'};
    EXPECT_EQ(std::memcmp(p.frame(), expected, sizeof expected), 0);
    ASSERT_TRUE(p.appendByte(0x7F));
    ASSERT_TRUE(p.appendInt(-2));
    // -2 is 0xFFFFFFFE, stored low byte first. It starts at offset 16 directly after the single
    // byte, and no padding is put between items.
    const uint8_t tail[] = {0x7F, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(p.frame() + 15, tail, sizeof tail), 0);
    EXPECT_EQ(p.length(), 20u);
}

TEST(Packet, AppendsStopExactlyAtTheFrameCapacity) {
    Packet p;
    std::vector<uint8_t> big(4096, 0xAB);
    // 4088 is the whole payload room: 4096 less the eight header bytes.
    ASSERT_TRUE(p.append(big.data(), 4088));
    EXPECT_EQ(p.length(), 4096u);
    EXPECT_FALSE(p.append(big.data(), 1));
    EXPECT_FALSE(p.appendByte(1));
    EXPECT_FALSE(p.appendInt(1));
    EXPECT_EQ(p.length(), 4096u);

    // appendString of n bytes fails exactly when length + 4 + n > 4096.
    struct Case {
        // The last two rows catch a sum done in 32 bits: 8 + 4 + 0xFFFFFFFF wraps to 11 and 8 + 4
        // + 0xFFFFFFFD to 9, both far below 4096. The refusal must also come before the source is
        // read, as the buffer holds only 4096 bytes.
        uint32_t before, n;
        bool fits;
    } cases[] = {{8, 4084, true}, {8, 4085, false}, {100, 3992, true},       {100, 3993, false},
                 {4092, 0, true}, {4093, 0, false}, {8, 0xFFFFFFFFu, false}, {8, 0xFFFFFFFDu, false}};
    for (const Case& c : cases) {
        Packet q;
        // A new packet already has length 8, so this brings it to exactly `before`; a row may not
        // use a value below 8.
        ASSERT_TRUE(q.append(big.data(), c.before - 8));
        EXPECT_EQ(q.appendString(big.data(), c.n), c.fits) << c.before << " + " << c.n;
        // The count and the bytes go in together or not at all. For {8, 4085} a count written
        // before the check would leave the length at 12.
        EXPECT_EQ(q.length(), c.fits ? c.before + 4 + c.n : c.before);
    }
}

TEST(Packet, ReadsAreBoundedByTheFrameLength) {
    struct Case {
        // `cursor` is how much is consumed before the read under test. In the last row 4 +
        // 0xFFFFFFFC wraps to 0, so a check on the sum would let the read through; comparing the
        // count with the 16 bytes left does not wrap.
        uint32_t payload, cursor, count;
        bool ok;
    } cases[] = {
        {10, 0, 10, true},
        {10, 0, 11, false},
        {10, 6, 4, true},
        {10, 7, 4, false},
        {0, 0, 1, false},
        {0, 0, 0, true},
        {4088, 4084, 4, true},  // ends at frame offset 4095
        {4088, 4085, 4, false},
        {4088, 0, 0xFFFFFFFFu, false},
        {20, 4, 0xFFFFFFFCu, false},
    };
    for (const Case& c : cases) {
        Packet p;
        fillFrame(p, c.payload);
        std::vector<uint8_t> skip(c.cursor);
        ASSERT_TRUE(p.read(skip.data(), c.cursor));
        // Refused rows get a single marker byte, since their counts can be near 2^32. Accepted
        // rows get one byte extra, so the buffer is not empty even for a count of 0.
        std::vector<uint8_t> out(c.ok ? c.count + 1 : 1, 0xCC);
        EXPECT_EQ(p.read(out.data(), c.count), c.ok) << c.payload << "/" << c.cursor << "/" << c.count;
        EXPECT_EQ(p.readFailed(), !c.ok);
        EXPECT_EQ(p.readCount(), c.ok ? c.cursor + c.count : c.cursor);
        if (c.ok && c.count) {
            // Payload byte k holds k & 0xFF, so the first byte read tells where the cursor stood:
            // cursor 4084 gives 0xF4.
            EXPECT_EQ(out[0], static_cast<uint8_t>(c.cursor));
        }
        if (!c.ok) {
            EXPECT_EQ(out[0], 0xCC);
        }
    }
}

TEST(Packet, TypedReadsPastTheEndReturnZeroAndStickTheFlag) {
    Packet p;
    ASSERT_TRUE(p.appendInt(0x01020304));
    float f = 1.5f;
    ASSERT_TRUE(p.append(&f, 4));
    ASSERT_TRUE(p.appendByte(0x99));
    EXPECT_EQ(p.readInt(), 0x01020304);
    EXPECT_EQ(p.readFloat(), 1.5f);
    EXPECT_FALSE(p.readFailed());
    EXPECT_EQ(p.readInt(), 0);  // only one byte left
    EXPECT_TRUE(p.readFailed());
    // The refused int consumed nothing: the cursor stays at 8 of 9 payload bytes, which is why the
    // next single-byte read still succeeds.
    EXPECT_EQ(p.readCount(), 8u);
    EXPECT_EQ(p.readByte(), 0x99);  // a read that fits still works, the flag stays
    EXPECT_TRUE(p.readFailed());
    EXPECT_EQ(p.readByte(), 0);
    EXPECT_EQ(p.readFloat(), 0.0f);
    p.clear();
    EXPECT_FALSE(p.readFailed());
    EXPECT_EQ(p.length(), 8u);

    // Bytes left in the block past the frame's end are never read.
    Packet q;
    std::memset(q.frame(), 0x55, NET_PACKET_SIZE);
    // The fill also overwrote the length field, so clear has to put 8 back there for the read
    // below to be refused.
    q.clear();
    EXPECT_EQ(q.readByte(), 0);
    EXPECT_TRUE(q.readFailed());
}

TEST(Packet, CorruptLengthFieldsNeverReachOutsideTheBlock) {
    for (uint32_t length : {0u, 7u, 4097u, 0xFFFFFFFFu}) {
        Packet p;
        storeLE32(p.frame(), length);
        uint8_t sink[8];
        // A length below the header size must count as no payload at all; in unsigned arithmetic 7
        // - 8 would give 0xFFFFFFFF bytes to read. Lengths above 4096 still allow this one-byte
        // read because it lies inside the block, but appends are refused for all four values.
        bool past = length <= 7;
        EXPECT_EQ(p.read(sink, 1), !past) << length;
        EXPECT_FALSE(p.append(sink, 1)) << length;
        EXPECT_FALSE(p.appendString(sink, 0)) << length;
        if (length > 4096) {
            // 4096 - 8 = 4088 payload bytes, less the one just read.
            EXPECT_EQ(p.remaining(), 4087u);  // capped at the block's payload
        }
    }
}

TEST(Packet, ReadStringRefusalsLeaveTheCursorBehindTheCount) {
    struct Case {
        const char* name;
        // `count` is what the packet claims and `bytesPresent` what really follows it. With the
        // cursor at 4, a count of 0xFFFFFFFF would wrap the sum to 3 and 0xFFFFFFFC to 0, both
        // inside the frame.
        uint32_t count;
        uint32_t bytesPresent;
        uint32_t capacity;
        bool ok;
    } cases[] = {
        {"fits", 3, 3, 8, true},
        {"fits exactly with its NUL", 7, 7, 8, true},
        {"one byte too long for the destination", 8, 8, 8, false},
        {"zero count", 0, 4, 8, false},
        {"count passes the frame", 5, 4, 64, false},
        {"count wraps the cursor", 0xFFFFFFFFu, 4, 64, false},
        {"count near 2^32", 0xFFFFFFFCu, 4, 64, false},
    };
    for (const Case& c : cases) {
        Packet p;
        uint8_t count[4];
        storeLE32(count, c.count);
        // The count is written by hand because appendString would make it agree with the bytes
        // that follow.
        ASSERT_TRUE(p.append(count, 4));
        std::vector<uint8_t> body(c.bytesPresent, 'q');
        ASSERT_TRUE(p.append(body.data(), c.bytesPresent));
        std::vector<char> dest(c.capacity, 'Z');
        EXPECT_EQ(p.readString(dest.data(), c.capacity), c.ok) << c.name;
        EXPECT_EQ(p.readFailed(), !c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(dest.data()), std::string(c.count, 'q')) << c.name;
            EXPECT_EQ(p.readCount(), 4 + c.count) << c.name;
        } else {
            // The buffer was filled with 'Z', so this shows that a refusal leaves the caller an
            // empty string rather than old contents.
            EXPECT_EQ(dest[0], '\0') << c.name;
            EXPECT_EQ(p.readCount(), 4u) << c.name;
        }
    }

    // Not even a count: nothing consumed.
    Packet p;
    ASSERT_TRUE(p.append("ab", 2));
    char dest[4] = "xx";
    EXPECT_FALSE(p.readString(dest, sizeof dest));
    EXPECT_EQ(p.readCount(), 0u);
    EXPECT_EQ(dest[0], '\0');
    EXPECT_TRUE(p.readFailed());
}

TEST(Packet, ScrambleXorsThePayloadOnlyAndIsItsOwnInverse) {
    Packet p;
    p.setGroup(7);
    p.setType(9);
    ASSERT_TRUE(p.append("\x10\x20\x30\x40\x50", 5));  // a 13-byte frame
    uint8_t before[13];
    std::memcpy(before, p.frame(), 13);

    // Selector with low five bits 0: the key is never complemented.
    p.scramble(0x04030201, 0xFFFFFFE0);
    // The key is applied low byte first and repeats every four bytes: 0x10 ^ 0x01 = 0x11, and the
    // fifth byte starts over with 0x50 ^ 0x01 = 0x51.
    const uint8_t plainKey[] = {0x11, 0x22, 0x33, 0x44, 0x51};
    EXPECT_EQ(std::memcmp(p.frame(), before, 8), 0);
    EXPECT_EQ(std::memcmp(p.frame() + 8, plainKey, 5), 0);
    p.scramble(0x04030201, 0xFFFFFFE0);
    EXPECT_EQ(std::memcmp(p.frame(), before, 13), 0);

    // (key & selector) low five bits == 1: complemented, ~0x04030201 = 0xFBFCFDFE.
    p.scramble(0x04030201, 0x00000001);
    const uint8_t complemented[] = {0x10 ^ 0xFE, 0x20 ^ 0xFD, 0x30 ^ 0xFC, 0x40 ^ 0xFB, 0x50 ^ 0xFE};
    EXPECT_EQ(std::memcmp(p.frame() + 8, complemented, 5), 0);
    EXPECT_EQ(std::memcmp(p.frame(), before, 8), 0);
    // Low five bits 0x11 with a key whose bit 4 is set: 0x11 != 1, plain key.
    Packet q;
    // A zero payload shows the key itself after the XOR.
    ASSERT_TRUE(q.append("\0\0\0\0", 4));
    q.scramble(0x00000011, 0x9E3779B1);
    EXPECT_EQ(loadLE32(q.frame() + 8), 0x00000011u);
}

TEST(Packet, AssignCopiesTheSourceFrameAndRewinds) {
    Packet keepAlive;
    keepAlive.setGroup(2);
    keepAlive.setType(10000);
    Packet p;
    ASSERT_TRUE(p.appendInt(5));
    p.readInt();
    // Only one int was appended, so this second read fails and sets the flag that assign has to
    // reset along with the cursor.
    p.readInt();
    ASSERT_TRUE(p.readFailed());
    ASSERT_TRUE(p.assign(keepAlive));
    EXPECT_EQ(p.length(), 8u);
    EXPECT_EQ(p.group(), 2);
    EXPECT_EQ(p.type(), 10000);
    EXPECT_EQ(p.readCount(), 0u);
    EXPECT_FALSE(p.readFailed());

    Packet broken;
    storeLE32(broken.frame(), 5000);
    EXPECT_FALSE(p.assign(broken));
    // A refused assign leaves the destination's length as it was, not the 5000 of the source.
    EXPECT_EQ(p.length(), 8u);
}

class PacketPoolTest : public ::testing::Test {
protected:
    // The free list is static and outlives a test, so blocks left by one test would change the
    // counts seen by the next.
    void SetUp() override { PacketPool::clear(); }
    void TearDown() override { PacketPool::clear(); }
};

TEST_F(PacketPoolTest, FifoOrderHeapBlocksAndPrefill) {
    EXPECT_EQ(PacketPool::freeCount(), 0u);
    void* a = PacketPool::alloc();  // empty list: a heap block
    void* b = PacketPool::alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PacketPool::release(a);
    PacketPool::release(b);
    EXPECT_EQ(PacketPool::freeCount(), 2u);
    EXPECT_EQ(PacketPool::alloc(), a);  // oldest released first
    EXPECT_EQ(PacketPool::alloc(), b);
    PacketPool::release(b);
    PacketPool::release(a);

    PacketPool::clear();
    PacketPool::prefill();
    EXPECT_EQ(PacketPool::freeCount(), 100u);
    // Packets made with new take their block from the list and delete puts it back; packets
    // declared as locals do not touch it.
    Packet* p = new Packet;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PacketPool::freeCount(), 99u);
    delete p;
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(PacketPoolTest, ABurstLeavesNoMoreThanTheBaseOnTheList) {
    PacketPool::prefill();
    std::vector<Packet*> burst;
    for (int i = 0; i < 1000; ++i) {
        burst.push_back(new Packet);
        ASSERT_NE(burst.back(), nullptr);
    }
    EXPECT_EQ(PacketPool::freeCount(), 0u);
    for (size_t i = 0; i < burst.size(); ++i) {
        delete burst[i];
        // The first 100 deletes refill the list, and the other 900 must leave its count at 100.
        EXPECT_EQ(PacketPool::freeCount(), std::min<size_t>(i + 1, 100)) << i;
    }
    // A second prefill on a full list leaves it as it is.
    PacketPool::prefill();
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(PacketPoolTest, ReusedBlocksKeepOldBytesBeyondTheNewLength) {
    Packet* p = new Packet;
    ASSERT_TRUE(p->append("OLDBYTES", 8));
    void* block = p;
    delete p;
    // Nothing was prefilled after SetUp emptied the list, so the block just released is the only
    // one there and has to come back.
    Packet* q = new Packet;
    ASSERT_EQ(static_cast<void*>(q), block);
    EXPECT_EQ(q->length(), 8u);
    EXPECT_EQ(std::memcmp(q->frame() + 8, "OLDBYTES", 8), 0);
    // ...but a read cannot see them.
    char s[4];
    EXPECT_FALSE(q->read(s, 1));
    delete q;
}

TEST_F(PacketPoolTest, ThreadsTakeAndReturnBlocksWithoutLosingAny) {
    PacketPool::prefill();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                Packet* p = new Packet;
                ASSERT_NE(p, nullptr);
                // Since i stays below 2000, t * 10000 + i differs for every thread and round, so a
                // block handed to two threads at once can show up as a wrong value.
                p->appendInt(t * 10000 + i);
                EXPECT_EQ(p->readInt(), t * 10000 + i);
                delete p;
            }
        });
    }
    // Joining comes before the count, as a running thread may still hold a block.
    for (auto& th : threads) th.join();
    // Four threads hold at most one block each at a time, so no heap block was needed.
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}
