#include "imbrel/session/replydroplog.h"

#include <chrono>
#include <string>

#include "tovask/terrorlog.h"

namespace {

// group << 16 | type of the packet in hand, -1 for none.
thread_local int64_t packetInHand = -1;

uint64_t steadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

ReplyDropLog::ReplyDropLog(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyMs)) {}

ReplyDropLog::InHand::InHand(uint16_t group, uint16_t type) : previous_(packetInHand) {
    packetInHand = int64_t{group} << 16 | type;
}

ReplyDropLog::InHand::~InHand() {
    packetInHand = previous_;
}

void ReplyDropLog::write(const char* source, int level, const char* text, int length) {
    if (level > Tovask::LOG_WARNING || packetInHand < 0) return;
    const auto key = static_cast<uint32_t>(packetInHand);
    uint32_t leftOut = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const uint64_t now = clock_();
        Kind& kind = kinds_[key];
        if (kind.written && now - kind.writtenAt < KIND_INTERVAL_MS) {
            ++kind.leftOut;
            return;
        }
        leftOut = kind.leftOut;
        kind = Kind{now, 0, true};
    }
    const std::string message = text == nullptr ? std::string()
                                : length < 0    ? std::string(text)
                                                : std::string(text, static_cast<size_t>(length));
    std::string line = "server packet " + std::to_string(key >> 16) + "/" + std::to_string(key & 0xFFFF) +
                       " (" + (source ? source : "") + "): " + message;
    if (leftOut > 0) line += " [" + std::to_string(leftOut) + " more line(s) of this kind left out]";
    Tovask::writeErrorLog("%s", line.c_str());
}
