#include "tovask/tassert.h"

#include "tovask/tlog.h"
#include "tovask/tthread.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace Tovask {

namespace {

Mutex globalMutex;
ErrorHandler errorHandler = nullptr;
bool errorFlag = false;

struct GlobalMutexLifetime {
    GlobalMutexLifetime() { globalMutex.create(); }
    ~GlobalMutexLifetime() { globalMutex.close(); }
} globalMutexLifetime;

// Each printed line becomes its own log message, so a sink sees the report line by line.
void logPrintout(const Exception& exception, LogLevel level, char* buffer, int length) {
    std::ostringstream text;
    exception.print(text);
    LogStream stream(buffer, length);
    stream.setLevel(level);
    std::istringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) {
        stream << line;
        stream.flush();
    }
}

}  // namespace

void Exception::print(std::ostream& out) const {
    out << message << '\n';
    if (file) out << "Location: " << file << ", line " << line << '\n';
}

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
