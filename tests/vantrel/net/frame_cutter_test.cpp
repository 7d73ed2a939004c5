/*
 * Checks cutFrames, which walks a byte buffer, hands each complete frame to a callback and reports
 * why and where it stopped. A frame starts with its length as four little-endian bytes, and that
 * length includes the 8-byte header. Bytes past `consumed` stay with the caller, who offers them
 * again once more have arrived; the last test plays that loop through.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vantrel/net/vframecutter.h"

using namespace Vantrel;

namespace {

// Stores `length` as given even when the buffer has another size. Outside 8 to 5000 just a header
// is built, so 0xFFFFFFFF can be tested without allocating 4 GB.
std::vector<uint8_t> frame(uint32_t length, uint16_t group = 4, uint16_t type = 2) {
    std::vector<uint8_t> f(length >= 8 && length <= 5000 ? length : 8, 0);
    storeLE32(f.data(), length);
    storeLE16(f.data() + 4, group);
    storeLE16(f.data() + 6, type);
    // A running pattern, so that bytes lost or shifted in the payload show when frames are
    // compared.
    for (size_t k = 8; k < f.size(); ++k) f[k] = static_cast<uint8_t>(k * 7);
    return f;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Seen {
    std::vector<uint32_t> lengths;
    std::vector<size_t> offsets;
};

// The callback accepts every frame, so cutting ends at the data's end or at a bad length, never by
// refusal.
FrameCut cutAll(const std::vector<uint8_t>& bytes, Seen& seen) {
    return cutFrames(bytes.data(), bytes.size(), [&](const uint8_t* f, uint32_t length) {
        seen.lengths.push_back(length);
        seen.offsets.push_back(static_cast<size_t>(f - bytes.data()));
        return true;
    });
}

}  // namespace

TEST(FrameCutter, CutsCompleteFramesAndKeepsTheRest) {
    // Named because the cases take parts of them, and both iterators must come from the same
    // vector.
    auto third = frame(20);
    auto nine = frame(9);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> lengths;
        size_t consumed;
    } cases[] = {
        {"two frames and 8 bytes of a third",
         concat({frame(12), frame(30), {third.begin(), third.begin() + 8}}),
         {12, 30},
         42},
        {"a header-only frame alone is complete", frame(8), {8}, 8},
        {"header-only frames back to back", concat({frame(8), frame(8), frame(8)}), {8, 8, 8}, 24},
        {"largest frame", frame(4096), {4096}, 4096},
        {"fewer than four bytes", {0x10, 0, 0}, {}, 0},
        {"a frame one byte short", {nine.begin(), nine.end() - 1}, {}, 0},
        {"empty", {}, {}, 0},
    };
    // An incomplete frame is no error: the status is DONE and its bytes stay unconsumed. In the
    // first case 12 + 30 = 42 are consumed, and the 8 bytes of the third frame wait for 12 more.
    for (const Case& c : cases) {
        Seen seen;
        FrameCut cut = cutAll(c.bytes, seen);
        EXPECT_EQ(cut.status, FrameCut::DONE) << c.name;
        EXPECT_EQ(seen.lengths, c.lengths) << c.name;
        EXPECT_EQ(cut.consumed, c.consumed) << c.name;
    }
}

// The length is reported as a signed number, so 0xFFFFFFFF comes back as -1. Good frames ahead of
// the bad one are still delivered, and `consumed` stops at the bad header.
TEST(FrameCutter, LengthsOutsideEightTo4096StopTheStream) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t badLength;
        size_t badOffset;
        size_t framesBefore;
    } cases[] = {
        {frame(0), 0, 0, 0},
        {frame(1), 1, 0, 0},
        {frame(7), 7, 0, 0},
        {frame(4097), 4097, 0, 0},
        {frame(0xFFFFFFFFu), -1, 0, 0},
        {concat({frame(16), frame(5000)}), 5000, 16, 1},
        {concat({frame(8), {3, 0, 0, 0}}), 3, 8, 1},  // judged as soon as the field is complete
    };
    for (const Case& c : cases) {
        Seen seen;
        FrameCut cut = cutAll(c.bytes, seen);
        EXPECT_EQ(cut.status, FrameCut::BAD_LENGTH) << c.badLength;
        EXPECT_EQ(cut.badLength, c.badLength);
        EXPECT_EQ(cut.badOffset, c.badOffset);
        EXPECT_EQ(cut.consumed, c.badOffset);
        EXPECT_EQ(seen.lengths.size(), c.framesBefore);
    }
}

TEST(FrameCutter, ARefusingReceiverStopsBeforeTheRefusedFrame) {
    auto bytes = concat({frame(10), frame(11), frame(12)});
    int calls = 0;
    // Accepts the first frame and refuses the second, so 10 bytes are consumed, the 11-byte frame
    // stays in the buffer and the third is never offered.
    FrameCut cut =
        cutFrames(bytes.data(), bytes.size(), [&](const uint8_t*, uint32_t) { return ++calls < 2; });
    EXPECT_EQ(cut.status, FrameCut::STOPPED);
    EXPECT_EQ(cut.consumed, 10u);
    EXPECT_EQ(calls, 2);
}

TEST(FrameCutter, FramesArriveWholeWhateverTheChunking) {
    // The stream fed in pieces of every size from 1 to 40 bytes, keeping the unconsumed tail as the
    // receive buffer does, gives the same frames as the stream at once.
    auto stream = concat({frame(8), frame(25), frame(9), frame(300), frame(8), frame(64)});
    // Small pieces split even the length field, and the 300-byte frame spans several pieces at
    // every size.
    for (size_t chunk = 1; chunk <= 40; ++chunk) {
        std::vector<uint8_t> buffer;
        std::vector<std::vector<uint8_t>> frames;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            buffer.insert(buffer.end(), stream.begin() + at, stream.begin() + at + n);
            FrameCut cut = cutFrames(buffer.data(), buffer.size(), [&](const uint8_t* f, uint32_t length) {
                // Copied, because the erase below moves the bytes that `f` points to.
                frames.emplace_back(f, f + length);
                return true;
            });
            ASSERT_EQ(cut.status, FrameCut::DONE);
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(cut.consumed));
        }
        // The stream ends on a frame boundary, so no tail may remain.
        EXPECT_TRUE(buffer.empty()) << chunk;
        // Must stop the test on a mismatch, as the next check indexes six frames.
        ASSERT_EQ(frames.size(), 6u) << chunk;
        EXPECT_EQ(concat({frames[0], frames[1], frames[2], frames[3], frames[4], frames[5]}), stream)
            << chunk;
    }
}
