/*
 * Runs a scripted TCP peer whose frames start with a little-endian length. One thread accepts
 * connections and gives each a thread of its own, which plays the opening steps and then polls two
 * descriptors: an eventfd that says steps were queued, and the client's socket. Bytes from the
 * socket gather in the connection's inbox, are cut into frames, and the first frame is judged as
 * the login. Callers and threads share their state under one mutex and signal progress through one
 * condition variable, while steps and rules run with the mutex released because they may sleep or
 * block.
 */
#include "tools/testserver/testserver.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "vantrel/net/vnetsettings.h"

namespace TestServer {

namespace {

constexpr uint32_t HEADER = FRAME_HEADER_BYTES;
constexpr uint32_t MAX_FRAME = MAX_FRAME_BYTES;

// Each byte is widened before its shift, since a promoted int shifted by 24 could run into the
// sign bit. Bytes 18 00 00 00 give 24.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A string of the login payload: a count of at least 1 that fits what is left, text ending in NUL.
bool takeString(const uint8_t* payload, uint32_t size, uint32_t* at, std::string* out) {
    // `*at` never passes `size`, so this subtraction cannot wrap, and a huge count cannot overflow
    // the comparison below either.
    if (size - *at < 4) return false;
    uint32_t count = le32(payload + *at);
    *at += 4;
    // The count includes the final NUL: "abc" is stored as 04 00 00 00 61 62 63 00, which yields
    // three characters and moves `*at` by 8. An empty string has count 1.
    if (count == 0 || count > size - *at) return false;
    if (payload[*at + count - 1] != 0) return false;
    out->assign(reinterpret_cast<const char*>(payload + *at), count - 1);
    *at += count;
    // A NUL inside the text also fails, though `out` has been filled by then.
    return out->find('\0') == std::string::npos;
}

}  // namespace

Bytes frameBytes(uint16_t group, uint16_t type, const Bytes& payload) {
    Bytes out;
    // The length counts the header itself, so a 3-byte payload gives 11. Nothing here holds it to
    // MAX_FRAME.
    put32(out, static_cast<uint32_t>(HEADER + payload.size()));
    put16(out, group);
    put16(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes greetingBytes(uint32_t word) {
    Bytes out;
    // 24 is the 8-byte header plus four 4-byte words. Of those words, only the first has a part in
    // unscrambling the login.
    put32(out, 24);
    put16(out, 0);
    put16(out, 0);
    put32(out, word);
    put32(out, 0x0BADF00D);
    put32(out, 0x00C0FFEE);
    put32(out, 0x12345678);
    return out;
}

Bytes rawLengthBytes(uint32_t lengthField, size_t size) {
    // A size under 4 is raised to 4 so that the length field fits. Length 7 with size 8 gives 07
    // 00 00 00 and four filler bytes.
    Bytes out(size < 4 ? 4 : size, 0x5A);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(lengthField >> (8 * i));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The settings are read once, here; a later change to them does not reach an Options that already
// exists.
Options::Options()
    : keyAddend(Vantrel::NetSettings::instance().keyAddend.load()),
      scrambleSelector(Vantrel::NetSettings::instance().scrambleSelector.load()) {}

Peer::Peer(Options options) : options_(std::move(options)) {}

Peer::~Peer() {
    stop();
}

bool Peer::start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t size = sizeof address;
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The eventfd must exist before the thread starts, because `run` polls it from its first pass.
    commandFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
    return true;
}

// An eventfd adds up its writes, so several wakes may be seen as one. The reader therefore takes
// the whole queue each time.
void Peer::wake(int fd) {
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t ignored = ::write(fd, &one, sizeof one);
    (void)ignored;
}

// Steps already being played are not cut short, so this can last as long as a running pause or
// hold. A second call, such as the destructor's, finds nothing left to do.
void Peer::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        // `run` checks `stopping_` under the same lock before it adds a connection, so each one is
        // either woken here or refused there.
        for (auto& c : connections_) wake(c->wakeFd);
    }
    wake(commandFd_);
    // The accept thread is joined first; after that the list no longer changes and can be walked
    // without the lock. Holding the lock while joining would deadlock with a connection thread
    // that needs it to finish.
    if (thread_.joinable()) thread_.join();
    // The accept loop is over: no connection is added any more.
    for (auto& c : connections_) {
        if (c->thread.joinable()) c->thread.join();
        if (c->wakeFd >= 0) ::close(c->wakeFd);
        c->wakeFd = -1;
    }
    connections_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (commandFd_ >= 0) ::close(commandFd_);
    listenFd_ = commandFd_ = -1;
}

void Peer::perform(std::vector<Step> steps) {
    std::lock_guard<std::mutex> hold(lock_);
    Connection* current = nullptr;
    for (auto& c : connections_)
        if (c->id == current_ && c->open) current = c.get();
    if (current == nullptr) {
        // Steps also wait here when the current connection has already closed; the next one
        // accepted takes them in `serve`.
        for (Step& s : steps) pending_.push_back(std::move(s));
        return;
    }
    for (Step& s : steps) current->queue.push_back(std::move(s));
    wake(current->wakeFd);
}

void Peer::performOn(int connection, std::vector<Step> steps) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : connections_) {
        if (c->id != connection || !c->open) continue;
        for (Step& s : steps) c->queue.push_back(std::move(s));
        wake(c->wakeFd);
    }
}

std::vector<int> Peer::openConnections() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int> ids;
    // Closed connections stay in the list until `stop`, so the flag has to be checked.
    for (auto& c : connections_)
        if (c->open) ids.push_back(c->id);
    return ids;
}

bool Peer::drained(int connection) {
    std::lock_guard<std::mutex> hold(lock_);
    // `serve` empties the queue and sets `playing` in one hold of the lock, so steps on their way
    // from queue to socket never look finished.
    for (auto& c : connections_)
        if (c->id == connection) return c->open && c->queue.empty() && !c->playing;
    return false;
}

// A login that failed its check also ends the wait, so the caller must look at `valid`. One that
// came earlier on the current connection returns at once.
bool Peer::waitForLogin(uint32_t timeoutMs, Login* login) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return loginSeen_; }))
        return false;
    if (login) *login = login_;
    return true;
}

// The count is for the current connection and starts again from zero when a new one is accepted.
bool Peer::waitForFrames(size_t count, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return frames_.size() >= count; });
}

std::vector<Frame> Peer::frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
}

// The flag is set when a receive reports the end or an error; a close or reset step played by this
// side does not set it.
bool Peer::waitForClientClose(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return clientClosed_; });
}

// Holds the latest bad frame length from any connection and is not cleared by a new one. Faults in
// a login are told in `Login::error` instead.
std::string Peer::protocolError() {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

int Peer::acceptedCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return accepted_;
}

void Peer::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        pollfd fds[2] = {{commandFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            // The counter must be read, or poll would keep returning at once for the same wake.
            uint64_t v;
            ssize_t ignored = ::read(commandFd_, &v, sizeof v);
            (void)ignored;
        }
        if (!(fds[1].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int yes = 1;
        // Without this the system may merge small writes, and steps that send single bytes would
        // lose their splits.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Numbers start at 1, so the initial `current_` of 0 matches no connection.
        connection->id = ++accepted_;
        current_ = connection->id;
        // The old record is wiped in the same hold of the lock that changes `current_`, so a
        // waiter cannot take the previous client's login or frames for the new one's.
        clientClosed_ = false;
        loginSeen_ = false;
        login_ = Login();
        frames_.clear();
        // The pointer stays good when the vector grows, because the vector holds unique_ptrs, and
        // the object lives until `stop` has joined its thread.
        Connection* c = connection.get();
        connections_.push_back(std::move(connection));
        c->thread = std::thread([this, c] { serve(c); });
        changed_.notify_all();
    }
}

void Peer::serve(Connection* connection) {
    bool open = true;
    std::vector<Step> greeting = options_.onAccept;
    // Any `onAccept` steps replace the greeting; with none and `defaultGreeting` off, nothing is
    // sent.
    if (greeting.empty() && options_.defaultGreeting)
        greeting.push_back(Step::send(greetingBytes(options_.greetingWord)));
    play(connection->fd, greeting, &open);
    {
        // Steps asked for before this connection was taken.
        std::vector<Step> early;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // If a newer connection was accepted during the greeting, the waiting steps are left
            // for that one.
            if (connection->id == current_) {
                early.assign(pending_.begin(), pending_.end());
                pending_.clear();
            }
        }
        play(connection->fd, early, &open);
    }
    while (open) {
        pollfd fds[2] = {{connection->wakeFd, POLLIN, 0}, {connection->fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            ssize_t ignored = ::read(connection->wakeFd, &v, sizeof v);
            (void)ignored;
            std::vector<Step> steps;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) break;
                steps.assign(connection->queue.begin(), connection->queue.end());
                connection->queue.clear();
                connection->playing = true;
            }
            // Played without the lock: a pause or a full socket would otherwise stall `perform`
            // and the waits.
            play(connection->fd, steps, &open);
            {
                std::lock_guard<std::mutex> hold(lock_);
                connection->playing = false;
            }
            if (!open) break;
        }
        // Hang-ups and errors go to `parse` as well, where the receive tells how the connection
        // ended.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!parse(connection)) {
                open = false;
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Marked closed before the descriptor is, so that `perform` and `performOn` stop queueing
        // steps here.
        connection->open = false;
    }
    if (connection->fd >= 0) ::close(connection->fd);
    connection->fd = -1;
}

void Peer::play(int fd, const std::vector<Step>& steps, bool* open) {
    for (const Step& s : steps) {
        // Steps after a close or reset are dropped.
        if (!*open) return;
        switch (s.kind) {
            case Step::SEND:
                sendAll(fd, s.bytes.data(), s.bytes.size());
                break;
            case Step::SEND_BYTEWISE:
                for (uint8_t b : s.bytes) {
                    // Leaves only the loop over bytes; the steps that follow are still played.
                    if (!sendAll(fd, &b, 1)) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                break;
            case Step::PAUSE:
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            case Step::HOLD: {
                // The steady clock keeps the limit right when the system time is changed. During
                // the hold this thread reads nothing, so what the client sends stays in the socket
                // buffers.
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.ms);
                while (!s.release->load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                break;
            }
            case Step::CLOSE:
                ::shutdown(fd, SHUT_RDWR);
                *open = false;
                break;
            case Step::RESET: {
                // Lingering for zero seconds makes the later close in `serve` drop unsent data and
                // send RST. A shutdown here would send FIN first.
                linger now{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                *open = false;
                break;
            }
        }
    }
}

// Reads what the client sent and takes every complete frame; false when the connection is over.
bool Peer::parse(Connection* connection) {
    uint8_t chunk[8192];
    // The socket is blocking, so MSG_DONTWAIT keeps a wake with nothing to read from hanging this
    // thread.
    ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (connection->id == current_) clientClosed_ = true;
        }
        changed_.notify_all();
        return false;
    }
    std::vector<Step> afterLogin;
    std::vector<Frame> fresh;
    Login seen;
    bool loginNow = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const bool current = connection->id == current_;
        Bytes& inbox = connection->inbox;
        inbox.insert(inbox.end(), chunk, chunk + n);
        size_t at = 0;
        while (inbox.size() - at >= 4) {
            uint32_t length = le32(inbox.data() + at);
            // Lengths 8 to 4096 pass. The lower bound makes the header bytes readable and
            // guarantees that `at` moves forward.
            if (length < HEADER || length > MAX_FRAME) {
                error_ = "frame length " + std::to_string(length) + " at offset " + std::to_string(at);
                // After a bad length the next frame's start is unknown, so the buffered bytes are
                // dropped. The connection stays open, and the next bytes received are read as a
                // new frame.
                inbox.clear();
                at = 0;
                break;
            }
            if (inbox.size() - at < length) break;
            const uint8_t* f = inbox.data() + at;
            // The first whole frame counts as the login whatever its group and type, and even a
            // failed one makes the later frames ordinary.
            if (!connection->loginSeen) {
                seen = checkLogin(f, length);
                seen.connection = connection->id;
                connection->loginSeen = true;
                loginNow = true;
                if (current) {
                    login_ = seen;
                    loginSeen_ = true;
                }
                if (seen.valid && !options_.loginRule) afterLogin = options_.afterLogin;
            } else {
                Frame frame;
                frame.connection = connection->id;
                frame.group = static_cast<uint16_t>(f[4] | f[5] << 8);
                frame.type = static_cast<uint16_t>(f[6] | f[7] << 8);
                frame.payload.assign(f + HEADER, f + length);
                // The copy for the rule must come before the move below, which empties `frame`.
                if (options_.frameRule) fresh.push_back(frame);
                if (current) frames_.push_back(std::move(frame));
            }
            at += length;
        }
        // An unfinished frame stays for the next read: with frames of 11 and 12 bytes and 3 bytes
        // more, 23 are erased and 3 kept.
        inbox.erase(inbox.begin(), inbox.begin() + static_cast<long>(at));
    }
    changed_.notify_all();
    bool open = true;
    // The rules are called with the lock released, so they may call methods such as `performOn`
    // that take it.
    if (loginNow && options_.loginRule) afterLogin = options_.loginRule(seen);
    // The login's answer goes out before the answers to frames that came in the same read.
    play(connection->fd, afterLogin, &open);
    for (const Frame& frame : fresh) {
        if (!open) break;
        play(connection->fd, options_.frameRule(frame), &open);
    }
    return open;
}

Login Peer::checkLogin(const uint8_t* frame, uint32_t length) const {
    Login login;
    login.group = static_cast<uint16_t>(frame[4] | frame[5] << 8);
    login.type = static_cast<uint16_t>(frame[6] | frame[7] << 8);
    // `parse` has checked that the length is at least the header's, so this cannot wrap.
    uint32_t size = length - HEADER;
    Bytes payload(frame + HEADER, frame + length);
    // Written apart from the client's own routine, so that a mistake there shows here.
    uint32_t key = options_.greetingWord + options_.keyAddend;
    // The inverted key is used when the low five bits of key and selector together equal 1: key
    // 0x21 with selector 0x1F gives 1, so the word is 0xFFFFFFDE.
    uint32_t word = ((key & options_.scrambleSelector) & 0x1F) == 1 ? ~key : key;
    // The word's bytes repeat from the lowest: 0x11223344 is applied as 44 33 22 11, then 44
    // again. The work is done on a copy, so the inbox keeps the bytes as received.
    for (uint32_t k = 0; k < size; ++k) payload[k] ^= static_cast<uint8_t>(word >> (8 * (k % 4)));
    uint32_t at = 0;
    // The password comes before the id, and `at` carries the position from one to the other. An
    // empty payload fails on the first string.
    if (!takeString(payload.data(), size, &at, &login.password) ||
        !takeString(payload.data(), size, &at, &login.id)) {
        login.error = "login strings do not parse";
    } else if (at != size) {
        login.error = "login has " + std::to_string(size - at) + " bytes after the id";
    } else {
        login.valid = true;
    }
    return login;
}

}  // namespace TestServer
