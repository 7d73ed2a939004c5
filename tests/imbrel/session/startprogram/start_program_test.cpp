// What a start on a display that stops answering ends in: a window the X server shows, or status 1
// with a message naming the display, never a program drawing into nothing. A forwarder in front of
// the private X server answers only its first connections, so that the display check finds the
// display and the real start does not; and clients started one after another and side by side on
// a server that resets whenever its last client leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/programrun.h"

namespace {

using programrun::ProgramRun;
using programrun::waitFor;

// A TCP display ("127.0.0.1:N") that passes its first `answered` connections on to the X server of
// $DISPLAY and closes every later one at once, or, with `holdLater`, keeps every later one waiting
// unanswered until release().
class DisplayForwarder {
public:
    explicit DisplayForwarder(int answered, bool holdLater = false)
        : answered_(answered), holdLater_(holdLater) {}
    ~DisplayForwarder() { stop(); }

    bool start() {
        const char* real = std::getenv("DISPLAY");
        if (real == nullptr || real[0] != ':') return false;
        serverSocket_ = std::string("/tmp/.X11-unix/X") +
                        std::string(real + 1).substr(0, std::string(real + 1).find('.'));
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) return false;
        for (int number = 150; number < 400; ++number) {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(6000 + number));
            if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                display_ = "127.0.0.1:" + std::to_string(number);
                break;
            }
        }
        if (display_.empty() || listen(listener_, 16) != 0) return false;
        acceptor_ = std::thread([this] { acceptLoop(); });
        return true;
    }
    void stop() {
        if (stopping_.exchange(true)) return;
        if (acceptor_.joinable()) acceptor_.join();
        if (listener_ >= 0) close(listener_);
        for (std::thread& t : pumps_) t.join();
    }
    const std::string& display() const { return display_; }
    int connections() const { return connections_.load(); }
    int held() {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(held_.size());
    }
    // The held connections go on to the server, and so does every later one.
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        holdLater_ = false;
        answered_ = std::numeric_limits<int>::max();
        for (int client : held_) forward(client);
        held_.clear();
    }

private:
    int connectServer() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, serverSocket_.c_str(), sizeof addr.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard<std::mutex> hold(lock_);
            if (connections_++ >= answered_) {
                if (holdLater_)
                    held_.push_back(client);
                else
                    close(client);
                continue;
            }
            forward(client);
        }
        for (int client : held_) close(client);
    }
    // Under lock_.
    void forward(int client) {
        const int server = connectServer();
        if (server < 0) {
            close(client);
            return;
        }
        pumps_.emplace_back([this, client, server] { pump(client, server); });
    }
    void pump(int a, int b) {
        char buf[65536];
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!stopping_) {
            if (poll(p, 2, 50) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(p[i].fd, buf, sizeof buf);
                closed = n <= 0 || !writeAll(p[1 - i].fd, buf, static_cast<size_t>(n));
            }
            if (closed) break;
        }
        close(a);
        close(b);
    }
    static bool writeAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            // The far end may have closed already (the client ends while the display still talks):
            // that ends this pump, not the test process.
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int answered_;
    bool holdLater_;
    std::mutex lock_;
    std::vector<int> held_;
    std::string serverSocket_;
    std::string display_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

class StartProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        // The error path's boxes go to standard error: a box on a display that answers again would
        // wait for a click nobody gives.
        setenv("ZERATH_HEADLESS", "1", 1);
    }
    // The program in its own run folder, without data: the window comes up all the same.
    static ProgramRun::Options inRunFolder(const ProgramRun& run) {
        ProgramRun::Options options;
        options.folder = run.dir();
        return options;
    }
    // A start ended in a mapped window or in status 1 naming why: anything else fails.
    static void expectWindowOrCleanEnd(ProgramRun& run, const std::string& which) {
        if (run.awaitWindow()) return;
        ASSERT_TRUE(run.ended()) << which << ": running after 30 s without a mapped window\n"
                                 << run.errText();
        EXPECT_EQ(1, run.exitCode()) << which << "\n" << run.errText();
        EXPECT_NE(std::string::npos, run.errText().find("Zerath could not start: no display"))
            << which << "\n"
            << run.errText();
    }
};

TEST_F(StartProgramTest, ADisplayThatStopsAnsweringEndsTheStartWithItsName) {
    // 0: the display check finds nobody; 2: the check is answered (SDL's X11 driver opens two
    // connections), the window's own start is not.
    for (const int answered : {0, 2}) {
        SCOPED_TRACE("connections answered: " + std::to_string(answered));
        DisplayForwarder forwarder(answered);
        ASSERT_TRUE(forwarder.start());
        ProgramRun run("start_forwarded_" + std::to_string(answered));
        const std::string realDisplay = std::getenv("DISPLAY");
        setenv("DISPLAY", forwarder.display().c_str(), 1);
        const bool launched = run.launch(inRunFolder(run));
        setenv("DISPLAY", realDisplay.c_str(), 1);
        ASSERT_TRUE(launched);
        const int status = run.waitExit(60000);
        EXPECT_EQ(1, status) << run.errText();
        EXPECT_NE(std::string::npos,
                  run.errText().find("Zerath could not start: no display: the X display \"" +
                                     forwarder.display() + "\" does not answer"))
            << run.errText();
        EXPECT_GT(forwarder.connections(), answered) << "the start never asked for the display again";
    }
}

// Whether the process has a SIGTERM sent to it and not yet taken by its handler.
bool termPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
            if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) return true;
    return false;
}

// SIGTERM as the window opens (the window's own display connection held unanswered until the signal
// is taken, so that it comes before the window is there, whatever the machine's load) ends the start
// there, status 0: not after the login screen has loaded its pictures and drawn a frame.
TEST_F(StartProgramTest, SigtermAsTheWindowOpensEndsTheStartBeforeTheLoginScreen) {
    DisplayForwarder forwarder(2, true);
    ASSERT_TRUE(forwarder.start());
    ProgramRun run("start_sigterm");
    const std::string realDisplay = std::getenv("DISPLAY");
    setenv("DISPLAY", forwarder.display().c_str(), 1);
    // The demo's data: the login screen has its pictures to load.
    const bool launched = run.launch(ProgramRun::Options{});
    setenv("DISPLAY", realDisplay.c_str(), 1);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(waitFor([&] { return run.ended() || forwarder.held() > 0; }, 120000)) << run.errText();
    ASSERT_TRUE(run.signal(SIGTERM)) << "ended before its window, status " << run.exitCode() << "\n"
                                     << run.errText();
    const pid_t pid = run.pid();
    EXPECT_TRUE(waitFor([&] { return run.ended() || !termPending(pid); }, 60000))
        << "the signal was not taken";
    forwarder.release();
    EXPECT_EQ(0, run.waitExit(120000)) << run.errText();
    EXPECT_NE(std::string::npos,
              run.errText().find("start: ended by a termination request before the login screen was shown"))
        << run.errText();
}

TEST_F(StartProgramTest, StartsOnAResettingServerEndInAWindowOrStatusOne) {
    // One after another: the previous client is gone and this process lets go of the server at
    // each start, so the server resets whenever the start's display check is its only client.
    for (int i = 0; i < 4; ++i) {
        ProgramRun run("start_row_" + std::to_string(i));
        ASSERT_TRUE(run.launch(inRunFolder(run)));
        XProbe::disconnect();
        expectWindowOrCleanEnd(run, "start " + std::to_string(i) + " in a row");
    }
    // Side by side.
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<ProgramRun>("start_side_" + std::to_string(i)));
        ASSERT_TRUE(runs.back()->launch(inRunFolder(*runs.back())));
    }
    XProbe::disconnect();
    for (size_t i = 0; i < runs.size(); ++i)
        expectWindowOrCleanEnd(*runs[i], "start " + std::to_string(i) + " side by side");
}

}  // namespace
