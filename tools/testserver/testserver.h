#pragma once
// A loopback stand-in for the game server: it listens on 127.0.0.1, greets each connection, checks the
// scrambled login, records the frames the client sends and plays scripted steps, well-behaved or not
// (bytes one at a time, bad length fields, garbage, silence, a stop mid-frame, an abrupt close).
// Every size it reads from the client is checked before use.
//
// Several clients may be connected at once, each served on a thread of its own. The newest connection
// is the current one: the waits, the recorded frames and `perform` are about it; `performOn` reaches
// any connection by the number the rules see in each login and frame.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestServer {

using Bytes = std::vector<uint8_t>;

struct Frame {
    uint16_t group = 0;
    uint16_t type = 0;
    Bytes payload;
    // The connection it came on (1 for the first accepted).
    int connection = 0;
};

// The frame header's bytes, and the largest whole frame a client takes: a length field past it makes
// the client drop the connection.
constexpr size_t FRAME_HEADER_BYTES = 8;
constexpr size_t MAX_FRAME_BYTES = 4096;

// A whole frame: length (header included), group, type, payload.
Bytes frameBytes(uint16_t group, uint16_t type, const Bytes& payload = {});
// The 24-byte greeting whose first value word is `word`.
Bytes greetingBytes(uint32_t word);
// `size` bytes whose first four hold `lengthField`, whatever the real size.
Bytes rawLengthBytes(uint32_t lengthField, size_t size);
Bytes concat(std::initializer_list<Bytes> parts);

struct Step {
    enum Kind { SEND, SEND_BYTEWISE, PAUSE, HOLD, CLOSE, RESET };
    Kind kind = SEND;
    Bytes bytes;
    uint32_t ms = 0;
    std::shared_ptr<std::atomic<bool>> release;

    static Step send(Bytes bytes) { return {SEND, std::move(bytes), 0, nullptr}; }
    // One byte per write, a millisecond apart, so that the client meets every split.
    static Step sendBytewise(Bytes bytes) { return {SEND_BYTEWISE, std::move(bytes), 0, nullptr}; }
    static Step pause(uint32_t ms) { return {PAUSE, {}, ms, nullptr}; }
    // Neither reads nor sends until `release` is set, or `limitMs` passed (a test that never set it).
    static Step holdUntil(std::shared_ptr<std::atomic<bool>> release, uint32_t limitMs) {
        return {HOLD, {}, limitMs, std::move(release)};
    }
    // An orderly close (FIN).
    static Step close() { return {CLOSE, {}, 0, nullptr}; }
    // An abrupt close (RST).
    static Step reset() { return {RESET, {}, 0, nullptr}; }
};

struct Login;

struct Options {
    uint16_t port = 0;  // 0: any free port
    uint32_t greetingWord = 0x5EED1234;
    // The shared login values; the defaults are the client's.
    uint32_t keyAddend;
    uint32_t scrambleSelector;
    // Played when a connection is accepted; by default the greeting alone.
    std::vector<Step> onAccept;
    bool defaultGreeting = true;
    // Played after a valid login.
    std::vector<Step> afterLogin;
    // When set, decides what follows any login (valid or not) in place of `afterLogin`.
    std::function<std::vector<Step>(const Login&)> loginRule;
    // When set, answers each frame after the login; runs on the peer's thread, outside its lock.
    std::function<std::vector<Step>(const Frame&)> frameRule;

    Options();
};

struct Login {
    int connection = 0;
    bool valid = false;
    uint16_t group = 0;
    uint16_t type = 0;
    std::string id;
    std::string password;
    std::string error;
};

class Peer {
public:
    explicit Peer(Options options = Options());
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Listens and starts serving; false when the socket cannot be had.
    bool start();
    void stop();
    uint16_t port() const { return port_; }

    // Plays steps on the current connection (after what is already queued); steps asked for before
    // any connection wait for the next one.
    void perform(std::vector<Step> steps);
    // Plays steps on the given connection; nothing when it is closed or unknown.
    void performOn(int connection, std::vector<Step> steps);
    // The connections still open.
    std::vector<int> openConnections();
    // Whether the connection is open and has played every step asked of it: nothing queued and
    // nothing being played. A sender that paces itself by the client's reading waits for it.
    bool drained(int connection);

    // Waits for the client's login frame; false on time-out.
    bool waitForLogin(uint32_t timeoutMs, Login* login);
    // Waits until `count` frames came after the login.
    bool waitForFrames(size_t count, uint32_t timeoutMs);
    std::vector<Frame> frames();
    // Waits until the client has closed the current connection.
    bool waitForClientClose(uint32_t timeoutMs);
    // What the peer found wrong in the client's bytes, if anything.
    std::string protocolError();
    int acceptedCount();

private:
    struct Connection {
        int id = 0;
        int fd = -1;
        int wakeFd = -1;
        bool open = true;
        bool loginSeen = false;
        std::deque<Step> queue;
        // Steps taken from the queue and not yet played.
        bool playing = false;
        Bytes inbox;
        std::thread thread;
    };

    void run();
    void serve(Connection* connection);
    void play(int fd, const std::vector<Step>& steps, bool* open);
    bool parse(Connection* connection);
    Login checkLogin(const uint8_t* frame, uint32_t length) const;
    void wake(int fd);

    Options options_;
    int listenFd_ = -1;
    int commandFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;

    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    // Steps for the current connection asked for before it was taken.
    std::deque<Step> pending_;
    std::vector<std::unique_ptr<Connection>> connections_;
    int current_ = 0;
    // The current connection's record.
    bool loginSeen_ = false;
    Login login_;
    std::vector<Frame> frames_;
    bool clientClosed_ = false;
    std::string error_;
    int accepted_ = 0;
};

}  // namespace TestServer
