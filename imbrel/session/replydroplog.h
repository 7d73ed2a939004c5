#pragma once
// Where the client's lines about the server's replies end up in the running program: each warning
// logged while a server packet is handled (a reply dropped whole because it does not fit what the
// client holds, a value in it refused) goes to the error log, the file a person reads, stamped with
// the time and the packet's group and type.
// The error log stops writing for the rest of the run once it has wrapped twice, and the failures it
// exists for (a lost connection, data that does not load) must still reach it after a flood of unfit
// replies. So these lines take a bounded share of it: at most one line per packet kind a second (the
// lines left out are counted, and the count is written with the kind's next line or, when none comes,
// by the next flush), and at most SESSION_SHARE_BYTES in the whole run, after which they are only
// counted and one closing line at the end of the run gives the count.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tovask/tlog.h"

class ReplyDropLog : public Tovask::LogSink {
public:
    // Milliseconds of a clock that never goes back; the steady clock unless a test gives its own.
    using Clock = std::function<uint64_t()>;
    static constexpr uint64_t KIND_INTERVAL_MS = 1000;
    // A fifth of what the error log holds before it wraps.
    static constexpr size_t SESSION_SHARE_BYTES = 20000;

    // Who calls flush(): a thread of its own once every KIND_INTERVAL_MS, or only the owner.
    enum class Flushing { OWN_THREAD, CALLS_ONLY };

    explicit ReplyDropLog(Clock clock = {}, Flushing flushing = Flushing::OWN_THREAD);
    // The end of the run: every count still held is written, then the closing count.
    ~ReplyDropLog() override;
    void write(const char* source, int level, const char* text, int length) override;
    // Writes the count of every kind whose last line is KIND_INTERVAL_MS old and that left lines out
    // since.
    void flush();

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
        std::string source;
    };
    // The lines to write for the kinds whose interval is over (all of them when `all`); under lock_.
    void takeCounts(uint64_t now, bool all, std::vector<std::string>& lines);
    // Whether `line` still fits the run's share (and takes its room); under lock_.
    bool takeShare(const std::string& line);

    Clock clock_;
    std::mutex lock_;
    std::unordered_map<uint32_t, Kind> kinds_;
    size_t shareUsed_ = 0;
    // Lines not written because the share was used up.
    uint64_t overShare_ = 0;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread flusher_;
};
