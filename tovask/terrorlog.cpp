/*
 * Appends time-stamped lines to an existing log file and passes formatted trace lines to a capture
 * function. The two halves are independent: each keeps its settings in a function-local static
 * behind its own mutex, and the setters take that same mutex. A log line is formatted in full
 * before the file is opened, and the file is opened and closed again for each line.
 */
#include "tovask/terrorlog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Tovask {

namespace {

constexpr long WRAP_SIZE = 100000;
constexpr int MESSAGE_MAX = 1023;
constexpr int LINE_LIMIT = 2048;

struct ErrorLogState {
    std::mutex lock;  // one writer at a time: no torn lines, an exact wrap count
    int wraps = 0;
    std::string path = "error.log";
    std::function<std::tm()> clock;
};

ErrorLogState& errorLog() {
    static ErrorLogState state;
    return state;
}

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

struct TraceState {
    std::mutex lock;
    std::function<void(int, const std::string&)> capture;
};

TraceState& trace() {
    static TraceState state;
    return state;
}

// The capture runs while the lock is held, so it must not call debugTrace or setDebugTraceCapture
// itself. Lines are cut to 1023 characters.
void vtrace(int level, const char* fmt, va_list args) {
    TraceState& t = trace();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.capture) return;
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    t.capture(level, buffer);
}

}  // namespace

void writeErrorLog(const char* fmt, ...) {
    ErrorLogState& s = errorLog();
    std::lock_guard<std::mutex> hold(s.lock);
    // The line that causes the second start-over is still written, since it raises the count from
    // 1 to 2 after this test; later ones are dropped until resetErrorLogWraps.
    if (s.wraps > 1) return;

    char message[MESSAGE_MAX + 1];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);

    std::tm t = s.clock ? s.clock() : localNow();
    char line[LINE_LIMIT + 64];
    int n = std::snprintf(line, sizeof line, "%d-%d-%d %d:%d\t%s\n", t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, t.tm_hour, t.tm_min, message);
    if (n <= 0 || n >= LINE_LIMIT) return;

    // Mode "r+" does not create a file, so without one the line does not reach standard output
    // either.
    FILE* f = std::fopen(s.path.c_str(), "r+");
    if (!f) return;
    std::fseek(f, 0, SEEK_END);
    // The size is taken before the write: a file of exactly 100000 bytes still grows by one line,
    // and the next call starts it over.
    if (std::ftell(f) > WRAP_SIZE) {
        // Start the file over rather than overwrite its head in place, so no old line is left torn.
        f = std::freopen(s.path.c_str(), "w", f);
        // A failed freopen has already closed the old stream, so the return below leaves nothing
        // open.
        ++s.wraps;
        if (!f) return;
    }
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    std::fclose(f);
    std::printf("%s", line);
    // A console or a captured output holds the line even when the program is killed next.
    std::fflush(stdout);
}

void debugTrace(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vtrace(0, fmt, args);
    va_end(args);
}

void debugTrace(int level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vtrace(level, fmt, args);
    va_end(args);
}

void setErrorLogClock(std::function<std::tm()> clock) {
    std::lock_guard<std::mutex> hold(errorLog().lock);
    errorLog().clock = std::move(clock);
}

void setErrorLogPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(errorLog().lock);
    errorLog().path = path;
}

void resetErrorLogWraps() {
    std::lock_guard<std::mutex> hold(errorLog().lock);
    errorLog().wraps = 0;
}

void setDebugTraceCapture(std::function<void(int, const std::string&)> capture) {
    std::lock_guard<std::mutex> hold(trace().lock);
    trace().capture = std::move(capture);
}

}  // namespace Tovask
