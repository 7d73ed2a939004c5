#pragma once
// Exceptions, assertions and the one error report. Assertions stay active in every build.
#include <ostream>

namespace Tovask {

class Exception {
public:
    explicit Exception(const char* message) : Exception(message, nullptr, 0) {}
    Exception(const char* message, const char* file, int line)
        : message(message ? message : "Unknown error"), file(file), line(line) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    virtual ~Exception() = default;

    virtual void print(std::ostream& out) const;
    // Throws a copy of this object as its own most-derived type.
    [[noreturn]] virtual void raise() const;

    // The texts are not copied: callers pass literals or texts that outlive the exception.
    const char* message;
    const char* file;
    int line;
};

class AssertionFailure : public Exception {
public:
    AssertionFailure(const char* file, int line, const char* condition)
        : Exception("Assertion failed", file, line), condition(condition ? condition : "") {}
    AssertionFailure(const AssertionFailure&) = default;

    void print(std::ostream& out) const override;
    [[noreturn]] void raise() const override;

    const char* condition;
};

class OutOfMemory : public Exception {
public:
    OutOfMemory() : Exception("Out of memory") {}
    OutOfMemory(const char* file, int line) : Exception("Out of memory", file, line) {}
    OutOfMemory(const OutOfMemory&) = default;

    [[noreturn]] void raise() const override;
};

using ErrorHandler = void (*)(const Exception&);

// Does nothing; every failed assertion calls it first, so one breakpoint here stops at all of them.
void assertHook();
[[noreturn]] void assertionFailed(const char* file, int line, const char* condition);
void assertionWarning(const char* file, int line, const char* condition);
[[noreturn]] void outOfMemory(const char* file, int line);
// Reports to the installed handler and to the log at level ERROR, then throws the exception by its
// own type. `file` and `line` are used only when the exception has no location of its own.
[[noreturn]] void reportError(Exception& exception, const char* file, int line);
// Installs `handler` (null removes it) and returns the previous one.
ErrorHandler setErrorHandler(ErrorHandler handler);
bool getErrorFlag();
void setErrorFlag();
void clearErrorFlag();

}  // namespace Tovask

// The assertion form used everywhere.
#define TASSERT(cond)                                             \
    do {                                                          \
        if (!(cond)) {                                            \
            ::Tovask::assertHook();                               \
            ::Tovask::assertionFailed(__FILE__, __LINE__, #cond); \
        }                                                         \
    } while (0)
