#pragma once
// What the in-game panel tests share: links that write down what the panels ask of the game, and the
// screen fixture with the UI textures the chat log, the chat line and the revival question use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/windows/windowingamelinks.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"

namespace ingametest {

inline std::string cp949(const char* utf8) {
    std::string out;
    MkData::toCp949(utf8, out);
    return out;
}

// Every call as one line ("chat 1 [kim] [hi]", "balloon party [..]", "option 3 2", "revive 2"); what
// is not written down is the program's (the windows of the built screen).
struct RecordingLinks : WindowInGameLinks {
    std::vector<std::string> calls;
    std::string name = "me";
    bool sendAccepted = true;
    bool stalled = false;  // the server takes nothing that is sent
    bool friendList = false, helpShown = false, stallBound = false;
    std::vector<std::pair<int32_t, std::string>> players;

    std::string playerName() const override { return name; }
    bool sendChat(int kind, std::string_view target, std::string_view text) override {
        calls.push_back("chat " + std::to_string(kind) + " [" + std::string(target) + "] [" +
                        std::string(text) + "]" + (sendAccepted ? "" : " refused"));
        return sendAccepted;
    }
    bool sendStalled() const override { return stalled; }
    void setOwnBalloon(std::string_view text, bool party, uint32_t until) override {
        calls.push_back(std::string("balloon ") + (party ? "party" : "chat") + " [" + std::string(text) +
                        "] " + std::to_string(until));
    }
    bool runTextCommand(std::string_view) override { return false; }
    void applyOption(int n, int v) override {
        calls.push_back("option " + std::to_string(n) + " " + std::to_string(v));
    }
    void sendRevive(int16_t choice) override { calls.push_back("revive " + std::to_string(choice)); }
    std::optional<std::string> playerActorName(int32_t id) const override {
        for (const auto& p : players)
            if (p.first == id) return p.second;
        return std::nullopt;
    }
    bool leftButtonDown() const override { return leftDown; }
    bool rightButtonDown() const override { return rightDown; }
    bool helpVisible() const override { return helpShown; }
    void openHelp(int column, const char* topic) override {
        calls.push_back("help " + std::to_string(column) + (topic ? std::string(" ") + topic : ""));
    }
    bool friendListVisible() const override { return friendList; }
    void friendListTab() override { calls.push_back("friend tab"); }
    bool stallChatBound() const override { return stallBound; }
    void sendStallChat() override { calls.push_back("stall chat"); }
    void removeStateIcon(int kind) override { calls.push_back("remove icon " + std::to_string(kind)); }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
    bool leftDown = false;
    bool rightDown = false;
};

class InGameTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        loadUiTable({1, 2, 4, 9, 26});
        InGameLinks::install(&links);
    }
    void TearDown() override {
        InGameLinks::install(nullptr);
        ScreenTest::TearDown();
    }

    RecordingLinks links;
};

}  // namespace ingametest
