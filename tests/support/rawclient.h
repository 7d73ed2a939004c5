/*
 * Speaks the test server's wire protocol over a plain blocking socket. Received bytes collect in
 * one inbox buffer, which the login step and the frame reader both consume from the front, so
 * bytes read past what one call needed wait for the next. Login has to come before any frame
 * reading, because it removes the 24-byte greeting that would otherwise be parsed as a frame
 * header.
 */
#pragma once
// A raw game client for the test peer over loopback: the greeting, the scrambled login, then whole
// frames both ways, waited for with a time limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace testsupport {

// Little-endian fields of a frame or payload, its group and type, and its payload.
inline int32_t bytesI32(const TestServer::Bytes& b, size_t at) {
    // Copying with memcpy allows any offset, aligned or not, and takes the host's byte order.
    // Nothing checks bounds: the caller ensures at + 4 bytes exist.
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline int16_t bytesI16(const TestServer::Bytes& b, size_t at) {
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
inline float bytesF32(const TestServer::Bytes& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint16_t frameGroup(const TestServer::Bytes& frame) {
    // Low byte first: bytes 0x34, 0x12 at offsets 4 and 5 give 0x1234.
    return static_cast<uint16_t>(frame[4] | frame[5] << 8);
}
inline uint16_t frameType(const TestServer::Bytes& frame) {
    return static_cast<uint16_t>(frame[6] | frame[7] << 8);
}
inline TestServer::Bytes payloadOf(const TestServer::Bytes& frame) {
    return TestServer::Bytes(frame.begin() + 8, frame.end());
}

// A raw client: greeting, scrambled login, then frames both ways.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            // A failed connect shows up later, as false from login and send.
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Keeps the destructor from closing the same descriptor number again.
        fd_ = -1;
    }
    bool login(const std::string& id, const std::string& password) {
        if (!fill(24, 5000)) return false;
        uint32_t word;
        std::memcpy(&word, inbox_.data() + 8, 4);
        inbox_.erase(inbox_.begin(), inbox_.begin() + 24);
        const TestServer::Options options;
        const uint32_t key = word + options.keyAddend;
        // The scramble is the key itself, or its complement when the low five bits left by the
        // selector mask equal 1.
        const uint32_t scramble = ((key & options.scrambleSelector) & 0x1F) == 1 ? ~key : key;
        TestServer::Bytes payload;
        // Password goes first, then id. Each is a four-byte little-endian length that counts the
        // closing zero, then the text: "abc" becomes 4 0 0 0 a b c 0.
        for (const std::string* s : {&password, &id}) {
            const uint32_t n = static_cast<uint32_t>(s->size() + 1);
            for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(n >> (8 * i)));
            payload.insert(payload.end(), s->begin(), s->end());
            payload.push_back(0);
        }
        // The XOR covers the length fields too, and its four-byte pattern runs on across both
        // strings without restarting.
        for (size_t k = 0; k < payload.size(); ++k)
            payload[k] ^= static_cast<uint8_t>(scramble >> (8 * (k % 4)));
        return send(TestServer::frameBytes(1, 4, payload));
    }
    bool send(const TestServer::Bytes& frame) {
        // MSG_NOSIGNAL turns a write to a closed peer into a false result instead of a SIGPIPE
        // that would end the test program. A partial write also counts as failure.
        return fd_ >= 0 &&
               ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // Frames until one of group/type came (it included), within the time; the rest stay queued. The
    // frames passed over on the way are added to `passed` where given.
    std::optional<TestServer::Bytes> until(uint16_t group, uint16_t type, uint32_t timeoutMs = 5000,
                                           std::vector<TestServer::Bytes>* passed = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (inbox_.size() >= 8) {
                uint32_t length;
                std::memcpy(&length, inbox_.data(), 4);
                // The length includes the 8-byte header, so 8 means an empty payload. A length out
                // of range stays in the inbox, so later calls fail on it too.
                if (length < 8 || length > 65536) return std::nullopt;
                if (inbox_.size() < length) break;
                TestServer::Bytes frame(inbox_.begin(), inbox_.begin() + length);
                inbox_.erase(inbox_.begin(), inbox_.begin() + length);
                if (frameGroup(frame) == group && frameType(frame) == type) return frame;
                if (passed != nullptr) passed->push_back(std::move(frame));
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Asking for one byte more than is held returns on any new data, and the loop then
            // tries again for a whole frame.
            if (left.count() <= 0 || !fill(inbox_.size() + 1, static_cast<uint32_t>(left.count())))
                return std::nullopt;
        }
    }

private:
    // Reads until the inbox holds at least `size` bytes, possibly more. Returns false on timeout,
    // error or a closed peer, keeping whatever had arrived.
    bool fill(size_t size, uint32_t timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (inbox_.size() < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            uint8_t buf[4096];
            const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
            if (got <= 0) return false;
            inbox_.insert(inbox_.end(), buf, buf + got);
        }
        return true;
    }

    int fd_ = -1;
    TestServer::Bytes inbox_;
};

}  // namespace testsupport
