// Event records, dispatch rules, the pool and the outlet.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "runtime_fixture.h"

namespace RuntimeTest {
namespace {

class EventTest : public RuntimeFixture {};

TEST_F(EventTest, ConstructorsZeroReservedAndMarkOnlyNotifyBroadcast) {
    Event key(7, EVENT_KEY_DOWN, 97, 97, 1);
    EXPECT_EQ(key.reserved0, 0);
    EXPECT_EQ(key.reserved1, 0);
    EXPECT_EQ(key.flags, 0);
    EXPECT_EQ(key.time, 7u);
    EXPECT_EQ(key.args[3], 0);
    EXPECT_EQ(key.args[4], 0);

    Event notify(1, EVENT_NOTIFY, 1, 2, 0, 0, 0);
    EXPECT_EQ(notify.flags, 1);
    Event command(1, EVENT_COMMAND, 1, 2, 3, 4, 5);
    EXPECT_EQ(command.flags, 0);
    EXPECT_EQ(command.args[4], 5);

    // The network event's second argument holds a whole pointer.
    int object = 0;
    Event net(1, EVENT_NETWORK, NET_PACKET, reinterpret_cast<intptr_t>(&object), 0, 0, 0);
    Event copy(net);
    EXPECT_EQ(copy.pointerArg<int>(1), &object);
}

// Two interested handlers that both consume: the second sees the event only when it is broadcast.
TEST_F(EventTest, FlagBitsDecideBroadcast) {
    struct Case {
        uint8_t flags;
        bool secondSees;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {4, true}, {8, true}, {3, true}, {0x10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        Recorder first("first", eventBit(EVENT_COMMAND), true);
        Recorder second("second", eventBit(EVENT_COMMAND), true);
        app().eventManager().add(&first);
        app().eventManager().add(&second);
        Event e(1, EVENT_COMMAND, 5, 0, 0, 0, 0);
        e.flags = c.flags;
        EXPECT_TRUE(app().dispatchEvent(&e));
        EXPECT_EQ(first.seen.size(), 1u);
        EXPECT_EQ(second.seen.size(), c.secondSees ? 1u : 0u);
        app().eventManager().clear();
    }
}

TEST_F(EventTest, OrdinaryEventStopsAtFirstConsumerNotifyReachesEveryone) {
    std::vector<std::string> log;
    Recorder refuses("a", eventBit(EVENT_NOTIFY) | eventBit(EVENT_KEY_DOWN), false, &log);
    Recorder takes("b", eventBit(EVENT_NOTIFY) | eventBit(EVENT_KEY_DOWN), true, &log);
    Recorder late("c", eventBit(EVENT_NOTIFY) | eventBit(EVENT_KEY_DOWN), true, &log);
    Recorder deaf("d", eventBit(EVENT_COMMAND), true, &log);
    for (EventHandler* h : std::initializer_list<EventHandler*>{&refuses, &takes, &deaf, &late})
        app().eventManager().add(h);

    Event key(1, EVENT_KEY_DOWN, 'a', 'a', 1);
    EXPECT_TRUE(app().dispatchEvent(&key));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));

    log.clear();
    EventOutlet outlet(0);
    EXPECT_TRUE(outlet.sendNotify(3, 4));
    // Broadcast still skips a handler whose mask lacks the type.
    EXPECT_EQ(log, (std::vector<std::string>{"a:13", "b:13", "c:13"}));
    EXPECT_EQ(late.seen.back().args[0], 3);
    EXPECT_EQ(late.seen.back().args[1], 4);

    log.clear();
    takes.consume_ = false;
    late.consume_ = false;
    EXPECT_FALSE(app().dispatchEvent(&key));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "c:1"}));
}

TEST_F(EventTest, TypeBitIsTakenModulo32) {
    Recorder h("h", eventBit(1), true);
    app().eventManager().add(&h);
    Event e(1, 33, 0, 0, 0);
    EXPECT_TRUE(app().dispatchEvent(&e));
    EXPECT_EQ(h.seen.size(), 1u);
}

TEST_F(EventTest, HandlerAddedTwiceSeesTwiceAndOneRemoveTakesBoth) {
    Recorder h("h", eventBit(EVENT_COMMAND), false);
    EXPECT_EQ(app().eventManager().add(&h), 1);
    EXPECT_EQ(app().eventManager().add(&h), 2);
    Event e(1, EVENT_COMMAND, 1, 0, 0, 0, 0);
    app().dispatchEvent(&e);
    EXPECT_EQ(h.seen.size(), 2u);

    h.consume_ = true;
    app().dispatchEvent(&e);
    EXPECT_EQ(h.seen.size(), 3u);  // consumed by the first entry

    app().eventManager().remove(&h);
    EXPECT_EQ(app().eventManager().count(), 0);
    app().dispatchEvent(&e);
    EXPECT_EQ(h.seen.size(), 3u);
}

// Handlers a, b, c (and d); one of them takes handlers out while it runs. Every handler still
// registered when its turn comes sees the event, in order, and one taken out before its turn does not.
TEST_F(EventTest, HandlersTakenOutDuringDispatchDoNotMakeOthersMissTheEvent) {
    struct Remover : Recorder {
        using Recorder::Recorder;
        std::vector<EventHandler*> removes;
        bool handleEvent(Event* e) override {
            Recorder::handleEvent(e);
            for (EventHandler* h : removes) Application::instance().eventManager().remove(h);
            return false;
        }
    };
    struct Case {
        const char* what;
        int remover;               // index of the handler that removes
        std::vector<int> removed;  // indexes it removes
        std::vector<std::string> seen;
        int left;
    };
    const Case cases[] = {
        {"the first, itself and the next one", 0, {0, 1}, {"a:12", "c:12", "d:12"}, 2},
        {"itself", 1, {1}, {"a:12", "b:12", "c:12", "d:12"}, 3},
        {"an earlier one", 1, {0}, {"a:12", "b:12", "c:12", "d:12"}, 3},
        {"itself and an earlier one", 2, {0, 2}, {"a:12", "b:12", "c:12", "d:12"}, 2},
        {"itself and the next one", 1, {1, 2}, {"a:12", "b:12", "d:12"}, 2},
        {"a later one", 0, {3}, {"a:12", "b:12", "c:12"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        Remover a("a", eventBit(EVENT_COMMAND), false, &log);
        Remover b("b", eventBit(EVENT_COMMAND), false, &log);
        Remover cc("c", eventBit(EVENT_COMMAND), false, &log);
        Remover d("d", eventBit(EVENT_COMMAND), false, &log);
        Remover* all[] = {&a, &b, &cc, &d};
        for (int i : c.removed) all[c.remover]->removes.push_back(all[i]);
        for (Remover* h : all) app().eventManager().add(h);
        Event e(1, EVENT_COMMAND, 1, 0, 0, 0, 0);
        EXPECT_FALSE(app().dispatchEvent(&e));
        EXPECT_EQ(log, c.seen);
        EXPECT_EQ(app().eventManager().count(), c.left);
        app().eventManager().clear();
    }
}

// A handler registered during a dispatch first sees the next event.
TEST_F(EventTest, HandlerAddedDuringDispatchWaitsForTheNextEvent) {
    std::vector<std::string> log;
    Recorder late("late", eventBit(EVENT_COMMAND), false, &log);
    struct Adder : Recorder {
        using Recorder::Recorder;
        EventHandler* added = nullptr;
        bool handleEvent(Event* e) override {
            Recorder::handleEvent(e);
            if (added) Application::instance().eventManager().add(added);
            added = nullptr;
            return false;
        }
    };
    Adder adder("adder", eventBit(EVENT_COMMAND), false, &log);
    adder.added = &late;
    app().eventManager().add(&adder);
    Event e(1, EVENT_COMMAND, 1, 0, 0, 0, 0);
    app().dispatchEvent(&e);
    EXPECT_EQ(log, (std::vector<std::string>{"adder:12"}));
    app().dispatchEvent(&e);
    EXPECT_EQ(log, (std::vector<std::string>{"adder:12", "adder:12", "late:12"}));
}

void postIntoThePoolAtExit() {
    EventPool& pool = EventPool::instance();
    if (pool.capacity() < EventPool::INITIAL_RECORDS) std::_Exit(3);
    Event* record = pool.take();
    *record = Event(1, EVENT_NETWORK, NET_CONNECTED, 0, 0, 0, 0);
    if (pool.record(pool.used() - 1)->args[0] != NET_CONNECTED) std::_Exit(4);
}

// A network thread may still post while std::exit runs the static destructors. Here the poster is an
// exit handler registered before the pool was made, so it runs after the pool's own static
// destructor would have: the pool and its records must still be there.
TEST(EventPoolLifetime, OutlivesTheStaticDestructorsAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(postIntoThePoolAtExit);
            EventPool::instance();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(EventTest, PoolGrowsByOneAndIsReusedFromTheFirstAfterADrain) {
    EventPool& pool = EventPool::instance();
    const int before = pool.capacity();
    ASSERT_GE(before, EventPool::INITIAL_RECORDS);
    EventOutlet outlet(0);
    for (int i = 0; i < before + 1; ++i) outlet.postCommand(3000 + i);
    EXPECT_EQ(pool.capacity(), before + 1);
    EXPECT_EQ(pool.used(), before + 1);
    EXPECT_EQ(app().queuedCount(), before + 1);

    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), size_t(before + 1));
    for (int i = 0; i < before + 1; ++i) EXPECT_EQ(got[i].args[0], 3000 + i);
    EXPECT_EQ(pool.used(), 0);

    const Event* first = pool.record(0);
    outlet.postCommand(4242);
    EXPECT_EQ(pool.record(0), first);
    EXPECT_EQ(first->args[0], 4242);
    // The record grown for the eleventh went back at the drain.
    EXPECT_EQ(pool.capacity(), EventPool::INITIAL_RECORDS);
    drained();

    // A burst far past the base leaves the base behind, its first record still the same.
    for (int i = 0; i < 5000; ++i) outlet.postCommand(5000 + i);
    EXPECT_EQ(pool.capacity(), 5000);
    got = drained();
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_EQ(got[4999].args[0], 9999);
    EXPECT_EQ(pool.capacity(), EventPool::INITIAL_RECORDS);
    EXPECT_EQ(pool.record(0), first);
}

TEST_F(EventTest, OutletMaskFiltersPostButNotCommandOrNetwork) {
    EventOutlet outlet(eventBit(EVENT_KEY_DOWN));
    outlet.post(Event(1, EVENT_MOUSE_DOWN, 1, 2, 1, 0));
    outlet.post(Event(1, EVENT_KEY_DOWN, 'x', 'x', 1));
    outlet.postCommand(77, 1, 2, 3, 4);
    outlet.postNetwork(NET_CONNECTED, 9);
    outlet.postNotify(5, 6);
    // postMouse needs a mouse type in the mask.
    outlet.postMouse(1, true, 10, 10);

    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, EVENT_KEY_DOWN);
    EXPECT_EQ(got[1].type, EVENT_COMMAND);
    EXPECT_EQ(got[1].args[0], 77);
    EXPECT_EQ(got[1].args[4], 4);
    EXPECT_EQ(got[1].time, clock.now);
    EXPECT_EQ(got[2].type, EVENT_NETWORK);
    EXPECT_EQ(got[2].args[0], NET_CONNECTED);
    EXPECT_EQ(got[3].type, EVENT_NOTIFY);
    EXPECT_EQ(got[3].flags, 1);
}

TEST_F(EventTest, OutletKeyAndMouseGoThroughTheInputStates) {
    EventOutlet outlet(0x1FE);
    outlet.postKey(0, 0, true);  // nothing to post
    outlet.postKey('q', -1, true);
    outlet.postMouse(0, false, 4, 5);
    outlet.postMouse(2, true, 4, 5);
    std::vector<Event> got = drained();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, EVENT_KEY_DOWN);
    EXPECT_EQ(got[0].args[1], 'q');
    EXPECT_TRUE(KeyboardState::instance().isKeyDown('q'));
    EXPECT_EQ(got[1].type, EVENT_MOUSE_MOVE);
    EXPECT_EQ(got[2].type, EVENT_MOUSE_DOWN);
    EXPECT_EQ(got[2].args[2], 2);
    EXPECT_TRUE(MouseState::instance().isButtonDown(2));
}

TEST_F(EventTest, Command2100IsDispatchedAtOnce) {
    Recorder h("h", eventBit(EVENT_COMMAND), true);
    app().eventManager().add(&h);
    EventOutlet outlet(0);
    outlet.postCommand(CMD_DISPATCH_AT_ONCE, 1);
    EXPECT_EQ(h.seen.size(), 1u);
    EXPECT_EQ(app().queuedCount(), 0);
    outlet.postCommand(2101);
    EXPECT_EQ(h.seen.size(), 1u);
    EXPECT_EQ(app().queuedCount(), 1);
}

// A handler posting during a drain: its event is dispatched in the same drain, after the ones
// already queued.
TEST_F(EventTest, EventsPostedDuringADrainAreDispatchedInTheSameDrain) {
    struct Reposter : Recorder {
        using Recorder::Recorder;
        bool handleEvent(Event* e) override {
            Recorder::handleEvent(e);
            if (e->args[0] < 3) EventOutlet(0).postCommand(e->args[0] + 10);
            return true;
        }
    };
    Reposter h("h", eventBit(EVENT_COMMAND), true);
    app().eventManager().add(&h);
    EventOutlet outlet(0);
    outlet.postCommand(1);
    outlet.postCommand(2);
    app().drainEvents();
    ASSERT_EQ(h.seen.size(), 4u);
    EXPECT_EQ(h.seen[0].args[0], 1);
    EXPECT_EQ(h.seen[1].args[0], 2);
    EXPECT_EQ(h.seen[2].args[0], 11);
    EXPECT_EQ(h.seen[3].args[0], 12);
    EXPECT_EQ(app().queuedCount(), 0);
}

// A flood of network events interleaved with input: each bounded pass takes at most its share of the
// network events, in order, and every input event at once; the held ones go first in the next passes.
TEST_F(EventTest, ABoundedPassHoldsBackNetworkEventsButNeverInput) {
    std::vector<std::string> log;
    Recorder h("h", eventBit(EVENT_NETWORK) | eventBit(EVENT_KEY_DOWN), true, &log);
    app().eventManager().add(&h);
    EventOutlet outlet(0);
    for (int i = 0; i < 150; ++i) {
        outlet.postNetwork(NET_PACKET, 0, i);
        if (i % 50 == 49) app().postEvent(Event(0, EVENT_KEY_DOWN, 1000 + i, 0, 0));
    }
    struct Pass {
        size_t networkSeen;  // network events dispatched so far
        size_t keysSeen;
        int held;
    };
    const Pass passes[] = {{64, 3, 86}, {128, 3, 22}, {150, 3, 0}};
    for (const Pass& p : passes) {
        app().drainEvents(64, 0xFFFFFFFFu);
        std::vector<intptr_t> network;
        size_t keys = 0;
        for (const Event& e : h.seen) {
            if (e.type == EVENT_NETWORK) network.push_back(e.args[2]);
            if (e.type == EVENT_KEY_DOWN) ++keys;
        }
        ASSERT_EQ(network.size(), p.networkSeen);
        for (size_t i = 0; i < network.size(); ++i) ASSERT_EQ(network[i], static_cast<intptr_t>(i));
        EXPECT_EQ(keys, p.keysSeen);
        EXPECT_EQ(app().heldNetworkEvents(), p.held);
    }
    // A network event posted while others are held waits behind them.
    for (int i = 0; i < 70; ++i) outlet.postNetwork(NET_PACKET, 0, 150 + i);
    app().drainEvents(64, 0xFFFFFFFFu);
    outlet.postNetwork(NET_DISCONNECTED, 0, 999);
    app().drainEvents();
    ASSERT_EQ(h.seen.size(), 150u + 3u + 70u + 1u);
    EXPECT_EQ(h.seen.back().args[0], NET_DISCONNECTED);
    EXPECT_EQ(h.seen[h.seen.size() - 2].args[2], 219);
    EXPECT_EQ(app().heldNetworkEvents(), 0);
}

// An event posted first overtakes the network events held back and queued (the others keep their
// order behind it); a discard takes every network event out, unread, and leaves the input queued.
TEST_F(EventTest, AnEventPostedFirstOvertakesTheBacklogAndADiscardTakesOnlyNetworkEvents) {
    std::vector<std::string> log;
    Recorder h("h", eventBit(EVENT_NETWORK) | eventBit(EVENT_KEY_DOWN), true, &log);
    app().eventManager().add(&h);
    EventOutlet outlet(0);
    for (int i = 0; i < 5; ++i) outlet.postNetwork(NET_PACKET, 0, i);
    app().drainEvents(2, 0xFFFFFFFFu);
    ASSERT_EQ(app().heldNetworkEvents(), 3);
    outlet.postNetwork(NET_PACKET, 0, 5);
    outlet.postNetworkFirst(NET_DISCONNECTED, 4, 99);
    app().drainEvents(1, 0xFFFFFFFFu);
    ASSERT_EQ(h.seen.size(), 3u);
    EXPECT_EQ(h.seen[2].args[0], NET_DISCONNECTED);
    EXPECT_EQ(h.seen[2].args[2], 99);
    app().drainEvents();
    std::vector<intptr_t> order;
    for (const Event& e : h.seen) order.push_back(e.args[2]);
    EXPECT_EQ(order, (std::vector<intptr_t>{0, 1, 99, 2, 3, 4, 5}));

    // Two held back, one queued, and a key between them: the three network events go, the key stays.
    h.seen.clear();
    for (int i = 0; i < 3; ++i) outlet.postNetwork(NET_PACKET, 0, 10 + i);
    app().drainEvents(1, 0xFFFFFFFFu);
    app().postEvent(Event(0, EVENT_KEY_DOWN, 7, 0, 0));
    outlet.postNetwork(NET_PACKET, 0, 13);
    std::vector<intptr_t> discarded;
    EXPECT_EQ(app().discardNetworkEvents([&](Event& e) { discarded.push_back(e.args[2]); }), 3);
    EXPECT_EQ(discarded, (std::vector<intptr_t>{11, 12, 13}));
    EXPECT_EQ(app().heldNetworkEvents(), 0);
    EXPECT_EQ(app().queuedCount(), 1);
    app().drainEvents();
    ASSERT_EQ(h.seen.size(), 2u);
    EXPECT_EQ(h.seen[1].type, EVENT_KEY_DOWN);
}

// Posting threads race the draining thread: every event arrives once, each thread's in its order.
TEST_F(EventTest, TwoPostingThreadsLoseNothing) {
    Platform::setClockForTest(nullptr);
    constexpr int PER_THREAD = 20000;
    Recorder h("h", eventBit(EVENT_NETWORK), true);
    app().eventManager().add(&h);
    std::atomic<int> running{2};
    auto poster = [&](int id) {
        EventOutlet outlet(0);
        for (int i = 0; i < PER_THREAD; ++i) outlet.postNetwork(id, i);
        running.fetch_sub(1);
    };
    std::thread a(poster, 1), b(poster, 2);
    while (running.load() > 0) app().drainEvents();
    a.join();
    b.join();
    app().drainEvents();

    ASSERT_EQ(h.seen.size(), size_t(2 * PER_THREAD));
    intptr_t next[3] = {0, 0, 0};
    for (const Event& e : h.seen) {
        ASSERT_TRUE(e.args[0] == 1 || e.args[0] == 2);
        ASSERT_EQ(e.args[1], next[e.args[0]]);
        ++next[e.args[0]];
    }
}

TEST_F(EventTest, NetworkObjectIsAlwaysFirst) {
    std::vector<std::string> log;
    Recorder game("game", eventBit(EVENT_NETWORK), true, &log);
    Recorder net("net", eventBit(EVENT_NETWORK) | eventBit(EVENT_COMMAND), false, &log);
    app().eventManager().add(&game);
    EventHandler* previous = app().network();
    app().attachNetwork(&net, nullptr);
    EventOutlet(0).postNetwork(NET_CONNECTED);
    app().drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"net:14", "game:14"}));
    app().attachNetwork(previous, nullptr);
}

}  // namespace
}  // namespace RuntimeTest
