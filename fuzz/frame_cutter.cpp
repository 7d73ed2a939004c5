// The frame cutter over arbitrary streams, fed the way the receive thread feeds it: chunks appended
// behind what is left, the cut frames removed from the front. Every frame handed on must lie inside
// the buffer with a length field of 8 to 4096 equal to its size, the frames must tile the stream from
// its start, and chunking must not change what comes out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantrel/net/vframecutter.h"

using namespace Vantrel;

namespace {

struct Outcome {
    std::vector<uint8_t> frames;  // every frame handed on, back to back
    bool bad = false;
    int32_t badLength = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

Outcome run(const uint8_t* stream, size_t size, size_t chunk) {
    static uint8_t buffer[65536 + 4096];
    size_t held = 0;
    Outcome out;
    for (size_t at = 0; at < size && !out.bad;) {
        size_t n = size - at < chunk ? size - at : chunk;
        if (n > sizeof buffer - held) n = sizeof buffer - held;
        std::memcpy(buffer + held, stream + at, n);
        held += n;
        at += n;
        size_t expectedOffset = 0;
        FrameCut cut = cutFrames(buffer, held, [&](const uint8_t* frame, uint32_t length) {
            check(frame >= buffer && frame + length <= buffer + held);
            check(static_cast<size_t>(frame - buffer) == expectedOffset);
            check(length >= 8 && length <= 4096 && loadLE32(frame) == length);
            expectedOffset += length;
            out.frames.insert(out.frames.end(), frame, frame + length);
            return true;
        });
        check(cut.consumed == expectedOffset && cut.consumed <= held);
        if (cut.status == FrameCut::BAD_LENGTH) {
            uint32_t field = loadLE32(buffer + cut.badOffset);
            check(cut.badOffset == cut.consumed && static_cast<int32_t>(field) == cut.badLength);
            check(field < 8 || field > 4096);
            out.bad = true;
            out.badLength = cut.badLength;
            break;
        }
        check(cut.status == FrameCut::DONE);
        // What stays is less than one frame, so the buffer can always take the next chunk.
        check(held - cut.consumed < 4096);
        std::memmove(buffer, buffer + cut.consumed, held - cut.consumed);
        held -= cut.consumed;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    size_t chunk = 1 + input[0] % 64;
    Outcome whole = run(input + 1, size - 1, size);
    Outcome pieces = run(input + 1, size - 1, chunk);
    check(whole.frames == pieces.frames);
    check(whole.bad == pieces.bad && whole.badLength == pieces.badLength);
    return 0;
}
