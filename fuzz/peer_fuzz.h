#pragma once
// What the test peer's fuzz targets share: their inputs are a run of steps, each an operation byte,
// a sender byte where the rules have several players, a length byte and that many payload bytes (the
// last step's payload cut at the input's end); every frame the rules send must hold its header and a
// length field that gives its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/testserver/testserver.h"

struct PeerFuzzStep {
    uint8_t op = 0;
    // 0 where the steps carry no sender.
    uint8_t from = 0;
    TestServer::Bytes payload;
};

class PeerFuzzSteps {
public:
    PeerFuzzSteps(const uint8_t* input, size_t size, bool withSender)
        : input_(input), size_(size), head_(withSender ? 3 : 2) {}

    // False once the rest is shorter than a step's head.
    bool next(PeerFuzzStep& step) {
        if (size_ - at_ < head_) return false;
        step.op = input_[at_];
        step.from = head_ == 3 ? input_[at_ + 1] : 0;
        size_t length = input_[at_ + head_ - 1];
        at_ += head_;
        if (length > size_ - at_) length = size_ - at_;
        step.payload.assign(input_ + at_, input_ + at_ + length);
        at_ += length;
        return true;
    }

private:
    const uint8_t* input_;
    size_t size_;
    size_t head_;
    size_t at_ = 0;
};

// Aborts unless the frame holds its 8-byte header and its length field gives its size.
inline void checkPeerFrameLength(const TestServer::Bytes& frame) {
    if (frame.size() < 8) std::abort();
    uint32_t length;
    std::memcpy(&length, frame.data(), 4);
    if (length != frame.size()) std::abort();
}
