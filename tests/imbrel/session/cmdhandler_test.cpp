// The main game's command handler: the revival countdown fed back its own queued commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/flatactorworld.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/cmdhandler.h"

namespace {

using Vantrel::Event;

// The clock stands still at 1000, so progress in these tests comes from commands fed back by hand
// and not from passing time.
class CountdownWorld : public FlatActorWorld {
public:
    uint32_t now() override { return 1000; }
};

struct Queued {
    uint32_t delay;
    int command, a1, a2, a3, a4;
};

// Plays the game for the handler: lookups answer from `actors` and `own`, while requests are
// counted or stored, so a test can compare what the handler asked for.
class RecordingCountdown : public CmdHandlerServices {
public:
    Actor* findActor(int32_t id, uint8_t type) override {
        // Id and type must both match; a pair that is not listed gives null, which is how a test
        // presents a vanished actor.
        for (Actor* a : actors)
            if (a->getId() == id && a->getType() == type) return a;
        return nullptr;
    }
    Actor* localActor() override { return own; }
    void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) override {
        queued.push_back({delayMs, command, a1, a2, a3, a4});
    }
    void sendRevive() override { ++revives; }
    void addChatLine(const char* text) override { lines.push_back(text); }
    void stopEngine() override { ++stops; }

    std::vector<Actor*> actors;
    Actor* own = nullptr;
    std::vector<Queued> queued;
    std::vector<std::string> lines;
    int revives = 0, stops = 0;
};

std::string countdownLine(int n, bool minutes) {
    char text[128];
    // Either format has 31 bytes besides the number, and an int prints in at most 11, so 128 bytes
    // hold the line uncut.
    std::snprintf(text, sizeof text,
                  minutes ? "\xB0\xAD\xC1\xA6\xBC\xD2\xC8\xAF\xBA\xCE\xC8\xB0\xB1\xEE\xC1\xF6 %d\xBA\xD0 "
                            "\xB3\xB2\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9."
                          : "\xB0\xAD\xC1\xA6\xBC\xD2\xC8\xAF\xBA\xCE\xC8\xB0\xB1\xEE\xC1\xF6 %d\xC3\xCA "
                            "\xB3\xB2\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.",
                  n);
    return text;
}

class CmdHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ActorWorld::install(&world);
        own = std::make_unique<Actor>(&world);
        own->setId(7);
        own->setType(Actor::TYPE_PLAYER);
        own->setActionState(Actor::STATE_DEAD);
        world.player.actor = own.get();
        services.own = own.get();
        services.actors.push_back(own.get());
    }
    void TearDown() override {
        // The world keeps a raw pointer, so it is cleared while the actor still exists; `own`
        // itself is freed later, with the fixture.
        world.player.actor = nullptr;
        ActorWorld::install(nullptr);
    }
    // Sends one countdown step as the event the handler receives; the arguments travel as seconds,
    // kind, actor id, actor type. In these tests false comes back while the own dead player's
    // countdown runs or sends, true when the step is dropped or stands an actor up.
    bool countdown(int seconds, int kind = 0, int id = 7, int type = Actor::TYPE_PLAYER) {
        Event e(0, Vantrel::EVENT_COMMAND, CmdHandler::COMMAND_REVIVE_COUNTDOWN, seconds, kind, id, type);
        return handler.handleEvent(&e);
    }

    // Declared before `own` so that it is destroyed after the actor that was built on it.
    CountdownWorld world;
    std::unique_ptr<Actor> own;
    RecordingCountdown services;
    CmdHandler handler{&services};
};

TEST_F(CmdHandlerTest, TenMinutesCountDownByMinutesThenSecondsThenRevive) {
    EXPECT_FALSE(countdown(600));
    // Feed each queued step back as the delayed-command queue would.
    for (size_t i = 0; i < services.queued.size(); ++i) {
        // The call below appends to `queued` and may move its storage, so `q` must not be used
        // after it; the arguments are copied before the handler runs. The index loop picks up
        // steps added meanwhile.
        const Queued& q = services.queued[i];
        ASSERT_EQ(1000u, q.delay);
        ASSERT_EQ(CmdHandler::COMMAND_REVIVE_COUNTDOWN, q.command);
        ASSERT_EQ(7, q.a3);
        countdown(q.a1, q.a2, q.a3, q.a4);
    }
    // A step announces the time left after it: 541 gives nine minutes, 60 gives 59 seconds, 2
    // gives one second. The steps from 600 down to 2 queue a successor, which makes 599, and step
    // 1 sends the request without a line.
    std::vector<std::string> expected;
    for (int m = 9; m >= 1; --m) expected.push_back(countdownLine(m, true));
    for (int s = 59; s >= 1; --s) expected.push_back(countdownLine(s, false));
    EXPECT_EQ(expected, services.lines);
    EXPECT_EQ(599u, services.queued.size());
    EXPECT_EQ(1, services.revives);
}

TEST_F(CmdHandlerTest, OneOrZeroSendsAtOnceAndARevivedPlayerStopsIt) {
    for (int seconds : {1, 0}) {
        EXPECT_FALSE(countdown(seconds));
        EXPECT_TRUE(services.lines.empty());
        EXPECT_TRUE(services.queued.empty());
    }
    EXPECT_EQ(2, services.revives);

    // Revived, even in the very last second: nothing is sent, nothing queued.
    own->setActionState(Actor::STATE_IDLE);
    // True with nothing recorded means the step was dropped. Step 1 would otherwise send and step
    // 120 would otherwise queue, so both outcomes are covered.
    EXPECT_TRUE(countdown(1));
    EXPECT_TRUE(countdown(120));
    EXPECT_EQ(2, services.revives);
    EXPECT_TRUE(services.queued.empty() && services.lines.empty());
}

TEST_F(CmdHandlerTest, KindThreeStandsAnyActorUpAndAVanishedOneEndsIt) {
    Actor other(&world);
    other.setId(9);
    other.setType(Actor::TYPE_PLAYER);
    other.setActionState(Actor::STATE_DEAD);
    services.actors.push_back(&other);
    EXPECT_TRUE(countdown(0, 3, 9, Actor::TYPE_PLAYER));
    EXPECT_EQ(Actor::STATE_IDLE, other.actionState());
    // Another player's countdown (kind 0) does nothing.
    other.setActionState(Actor::STATE_DEAD);
    EXPECT_TRUE(countdown(5, 0, 9, Actor::TYPE_PLAYER));
    // Id 9 above is found but is not the own player; id 99 is not found at all. Both end the
    // countdown.
    EXPECT_TRUE(countdown(5, 0, 99, Actor::TYPE_PLAYER));
    EXPECT_EQ(0, services.revives);
    EXPECT_TRUE(services.queued.empty());
}

TEST_F(CmdHandlerTest, OtherCommandsAndEvents) {
    Event flinch(0, Vantrel::EVENT_COMMAND, CmdHandler::COMMAND_SPECIAL_MOVE, 0, 0, 0, 0);
    EXPECT_TRUE(handler.handleEvent(&flinch));
    Event end(0, Vantrel::EVENT_COMMAND, Vantrel::CMD_END_SCREEN, 0, 0, 0, 0);
    EXPECT_FALSE(handler.handleEvent(&end));
    EXPECT_EQ(1, services.stops);
    Event other(0, Vantrel::EVENT_COMMAND, 4242, 0, 0, 0, 0);
    EXPECT_FALSE(handler.handleEvent(&other));
    // The key event carries the number of a handled command, so the false result shows that the
    // event type is checked as well as the number.
    Event key(0, Vantrel::EVENT_KEY_DOWN, CmdHandler::COMMAND_SPECIAL_MOVE, 0, 0);
    EXPECT_FALSE(handler.handleEvent(&key));
    EXPECT_EQ("Cmdhander", handler.name());
    EXPECT_EQ(0x17FEu, handler.mask());
}

}  // namespace
