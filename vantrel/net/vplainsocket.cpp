/*
 * Runs a short TCP exchange on a non-blocking socket, using poll to make it behave as a blocking
 * one. Connecting fixes a single deadline on the steady clock, and later waits measure what is
 * left of it, so time spent connecting is no longer available for receiving. A failed receive
 * leaves the socket open until close, the next connect or destruction.
 */
#include "vantrel/net/vplainsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace Vantrel {

namespace {

uint64_t plainSocketNow() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

PlainConnection::~PlainConnection() {
    close();
}

void PlainConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    // The value -1 marks no socket, so a repeated close does nothing and a reused descriptor
    // number is not closed by mistake.
    fd_ = -1;
}

// The real clock, not the game's: tests that move the game's clock must not stretch or cut the
// time a socket may wait.
bool PlainConnection::waitFor(short events) {
    for (;;) {
        const uint64_t now = plainSocketNow();
        if (now >= deadlineNs_) return false;
        // Rounded up, so 1500000 ns waits 2 ms; rounding down would turn the last fraction into
        // zero-length polls that spin.
        const uint64_t leftMs = (deadlineNs_ - now + 999999) / 1000000;
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(leftMs > 0x7FFFFFFF ? 0x7FFFFFFF : leftMs));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // An error or hang-up on the socket also counts as ready, so callers learn the real
        // outcome from the call that follows. A timeout loops back to the clock test.
        if (n > 0) return true;
    }
}

bool PlainConnection::connect(const std::string& host, long port, uint32_t timeoutMs) {
    close();
    deadlineNs_ = plainSocketNow() + static_cast<uint64_t>(timeoutMs) * 1000000u;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port < 1 || port > 65535 || host.empty() ||
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return false;
    address.sin_port = htons(static_cast<uint16_t>(port));
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINPROGRESS || !waitFor(POLLOUT)) {
        close();
        return false;
    }
    // Writable only means the connection attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        close();
        return false;
    }
    return true;
}

PlainConnection::Result PlainConnection::receiveSome(uint8_t* buffer, size_t size, size_t* received) {
    *received = 0;
    if (fd_ < 0) return FAILED;
    // A zero-size recv would return 0 and be mistaken for the peer closing.
    if (size == 0) return OK;
    for (;;) {
        if (!waitFor(POLLIN)) return FAILED;
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return OK;
        }
        if (n == 0) return CLOSED;
        // These three errors mean no data yet despite the poll, so the loop waits again within the
        // same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return FAILED;
    }
}

PlainConnection::Result PlainConnection::receiveExact(uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        size_t n = 0;
        const Result r = receiveSome(buffer + done, size - done, &n);
        // Bytes already received stay in the buffer, but their number is not reported.
        if (r != OK) return r;
        done += n;
    }
    return OK;
}

}  // namespace Vantrel
