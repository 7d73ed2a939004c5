/*
 * Turns warnings logged during packet handling into a limited stream of error log lines. InHand
 * marks the calling thread's packet, write() files each warning under that packet's key, and
 * takeCounts() later reports the held-back ones. Callers, flush() and the flusher thread share the
 * kinds and totals under lock_; lines are gathered under it and written after its release, so slow
 * file output does not hold up other threads' bookkeeping.
 */
#include "imbrel/session/replydroplog.h"

#include <chrono>

#include "tovask/terrorlog.h"

namespace {

// group << 16 | type of the packet in hand, -1 for none.
thread_local int64_t packetInHand = -1;

uint64_t steadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Splits the key back into its halves: key 0x00050012 reads "server packet 5/18".
std::string kindName(uint32_t key, const std::string& source) {
    return "server packet " + std::to_string(key >> 16) + "/" + std::to_string(key & 0xFFFF) + " (" + source +
           "): ";
}

std::string leftOutNote(uint32_t count) {
    return std::to_string(count) + " more line(s) of this kind left out";
}

void writeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Tovask::writeErrorLog("%s", line.c_str());
}

}  // namespace

// The clock is called with lock_ held, so a supplied one must not call back into this log: the
// mutex is not recursive.
ReplyDropLog::ReplyDropLog(Clock clock, Flushing flushing)
    : clock_(clock ? std::move(clock) : Clock(steadyMs)) {
    if (flushing == Flushing::CALLS_ONLY) return;
    flusher_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(lock_);
        while (!stopSignal_.wait_for(hold, std::chrono::milliseconds(KIND_INTERVAL_MS),
                                     [this] { return stopping_; })) {
            std::vector<std::string> lines;
            takeCounts(clock_(), false, lines);
            if (lines.empty()) continue;
            hold.unlock();
            writeLines(lines);
            // wait_for needs the lock held again before the next round.
            hold.lock();
        }
    });
}

ReplyDropLog::~ReplyDropLog() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so the flusher cannot miss it between testing the predicate and going
        // to sleep.
        stopping_ = true;
    }
    stopSignal_.notify_all();
    // Joined before the last counts are taken, so no flusher output can follow them.
    if (flusher_.joinable()) flusher_.join();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        takeCounts(clock_(), true, lines);
        // The one line past the share: how much of the run's trouble with the server the log does not hold.
        if (overShare_ > 0)
            lines.push_back("server packet lines: " + std::to_string(overShare_) +
                            " more left out once this run's share of the error log was used up");
    }
    writeLines(lines);
}

// Saving the previous value lets scopes nest; they must end in reverse order on the thread that
// opened them.
ReplyDropLog::InHand::InHand(uint16_t group, uint16_t type) : previous_(packetInHand) {
    packetInHand = int64_t{group} << 16 | type;
}

ReplyDropLog::InHand::~InHand() {
    packetInHand = previous_;
}

bool ReplyDropLog::takeShare(const std::string& line) {
    // The stamp in front of each line and its line feed come on top of the text.
    const size_t size = line.size() + 24;
    // The first refusal closes the share for good, even to shorter lines. With 19900 bytes used, a
    // 90-character line needs 114 and is refused.
    if (overShare_ > 0 || shareUsed_ + size > SESSION_SHARE_BYTES) {
        ++overShare_;
        return false;
    }
    shareUsed_ += size;
    return true;
}

void ReplyDropLog::takeCounts(uint64_t now, bool all, std::vector<std::string>& lines) {
    for (auto& [key, kind] : kinds_) {
        if (kind.leftOut == 0 || (!all && now - kind.writtenAt < KIND_INTERVAL_MS)) continue;
        const uint32_t count = kind.leftOut;
        kind.leftOut = 0;
        // A count line also starts a new interval, so the kind's next warning within a second is
        // held back.
        kind.writtenAt = now;
        std::string line = kindName(key, kind.source) + leftOutNote(count);
        if (takeShare(line))
            lines.push_back(std::move(line));
        else
            overShare_ += count - 1;
    }
}

void ReplyDropLog::flush() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        takeCounts(clock_(), false, lines);
    }
    writeLines(lines);
}

void ReplyDropLog::write(const char* source, int level, const char* text, int length) {
    // Any real key is zero or more, so a negative value can only mean no packet.
    if (level > Tovask::LOG_WARNING || packetInHand < 0) return;
    const auto key = static_cast<uint32_t>(packetInHand);
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const uint64_t now = clock_();
        Kind& kind = kinds_[key];
        // Without the written flag, a clock starting near zero would hold back a kind's very first
        // line.
        if (kind.written && now - kind.writtenAt < KIND_INTERVAL_MS) {
            // A flood of one kind lands here: counted, nothing built.
            ++kind.leftOut;
        } else {
            kind.source = source ? source : "";
            // The kind's own count rides on its line; the others' due counts follow it.
            std::string line = kindName(key, kind.source);
            if (text != nullptr)
                line.append(text,
                            length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length));
            if (kind.leftOut > 0) line += " [" + leftOutNote(kind.leftOut) + "]";
            if (!takeShare(line))
                overShare_ += kind.leftOut;
            else
                lines.push_back(std::move(line));
            kind.writtenAt = now;
            kind.leftOut = 0;
            kind.written = true;
        }
        takeCounts(now, false, lines);
    }
    writeLines(lines);
}
