// The loopback peer serving two clients at once: each gets its own greeting and answers, the rules
// see which connection a frame came on, and steps reach one chosen connection only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../support/waitfor.h"
#include "tools/testserver/testserver.h"

namespace {

using TestServer::Bytes;

int connectToPeer(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly `n` bytes; fewer when the peer sends nothing for `quietMs` (a limit a loaded machine
// keeps, unless the caller expects nothing).
Bytes readBytes(int fd, size_t n, int quietMs = testwait::LOADED_MACHINE_MS) {
    Bytes out;
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0) break;
        uint8_t buf[256];
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

TEST(PeerConnections, TwoClientsAreServedAtOnceAndStepsReachTheChosenOne) {
    TestServer::Options options;
    // Each frame after the login is answered on its own connection with that connection's number.
    options.frameRule = [](const TestServer::Frame& f) {
        return std::vector<TestServer::Step>{
            TestServer::Step::send(TestServer::frameBytes(9, static_cast<uint16_t>(f.connection)))};
    };
    TestServer::Peer peer(options);
    ASSERT_TRUE(peer.start());
    const int first = connectToPeer(peer.port());
    ASSERT_GE(first, 0);
    EXPECT_EQ(readBytes(first, 24).size(), 24u);
    const int second = connectToPeer(peer.port());
    ASSERT_GE(second, 0);
    EXPECT_EQ(readBytes(second, 24).size(), 24u) << "the second client is greeted while the first stays";

    // Any first frame counts as the login; the second frame gets the answer.
    const Bytes login = TestServer::frameBytes(1, 1, Bytes(4, 0));
    const Bytes request = TestServer::frameBytes(2, 99);
    for (int fd : {second, first}) {
        ASSERT_EQ(::send(fd, login.data(), login.size(), 0), static_cast<ssize_t>(login.size()));
        ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    }
    const Bytes one = readBytes(first, 8), two = readBytes(second, 8);
    ASSERT_EQ(one.size(), 8u);
    ASSERT_EQ(two.size(), 8u);
    EXPECT_EQ(one[6], 1);
    EXPECT_EQ(two[6], 2);
    // The newest connection is the current one.
    ASSERT_TRUE(peer.waitForFrames(1, testwait::LOADED_MACHINE_MS));
    EXPECT_EQ(peer.frames()[0].connection, 2);
    EXPECT_EQ(peer.openConnections(), (std::vector<int>{1, 2}));

    peer.performOn(1, {TestServer::Step::send(TestServer::frameBytes(7, 7))});
    EXPECT_EQ(readBytes(first, 8), TestServer::frameBytes(7, 7));
    EXPECT_TRUE(readBytes(second, 8, 200).empty());

    ::close(first);
    EXPECT_TRUE(
        testwait::waitFor([&] { return peer.openConnections().size() == 1; }, testwait::LOADED_MACHINE_MS))
        << "the peer never saw the first client close";
    EXPECT_EQ(peer.openConnections(), (std::vector<int>{2}));
    ::close(second);
    peer.stop();
}

}  // namespace
