/*
 * Sends each message to standard error, to a file named from a pattern and to a linked list of
 * sinks, all under one lock. The functions that touch the shared settings or the list first create
 * a Guard, which takes the lock and sets the defaults on first use. Text put into a LogStream
 * gathers in its LogStreamBuffer until a flush or a full buffer makes overflow pass it to
 * logWrite. Sinks link themselves in when constructed and unlink when destroyed.
 */
#include "tovask/tlog.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "tovask/tthread.h"

namespace Tovask {

namespace {

const char* const LEVEL_NAMES[] = {"EMERGENCY", "ALERT",  "CRITICAL", "ERROR",
                                   "WARNING",   "NOTICE", "INFO",     "DEBUG"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int MAX_FILE_NAME = 256;

CriticalSection logLock;
struct LogLockLifetime {
    LogLockLifetime() { logLock.init(); }
    ~LogLockLifetime() { logLock.destroy(); }
} logLockLifetime;

bool initialised = false;
char hostName[81];
char lastFileName[MAX_FILE_NAME + 1];
const char* filePattern = nullptr;
bool timeStamps = true;
bool echo = false;
LogSink* sinks = nullptr;
// Above zero while the sinks are being called; logWrite then skips them, so a sink that logs
// cannot recurse through the list.
int sinkDepth = 0;

void firstUse() {
    if (initialised) return;
    if (gethostname(hostName, sizeof hostName) != 0) hostName[0] = 0;
    hostName[sizeof hostName - 1] = 0;  // gethostname need not terminate a cut name
    lastFileName[0] = 0;
    filePattern = nullptr;
    timeStamps = true;
    echo = false;
    initialised = true;
}

// The lock comes first because firstUse writes the shared settings, which must happen once and
// before they are read.
struct Guard {
    Guard() {
        logLock.enter();
        firstUse();
    }
    ~Guard() { logLock.leave(); }
};

// Appends `text` to `out` unless that would pass the file-name limit.
void appendBounded(std::string& out, const char* text) {
    // Cannot wrap below zero, as out never grows past 256 characters. Text that does not fit is
    // cut: with 250 characters in out, a text of 10 adds its first 6.
    size_t room = MAX_FILE_NAME - out.size();
    size_t n = std::strlen(text);
    out.append(text, n < room ? n : room);
}

// For example, "app-%m%d.log" on 5 March gives "app-0305.log". A lone "%" at the end and an
// unknown letter add nothing.
std::string expandPattern(const char* pattern, const std::tm& t) {
    std::string out;
    char number[32];
    for (const char* p = pattern; *p && out.size() < static_cast<size_t>(MAX_FILE_NAME); ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (!*p) break;
        switch (*p) {
            case 'Y':
                std::snprintf(number, sizeof number, "%d", t.tm_year + 1900);
                break;
            case 'y':
                std::snprintf(number, sizeof number, "%d", t.tm_year);
                break;
            case 'm':
                std::snprintf(number, sizeof number, "%02d", t.tm_mon + 1);
                break;
            case 'd':
                std::snprintf(number, sizeof number, "%02d", t.tm_mday);
                break;
            case 'h':
                // The host name can be longer than number, so it is appended directly and number
                // is emptied for the shared append below.
                number[0] = 0;
                appendBounded(out, hostName);
                break;
            case 'p':
                std::snprintf(number, sizeof number, "%d", static_cast<int>(getpid()));
                break;
            case '%':
                std::snprintf(number, sizeof number, "%%");
                break;
            default:
                number[0] = 0;
                break;
        }
        appendBounded(out, number);
    }
    return out;
}

// Writes every line behind its own prefix; the part after the last line feed gets one too.
void writeLines(FILE* f, const std::string& prefix, const char* text, int length) {
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            std::fwrite(prefix.data(), 1, prefix.size(), f);
            std::fwrite(text + start, 1, i + 1 - start, f);
            start = i + 1;
        }
    }
    // Runs even when nothing is left: "a\n" gives a prefixed line "a" and then a line with the
    // prefix alone.
    std::fwrite(prefix.data(), 1, prefix.size(), f);
    std::fwrite(text + start, 1, length - start, f);
    std::fputc('\n', f);
}

}  // namespace

const char* logLevelName(int level) {
    return level >= 0 && level <= 7 ? LEVEL_NAMES[level] : "UNKNOWN";
}

void logWrite(const char* source, int level, const char* text, int length) {
    Guard guard;
    if (!text) text = "";
    if (length < 0) length = static_cast<int>(std::strlen(text));

    // A null source passes, an empty one does not, because its first character is the terminator.
    // The cast keeps negative char values out of isalnum.
    bool toOutputs = !(source && !std::isalnum(static_cast<unsigned char>(source[0])));
    if (toOutputs && (echo || filePattern)) {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        char prefix[160];
        if (timeStamps) {
            // Gives, for example, "Mar  5 09:07:02 [120/7] ERROR: ", with process and thread
            // number in the brackets.
            std::snprintf(prefix, sizeof prefix, "%s %2d %.2d:%.2d:%.2d [%d/%d] %s: ", MONTHS[t.tm_mon],
                          t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(getpid()),
                          static_cast<int>(currentThreadId()), logLevelName(level));
        } else {
            std::snprintf(prefix, sizeof prefix, "%s: ", logLevelName(level));
        }
        std::string p(prefix);
        if (echo) {
            writeLines(stderr, p, text, length);
            std::fflush(stderr);
        }
        if (filePattern) {
            std::string name = expandPattern(filePattern, t);
            const char* mode = "a+";
            // The first message and any change of the expanded name empty the file; further
            // messages under the same name append. A pattern with "%d" therefore starts a fresh
            // file with the first message of a new day, and coming back to an earlier name clears
            // that file.
            if (lastFileName[0] == 0 || name != lastFileName) {
                mode = "w";
                std::snprintf(lastFileName, sizeof lastFileName, "%s", name.c_str());
            }
            if (FILE* f = std::fopen(name.c_str(), mode)) {
                writeLines(f, p, text, length);
                std::fclose(f);
            }
        }
    }

    if (sinkDepth == 0) {
        // A destructor lowers the count, so it is restored even when a sink throws.
        struct Depth {
            Depth() { ++sinkDepth; }
            ~Depth() { --sinkDepth; }
        } depth;
        // Sinks get the bare text without prefix, and should rely on length, as the text need not
        // be terminated. next_ is read after write returns, so a sink must not destroy itself
        // there.
        for (LogSink* s = sinks; s; s = s->next_) s->write(source, level, text, length);
    }
}

LogSink::LogSink() {
    Guard guard;
    next_ = sinks;
    if (sinks) sinks->previous_ = this;
    sinks = this;
}

// A sink without a predecessor is the head, so the head moves on to its successor.
LogSink::~LogSink() {
    Guard guard;
    if (previous_)
        previous_->next_ = next_;
    else if (sinks == this)
        sinks = next_;
    if (next_) next_->previous_ = previous_;
}

// A caller's buffer is not owned and must outlive this object, since the final flush still reads
// it.
LogStreamBuffer::LogStreamBuffer(char* buffer, int length) {
    if (buffer && length > static_cast<int>(sizeof builtin_)) {
        base_ = buffer;
        capacity_ = length;
    } else {
        base_ = builtin_;
        capacity_ = sizeof builtin_;
    }
    reset();
}

LogStreamBuffer::~LogStreamBuffer() = default;

// Two bytes stay in reserve: one for the character that overflows, one for the terminating NUL.
void LogStreamBuffer::reset() {
    setp(base_, base_ + capacity_ - 2);
}

// Called with a character when the buffer is full and with eof from sync. Trailing line feeds go
// first, so "done\n\n" is logged as "done" without prefix-only lines after it. With 1024 bytes the
// put area holds 1022 characters; the extra one lands at index 1022 and the NUL at 1023.
LogStreamBuffer::int_type LogStreamBuffer::overflow(int_type c) {
    int n = static_cast<int>(pptr() - pbase());
    base_[n] = 0;
    while (n > 0 && base_[n - 1] == '\n') base_[--n] = 0;
    if (!traits_type::eq_int_type(c, traits_type::eof()) && c != 0) {
        base_[n++] = traits_type::to_char_type(c);
        base_[n] = 0;
    }
    logWrite(source, level, base_, n);
    reset();
    // Returning eof would signal failure, so a flush returns another value, and the cast below
    // keeps byte 255 distinct from eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return static_cast<unsigned char>(c);
}

// An empty buffer sends nothing, so repeated flushes do not log empty messages.
int LogStreamBuffer::sync() {
    if (pptr() > pbase()) overflow(traits_type::eof());
    return 0;
}

// The base is built before buffer_ exists, so it starts with null; rdbuf then attaches the buffer
// and clears the error state that null had set.
LogStream::LogStream(char* buffer, int length) : std::ostream(nullptr), buffer_(buffer, length) {
    rdbuf(&buffer_);
}

// Sends what is still pending while buffer_ is alive, as members are destroyed after this body.
LogStream::~LogStream() {
    buffer_.pubsync();
}

bool getLogEcho() {
    Guard guard;
    return echo;
}
void enableLogEcho() {
    Guard guard;
    echo = true;
}
void disableLogEcho() {
    Guard guard;
    echo = false;
}
bool getLogTimeStamps() {
    Guard guard;
    return timeStamps;
}
void enableLogTimeStamps() {
    Guard guard;
    timeStamps = true;
}
void disableLogTimeStamps() {
    Guard guard;
    timeStamps = false;
}
const char* getLogFilePattern() {
    Guard guard;
    return filePattern;
}
// The string must stay valid while it is set, because logWrite expands it again for each message
// it sends to the file.
void setLogFilePattern(const char* pattern) {
    Guard guard;
    filePattern = pattern;
}

std::ostream& standardOutput() {
    return std::cout;
}

}  // namespace Tovask
