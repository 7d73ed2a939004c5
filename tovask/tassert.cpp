/*
 * Turns failed assertions, exhausted memory and other errors into one report. assertionFailed and
 * outOfMemory build an exception on the stack and pass it to reportError, which calls the
 * installed handler, logs the printout line by line and throws the exception under its own type.
 * assertionWarning logs the same printout as a warning and returns. The handler and the error flag
 * are shared by threads and guarded by globalMutex, which a static object creates and closes, so
 * these functions need that object to be alive.
 */
#include "tovask/tassert.h"

#include "tovask/tlog.h"
#include "tovask/tthread.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

namespace Tovask {

namespace {

Mutex globalMutex;
ErrorHandler errorHandler = nullptr;
bool errorFlag = false;

// Defined after globalMutex, so its constructor finds the mutex constructed and its destructor
// runs before the mutex's own.
struct GlobalMutexLifetime {
    GlobalMutexLifetime() { globalMutex.create(); }
    ~GlobalMutexLifetime() { globalMutex.close(); }
} globalMutexLifetime;

// An output buffer over a fixed block; text past its end is dropped. Reporting OutOfMemory must not
// need the heap it reports as gone.
class FixedPrintBuffer : public std::streambuf {
public:
    FixedPrintBuffer(char* buffer, int length) { setp(buffer, buffer + (length > 0 ? length : 0)); }
    int length() const { return static_cast<int>(pptr() - pbase()); }

protected:
    // Reports success for the dropped character; returning eof would put the stream into a failed
    // state.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The printout goes into the caller's stack buffer and each of its lines becomes its own log message,
// so a sink sees the report line by line. Nothing here takes memory from the heap.
void logPrintout(const Exception& exception, LogLevel level, char* buffer, int length) {
    FixedPrintBuffer printBuffer(buffer, length);
    std::ostream out(&printBuffer);
    exception.print(out);
    out.flush();
    const char* text = buffer;
    const char* end = buffer + printBuffer.length();
    while (text < end) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        // The last line has no newline when the printout was cut at the buffer's end; it is logged
        // up to that end.
        if (lineEnd == nullptr) lineEnd = end;
        if (lineEnd > text) logWrite(nullptr, level, text, static_cast<int>(lineEnd - text));
        text = lineEnd + 1;
    }
}

}  // namespace

void Exception::print(std::ostream& out) const {
    out << message << '\n';
    if (file) out << "Location: " << file << ", line " << line << '\n';
}

// The thrown copy has the static type of *this, so a derived class without its own raise would be
// thrown as its base and miss its handlers.
void Exception::raise() const {
    throw *this;
}

void AssertionFailure::print(std::ostream& out) const {
    Exception::print(out);
    out << "Condition: " << condition << '\n';
}

void AssertionFailure::raise() const {
    throw *this;
}

void OutOfMemory::raise() const {
    throw *this;
}

void assertHook() {}

void assertionFailed(const char* file, int line, const char* condition) {
    AssertionFailure failure(file, line, condition);
    reportError(failure, "tassert", 24);
}

void assertionWarning(const char* file, int line, const char* condition) {
    AssertionFailure failure(file, line, condition);
    char buffer[2048];
    logPrintout(failure, LOG_WARNING, buffer, sizeof buffer);
}

void outOfMemory(const char* file, int line) {
    OutOfMemory failure(file, line);
    reportError(failure, "tassert", 46);
}

void reportError(Exception& exception, const char* file, int line) {
    if (!exception.file) {
        exception.file = file;
        exception.line = line;
    }
    // The pointer is copied under the lock and called after it is released, so a handler may
    // itself call setErrorHandler or the flag functions.
    ErrorHandler handler;
    {
        MutexHolder hold(&globalMutex);
        handler = errorHandler;
    }
    if (handler) handler(exception);
    {
        char buffer[8192];
        logPrintout(exception, LOG_ERROR, buffer, sizeof buffer);
    }
    exception.raise();
    std::abort();  // raise never returns
}

ErrorHandler setErrorHandler(ErrorHandler handler) {
    MutexHolder hold(&globalMutex);
    ErrorHandler previous = errorHandler;
    errorHandler = handler;
    return previous;
}

bool getErrorFlag() {
    MutexHolder hold(&globalMutex);
    return errorFlag;
}

void setErrorFlag() {
    MutexHolder hold(&globalMutex);
    errorFlag = true;
}

void clearErrorFlag() {
    MutexHolder hold(&globalMutex);
    errorFlag = false;
}

}  // namespace Tovask
