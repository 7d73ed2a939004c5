#pragma once
// A short blocking TCP exchange outside the framed game protocol: connect, read what the other side
// sends, close. Every wait is bounded by one deadline for the whole exchange, so a peer that accepts
// and then stays silent, or trickles bytes, ends as a failure instead of holding its caller.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantrel {

class PlainConnection {
public:
    enum Result { OK, CLOSED, FAILED };

    PlainConnection() = default;
    ~PlainConnection();
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    // Starts the deadline and connects to a dotted IPv4 host; false on a bad host or port, a refusal
    // or when the deadline passes first.
    bool connect(const std::string& host, long port, uint32_t timeoutMs);
    // Reads up to `size` bytes into `buffer`, waiting for the first of them until the deadline;
    // `*received` gets the count. CLOSED when the peer closed before sending any.
    Result receiveSome(uint8_t* buffer, size_t size, size_t* received);
    // Reads exactly `size` bytes: OK, CLOSED when the peer closed before all arrived, FAILED on an
    // error or the deadline.
    Result receiveExact(uint8_t* buffer, size_t size);
    void close();

private:
    bool waitFor(short events);

    int fd_ = -1;
    uint64_t deadlineNs_ = 0;
};

}  // namespace Vantrel
