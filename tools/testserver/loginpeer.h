#pragma once
// The login server's two plain-TCP answers, outside the framed game protocol: the server list on the
// base port (a signed 16-bit count, then 8-byte entries) and, on the base port plus a server's number,
// that server's "host port" text followed by a close.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tools/testserver/gamepeer.h"

namespace TestServer {

constexpr uint16_t LOGIN_SERVER_PORT = 10000;
constexpr size_t SERVER_ADDRESS_BYTES = 30;

// The list as sent: count, then per server its number, status, load or opening hour, minute.
Bytes serverListBytes(const std::vector<DemoServer>& servers);
// The address text of one server, without a terminator; empty when it would not fit in 30 bytes.
Bytes serverAddressBytes(const DemoServer& server);

// Ways the login server can break its answers, for the client's failure paths. The list faults apply
// to the list port, the address faults to every address port, SILENCE to both.
enum class LoginFault {
    NONE,
    COUNT_600,         // a count above what the client's buffer holds, and 600 entries
    COUNT_MINUS_3,     // a negative count
    COUNT_CUT_SHORT,   // one byte of the count, then a close
    LIST_CUT_SHORT,    // the count, half the entries, then a close
    SILENCE,           // accepts and never writes nor closes
    ADDRESS_30_BYTES,  // exactly 30 bytes of address text and no terminator
    ADDRESS_EMPTY,     // closes without a byte
};

class LoginServerPeer {
public:
    // A base port of 0 picks a free one whose server ports are free as well (for tests).
    explicit LoginServerPeer(std::vector<DemoServer> servers, uint16_t basePort = LOGIN_SERVER_PORT);
    ~LoginServerPeer();
    LoginServerPeer(const LoginServerPeer&) = delete;
    LoginServerPeer& operator=(const LoginServerPeer&) = delete;

    // False when a port cannot be had or a server number leaves the port range.
    bool start();
    void stop();
    uint16_t basePort() const { return basePort_; }
    // Connections answered so far, list and address alike.
    int answered() const { return answered_.load(); }
    // Takes effect with the next connection.
    void setFault(LoginFault fault) { fault_.store(fault); }
    // The answers as the current fault makes them (NONE: the list or the server's address).
    Bytes listAnswer() const;
    Bytes addressAnswer(size_t server) const;

private:
    bool bindAll(uint16_t base);
    void closeAll();
    void run();

    std::vector<DemoServer> servers_;
    uint16_t requestedPort_;
    uint16_t basePort_ = 0;
    // listenFds_[0] is the list port; listenFds_[i + 1] the address port of servers_[i].
    std::vector<int> listenFds_;
    int stopFd_ = -1;
    std::thread thread_;
    std::atomic<int> answered_{0};
    std::atomic<LoginFault> fault_{LoginFault::NONE};
    // Connections held open by SILENCE until stop.
    std::vector<int> silent_;
};

}  // namespace TestServer
