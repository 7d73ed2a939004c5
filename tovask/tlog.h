#pragma once
// The levelled log: one process-wide writer that stamps every line with a prefix and sends it to
// standard error (echo), to a log file named by a pattern, and to every registered sink. Nothing is
// configured by default, so messages are produced and dropped.
#include <ostream>
#include <streambuf>

namespace Tovask {

enum LogLevel {
    LOG_EMERGENCY = 0,
    LOG_ALERT = 1,
    LOG_CRITICAL = 2,
    LOG_ERROR = 3,
    LOG_WARNING = 4,
    LOG_NOTICE = 5,
    LOG_INFO = 6,
    LOG_DEBUG = 7,
};

const char* logLevelName(int level);

// Writes one message. A null text is empty; a negative length means NUL-terminated. A source name
// whose first character is not a letter or digit (e.g. "*x") reaches only the sinks.
void logWrite(const char* source, int level, const char* text, int length);

// A receiver of every log message, linked newest first while it lives.
class LogSink {
public:
    LogSink();
    virtual ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    virtual void write(const char* source, int level, const char* text, int length) = 0;

private:
    friend void logWrite(const char*, int, const char*, int);
    LogSink* next_ = nullptr;
    LogSink* previous_ = nullptr;
};

class LogStreamBuffer : public std::streambuf {
public:
    LogStreamBuffer(char* buffer, int length);
    ~LogStreamBuffer() override;

    const char* source = nullptr;
    int level = LOG_DEBUG;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override { return 0; }

private:
    void reset();
    char* base_;
    int capacity_;
    char builtin_[1024];
};

// An output stream whose flushed text becomes log messages at its level. The caller's buffer is used
// only when it is longer than 1024 bytes; a message longer than the buffer arrives in pieces.
class LogStream : public std::ostream {
public:
    explicit LogStream(char* buffer = nullptr, int length = 0);
    ~LogStream() override;

    void setLevel(int level) { buffer_.level = level; }
    void setSource(const char* source) { buffer_.source = source; }

private:
    LogStreamBuffer buffer_;
};

bool getLogEcho();
void enableLogEcho();
void disableLogEcho();
bool getLogTimeStamps();
void enableLogTimeStamps();
void disableLogTimeStamps();
const char* getLogFilePattern();
// Stores the pointer, not a copy; null switches the file off.
void setLogFilePattern(const char* pattern);

// The process's standard output, where engine warnings go directly.
std::ostream& standardOutput();

}  // namespace Tovask
