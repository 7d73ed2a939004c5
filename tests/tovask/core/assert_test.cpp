/*
 * Exercises how errors are printed, thrown, logged and handed to a handler, mostly by reading back
 * the messages a log sink received. A sink starts receiving as soon as it is constructed, so each
 * test that checks the log declares one before provoking the error. Global operator new is
 * replaced so that one test can refuse memory to its own thread while the report is made. The
 * error handler and the error flag outlive a single test, so the tests that change them expect a
 * clean start and put the state back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "tovask/tassert.h"
#include "tovask/tlog.h"

namespace {

// While set, this thread's heap allocations through operator new fail as they would with memory gone.
thread_local bool refuseHeap = false;

}  // namespace

// gcc pairs the free() below with whatever allocation it inlines from, and takes these replacements'
// own malloc/free pairing for a mismatched delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Zero bytes are raised to one because malloc(0) may return null, which would be mistaken for
// exhausted memory. The flag is tested first, so a refusing thread gets bad_alloc however much
// memory is left, while other threads go on allocating.
void* operator new(size_t size) {
    if (refuseHeap) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    // Forwards to the single-object form so that array allocations obey refuseHeap too.
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
// The size is not needed by free(). The sized forms are replaced along with the plain ones so that
// blocks from malloc always go back to free.
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

struct Message {
    int level;
    std::string text;
};

class CollectingSink : public Tovask::LogSink {
public:
    void write(const char*, int level, const char* text, int length) override {
        // The text is copied by its length, without relying on a terminator. Both the string and
        // the vector may allocate, so this sink cannot serve while refuseHeap is set.
        messages.push_back({level, std::string(text, static_cast<size_t>(length))});
    }
    std::vector<Message> messages;
};

std::string printed(const Tovask::Exception& e) {
    std::ostringstream out;
    e.print(out);
    return out.str();
}

// The offset holds only while guardedValue's header is the single line between this constant and
// the TASSERT. Inserting anything there, even a comment, moves the assertion and breaks the line
// checks below.
constexpr int ASSERT_LINE = __LINE__ + 2;
int guardedValue(int n) {
    TASSERT(n >= 0);
    return n * 2;
}

TEST(Exceptions, PrintForms) {
    EXPECT_EQ(printed(Tovask::Exception(nullptr)), "Unknown error\n");
    EXPECT_EQ(printed(Tovask::Exception("boom", "f.cpp", 7)), "boom\nLocation: f.cpp, line 7\n");
    EXPECT_EQ(printed(Tovask::AssertionFailure("g.cpp", 3, nullptr)),
              "Assertion failed\nLocation: g.cpp, line 3\nCondition: \n");
    EXPECT_EQ(printed(Tovask::OutOfMemory()), "Out of memory\n");
}

TEST(Exceptions, RaiseThrowsMostDerivedTypeThroughBaseReference) {
    Tovask::AssertionFailure failure("a.cpp", 1, "x");
    // A plain throw through this reference would copy just the Exception part. raise() has to
    // throw the object's own type, which the catch for the derived type proves.
    const Tovask::Exception& base = failure;
    EXPECT_THROW(base.raise(), Tovask::AssertionFailure);
    Tovask::OutOfMemory oom;
    const Tovask::Exception& base2 = oom;
    EXPECT_THROW(base2.raise(), Tovask::OutOfMemory);
    try {
        base2.raise();
    } catch (const Tovask::Exception& e) {
        EXPECT_STREQ(e.message, "Out of memory");
    }
}

TEST(Assertions, FailedAssertionReportsThreeLinesThenThrows) {
    CollectingSink sink;
    // A condition that holds must neither throw nor log: the count of three messages below leaves
    // no room for one from this call.
    EXPECT_EQ(guardedValue(4), 8);
    try {
        guardedValue(-1);
        FAIL() << "assertion did not throw";
    } catch (const Tovask::AssertionFailure& e) {
        EXPECT_STREQ(e.condition, "n >= 0");
        EXPECT_EQ(e.line, ASSERT_LINE);
    }
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].text, "Assertion failed");
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(sink.messages[1].text.rfind("Location: ", 0), 0u);
    EXPECT_NE(sink.messages[1].text.find(", line " + std::to_string(ASSERT_LINE)), std::string::npos);
    EXPECT_EQ(sink.messages[2].text, "Condition: n >= 0");
    for (const Message& m : sink.messages) EXPECT_EQ(m.level, Tovask::LOG_ERROR);
}

TEST(Assertions, ReportErrorUsesFallbackLocationOnlyWhenMissing) {
    CollectingSink sink;
    Tovask::Exception plain("plain");
    // The fallback is written into the passed exception itself, which is why the object can be
    // inspected after the throw.
    EXPECT_THROW(Tovask::reportError(plain, "fallback.cpp", 24), Tovask::Exception);
    EXPECT_STREQ(plain.file, "fallback.cpp");
    EXPECT_EQ(plain.line, 24);

    Tovask::Exception located("located", "own.cpp", 5);
    EXPECT_THROW(Tovask::reportError(located, "fallback.cpp", 24), Tovask::Exception);
    EXPECT_STREQ(located.file, "own.cpp");
    EXPECT_EQ(located.line, 5);
}

TEST(Assertions, OutOfMemoryAndWarning) {
    CollectingSink sink;
    EXPECT_THROW(Tovask::outOfMemory("m.cpp", 9), Tovask::OutOfMemory);
    // Two messages, text and location: unlike an assertion, running out of memory has no condition
    // to report.
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[0].text, "Out of memory");
    sink.messages.clear();
    Tovask::assertionWarning("w.cpp", 2, "ok");  // returns: no throw
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].level, Tovask::LOG_WARNING);
}

// Keeps what it is sent in fixed storage, so it works while the heap is refused.
class FixedSink : public Tovask::LogSink {
public:
    void write(const char*, int, const char* text, int length) override {
        // The precision keeps the read within length and snprintf cuts at 127 characters plus the
        // terminator. Messages past the fourth are counted but not stored, so the total stays
        // exact.
        if (count < 4) std::snprintf(lines[count], sizeof lines[count], "%.*s", length, text);
        ++count;
    }
    char lines[4][128] = {};
    int count = 0;
};

// Reporting that memory is gone must not itself need memory: the report is formatted on the stack
// and still reaches the log, and the OutOfMemory (not a bad_alloc) is what comes out.
TEST(Assertions, ReportingWorksWithTheHeapGone) {
    FixedSink sink;
    // Results are noted in a plain array and checked once the heap is back, since the test macros
    // may allocate themselves.
    enum Outcome { NOTHING, OUT_OF_MEMORY, BAD_ALLOC, ASSERTION } outcome[2] = {NOTHING, NOTHING};
    refuseHeap = true;
    try {
        Tovask::outOfMemory("heap.cpp", 12);
    } catch (const Tovask::OutOfMemory&) {
        outcome[0] = OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        outcome[0] = BAD_ALLOC;
    }
    try {
        guardedValue(-2);
    } catch (const Tovask::AssertionFailure&) {
        outcome[1] = ASSERTION;
    } catch (const std::bad_alloc&) {
        outcome[1] = BAD_ALLOC;
    }
    refuseHeap = false;
    EXPECT_EQ(outcome[0], OUT_OF_MEMORY);
    EXPECT_EQ(outcome[1], ASSERTION);
    // Two messages from outOfMemory and three from the failed assertion make five, of which the
    // sink stored the first four.
    ASSERT_EQ(sink.count, 5);
    EXPECT_STREQ(sink.lines[0], "Out of memory");
    EXPECT_STREQ(sink.lines[1], "Location: heap.cpp, line 12");
    EXPECT_STREQ(sink.lines[2], "Assertion failed");
}

int handlerCalls = 0;
const char* handlerSaw = nullptr;
void countingHandler(const Tovask::Exception& e) {
    ++handlerCalls;
    // Only the pointer is kept, and the test reads it after the exception is gone, so the message
    // text must outlive the exception.
    handlerSaw = e.message;
}
// Does nothing; it gives the swap test a second handler with a different address.
void otherHandler(const Tovask::Exception&) {}

TEST(Assertions, ErrorHandlerIsCalledAndSwapped) {
    EXPECT_EQ(Tovask::setErrorHandler(countingHandler), nullptr);
    // The handler returns normally, and the exception must still be thrown afterwards.
    EXPECT_THROW(guardedValue(-5), Tovask::AssertionFailure);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_STREQ(handlerSaw, "Assertion failed");
    EXPECT_EQ(Tovask::setErrorHandler(otherHandler), countingHandler);
    // Removes the last handler, so later tests do not run with one installed.
    EXPECT_EQ(Tovask::setErrorHandler(nullptr), otherHandler);
}

TEST(Assertions, ErrorFlag) {
    EXPECT_FALSE(Tovask::getErrorFlag());
    Tovask::setErrorFlag();
    EXPECT_TRUE(Tovask::getErrorFlag());
    Tovask::clearErrorFlag();
    EXPECT_FALSE(Tovask::getErrorFlag());
}

}  // namespace
