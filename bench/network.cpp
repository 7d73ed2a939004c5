// Received frames through the whole client path beside a plain recv() loop, both in the same run:
//   a burst of frames from the loopback peer -> receive thread -> frame cutter -> pool packet ->
//   application event queue -> a handler that returns each packet to the pool;
//   the same burst from a second peer on a fresh connection, read with recv() until every byte is in.
// BM_FrameBurstDispatched sends world frames of a handled type and lets the game's network handler
// take them (its dispatch table, then the world handler), beside the same plain loop.
// The ratio is network time / plain time. Pacing policy (kept on purpose, as the client has it): the
// receive thread pauses 10 ms after each socket notification, taking up to 69,632 bytes per read, so
// a burst costs about 10 ms per receive-buffer load however fast the wire is; the send thread likewise
// pauses 10 ms after each pass.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "tools/testserver/testserver.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/runtime/vapplication.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Vantrel;

class CountingHandler : public EventHandler {
public:
    CountingHandler() : EventHandler("bench", 2000, eventBit(EVENT_NETWORK)) {}
    bool handleEvent(Event* event) override {
        if (event->args[0] == NET_CONNECTED) loggedIn = Network::sendLogin(1, 4);
        if (event->args[0] == NET_PACKET) {
            Packet* p = event->pointerArg<Packet>(1);
            bytes += p->length();
            ++packets;
            delete p;
        }
        if (event->args[0] == NET_DISCONNECTED) disconnected = true;
        return true;
    }
    size_t packets = 0;
    size_t bytes = 0;
    bool loggedIn = false;
    bool disconnected = false;
};

// Counts the world packets the network handler dispatches, and watches the connection as the plain
// handler does.
class DispatchCounter : public WorldPacketHandler, public EventHandler {
public:
    DispatchCounter() : EventHandler("bench", 2000, eventBit(EVENT_NETWORK)) {}
    void handleWorldPacket(uint16_t, uint16_t, Packet& packet) override {
        bytes += packet.length();
        ++packets;
    }
    // Registered after the network handler: sees only what it passes on.
    bool handleEvent(Event* event) override {
        if (event->args[0] == NET_DISCONNECTED) disconnected = true;
        return false;
    }
    size_t packets = 0;
    size_t bytes = 0;
    bool disconnected = false;
};

// `type` < 0: each frame its own type (group 5), as the plain handler does not care.
TestServer::Bytes burst(int frames, size_t payload, int type = -1) {
    TestServer::Bytes all;
    TestServer::Bytes body(payload);
    for (size_t i = 0; i < payload; ++i) body[i] = static_cast<uint8_t>(i * 31);
    for (int i = 0; i < frames; ++i) {
        TestServer::Bytes f = TestServer::frameBytes(5, static_cast<uint16_t>(type < 0 ? i : type), body);
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

int plainConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = 65536;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return fd;
}

bool recvExactly(int fd, size_t n) {
    static uint8_t buffer[65536 + 4096];
    while (n > 0) {
        ssize_t r = ::recv(fd, buffer, sizeof buffer < n ? sizeof buffer : n, 0);
        if (r <= 0) return false;
        n -= static_cast<size_t>(r);
    }
    return true;
}

struct BurstTimes {
    double network = 0;
    double plain = 0;
};

// Each iteration sends the burst through the client until `counter` has seen every frame (or the
// connection went), then the same burst from the plain peer, read on a connection of its own until
// every byte is in; the seconds each side took, summed over the iterations.
template <class Counter>
BurstTimes timeBursts(benchmark::State& state, TestServer::Peer& clientPeer, TestServer::Peer& plainPeer,
                      const TestServer::Bytes& bytes, int frames, Counter& counter) {
    BurstTimes times;
    int fd = plainConnect(plainPeer.port());
    if (!recvExactly(fd, 24)) std::abort();  // its greeting
    for (auto _ : state) {
        counter.packets = 0;
        auto t0 = Clock::now();
        clientPeer.perform({TestServer::Step::send(bytes)});
        while (counter.packets < static_cast<size_t>(frames) && !counter.disconnected) {
            Application::instance().drainEvents();
            std::this_thread::yield();
        }
        auto t1 = Clock::now();
        plainPeer.perform({TestServer::Step::send(bytes)});
        if (!recvExactly(fd, bytes.size())) std::abort();
        auto t2 = Clock::now();
        if (counter.disconnected) state.SkipWithError("connection lost");
        times.network += std::chrono::duration<double>(t1 - t0).count();
        times.plain += std::chrono::duration<double>(t2 - t1).count();
    }
    ::close(fd);
    return times;
}

void setBurstCounters(benchmark::State& state, const BurstTimes& times) {
    const double n = static_cast<double>(state.iterations());
    state.counters["network_ms"] = times.network * 1000 / n;
    state.counters["plain_recv_ms"] = times.plain * 1000 / n;
    state.counters["ratio"] = times.plain > 0 ? times.network / times.plain : 0;
}

void BM_FrameBurst(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const size_t payload = static_cast<size_t>(state.range(1));
    const TestServer::Bytes bytes = burst(frames, payload);

    CountingHandler handler;
    Application::instance().eventManager().add(&handler);
    TestServer::Peer clientPeer;
    TestServer::Peer plainPeer;
    if (!clientPeer.start() || !plainPeer.start()) {
        state.SkipWithError("peer could not listen");
        return;
    }
    std::string text = "bench\tsecret\t127.0.0.1 " + std::to_string(clientPeer.port());
    if (!Network::setConnection(text.c_str()) || !Network::instance().open()) {
        state.SkipWithError("open failed");
        return;
    }
    EventOutlet(0).postCommand(CMD_TRY_TO_CONNECT);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!handler.loggedIn && Clock::now() < deadline) Application::instance().drainEvents();
    if (!clientPeer.waitForLogin(5000, nullptr)) {
        state.SkipWithError("no login");
        return;
    }
    const BurstTimes times = timeBursts(state, clientPeer, plainPeer, bytes, frames, handler);
    Network::instance().close();
    Application::instance().drainEvents();
    Application::instance().eventManager().remove(&handler);

    setBurstCounters(state, times);
    const double n = static_cast<double>(state.iterations());
    state.counters["network_MBps"] = static_cast<double>(bytes.size()) * n / times.network / 1e6;
    state.counters["plain_MBps"] = static_cast<double>(bytes.size()) * n / times.plain / 1e6;
    state.SetLabel("pacing: receive thread pauses 10 ms per socket notification");
}
BENCHMARK(BM_FrameBurst)
    ->Args({100, 64})
    ->Args({1000, 64})
    ->Args({1000, 1000})
    ->Args({200, 4088})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FrameBurstDispatched(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const size_t payload = static_cast<size_t>(state.range(1));
    // Actor moves (5/5): a listed type, so each frame reaches the world handler.
    const TestServer::Bytes bytes = burst(frames, payload, 5);

    NetHandler& net = NetHandler::instance();
    DispatchCounter counter;
    net.setWorldHandler(&counter);
    Application::instance().eventManager().add(&net);
    Application::instance().eventManager().add(&counter);
    TestServer::Peer clientPeer;
    TestServer::Peer plainPeer;
    if (!clientPeer.start() || !plainPeer.start()) {
        state.SkipWithError("peer could not listen");
        return;
    }
    std::string text = "bench\tsecret\t127.0.0.1 " + std::to_string(clientPeer.port());
    if (!Network::setConnection(text.c_str()) || !Network::instance().open()) {
        state.SkipWithError("open failed");
        return;
    }
    EventOutlet(0).postCommand(CMD_TRY_TO_CONNECT);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    bool loggedIn = false;
    while (!loggedIn && Clock::now() < deadline) {
        Application::instance().drainEvents();
        loggedIn = clientPeer.waitForLogin(1, nullptr);
    }
    if (!loggedIn) {
        state.SkipWithError("no login");
        return;
    }
    const BurstTimes times = timeBursts(state, clientPeer, plainPeer, bytes, frames, counter);
    Network::instance().close();
    Application::instance().drainEvents();
    Application::instance().eventManager().remove(&counter);
    Application::instance().eventManager().remove(&net);
    net.setWorldHandler(nullptr);
    GameState::instance().reset();

    setBurstCounters(state, times);
    state.SetLabel("through the network handler's dispatch to the world handler");
}
BENCHMARK(BM_FrameBurstDispatched)
    ->Args({1000, 40})
    ->Args({200, 4088})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
