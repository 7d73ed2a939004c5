// The HTTP session's worker: one at a time (a start while one runs is refused, held by a latch),
// the kept text, the handles it opens and closes, and the endpoint's failure in the debug trace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "imbrel/session/httpmanager.h"
#include "platform/registry.h"
#include "tovask/terrorlog.h"

namespace {

// Each test runs against its own registry file in a fresh temporary directory, and the debug trace
// is collected into a string. The lock covers that string because trace lines may arrive from the
// worker's thread while the test reads it.
class HttpManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/zerath_http_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The registry is one shared instance, so its old path is kept here for TearDown to put
        // back.
        saved_ = Platform::Registry::instance().path();
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
        Tovask::setDebugTraceCapture([this](int, const std::string& line) {
            std::lock_guard<std::mutex> hold(traceLock_);
            trace_ += line;
        });
    }
    void TearDown() override {
        // The capture holds this fixture's pointer, so it must be gone before the fixture is
        // destroyed.
        Tovask::setDebugTraceCapture(nullptr);
        Platform::Registry::instance().setPath(saved_);
        std::filesystem::remove_all(dir_);
    }
    std::string trace() {
        std::lock_guard<std::mutex> hold(traceLock_);
        return trace_;
    }

    std::string dir_, saved_;
    std::mutex traceLock_;
    std::string trace_;
};

TEST_F(HttpManagerTest, ASecondStartIsRefusedUntilTheWorkerEnds) {
    httpManager http;
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // The gate parks the worker mid-run. The shared future is copied into the lambda, while the
    // promise is used by reference and so must outlive the run.
    http.setWorkerGate([&entered, released] {
        entered.set_value();
        released.wait();
    });
    ASSERT_TRUE(http.start("first"));
    // Once this returns the worker is known to be inside the gate, so the checks below don't
    // depend on timing.
    entered.get_future().wait();
    EXPECT_TRUE(http.busy());
    EXPECT_FALSE(http.start("second"));
    EXPECT_EQ(http.text(), "first");
    release.set_value();
    http.wait();
    EXPECT_FALSE(http.busy());

    // The old gate would call set_value on an already satisfied promise, which throws, so it is
    // removed before the next run.
    http.setWorkerGate(nullptr);
    EXPECT_TRUE(http.start("third"));
    http.wait();
    EXPECT_EQ(http.text(), "third");
}

TEST_F(HttpManagerTest, TheWorkerOpensBothHandlesAndClosesThem) {
    httpManager http;
    // No endpoint in the settings: the built-in one.
    ASSERT_TRUE(http.start(std::string(600, 'x').c_str()));
    http.wait();
    // Overlong text is cut, not refused: 600 characters go in and 511 are kept.
    EXPECT_EQ(http.text(), std::string(511, 'x'));
    const httpManager::Report report = http.lastReport();
    EXPECT_TRUE(report.sessionOpened);
    EXPECT_TRUE(report.connected);
    EXPECT_TRUE(report.connectionClosed);
    EXPECT_TRUE(report.sessionClosed);
    EXPECT_EQ(report.agent, "test");
    EXPECT_EQ(report.endpoint, "127.0.0.1");
    EXPECT_EQ(report.port, 80);
    EXPECT_EQ(trace(), "");

    ASSERT_TRUE(Platform::Registry::instance().writeString("Software\\Quorvane\\Zerath", "httpendpoint",
                                                           "game.example"));
    // A null text is accepted and replaces the earlier one with an empty string; the same object
    // also picks up the endpoint just written.
    ASSERT_TRUE(http.start(nullptr));
    http.wait();
    EXPECT_EQ(http.text(), "");
    EXPECT_EQ(http.lastReport().endpoint, "game.example");
}

TEST_F(HttpManagerTest, AnEndpointTheConnectionCannotUseIsTraced) {
    struct Case {
        const char* endpoint;
        bool usable;
    };
    const Case cases[] = {{"", false},    {"bad host", false}, {"-lead", false}, {"tail.", false},
                          {"a/b", false}, {"10.0.0.1", true},  {"::1", true},    {"host-1.example", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        {
            // The trace accumulates, so without this a second failing case would compare two lines
            // against one.
            std::lock_guard<std::mutex> hold(traceLock_);
            trace_.clear();
        }
        httpManager http;
        const std::string endpoint = c.endpoint;
        http.setEndpointSource([endpoint] { return endpoint; });
        // Even an unusable endpoint lets the start succeed; the failure shows only in the report
        // and the trace.
        ASSERT_TRUE(http.start("x"));
        http.wait();
        const httpManager::Report report = http.lastReport();
        EXPECT_EQ(report.connected, c.usable);
        // The session is closed either way; only a made connection has one to close.
        EXPECT_TRUE(report.sessionClosed);
        EXPECT_EQ(report.connectionClosed, c.usable);
        EXPECT_EQ(trace(), c.usable ? "" : "httpManager httpSession error\n");
    }
    // The length limit lies between 253, accepted, and 254, refused. No dot is needed within those
    // 253 characters.
    EXPECT_FALSE(httpManager::validEndpoint(std::string(254, 'a')));
    EXPECT_TRUE(httpManager::validEndpoint(std::string(253, 'a')));
}

}  // namespace
