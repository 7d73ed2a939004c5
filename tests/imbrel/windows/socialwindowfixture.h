#pragma once
// What the social window tests share: the heads-up stage with the UI textures (recording device,
// recording screen and heads-up services), the social rules over their recorders (a flat world of
// players, the player data, the requests the network would have sent), and the windows' own reach
// outside themselves written down: targets, party lines, whispers, drags, trade and stall requests.
// Windows are made on their own, not inside the in-game screen; events go to them directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../session/social/socialfixture.h"
#include "imbrel/windows/socialwindowlink.h"
#include "vantrel/gui/vgucomponent.h"
#include "vantrel/runtime/vevent.h"
#include "windowfixture.h"

namespace socialwindowtest {

using socialtest::Bytes;

// The social rules' fixture, run inside a window test.
struct SocialRules : socialtest::SocialTest {
    void TestBody() override {}
};

struct RecordingWindowLink : SocialWindowLink {
    explicit RecordingWindowLink(SocialRules& rules) : r(rules) {}
    Actor* findPlayer(int32_t id) override { return r.world.findActor(id, Actor::TYPE_PLAYER); }
    Actor* findMonster(int32_t id) override { return r.world.findActor(id, Actor::TYPE_MONSTER); }
    Actor* ownActor() override { return ownPresent ? r.own : nullptr; }
    PlayerData& playerData() override { return r.world.player; }
    void targetPlayer(int32_t id) override { calls.push_back("target " + std::to_string(id)); }
    void setFollowTarget(int32_t id) override { calls.push_back("follow " + std::to_string(id)); }
    void addPartyLine(const std::string& text, uint32_t colour) override {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", colour);
        calls.push_back(std::string("party line ") + hex);
        lines.push_back(text);
    }
    void startWhisper(const std::string& name) override { calls.push_back("whisper " + name); }
    void startDrag(Vantrel::GUPanel*, int x, int y) override {
        calls.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    void showControlHint(int kind, int id) override {
        calls.push_back("hint " + std::to_string(kind) + " " + std::to_string(id));
    }
    void requestTrade(int32_t id) override { calls.push_back("trade " + std::to_string(id)); }
    void requestVisitStall(int32_t id) override { calls.push_back("visit stall " + std::to_string(id)); }
    void toggleFriendWindow() override { calls.push_back("toggle friends"); }
    void endChatLine() override {}
    int inventoryX() override { return inventoryAt; }

    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }

    SocialRules& r;
    bool ownPresent = true;
    int inventoryAt = 706;
    std::vector<std::string> calls, lines;
};

class SocialWindowTest : public windowtest::ItemWindowTest {
protected:
    void SetUp() override {
        ItemWindowTest::SetUp();
        rules.SetUp();
        SocialWindowLink::install(&link);
    }
    void TearDown() override {
        SocialWindowLink::install(nullptr);
        rules.TearDown();
        ItemWindowTest::TearDown();
    }

    // An event at the middle of a component, handed to `window`.
    static bool send(Vantrel::GUComponent& window, uint8_t type, const Vantrel::GUComponent* c,
                     int button = 1) {
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return false;
        const Vantrel::GUPoint at = c->getAbsolutePosition();
        Vantrel::Event e(0, type, static_cast<uint32_t>(at.x + c->getSize().x / 2),
                         static_cast<uint32_t>(at.y + c->getSize().y / 2), static_cast<uint32_t>(button), 0);
        return window.onEvent(&e);
    }
    static bool key(Vantrel::GUComponent& window, uint8_t type, int code) {
        Vantrel::Event e(0, type, static_cast<uint32_t>(code), static_cast<uint32_t>(code), 0);
        return window.onEvent(&e);
    }
    // The requests sent since the last call, as "group/type".
    std::vector<std::string> takeSent() {
        std::vector<std::string> s;
        for (const socialtest::SentRequest& r : rules.sent)
            s.push_back(std::to_string(r.group) + "/" + std::to_string(r.type));
        rules.sent.clear();
        return s;
    }
    // The social rules' one pending request released, so the next may go.
    static void release() { MessageNotifier::instance().setPending(false); }

    SocialRules rules;
    RecordingWindowLink link{rules};
};

}  // namespace socialwindowtest
