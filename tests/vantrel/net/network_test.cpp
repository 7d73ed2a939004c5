/*
 * Drives the real network client against a test server in the same process, over loopback sockets.
 * Whatever the connection reports reaches a test as queued events, so a check first drains the
 * application's queue on the test's own thread, where a recording handler notes the codes, copies
 * the packets and frees them. Fixture setup turns the process-wide network, settings, packet pool
 * and error log back to a known state, and teardown undoes its changes while the handler is still
 * registered. Tests script the server's steps, pump until a condition holds, and then compare
 * events, log lines and the pool's free count, which shows leaked packets.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/waitfor.h"
#include "tools/testserver/testserver.h"
#include "tovask/terrorlog.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/runtime/vapplication.h"

using namespace Vantrel;
using TestServer::Bytes;
using TestServer::Step;

namespace {

// A copy that outlives the packet: the frame holds header and payload together, so it can be
// compared directly with the bytes the server sent.
struct Received {
    uint16_t group, type;
    Bytes frame;
};

// Stands where the game's network handler will: sends the login on 102 and returns every packet to
// the pool after copying it.
class Recorder : public EventHandler {
public:
    Recorder() : EventHandler("recorder", 2000, eventBit(EVENT_NETWORK)) {}

    // The meaning of args[1] depends on the code: a packet pointer for NET_PACKET, a reason number
    // for NET_DISCONNECTED. Dispatch happens inside drainEvents, on the thread that also does the
    // checks, so the vectors need no lock.
    bool handleEvent(Event* event) override {
        intptr_t code = event->args[0];
        codes.push_back(code);
        numbers.push_back(event->args[2]);
        // Counts packets dispatched after a disconnect seen since the last reset, whatever
        // connection number they carry. A test that posts a packet with number 0 after a
        // disconnect therefore expects 1 here, not 0.
        if (code == NET_PACKET && !disconnects.empty()) ++packetsAfterDisconnect;
        // The login goes out from inside the handler, while the connected event is being
        // dispatched, so a test that does not pump never logs in.
        if (code == NET_CONNECTED) loginSent = Network::sendLogin(1, 4);
        if (code == NET_DISCONNECTED) disconnects.push_back(event->args[1]);
        if (code == NET_PACKET) {
            // The handler owns the packet from here. Its frame bytes must be copied before the
            // delete, and without the delete the pool's free count would stay below 100 at the end
            // of the test.
            Packet* p = event->pointerArg<Packet>(1);
            packets.push_back({p->group(), p->type(), Bytes(p->frame(), p->frame() + p->length())});
            delete p;
        }
        return true;
    }

    // Needed before connecting again within one test. A disconnect left over from the previous
    // round would satisfy waitDisconnect at once, and its packets would count towards the new
    // round.
    void reset() {
        codes.clear();
        disconnects.clear();
        packets.clear();
        numbers.clear();
        packetsAfterDisconnect = 0;
        loginSent = false;
    }

    std::vector<intptr_t> codes;
    std::vector<intptr_t> numbers;  // the connection number each event carried
    int packetsAfterDisconnect = 0;
    std::vector<intptr_t> disconnects;
    std::vector<Received> packets;
    bool loginSent = false;
};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/net_errorlog_XXXXXX";
        // mkstemp creates the file and writes the final name into path. Only the name is needed,
        // so the descriptor is closed straight away.
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        logPath_ = path;
        Tovask::setErrorLogPath(logPath_);
        NetSettings::instance().reset();
        NetSettings::instance().connectBudgetMs = 3000;
        NetSettings::instance().greetingTimeoutMs = 1000;
        Network& net = Network::instance();
        // The network object outlives a single test, so the order matters: close a link left open,
        // turn keep-alives off, then drain what the close posted. The recorder is added only
        // afterwards and so sees no event of an earlier test.
        net.close();
        Network::setKeepAlive(nullptr, 0);
        Application::instance().drainEvents();
        // Emptying and refilling gives the fixed starting point, 100 free packets, that the tests
        // compare with at their end. Events still holding packets must be drained before this.
        PacketPool::clear();
        PacketPool::prefill();
        Application::instance().eventManager().add(&recorder_);
        // Taken last, so that lines written while the old link was being closed do not count as
        // lines of the test.
        logStart_ = logText().size();
    }

    // Closing and draining come before the recorder is removed, because the recorder frees the
    // packets it is handed. It is a member of the fixture, so the event manager must let go of its
    // address before the fixture is destroyed.
    void TearDown() override {
        Network::instance().close();
        Application::instance().drainEvents();
        Application::instance().eventManager().remove(&recorder_);
        // The log is pointed elsewhere before the temporary file is deleted.
        Tovask::setErrorLogPath("error.log");
        std::remove(logPath_.c_str());
        NetSettings::instance().reset();
    }

    std::string logText() {
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lines written since the test began.
    std::string newLog() { return logText().substr(logStart_); }

    // Drains first, tests the condition next and looks at the clock last. Even a timeout of 0
    // gives one drain and one check, and a condition met by the final drain still counts as
    // success.
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = testwait::LOADED_MACHINE_MS) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Application::instance().drainEvents();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void pumpFor(uint32_t ms) {
        // The condition is never true, so the loop runs for the full time and its false result is
        // expected.
        pumpUntil([] { return false; }, ms);
    }
    // Returns at once if a disconnect is already recorded, so it can be called after a close whose
    // event has been dispatched.
    bool waitDisconnect(uint32_t timeoutMs = testwait::LOADED_MACHINE_MS) {
        return pumpUntil([this] { return !recorder_.disconnects.empty(); }, timeoutMs);
    }

    // Connection text, open, and the connect command through the queue as the login screen does.
    void connectTo(uint16_t port) {
        // The text is id, tab, password, tab, then address and port separated by one blank. A
        // helper that uses ASSERT_TRUE has to return void, as this one does.
        std::string text = "abc\tabcde\t127.0.0.1 " + std::to_string(port);
        ASSERT_TRUE(Network::setConnection(text.c_str()));
        ASSERT_TRUE(Network::instance().open());
        EXPECT_EQ(Network::instance().status(), Network::OPEN);
        EventOutlet outlet(0);
        // Posting only queues the command. Nothing connects until the test next drains events,
        // which is why the status just above is still OPEN.
        outlet.postCommand(CMD_TRY_TO_CONNECT);
    }

    // The caller owns the result and normally passes it straight to Network::send, which takes it
    // over even when it returns false. The largest payload used is 4088 bytes, which with the
    // 8-byte header makes a 4096-byte frame.
    static Packet* makePacket(uint16_t group, uint16_t type, const Bytes& payload) {
        Packet* p = new Packet;
        p->setGroup(group);
        p->setType(type);
        EXPECT_TRUE(p->append(payload.data(), static_cast<uint32_t>(payload.size())));
        return p;
    }

    Recorder recorder_;
    std::string logPath_;
    size_t logStart_ = 0;
};

// Bytes step by 13 and wrap at 256, so pattern(3, 1) is 1, 14, 27. As 13 is odd, the sequence
// repeats only after 256 bytes, and a shifted, cut or mixed-up payload shows in a comparison. A
// length of 0 gives an empty payload.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// Header-only frames, each numbered by its type: 8 bytes on the wire, a whole packet block in memory.
Bytes headerFlood(size_t count) {
    Bytes out;
    // A flood of 40000 frames is 320000 bytes, so the space is taken once instead of growing frame
    // by frame.
    out.reserve(count * NET_PACKET_HEADER_SIZE);
    for (size_t i = 0; i < count; ++i) {
        // The type is the index cut to 16 bits. Numbers are therefore unique up to 65536 frames,
        // more than the largest flood used here, and a receiver can check loss, repetition and
        // order from the type alone.
        Bytes frame = TestServer::frameBytes(4, static_cast<uint16_t>(i));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

}  // namespace

// Follows one healthy connection through its whole life: greeting, login, traffic both ways,
// keep-alives, and an orderly close by the server.
TEST_F(NetworkTest, SessionFromGreetingToServerClose) {
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    // Handed over to the network by the call below; the test must not delete it.
    Packet* keepAlive = new Packet;
    keepAlive->setGroup(2);
    keepAlive->setType(10000);
    Network::setKeepAliveMs(keepAlive, 40);
    // Has to follow the call above, because setting an interval also resumes keep-alives.
    // Suspended, they cannot mix with the frames counted in the next steps.
    Network::instance().setKeepAliveSuspended(true);
    connectTo(peer.port());

    // The first event must be the connected one. Any other code in front of it fails the check on
    // codes[0].
    ASSERT_TRUE(pumpUntil([&] { return recorder_.codes.size() >= 1; }));
    EXPECT_EQ(recorder_.codes[0], NET_CONNECTED);
    EXPECT_TRUE(recorder_.loginSent);
    EXPECT_EQ(Network::instance().status(), Network::CONNECTED);
    TestServer::Login login;
    ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, &login));
    EXPECT_TRUE(login.valid) << login.error;
    EXPECT_EQ(login.id, "abc");
    EXPECT_EQ(login.password, "abcde");
    EXPECT_EQ(login.group, 1);
    EXPECT_EQ(login.type, 4);

    // Client to server, in order.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Network::send(makePacket(2, static_cast<uint16_t>(7 + i), pattern(10 * i, 1))));
    // The payloads are 0, 10 and 20 bytes long with types 7, 8 and 9, so the first is a
    // header-only frame. The login is not among the peer's frames: index 0 is the first packet
    // sent after it.
    ASSERT_TRUE(peer.waitForFrames(3, testwait::LOADED_MACHINE_MS));
    auto frames = peer.frames();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].group, 2);
        EXPECT_EQ(frames[i].type, 7 + i);
        EXPECT_EQ(frames[i].payload, pattern(10 * i, 1));
    }

    // Server to client: a header-only frame, the largest frame and a small one.
    Bytes a = TestServer::frameBytes(4, 1);
    // 4088 bytes of payload and 8 of header make exactly 4096, the longest frame the client
    // accepts.
    Bytes b = TestServer::frameBytes(4, 2, pattern(4088, 9));
    Bytes c = TestServer::frameBytes(5, 3, pattern(5, 2));
    // The pause lets the first frame travel alone, while the other two leave in a single write and
    // must be cut apart by the receiver.
    peer.perform({Step::send(a), Step::pause(20), Step::send(TestServer::concat({b, c}))});
    ASSERT_TRUE(pumpUntil([&] { return recorder_.packets.size() >= 3; }));
    EXPECT_EQ(recorder_.packets[0].frame, a);
    EXPECT_EQ(recorder_.packets[1].frame, b);
    EXPECT_EQ(recorder_.packets[2].frame, c);

    // Suspended: no keep-alive however long the link is idle.
    pumpFor(250);
    // Six intervals of 40 ms fit in the 250 ms waited, so a keep-alive that ignored the suspension
    // would have raised the count above the three frames already sent.
    EXPECT_EQ(peer.frames().size(), 3u);
    // Resumed: keep-alives every interval of idleness.
    Network::instance().setKeepAliveSuspended(false);
    // Five means the three frames sent before plus two keep-alives, which sit at indexes 3 and 4.
    ASSERT_TRUE(peer.waitForFrames(5, testwait::LOADED_MACHINE_MS));
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(peer.frames()[i].group, 2);
        EXPECT_EQ(peer.frames()[i].type, 10000);
        EXPECT_TRUE(peer.frames()[i].payload.empty());
    }
    Network::instance().setKeepAliveSuspended(true);
    // Let the peer read the last keep-alive: a close with unread bytes would be a reset, not a close.
    pumpFor(100);

    peer.perform({Step::close()});
    ASSERT_TRUE(waitDisconnect());
    // The reason number tells how the link ended. In these tests 3 is an orderly close by either
    // side, 2 a failure before any greeting arrived, 4 a broken greeting, a bad length or a reset,
    // and 5 a send queue over its limit.
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    EXPECT_EQ(Network::instance().status(), Network::CLOSED);
    // A send on a closed link fails and still takes the packet; the free count of 100 checked
    // below would otherwise be 99.
    EXPECT_FALSE(Network::send(makePacket(2, 7, {})));
    Network::instance().close();
    pumpFor(20);
    EXPECT_EQ(recorder_.disconnects.size(), 1u);  // close runs once
    EXPECT_EQ(PacketPool::freeCount(), 100u);
    EXPECT_EQ(newLog(), "");
    EXPECT_EQ(newLog().find("abcde"), std::string::npos);
}

TEST_F(NetworkTest, MisbehavingPeersEndInACleanDisconnect) {
    // Built from the word the default options use, so the shortened greetings in the table are
    // true beginnings of the one a normal peer sends.
    Bytes greeting = TestServer::greetingBytes(TestServer::Options().greetingWord);
    // Eight bytes of header and four of payload make 12, the offset that appears in the log line
    // of the case where a bad length follows this frame.
    Bytes good = TestServer::frameBytes(4, 9, pattern(4, 3));
    // The logged numbers are the length read, the offset of the frame and the bytes received. A
    // good frame of 12 followed by 8 bytes claiming 5000 gives (5000) (12) (20). The garbage DE AD
    // BE EF, read as a signed little-endian number, gives -272716322. Expected lines stop at an
    // open bracket where the next number is not fixed: sent byte by byte, a bad length may be
    // noticed after a varying number of bytes.
    struct Case {
        const char* name;
        std::vector<Step> onAccept;  // empty: the greeting
        std::vector<Step> afterLogin;
        intptr_t disconnect;
        const char* line;          // expected in the error log; empty: none
        size_t packets;            // delivered before the end
        uint32_t budgetMs = 3000;  // connect budget and greeting time; short only where they end it
    } cases[] = {
        {"length below 8",
         {},
         {Step::send(TestServer::rawLengthBytes(7, 8))},
         4,
         "Network::recvWork() packetSize (7) (0) (8) (",
         0},
        {"length 0",
         {},
         {Step::send(TestServer::rawLengthBytes(0, 12))},
         4,
         "Network::recvWork() packetSize (0) (0) (12) (",
         0},
        {"length above 4096",
         {},
         {Step::send(TestServer::rawLengthBytes(4097, 16))},
         4,
         "Network::recvWork() packetSize (4097) (0) (16) (",
         0},
        {"garbage",
         {},
         {Step::send({0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5})},
         4,
         "Network::recvWork() packetSize (-272716322) (0) (9) (",
         0},
        {"a good frame, then a bad length",
         {},
         {Step::send(TestServer::concat({good, TestServer::rawLengthBytes(5000, 8)}))},
         4,
         "Network::recvWork() packetSize (5000) (12) (20) (",
         1},
        {"bad length split byte by byte",
         {},
         {Step::sendBytewise(TestServer::rawLengthBytes(4097, 8))},
         4,
         "Network::recvWork() packetSize (4097) (0) (",
         0},
        {"stop mid-frame, then close",
         {},
         {Step::send(good), Step::send({good.begin(), good.begin() + 5}), Step::pause(50), Step::close()},
         3,
         "",
         1},
        {"abrupt close",
         {},
         {Step::send(good), Step::pause(50), Step::reset()},
         4,
         "Network::waitEvents() iErrorCode \n",
         1},
        {"close before the greeting", {Step::close()}, {}, 2, "Network::recvLoop 6\n", 0},
        {"greeting cut short, then silence",
         {Step::send({greeting.begin(), greeting.begin() + 10})},
         {},
         4,
         "Network::waitConnect() recvWork() == cFALSE \n",
         0,
         300},
        {"greeting cut short, then close",
         {Step::send({greeting.begin(), greeting.begin() + 23}), Step::close()},
         {},
         4,
         "Network::waitConnect() recvWork() == cFALSE \n",
         0},
        {"silence", {Step::pause(0)}, {}, 2, "Network::recvLoop 2\n", 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.reset();
        NetSettings::instance().connectBudgetMs = c.budgetMs;
        NetSettings::instance().greetingTimeoutMs = c.budgetMs;
        TestServer::Options options;
        options.onAccept = c.onAccept;
        options.afterLogin = c.afterLogin;
        TestServer::Peer peer(options);
        ASSERT_TRUE(peer.start());
        // Measured anew for each case, since the log file is shared and a line from an earlier
        // case could otherwise satisfy a later one.
        size_t logBefore = logText().size();
        connectTo(peer.port());
        ASSERT_TRUE(waitDisconnect());
        // Gives a second disconnect or a late packet time to show up before the counts are
        // compared.
        pumpFor(20);
        EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{c.disconnect});
        EXPECT_EQ(recorder_.packets.size(), c.packets);
        // Only complete, well-formed frames may reach the handler. The five bytes of a cut frame
        // or the start of a bad one must not appear as a packet.
        for (const Received& r : recorder_.packets) EXPECT_EQ(r.frame, good);
        std::string log = logText().substr(logBefore);
        // An empty expected text demands that the case logged nothing at all, not merely that no
        // particular line is present.
        if (*c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // A bad length leaves two lines, one where it is found and one from the caller that sees
        // the failed read. Other cases with reason 4, such as the reset or the short greeting, are
        // left out because their own line does not contain the word packetSize.
        if (c.disconnect == 4 && std::string(c.line).find("packetSize") != std::string::npos) {
            EXPECT_NE(log.find("Network::waitEvents() recvWork() == cFALSE \n"), std::string::npos) << log;
        }
        Network::instance().close();
        EXPECT_EQ(Network::instance().status(), Network::CLOSED);
        // The packets of the case must be back before the next one starts; a leak would otherwise
        // be blamed on a later case.
        EXPECT_EQ(PacketPool::freeCount(), 100u);
    }
}

TEST_F(NetworkTest, AwkwardButValidDeliveriesArriveWhole) {
    Bytes greeting = TestServer::greetingBytes(TestServer::Options().greetingWord);
    Bytes header = TestServer::frameBytes(4, 1);
    Bytes small = TestServer::frameBytes(5, 2, pattern(13, 4));
    Bytes largest = TestServer::frameBytes(4, 3, pattern(4088, 5));
    // In the first case 29 bytes of frames, 21 and 8, follow the greeting in the same write, so
    // they can be received before the login has gone out and must be kept. The last case is 12288
    // bytes in one write, three frames of the largest size that need not arrive split at frame
    // borders.
    struct Case {
        const char* name;
        std::vector<Step> onAccept;
        std::vector<Step> afterLogin;
        std::vector<Bytes> expected;
    } cases[] = {
        {"greeting and first frames in one write",
         {Step::send(TestServer::concat({greeting, small, header}))},
         {},
         {small, header}},
        {"everything byte by byte",
         {Step::sendBytewise(greeting)},
         {Step::sendBytewise(TestServer::concat({small, header, small}))},
         {small, header, small}},
        {"a header-only frame alone", {}, {Step::send(header)}, {header}},
        {"frames of 4096 bytes back to back",
         {},
         {Step::send(TestServer::concat({largest, largest, largest}))},
         {largest, largest, largest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.reset();
        TestServer::Options options;
        options.onAccept = c.onAccept;
        options.afterLogin = c.afterLogin;
        TestServer::Peer peer(options);
        ASSERT_TRUE(peer.start());
        connectTo(peer.port());
        ASSERT_TRUE(pumpUntil([&] { return recorder_.packets.size() >= c.expected.size(); }));
        TestServer::Login login;
        // Checked even though packets have arrived, because in the first case they do not depend
        // on the server having seen a login.
        ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, &login));
        EXPECT_TRUE(login.valid) << login.error;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(recorder_.packets[i].frame, c.expected[i]) << i;
        peer.perform({Step::close()});
        ASSERT_TRUE(waitDisconnect());
        EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
        // The earlier wait accepts this many or more. Comparing exactly after the disconnect, when
        // nothing further can come, shows a frame delivered twice.
        EXPECT_EQ(recorder_.packets.size(), c.expected.size());
        Network::instance().close();
        EXPECT_EQ(PacketPool::freeCount(), 100u);
    }
    EXPECT_EQ(newLog(), "");
}

TEST_F(NetworkTest, AFrameThatLiesAboutItsStringIsARefusedRead) {
    TestServer::Options options;
    // The first four bytes are the number 7 in little-endian order. The next four are a string
    // length of 2147483647, with only two bytes behind it.
    const Bytes payload = {7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y'};  // an int, then a huge count
    options.afterLogin = {Step::send(TestServer::frameBytes(4, 5, payload))};
    TestServer::Peer peer(options);
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return recorder_.packets.size() >= 1; }));
    // Lives on the stack and takes no pool block, so the free count at the end can be 100 while it
    // still exists.
    Packet p;
    // The length is 10 bytes of payload plus the 8-byte header, 18 in all.
    ASSERT_TRUE(p.assignFrame(recorder_.packets[0].frame.data(), static_cast<uint32_t>(payload.size() + 8)));
    EXPECT_EQ(p.readInt(), 7);
    char text[64];
    EXPECT_FALSE(p.readString(text, sizeof text));
    EXPECT_TRUE(p.readFailed());
    // Four bytes for the number and four for the string length have been read; the two characters
    // stay untouched.
    EXPECT_EQ(p.readCount(), 8u);
    // The frame's outer length was correct, so the false length inside it is a matter for the
    // reader of the packet and does not end the connection.
    EXPECT_EQ(Network::instance().status(), Network::CONNECTED);
    Network::instance().close();
    ASSERT_TRUE(waitDisconnect());
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, RefusedConnectReportsTheConnectingStatus) {
    // A port that was just free: nobody listens there.
    uint16_t port;
    {
        // Started only to learn a port number. It goes out of scope at the end of the block,
        // before the client tries to connect.
        TestServer::Peer probe;
        ASSERT_TRUE(probe.start());
        port = probe.port();
    }
    connectTo(port);
    ASSERT_TRUE(waitDisconnect());
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{2});
    // 111 is ECONNREFUSED on Linux, the system's answer when no socket listens on the port.
    EXPECT_NE(newLog().find("Network::waitConnect() connect error 111\n"), std::string::npos) << newLog();
    Network::instance().close();
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, FullBatchesAndLargestFramesLeaveWithoutAnotherWake) {
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    // Only the arrival of the login matters here, so no place to store it is given.
    ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, nullptr));
    // Keep-alives are off, so nothing else would wake the send thread for a packet left behind.
    EXPECT_TRUE(Network::send(makePacket(2, 1, pattern(2992, 1))));
    // With headers the three frames are 3000, 3000 and 4096 bytes, sent one right after another.
    // If the send thread went to sleep with one of them still queued, the wait for three frames
    // below would run out.
    EXPECT_TRUE(Network::send(makePacket(2, 2, pattern(2992, 2))));
    EXPECT_TRUE(Network::send(makePacket(2, 3, pattern(4088, 3))));
    ASSERT_TRUE(peer.waitForFrames(3, testwait::LOADED_MACHINE_MS));
    auto frames = peer.frames();
    EXPECT_EQ(frames[0].payload, pattern(2992, 1));
    EXPECT_EQ(frames[1].payload, pattern(2992, 2));
    EXPECT_EQ(frames[2].payload, pattern(4088, 3));
    Network::instance().close();
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, AQueueBeyondItsLimitDropsTheLinkAsASendError) {
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, nullptr));
    // The peer stops reading until the link is gone; the socket's buffers fill and the queue grows past
    // 30 packets.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared because the peer's step reads it while the test sets it, and atomic
    // because that happens on another thread. The long time limit is only a backstop; the test
    // releases the peer itself.
    peer.perform({Step::holdUntil(release, 120000)});
    // Never more than 90 packets out of the pool at once, so that it needs no heap block.
    for (int i = 0; i < 400 && Network::instance().status() == Network::CONNECTED; ++i) {
        // Holding at 90 keeps ten of the pool's 100 packets free. The status is tested here too,
        // since a queue that no longer moves after the link is dropped would otherwise keep this
        // loop waiting.
        while (Network::instance().queueLength() >= 90 &&
               Network::instance().status() == Network::CONNECTED) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The result is ignored on purpose: the link may drop between the check and the call, and
        // the packet is taken over in either case.
        Network::send(makePacket(2, 7, pattern(3000, static_cast<uint8_t>(i))));
    }
    // Kept in a variable so that the peer can be released before the assertion, which would leave
    // the test at once on failure.
    const bool dropped = waitDisconnect();
    *release = true;
    ASSERT_TRUE(dropped) << "the link was never dropped: " << Network::instance().queueLength() << " queued";
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{5});
    EXPECT_NE(newLog().find("Network::sendWork() queueSize > WRITE_QUEUE_LIMIT\n"), std::string::npos);
    Network::instance().close();
    // Packets still waiting when the link dropped must leave the queue and return to the pool,
    // which the next check confirms.
    EXPECT_EQ(Network::instance().queueLength(), 0u);
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, ReconnectingLogsInAgainWithTheNewGreeting) {
    // Each round has its own peer, port and greeting word, so the second login has to be accepted
    // after a greeting the client has not seen before.
    for (uint32_t word : {0x11111110u, 0x22222222u}) {
        SCOPED_TRACE(word);
        recorder_.reset();
        TestServer::Options options;
        options.greetingWord = word;
        TestServer::Peer peer(options);
        ASSERT_TRUE(peer.start());
        // The same session both times: open() again without a new connection text.
        if (word == 0x11111110u) {
            connectTo(peer.port());
        } else {
            std::string text = "abc\tabcde\t127.0.0.1 " + std::to_string(peer.port());
            ASSERT_TRUE(Network::setConnection(text.c_str()));
            ASSERT_TRUE(Network::instance().open());
            ASSERT_TRUE(Network::instance().open());  // a prepared, unused connection is replaced quietly
            EventOutlet(0).postCommand(CMD_TRY_TO_CONNECT);
        }
        ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
        EXPECT_TRUE(recorder_.loginSent);
        TestServer::Login login;
        ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, &login));
        EXPECT_TRUE(login.valid) << login.error;
        Network::instance().close();
        ASSERT_TRUE(waitDisconnect());
        // Exactly one disconnect is expected in the second round too, although open() ran twice
        // there: replacing the unused connection must not post an event.
        EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    }
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, CloseFromManyThreadsRunsOnce) {
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    std::vector<std::thread> closers;
    // Four threads and the test's own call make five closes racing for one connection, of which
    // one may do the work and report it.
    for (int i = 0; i < 4; ++i) closers.emplace_back([] { Network::instance().close(); });
    Network::instance().close();
    // Must come before the vector is destroyed, because destroying a thread that can still be
    // joined ends the program.
    for (auto& t : closers) t.join();
    EXPECT_TRUE(waitDisconnect()) << "five closes and no disconnect";
    pumpFor(30);  // a second disconnect, were there one, would follow the first at once
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    EXPECT_TRUE(peer.waitForClientClose(testwait::LOADED_MACHINE_MS));
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

TEST_F(NetworkTest, CommandsAndSendsOutsideAConnection) {
    // Not open: the connect command is logged and left for other handlers.
    Network::instance().close();
    // Handed directly to the handler instead of going through the queue, so its return value can
    // be checked: false means the command was not consumed.
    Event command(0, EVENT_COMMAND, CMD_TRY_TO_CONNECT, 0, 0, 0, 0);
    EXPECT_FALSE(Network::instance().handleEvent(&command));
    EXPECT_NE(newLog().find("Network::handleEvent() CMD_TRY_TO_CONNECT (status_ != OPEN) \n"),
              std::string::npos);
    Event other(0, EVENT_COMMAND, 2001, 0, 0, 0, 0);
    EXPECT_FALSE(Network::instance().handleEvent(&other));
    // Sending while not connected gives the packet back to the pool.
    EXPECT_FALSE(Network::send(makePacket(2, 7, pattern(10, 0))));
    EXPECT_EQ(PacketPool::freeCount(), 100u);
    EXPECT_FALSE(Network::sendLogin(1, 4));
    // Keep-alive settings: 0 seconds is off and suspended; any other interval resumes.
    Network::setKeepAlive(makePacket(2, 10000, {}), 20);
    // The plain setter takes seconds and the value read back is in milliseconds, so 20 becomes
    // 20000.
    EXPECT_EQ(Network::instance().keepAliveInterval(), 20000u);
    EXPECT_FALSE(Network::instance().keepAliveSuspended());
    Network::setKeepAlive(nullptr, 0);
    EXPECT_EQ(Network::instance().keepAliveInterval(), Network::KEEP_ALIVE_OFF);
    EXPECT_TRUE(Network::instance().keepAliveSuspended());
    // Long intervals stop at what poll can wait for: never wrapped short, never negative there.
    struct Interval {
        uint32_t value;
        bool seconds;
        uint32_t expected;
    } intervals[] = {
        {2147483, true, 2147483000u},
        {2147484, true, Network::KEEP_ALIVE_MAX_MS},
        {4294968, true, Network::KEEP_ALIVE_MAX_MS},  // 32-bit product: 704 ms
        {0xFFFFFFFEu, true, Network::KEEP_ALIVE_MAX_MS},
        {0x80000000u, false, Network::KEEP_ALIVE_MAX_MS},
        {0xFFFFFFFEu, false, Network::KEEP_ALIVE_MAX_MS},
    };
    for (const Interval& i : intervals) {
        if (i.seconds) {
            Network::setKeepAlive(nullptr, i.value);
        } else {
            Network::setKeepAliveMs(nullptr, i.value);
        }
        EXPECT_EQ(Network::instance().keepAliveInterval(), i.expected) << i.value;
        // Resuming depends on the interval alone; it happens even though no keep-alive packet is
        // given.
        EXPECT_FALSE(Network::instance().keepAliveSuspended());
    }
    Network::setKeepAlive(nullptr, 0);
    EXPECT_EQ(PacketPool::freeCount(), 100u);  // the given packet went back
    // The network sees every event first.
    EXPECT_EQ(Application::instance().eventManager().at(0), &Network::instance());
}

TEST_F(NetworkTest, ConnectionTextIsCheckedFieldByField) {
    // The ports try both sides of each limit: 1 and 65535 are accepted, 0 and 65536 refused. No
    // open() follows, so nothing is contacted and the accepted addresses need not exist.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"abc\tabcde\t127.0.0.1 10000", true},
        {"abc\tabcde\t10.1.2.3 65535", true},
        {"abc\tabcde\t127.0.0.1 1", true},
        {"abc\tabcde\t127.0.0.1:10000", false},  // no blank before the port
        {"abc\tabcde 127.0.0.1 10000", false},   // one tab
        {"abc", false},
        {"", false},
        {"abc\tabcde\tlocalhost 10000", false},  // names are not looked up
        {"abc\tabcde\t256.0.0.1 10000", false},
        {"abc\tabcde\t127.0.0.1 0", false},
        {"abc\tabcde\t127.0.0.1 65536", false},
        {"abc\tabcde\t127.0.0.1 12a", false},
        {"abc\tabcde\t127.0.0.1 ", false},
        {"abc\tabcde\t127.0.0.1 -5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Network::setConnection(c.text), c.ok) << c.text;
    EXPECT_FALSE(Network::setConnection(nullptr));
}

TEST_F(NetworkTest, AFloodDuringAStallWaitsInTheSocketAndArrivesWhole) {
    // On the wire this is only 320000 bytes, but each frame would occupy a whole packet once
    // received, so without a bound a stalled main thread would let memory grow far beyond the data
    // sent.
    constexpr size_t FRAMES = 40000;
    TestServer::Options options;
    options.afterLogin = {Step::send(headerFlood(FRAMES))};
    TestServer::Peer peer(options);
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    ASSERT_TRUE(recorder_.loginSent);

    // The main thread stalls, dispatching nothing, until the connection has posted as many packets as
    // it may; the server has sent far more, which must wait in the socket.
    int most = 0;
    // Unlike pumpUntil, this wait dispatches nothing, so the count of outstanding packets can only
    // rise until the receive thread stops at its bound.
    const bool full = testwait::waitFor(
        [&] {
            most = std::max(most, Application::instance().queuedCount());
            return Network::instance().outstanding() >= Network::MAX_OUTSTANDING;
        },
        testwait::LOADED_MACHINE_MS, 5);
    ASSERT_TRUE(full) << "the connection never reached its bound of posted packets: "
                      << Network::instance().outstanding() << " outstanding";
    // Sampled once more because an event may have been queued between the last sample and the
    // moment the bound was seen.
    most = std::max(most, Application::instance().queuedCount());
    EXPECT_GT(most, 0);
    EXPECT_LE(most, Network::MAX_OUTSTANDING);
    // Exactly the bound, not above it: the receive thread must stop before posting one packet too
    // many.
    EXPECT_EQ(Network::instance().outstanding(), Network::MAX_OUTSTANDING);

    // Dispatching lowers the number of outstanding packets, which lets the receive thread go on
    // reading what waited in the socket.
    ASSERT_TRUE(pumpUntil([&] { return recorder_.packets.size() >= FRAMES; }, 30000))
        << recorder_.packets.size();
    // Counted and checked once, so a failure prints one number instead of thousands of lines. As
    // type equals index, a lost, repeated or swapped frame makes this differ from 0.
    size_t misplaced = 0;
    for (size_t i = 0; i < FRAMES; ++i) misplaced += recorder_.packets[i].type != static_cast<uint16_t>(i);
    EXPECT_EQ(misplaced, 0u);
    EXPECT_EQ(recorder_.packets.size(), FRAMES);
    EXPECT_EQ(Network::instance().outstanding(), 0);
    EXPECT_EQ(Network::instance().status(), Network::CONNECTED);

    Network::instance().close();
    ASSERT_TRUE(waitDisconnect());
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    // Both pools are back at their base size.
    EXPECT_EQ(PacketPool::freeCount(), 100u);
    EXPECT_EQ(EventPool::instance().capacity(), EventPool::INITIAL_RECORDS);
    EXPECT_EQ(newLog(), "");
}

TEST_F(NetworkTest, AServerThatClosesMidFloodHasEveryFrameDeliveredFirst) {
    // More than the bound is already received when the close is read: all of it comes before 104.
    constexpr size_t FRAMES = 3 * Network::MAX_OUTSTANDING + 7;
    TestServer::Options options;
    options.afterLogin = {Step::send(headerFlood(FRAMES)), Step::close()};
    TestServer::Peer peer(options);
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    // Nothing dispatched from here until the receive thread stands at the bound with frames still to
    // cut and the server has closed its side behind them.
    ASSERT_TRUE(testwait::waitFor(
        [&] {
            // Both conditions are needed: the first shows frames still waiting to be posted, the
            // second that the server has already closed behind them.
            return Network::instance().outstanding() == Network::MAX_OUTSTANDING &&
                   peer.openConnections().empty();
        },
        testwait::LOADED_MACHINE_MS))
        << "outstanding " << Network::instance().outstanding() << ", server connections open "
        << peer.openConnections().size();
    ASSERT_TRUE(waitDisconnect());
    EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
    ASSERT_EQ(recorder_.packets.size(), FRAMES);
    EXPECT_EQ(recorder_.packets.back().type, static_cast<uint16_t>(FRAMES - 1));
    // An orderly close waits its turn behind the data. A reset behaves differently and is reported
    // ahead of queued packets, as the test after this one checks.
    EXPECT_EQ(recorder_.packetsAfterDisconnect, 0);
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}

// A reset behind more packets than one pass of the game's loop takes, with the receive thread waiting
// at its bound (frames still to post) or reading on below it: the disconnect is not left behind them.
// The first bounded pass shows it, no packet reaches a handler after it, and every packet goes back to
// the pool.
TEST_F(NetworkTest, AResetBehindAFloodIsReportedAheadOfTheQueuedPackets) {
    struct Case {
        const char* what;
        size_t frames;
        // In the first case only the bound is posted and 2 * MAX_OUTSTANDING + 7 frames remain to
        // be cut. In the second all 200 are posted, so the receive thread is free to read and
        // meets the reset there.
        int queued;  // packet events posted when the server resets
    } cases[] = {
        {"at the bound", 3 * Network::MAX_OUTSTANDING + 7, Network::MAX_OUTSTANDING},
        {"below the bound", 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_.reset();
        auto release = std::make_shared<std::atomic<bool>>(false);
        TestServer::Options options;
        // The reset waits for the flag, so it comes only after the expected number of packet
        // events has been posted.
        options.afterLogin = {Step::send(headerFlood(c.frames)),
                              Step::holdUntil(release, testwait::LOADED_MACHINE_MS), Step::reset()};
        TestServer::Peer peer(options);
        ASSERT_TRUE(peer.start());
        connectTo(peer.port());
        ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
        // Nothing is dispatched from here on until the link is seen closed.
        ASSERT_TRUE(testwait::waitFor([&] { return Network::instance().outstanding() == c.queued; },
                                      testwait::LOADED_MACHINE_MS))
            << "outstanding " << Network::instance().outstanding();
        *release = true;
        // Closed, and its disconnect posted: nothing was held back by a pass, so the disconnect is the
        // first event waiting there.
        ASSERT_TRUE(testwait::waitFor(
            [&] {
                // A closed status alone is not enough, as the disconnect event might not have been
                // placed yet. The held-back events are dispatched ahead of the queue, so one
                // waiting there will be seen first.
                return Network::instance().status() == Network::CLOSED &&
                       Application::instance().heldNetworkEvents() > 0;
            },
            testwait::LOADED_MACHINE_MS))
            << "the reset was never reported ahead: status " << Network::instance().status()
            << ", outstanding " << Network::instance().outstanding();
        // The checks below compare with this count, proving that no packet is delivered from this
        // moment on, whatever came before.
        const size_t before = recorder_.packets.size();
        // One pass with the limits on events and time that the game's loop uses. The disconnect
        // has to show within it, however many packets are queued.
        Application::instance().drainEvents(Application::NETWORK_EVENTS_PER_PASS,
                                            Application::NETWORK_PASS_BUDGET_MS);
        EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{4});
        EXPECT_EQ(recorder_.packets.size(), before);
        // The remaining packet events are still taken from the queue, but they end at the network
        // object, which frees their packets. That is why the recorder's count stays as it was
        // while the outstanding number falls to 0.
        ASSERT_TRUE(pumpUntil([] {
            return Application::instance().queuedCount() == 0 &&
                   Application::instance().heldNetworkEvents() == 0;
        }));
        EXPECT_EQ(recorder_.packetsAfterDisconnect, 0);
        EXPECT_EQ(recorder_.packets.size(), before);
        EXPECT_EQ(Network::instance().outstanding(), 0);
        EXPECT_EQ(PacketPool::freeCount(), 100u);
        Network::instance().close();
    }
}

// The packets of network events nobody will dispatch (the end of the program) go back to the pool,
// the held-back ones and the queued ones alike; other events stay queued.
TEST_F(NetworkTest, PacketsStillQueuedAtTheEndAreReleased) {
    EventOutlet outlet(0);
    // The event carries the packet as a bare pointer, so whoever takes the event must free it.
    // Connection number 0 marks events that belong to no connection.
    for (int i = 0; i < 5; ++i) outlet.postNetwork(NET_PACKET, reinterpret_cast<intptr_t>(new Packet), 0);
    // Room for one event: the first packet reaches the recorder and the other four are held back
    // for a later pass.
    Application::instance().drainEvents(1, 0xFFFFFFFFu);
    ASSERT_EQ(Application::instance().heldNetworkEvents(), 4);
    outlet.postCommand(CMD_END_SCREEN);
    outlet.postNetwork(NET_PACKET, reinterpret_cast<intptr_t>(new Packet), 0);
    outlet.postNetwork(NET_DISCONNECTED, 3, 0);
    // Shows that packets really are out of the pool at this point, so the full count below comes
    // from the release.
    EXPECT_LT(PacketPool::freeCount(), 100u);
    // Counts network events, not packets: four held back, one packet still queued and the
    // disconnect, which carries a plain number and has nothing to free.
    EXPECT_EQ(Network::instance().releaseUndelivered(), 6);
    EXPECT_EQ(PacketPool::freeCount(), 100u);
    EXPECT_EQ(Application::instance().heldNetworkEvents(), 0);
    EXPECT_EQ(Application::instance().queuedCount(), 1) << "the command stays";
    EXPECT_EQ(recorder_.packets.size(), 1u);
    Application::instance().drainEvents();
}

TEST_F(NetworkTest, NoPacketEventOfAConnectionAfterItsDisconnect) {
    // Queued behind the disconnect: the network object drops it and releases its packet.
    {
        TestServer::Peer peer;
        ASSERT_TRUE(peer.start());
        connectTo(peer.port());
        ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
        // Identifies the connection. It is taken from the connected event and must not be 0, the
        // number of events that no connection posted.
        const intptr_t number = recorder_.numbers.at(0);
        EXPECT_NE(number, 0);
        Network::instance().close();
        ASSERT_TRUE(waitDisconnect());
        EXPECT_EQ(recorder_.numbers.back(), number);
        EventOutlet outlet(0);
        outlet.postNetwork(NET_PACKET, reinterpret_cast<intptr_t>(new Packet), number);
        // An event that no connection posted passes untouched.
        outlet.postNetwork(NET_PACKET, reinterpret_cast<intptr_t>(new Packet), 0);
        Application::instance().drainEvents();
        EXPECT_EQ(recorder_.packets.size(), 1u);
        // The one packet counted is the one with number 0. The one carrying the closed
        // connection's number never reached the recorder, yet its memory is back, as the next
        // check shows.
        EXPECT_EQ(recorder_.packetsAfterDisconnect, 1);
        EXPECT_EQ(PacketPool::freeCount(), 100u);
    }
    // Closed from another thread in the middle of a flood, while the main thread dispatches.
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        recorder_.reset();
        TestServer::Options options;
        options.afterLogin = {Step::send(headerFlood(40000))};
        TestServer::Peer peer(options);
        ASSERT_TRUE(peer.start());
        connectTo(peer.port());
        // The close moves later with each round, from 200 packets in the first to 1600 in the
        // fifteenth, so it meets the flood at different points.
        ASSERT_TRUE(pumpUntil([&] { return recorder_.packets.size() >= 200u + 100u * round; }));
        std::thread closer([] { Network::instance().close(); });
        ASSERT_TRUE(waitDisconnect());
        closer.join();
        // Packets the receive thread had already posted get a chance to be dispatched, so a
        // wrongly delivered one would be counted.
        pumpFor(20);
        EXPECT_EQ(recorder_.disconnects, std::vector<intptr_t>{3});
        EXPECT_EQ(recorder_.packetsAfterDisconnect, 0);
        // One number throughout the round: an event left over from the previous connection would
        // carry another.
        for (intptr_t n : recorder_.numbers) EXPECT_EQ(n, recorder_.numbers.front());
        EXPECT_EQ(PacketPool::freeCount(), 100u);
    }
}

TEST_F(NetworkTest, AServerThatStopsReadingShowsAsAStallUntilItReadsAgain) {
    // Shortened before connecting so the stall is reported soon; teardown puts the settings back.
    NetSettings::instance().sendStallMs = 300;
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    connectTo(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return !recorder_.codes.empty(); }));
    ASSERT_TRUE(peer.waitForLogin(testwait::LOADED_MACHINE_MS, nullptr));
    EXPECT_FALSE(Network::instance().sendStalled());
    EXPECT_EQ(Network::instance().sendWaitedMs(), 0u);

    // The peer stops reading; the client keeps a few packets queued, far below the queue's limit, until
    // the socket's buffers are full and the wait is seen.
    auto release = std::make_shared<std::atomic<bool>>(false);
    peer.perform({Step::holdUntil(release, 120000)});
    size_t sent = 0;
    // The condition also does the sending. Each call adds at most one packet, and only while fewer
    // than four are queued, so the queue limit is not reached. The cap of 2000 packets, about 6 MB
    // with headers, stops the test from sending without end if no stall is seen.
    const bool stalled = pumpUntil([&] {
        if (Network::instance().sendStalled()) return true;
        if (Network::instance().queueLength() < 4 && sent < 2000) {
            Network::send(makePacket(2, 7, pattern(3000, static_cast<uint8_t>(sent))));
            ++sent;
        }
        return false;
    });
    *release = true;
    ASSERT_TRUE(stalled) << sent << " packets sent, " << Network::instance().queueLength() << " queued";
    EXPECT_EQ(Network::instance().status(), Network::CONNECTED);
    // A short queue and a live link set a stall apart from the overflow tested earlier: the client
    // reports that it is waiting but does not disconnect.
    EXPECT_LE(Network::instance().queueLength(), 4u);
    EXPECT_GE(Network::instance().sendWaitedMs(), 300u);

    // Reading again, the peer takes every packet, whole and in order, and the stall is over.
    ASSERT_TRUE(peer.waitForFrames(sent, testwait::LOADED_MACHINE_MS))
        << peer.frames().size() << " of " << sent;
    ASSERT_TRUE(pumpUntil([] { return !Network::instance().sendStalled(); }));
    const auto frames = peer.frames();
    size_t wrong = 0;
    // The seed is the index cut to 8 bits, the same as when sending, so neighbouring packets
    // differ and a lost or swapped one is counted as wrong.
    for (size_t i = 0; i < sent; ++i) wrong += frames[i].payload != pattern(3000, static_cast<uint8_t>(i));
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Network::instance().status(), Network::CONNECTED);

    // A closed link waits for nothing.
    Network::instance().close();
    // The waiting time must fall back to 0 with the link, or the next connection would begin as if
    // it were stalled.
    EXPECT_FALSE(Network::instance().sendStalled());
    EXPECT_EQ(Network::instance().sendWaitedMs(), 0u);
    EXPECT_EQ(PacketPool::freeCount(), 100u);
}
