#pragma once
// Cutting a received byte stream into frames, apart from any socket so that it can be tested and
// fuzzed on plain bytes.
#include <cstddef>
#include <cstdint>

#include "vantrel/net/vpacket.h"

namespace Vantrel {

struct FrameCut {
    enum Status {
        DONE,        // every complete frame was handed on; the rest is the start of a frame
        BAD_LENGTH,  // a length field below 8 or above 4096: the stream cannot be trusted further
        STOPPED,     // the receiver refused a frame; `consumed` ends before it
    };
    Status status = DONE;
    // Bytes of the frames handed on, from the start of the data.
    size_t consumed = 0;
    // For BAD_LENGTH: the offending length field (as the signed value it is logged as) and its offset.
    int32_t badLength = 0;
    size_t badOffset = 0;
};

// Hands every complete frame at the start of `data` to `onFrame(const uint8_t* frame, uint32_t
// length)`, which returns false to stop. A frame of exactly 8 bytes (header only) is complete; a length
// field is judged as soon as its 4 bytes are there.
template <class OnFrame>
FrameCut cutFrames(const uint8_t* data, size_t size, OnFrame&& onFrame) {
    FrameCut cut;
    while (size - cut.consumed >= 4) {
        const uint8_t* frame = data + cut.consumed;
        uint32_t length = loadLE32(frame);
        if (length < NET_PACKET_HEADER_SIZE || length > NET_PACKET_SIZE) {
            cut.status = FrameCut::BAD_LENGTH;
            cut.badLength = static_cast<int32_t>(length);
            cut.badOffset = cut.consumed;
            return cut;
        }
        if (size - cut.consumed < length) break;
        if (!onFrame(frame, length)) {
            cut.status = FrameCut::STOPPED;
            return cut;
        }
        cut.consumed += length;
    }
    return cut;
}

}  // namespace Vantrel
