/*
 * Test doubles stand in for the screens, world handler, panels and player that the network handler
 * talks to, and write down what reached them instead of acting on it. The NetTest fixture plugs
 * the control, world and player doubles into the shared NetHandler and globals before a test and
 * unplugs them afterwards; window and panel doubles are left for the test to attach. Incoming
 * traffic starts in receive(), which wraps a built frame in a network event. Outgoing packets end
 * in the fixture's sink, which copies their bytes into `sent`.
 */
#pragma once
// Recording doubles around the network handler: the packets it sends, what it does to the engine
// and the screens, the world handlers it reaches, the log lines and traces it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imbrel/character/localplayer.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/net/vpacket.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// Posted and queued commands are stored in arrival order and never run, so a test sees the request
// but none of its effects.
class RecordingControl : public SessionControl {
public:
    void stopEngine() override { ++stops; }
    void postCommand(intptr_t command, intptr_t a1) override { posted.push_back({command, a1}); }
    void queueCommand(uint32_t delayMs, int command) override { queued.push_back({delayMs, command}); }
    int stops = 0;
    std::vector<std::pair<intptr_t, intptr_t>> posted;
    std::vector<std::pair<uint32_t, int>> queued;
};

class RecordingLogin : public LoginWindowLink {
public:
    void onLoginReply(int code) override { replies.push_back(code); }
    void onLoginAccepted() override { ++accepted; }
    std::vector<int> replies;
    int accepted = 0;
};

// `calls` is one list across the methods, so a test can check their relative order. The two flags
// keep just the last value set and leave no entry in it.
class RecordingSelect : public SelectWindowLink {
public:
    void setWaiting(bool w) override { calls.push_back(w ? "waiting" : "not waiting"); }
    void showNotice(int notice, int ms) override {
        // Notice 7 for 3000 ms is stored as "notice 7 3000"; showError ends here too, so an error
        // leaves the same text.
        calls.push_back("notice " + std::to_string(notice) + " " + std::to_string(ms));
    }
    // The window shows an error as its notice; the popup flag only picks the box.
    void showError(int notice, bool, uint32_t ms) override { showNotice(notice, static_cast<int>(ms)); }
    void setEnteredWorld(bool entered) override { enteredWorld = entered; }
    void setActive(bool on) override { active = on; }
    void addCreatedCharacter(float, float) override { calls.push_back("created"); }
    void onCharacterRestored() override { calls.push_back("restored"); }
    void onCharacterMarked() override { calls.push_back("marked"); }
    void onCharacterDeleted() override { calls.push_back("deleted"); }
    void returnToCharacterList() override { calls.push_back("list"); }
    void resetCreationForm() override { calls.push_back("reset form"); }
    std::vector<std::string> calls;
    bool enteredWorld = false, active = false;
};

class RecordingWorld : public WorldPacketHandler {
public:
    void handleWorldPacket(uint16_t group, uint16_t type, Vantrel::Packet&) override {
        reached.push_back({group, type});
    }
    std::vector<std::pair<uint16_t, uint16_t>> reached;
};

// One object serves three links, so `calls` shows the order between errors, chat lines and banner
// notices. The texts go to `lines`, apart from the codes and colours.
class RecordingPanels : public ErrorPanelLink, public ChatLogLink, public NoticeBannerLink {
public:
    void show(int code, bool asPopup, bool, uint32_t ms) override {
        calls.push_back("error " + std::to_string(code) + (asPopup ? " popup " : " chat ") +
                        std::to_string(ms));
    }
    void addLine(const char* text, int channel, uint32_t colour) override {
        // The colour is written in decimal: 0xFF000000 appears as 4278190080.
        calls.push_back("chat " + std::to_string(channel) + " " + std::to_string(colour));
        lines.push_back(text);
    }
    void blinkChannelTab(int channel) override { calls.push_back("blink " + std::to_string(channel)); }
    void addNotice(const char* text, uint32_t colour) override {
        calls.push_back("notice " + std::to_string(colour));
        lines.push_back(text);
    }
    std::vector<std::string> calls, lines;
};

class FakePlayer : public LocalPlayerLink {
public:
    bool exists() const override { return present; }
    float x() const override { return px; }
    float z() const override { return pz; }
    float targetX() const override { return tx; }
    float targetZ() const override { return tz; }
    bool running() const override { return run; }
    int battleStance() const override { return stance; }
    // Action 10 gives stance 1, action 9 gives -1.
    int stanceForAction(int action) const override { return action >= 10 ? 1 : -1; }
    void playAction(int action) override { played.push_back(action); }
    void noteMoveRequest() override { ++moveRequests; }
    bool present = false, run = false;
    float px = 0, pz = 0, tx = 0, tz = 0;
    int stance = 0, moveRequests = 0;
    std::vector<int> played;
};

class CountingLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        // Lines from other sources, or with no source, are dropped.
        if (source && std::string(source) == "net")
            lines.push_back(std::string(text, length < 0 ? std::strlen(text) : length));
    }
    std::vector<std::string> lines;
};

// A frame of the given group and type around the payload.
inline Vantrel::Packet* makeFrame(uint16_t group, uint16_t type, const Bytes& payload) {
    // The caller takes over the new packet.
    auto* p = new Vantrel::Packet;
    p->setGroup(group);
    p->setType(type);
    if (!payload.empty()) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return the packet.
        EXPECT_TRUE(p->append(payload.data(), static_cast<uint32_t>(payload.size())));
    }
    return p;
}

// A derived fixture that overrides SetUp or TearDown must call these too.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetHandler& net = NetHandler::instance();
        net.setPacketSink([this](Vantrel::Packet* p) {
            // The bytes are copied before the delete because the sink disposes of the packet. The
            // whole frame is kept, so group and type come ahead of the payload.
            sent.emplace_back(p->frame(), p->frame() + p->length());
            delete p;
            return true;
        });
        net.setSessionControl(&control);
        net.setWorldHandler(&world);
        net.setLoginWindow(nullptr);
        net.setSelectWindow(nullptr);
        net.clearCharacters();
        hudLinks() = HudLinks{};
        setLocalPlayerLink(&player);
        GameState::instance().reset();
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { traces.push_back(line); });
    }
    void TearDown() override {
        NetHandler& net = NetHandler::instance();
        // The handler outlives the fixture, while the sink captures `this` and the links point at
        // its members. Left in place, they would dangle once the test object is gone.
        net.setPacketSink(nullptr);
        net.setSessionControl(nullptr);
        net.setWorldHandler(nullptr);
        net.setLoginWindow(nullptr);
        net.setSelectWindow(nullptr);
        hudLinks() = HudLinks{};
        setLocalPlayerLink(nullptr);
        GameState::instance().reset();
        Tovask::setDebugTraceCapture(nullptr);
    }
    // Dispatches a received frame as the network event does, packet back to the pool.
    void receive(uint16_t group, uint16_t type, const Bytes& payload) {
        // The packet travels as an integer in the event's first argument.
        Vantrel::Event e(0, Vantrel::EVENT_NETWORK, Vantrel::NET_PACKET,
                         reinterpret_cast<intptr_t>(makeFrame(group, type, payload)), 1, 0, 0);
        EXPECT_TRUE(NetHandler::instance().handleEvent(&e));
    }

    RecordingControl control;
    RecordingWorld world;
    FakePlayer player;
    CountingLog log;
    std::vector<Bytes> sent;
    std::vector<std::string> traces;
};

// A character entry: the 336-byte record with `name` at its start and `fill` elsewhere, the 44-byte
// stat record of `fill`, and (for the login result) the deletion mark.
inline Bytes characterEntry(const char* name, uint8_t fill, bool withMark, uint8_t mark = 0) {
    Bytes e(CHARACTER_INFO_SIZE + CHARACTER_STATS_SIZE, fill);
    // The name field is zeroed first so that a non-zero `fill` can't run on after the name. The
    // name must be shorter than CHARACTER_NAME_SIZE to keep its terminator.
    std::memset(e.data(), 0, CHARACTER_NAME_SIZE);
    std::memcpy(e.data(), name, std::strlen(name));
    // The stance is 1 whatever `fill` is.
    e[CHARACTER_STANCE_OFFSET] = 1;
    // The entry is 380 bytes without the mark and 381 with it.
    if (withMark) e.push_back(mark);
    return e;
}

}  // namespace nettest
