#pragma once
// Where the client's lines about the server's replies end up in the running program: each warning
// logged while a server packet is handled (a reply dropped whole because it does not fit what the
// client holds, a value in it refused) goes to the error log, the file a person reads, stamped with
// the time and the packet's group and type. At most one line per packet kind a second reaches the
// file, so a flood of unfit replies cannot fill the disk; the lines left out are counted in the next
// one written for that kind.
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "tovask/tlog.h"

class ReplyDropLog : public Tovask::LogSink {
public:
    // Milliseconds of a clock that never goes back; the steady clock unless a test gives its own.
    using Clock = std::function<uint64_t()>;
    static constexpr uint64_t KIND_INTERVAL_MS = 1000;

    explicit ReplyDropLog(Clock clock = {});
    void write(const char* source, int level, const char* text, int length) override;

    // The packet the calling thread handles while this lives (the network handler's dispatch sets it).
    class InHand {
    public:
        InHand(uint16_t group, uint16_t type);
        ~InHand();
        InHand(const InHand&) = delete;
        InHand& operator=(const InHand&) = delete;

    private:
        int64_t previous_;
    };

private:
    struct Kind {
        uint64_t writtenAt = 0;
        uint32_t leftOut = 0;
        bool written = false;
    };
    Clock clock_;
    std::mutex lock_;
    std::unordered_map<uint32_t, Kind> kinds_;
};
