/*
 * Checks the reference count, the printed description and the deletion warning of GObject through
 * an empty subclass. Counts are moved with ref and unref and read back, and a failed check arrives
 * as a thrown Tovask::AssertionFailure. Printed text goes either to a string stream or, for the
 * warning, to std::cout, which a scoped helper redirects into a string.
 */
#include "vantrel/vGObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

using Vantrel::GObject;

namespace {

class Widget : public GObject {};

// Captures what goes to the standard output while it lives.
class CaptureStdout {
public:
    // Members are initialised in declaration order, so text_ already exists when its buffer is
    // installed. rdbuf hands back the previous buffer, which must be restored before text_ is
    // destroyed.
    CaptureStdout() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(old_); }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

std::string addressOf(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

}  // namespace

TEST(GObjectCount, UnrefAtZeroIsAnAssertion) {
    Widget w;
    try {
        w.unref();
        FAIL() << "no assertion";
    } catch (const Tovask::AssertionFailure& failure) {
        EXPECT_STREQ(failure.condition, "ref_count != 0");
        ASSERT_NE(failure.file, nullptr);
        EXPECT_NE(std::strstr(failure.file, "vGObject.h"), nullptr) << failure.file;
    }
    // The refused unref left the count at 0 and did not wrap, so the steps below go 0, 2, 1, 0.
    EXPECT_EQ(w.getRefCount(), 0);

    w.ref();
    w.ref();
    w.unref();
    EXPECT_EQ(w.getRefCount(), 1);
    w.unref();
    EXPECT_EQ(w.getRefCount(), 0);
}

TEST(GObjectPrint, FourIndentedLines) {
    Widget w;
    w.setName("torch");
    w.ref();
    std::ostringstream out;
    w.print(out, "  ");
    EXPECT_EQ(out.str(), "  Type: Widget\n  Node address: " + addressOf(&w) +
                             "\n  Reference count = 1\n  name = torch\n");
    w.unref();
}

TEST(GObjectPrint, DeletingACountedObjectWarnsAndStillDeletes) {
    CaptureStdout capture;
    { Widget quiet; }
    EXPECT_EQ(capture.str(), "");

    auto* w = new Widget;
    w->ref();
    w->ref();
    std::string address = addressOf(w);
    delete w;
    // By the time the base destructor prints, the object is only a GObject.
    EXPECT_EQ(capture.str(), "warning: deleting GObject at " + address +
                                 " with count = 2\n<\n Type: GObject\n" + " Node address: " + address +
                                 "\n Reference count = 2\n name = \n>\n");
}
