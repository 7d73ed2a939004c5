/*
 * Plays a login server on loopback TCP from one background thread, where the port a client
 * connects to selects its answer and no request is read. start() binds the sockets, creates an
 * eventfd and then launches run(), which polls them all until stop() writes to that eventfd. The
 * descriptor vectors need no lock: listenFds_ changes only while no thread runs, and silent_ is
 * filled by the thread and emptied after the join. The fault and the counter can be used from
 * other threads meanwhile, so they are atomic.
 */
#include "tools/testserver/loginpeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace TestServer {

namespace {

// Keeps the low 16 bits, low byte first: 600 (0x0258) goes out as 58 02, and -3 as FD FF.
void appendLoginLe16(Bytes& out, int value) {
    const uint16_t v = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

int bindLoginListener(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    // This side closes connections first, so old ones can linger in TIME_WAIT; without this option
    // they could block binding the same port again.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Needed when port 0 was requested, since the kernel then picks the number from which the address
// ports are counted.
uint16_t boundLoginPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

// Writes all of `bytes`, giving up on an error; the client may already have gone.
void writeLoginAnswer(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

Bytes serverListBytes(const std::vector<DemoServer>& servers) {
    Bytes out;
    appendLoginLe16(out, static_cast<int>(servers.size()));
    for (const DemoServer& s : servers) {
        appendLoginLe16(out, s.number);
        appendLoginLe16(out, s.status);
        appendLoginLe16(out, s.loadOrHour);
        appendLoginLe16(out, s.minute);
    }
    return out;
}

Bytes serverAddressBytes(const DemoServer& server) {
    const std::string text = server.host + " " + std::to_string(server.port);
    if (server.host.empty() || text.size() > SERVER_ADDRESS_BYTES) return {};
    return Bytes(text.begin(), text.end());
}

LoginServerPeer::LoginServerPeer(std::vector<DemoServer> servers, uint16_t basePort)
    : servers_(std::move(servers)), requestedPort_(basePort) {}

LoginServerPeer::~LoginServerPeer() {
    stop();
}

bool LoginServerPeer::bindAll(uint16_t base) {
    // Stored before the check, so a failed bind leaves -1 in the list, which closeAll() skips. On
    // false, the sockets already opened stay for the caller to close.
    listenFds_.push_back(bindLoginListener(base));
    if (listenFds_.back() < 0) return false;
    basePort_ = boundLoginPort(listenFds_.back());
    for (const DemoServer& s : servers_) {
        const int port = basePort_ + s.number;
        // Number 0 would collide with the list port. With base 10000, server 3 gets 10003.
        if (s.number <= 0 || port > 65535) return false;
        listenFds_.push_back(bindLoginListener(static_cast<uint16_t>(port)));
        if (listenFds_.back() < 0) return false;
    }
    return true;
}

void LoginServerPeer::closeAll() {
    for (int fd : listenFds_) {
        if (fd >= 0) ::close(fd);
    }
    listenFds_.clear();
}

bool LoginServerPeer::start() {
    if (servers_.size() > 512) return false;  // more than the client's 4096-byte list buffer holds
    // With a free base port the server ports above it may be taken; a few tries find a free run.
    const int tries = requestedPort_ == 0 ? 20 : 1;
    bool bound = false;
    for (int i = 0; i < tries && !bound; ++i) {
        bound = bindAll(requestedPort_);
        // Emptying the list before the next try keeps the match between listener index and server
        // index.
        if (!bound) closeAll();
    }
    if (!bound) return false;
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd_ < 0) {
        closeAll();
        return false;
    }
    // Started last because run() copies the descriptors once, at its beginning.
    thread_ = std::thread([this] { run(); });
    return true;
}

// A repeated call, or one without a successful start, finds nothing left to join or close.
void LoginServerPeer::stop() {
    if (stopFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(stopFd_, &one, sizeof one);
        (void)ignored;
    }
    // The join must precede the closes, as the thread may still be polling these descriptors or
    // adding to silent_.
    if (thread_.joinable()) thread_.join();
    for (int fd : silent_) ::close(fd);
    silent_.clear();
    closeAll();
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
}

Bytes LoginServerPeer::listAnswer() const {
    switch (fault_.load()) {
        case LoginFault::COUNT_600: {
            Bytes out;
            appendLoginLe16(out, 600);
            out.resize(2 + 600 * 8, 0);
            return out;
        }
        case LoginFault::COUNT_MINUS_3: {
            Bytes out;
            appendLoginLe16(out, -3);
            return out;
        }
        case LoginFault::COUNT_CUT_SHORT:
            return {static_cast<uint8_t>(servers_.size())};
        case LoginFault::LIST_CUT_SHORT: {
            Bytes out = serverListBytes(servers_);
            // Four bytes per server instead of eight: with three servers, 14 of 26 bytes remain,
            // ending in the middle of the second entry.
            out.resize(2 + servers_.size() * 4);
            return out;
        }
        default:
            return serverListBytes(servers_);
    }
}

// Takes an index into servers_, not a server's number, and it must be below the list's size.
Bytes LoginServerPeer::addressAnswer(size_t server) const {
    switch (fault_.load()) {
        case LoginFault::ADDRESS_30_BYTES: {
            std::string text = servers_[server].host + " " + std::to_string(servers_[server].port);
            // Pads a shorter text with spaces and cuts a longer one.
            text.resize(SERVER_ADDRESS_BYTES, ' ');
            return Bytes(text.begin(), text.end());
        }
        case LoginFault::ADDRESS_EMPTY:
            return {};
        default:
            return serverAddressBytes(servers_[server]);
    }
}

void LoginServerPeer::run() {
    // Entry 0 is the stop eventfd, entry 1 the list port, and entry i from 2 on belongs to
    // servers_[i - 2].
    std::vector<pollfd> fds;
    fds.push_back({stopFd_, POLLIN, 0});
    for (int fd : listenFds_) fds.push_back({fd, POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listeners, so connections still waiting at stop get no answer.
        if (fds[0].revents & POLLIN) return;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // Takes one connection per ready port; if more are queued, the next poll reports that
            // port again.
            const int connection = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // Counted before the close, so that a client seeing the close also sees the count.
            ++answered_;
            if (fault_.load() == LoginFault::SILENCE) {
                silent_.push_back(connection);
                continue;
            }
            // Each answer is all the client reads; the close tells it the answer is whole.
            writeLoginAnswer(connection, i == 1 ? listAnswer() : addressAnswer(i - 2));
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        }
    }
}

}  // namespace TestServer
