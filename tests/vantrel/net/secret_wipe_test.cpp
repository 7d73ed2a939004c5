// Copies of the password must be cleared before their memory is given back or left behind. Heap
// blocks are watched through this program's own operator new and delete: each block records its
// size, and a delete finds any block that still holds the watched text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "tools/testserver/testserver.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/net/vsession.h"
#include "vantrel/runtime/vapplication.h"

namespace {

// Keeps the blocks aligned for any type operator new may be asked for.
constexpr size_t BLOCK_HEADER = alignof(std::max_align_t);

std::atomic<const char*> watchedText{nullptr};
std::atomic<int> freedHoldingText{0};

void* takeBlock(size_t size) {
    void* raw = std::malloc(size + BLOCK_HEADER);
    if (!raw) return nullptr;
    *static_cast<size_t*>(raw) = size;
    return static_cast<char*>(raw) + BLOCK_HEADER;
}

void giveBlock(void* block) {
    if (!block) return;
    char* raw = static_cast<char*>(block) - BLOCK_HEADER;
    const char* text = watchedText.load();
    if (text && memmem(block, *reinterpret_cast<size_t*>(raw), text, std::strlen(text)) != nullptr)
        ++freedHoldingText;
    std::free(raw);
}

// Watches for the text while it lives; the text itself sits outside the heap.
class FreedBlockWatch {
public:
    explicit FreedBlockWatch(const char* text) {
        freedHoldingText = 0;
        watchedText = text;
    }
    ~FreedBlockWatch() { watchedText = nullptr; }
    int freedHolding() const { return freedHoldingText.load(); }
};

}  // namespace

void* operator new(size_t size) {
    void* block = takeBlock(size);
    if (!block) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return takeBlock(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return takeBlock(size);
}
void operator delete(void* block) noexcept {
    giveBlock(block);
}
void operator delete[](void* block) noexcept {
    giveBlock(block);
}
void operator delete(void* block, size_t) noexcept {
    giveBlock(block);
}
void operator delete[](void* block, size_t) noexcept {
    giveBlock(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    giveBlock(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    giveBlock(block);
}

using namespace Vantrel;

TEST(SecretWipe, ConnectionTextCopiesAreClearedOnEveryReturn) {
    static const char password[] = "Pw-7c1d-Secret";
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"someone\tPw-7c1d-Secret\t127.0.0.1 10000", true},
        {"someone\tPw-7c1d-Secret 127.0.0.1 10000", false},   // one tab
        {"someone\tPw-7c1d-Secret\t127.0.0.1:10000", false},  // no blank
        {"someone\tPw-7c1d-Secret\t127.0.0.1 99999", false},  // port
        {"someone\tPw-7c1d-Secret\tlocalhost 10000", false},  // host
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FreedBlockWatch watch(password);
        EXPECT_EQ(Network::setConnection(c.text), c.ok);
        // The session built from the text goes too: its login packet holds the password.
        EXPECT_FALSE(Network::setConnection(""));
        EXPECT_EQ(watch.freedHolding(), 0);
    }
}

TEST(SecretWipe, TheScrambledLoginFrameIsNotKeptAfterSending) {
    NetSettings::instance().reset();
    TestServer::Peer peer;
    ASSERT_TRUE(peer.start());
    std::string text = "someone\tPw-7c1d-Secret\t127.0.0.1 " + std::to_string(peer.port());
    ASSERT_TRUE(Network::setConnection(text.c_str()));
    ASSERT_TRUE(Network::instance().open());
    EventOutlet(0).postCommand(CMD_TRY_TO_CONNECT);
    Application::instance().drainEvents();
    bool connected = false;
    for (int i = 0; i < 2500 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        connected = Network::instance().status() == Network::CONNECTED;
    }
    ASSERT_TRUE(connected);
    ASSERT_TRUE(Network::sendLogin(1, 4));
    TestServer::Login login;
    ASSERT_TRUE(peer.waitForLogin(2000, &login));
    EXPECT_EQ(login.password, "Pw-7c1d-Secret");

    // The same frame as it went on the wire, made from the same greeting.
    SessionContext session;
    ASSERT_TRUE(session.buildLogin("someone", "Pw-7c1d-Secret"));
    TestServer::Bytes greeting = TestServer::greetingBytes(TestServer::Options().greetingWord);
    ASSERT_TRUE(session.receiveGreeting(greeting.data(), greeting.size()));
    Packet frame;
    ASSERT_TRUE(session.makeLoginFrame(1, 4, &frame));

    Network::instance().close();  // the threads are joined: the object can be read as it is
    Application::instance().drainEvents();
    const Network& network = Network::instance();
    const void* found = memmem(&network, sizeof network, frame.frame() + NET_PACKET_HEADER_SIZE,
                               frame.length() - NET_PACKET_HEADER_SIZE);
    EXPECT_EQ(found, nullptr);
    Network::setConnection("");
}
