// Copies of the password must be cleared before their memory is given back or left behind. Heap
// blocks are watched through this program's own operator new and delete: each block records its
// size, and a delete finds any block that still holds the watched text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "../../support/waitfor.h"
#include "tools/testserver/testserver.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/net/vsession.h"
#include "vantrel/runtime/vapplication.h"

namespace {

// Each block starts with its size and its links in the list of live blocks; the header keeps the
// block aligned for any type operator new may be asked for.
struct BlockHeader {
    size_t size;
    BlockHeader* prev;
    BlockHeader* next;
};
constexpr size_t BLOCK_HEADER = (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

std::atomic<const char*> watchedText{nullptr};
std::atomic<int> freedHoldingText{0};
// Every block handed out and not yet given back, newest first.
BlockHeader* liveBlocks = nullptr;
std::atomic_flag liveLock = ATOMIC_FLAG_INIT;

class LiveHold {
public:
    LiveHold() {
        while (liveLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~LiveHold() { liveLock.clear(std::memory_order_release); }
};

void* takeBlock(size_t size) {
    void* raw = std::malloc(size + BLOCK_HEADER);
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    header->prev = nullptr;
    {
        LiveHold hold;
        header->next = liveBlocks;
        if (liveBlocks) liveBlocks->prev = header;
        liveBlocks = header;
    }
    return static_cast<char*>(raw) + BLOCK_HEADER;
}

void giveBlock(void* block) {
    if (!block) return;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - BLOCK_HEADER);
    const char* text = watchedText.load();
    if (text && memmem(block, header->size, text, std::strlen(text)) != nullptr) ++freedHoldingText;
    {
        LiveHold hold;
        if (header->prev) header->prev->next = header->next;
        if (header->next) header->next->prev = header->prev;
        if (liveBlocks == header) liveBlocks = header->next;
    }
    std::free(header);
}

// Live heap blocks holding the text at this moment.
int liveBlocksHolding(const char* text) {
    const size_t length = std::strlen(text);
    int found = 0;
    LiveHold hold;
    for (BlockHeader* b = liveBlocks; b; b = b->next) {
        if (memmem(reinterpret_cast<char*>(b) + BLOCK_HEADER, b->size, text, length) != nullptr) ++found;
    }
    return found;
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
    ASSERT_TRUE(testwait::waitFor([] { return Network::instance().status() == Network::CONNECTED; },
                                  testwait::LOADED_MACHINE_MS, 2));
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

// After the login exchange (the frame written, or the connection gone without it) the plain password
// is nowhere in memory the program still owns: not in the session's login packet on the heap, not in
// the network object. The peer that read it is gone before the heap is searched.
TEST(SecretWipe, NoPlainPasswordIsKeptOnceTheLoginIsOver) {
#if defined(__SANITIZE_THREAD__)
    // The scan reads every live heap block, some of which the network threads are writing while the
    // connection goes on: by design a race for the thread checker, which the other builds run.
    GTEST_SKIP() << "the heap scan races the network threads by design";
#endif
    static const char password[] = "Pw-93ab-Hidden";
    NetSettings::instance().reset();
    struct Case {
        const char* name;
        bool greet;  // false: the server closes before its greeting, so no login frame is ever made
    } cases[] = {{"login written", true}, {"closed before the greeting", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TestServer::Options options;
            if (!c.greet) {
                options.defaultGreeting = false;
                options.onAccept = {TestServer::Step::close()};
            }
            TestServer::Peer peer(options);
            ASSERT_TRUE(peer.start());
            char text[96];
            std::snprintf(text, sizeof text, "someone\t%s\t127.0.0.1 %d", password, peer.port());
            ASSERT_TRUE(Network::setConnection(text));
            std::memset(text, 0, sizeof text);
            ASSERT_EQ(liveBlocksHolding(password), 1);  // the session's packet, until the login is over
            ASSERT_TRUE(Network::instance().open());
            EventOutlet(0).postCommand(CMD_TRY_TO_CONNECT);
            Application::instance().drainEvents();
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
            int status = Network::instance().status();
            while ((status == Network::OPEN || status == Network::CONNECTING) &&
                   std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                status = Network::instance().status();
            }
            if (c.greet) {
                ASSERT_EQ(status, Network::CONNECTED);
                ASSERT_TRUE(Network::sendLogin(1, 4));
                TestServer::Login login;
                ASSERT_TRUE(peer.waitForLogin(2000, &login));
                EXPECT_EQ(login.password, password);
                EXPECT_EQ(liveBlocksHolding(password), 0);  // while the connection goes on
            } else {
                EXPECT_NE(status, Network::CONNECTED);
            }
            Network::instance().close();
            Application::instance().drainEvents();
        }
        EXPECT_EQ(liveBlocksHolding(password), 0);
        const Network& network = Network::instance();
        EXPECT_EQ(memmem(&network, sizeof network, password, std::strlen(password)), nullptr);
    }
    Network::setConnection("");
}
