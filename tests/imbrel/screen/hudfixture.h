/*
 * Lets tests drive the heads-up windows without a running game. RecordingHud stands behind the
 * service interface: requests from a window become text lines in its log, and questions are
 * answered from plain fields that the test sets beforehand. HudTest installs it after the base
 * fixture is ready and removes it before that fixture goes, so a test sets fields, pokes a window,
 * then reads the log.
 */
#pragma once
// What the heads-up window tests share: a player of their own, services that write down what the
// windows ask ("open SKILL", "close PARTY", "quick slot 1 4 9", "use item 1 4", "toggle lightness 1"),
// and the in-game fixture with the UI textures the windows draw on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "ingamefixture.h"

namespace hudtest {

const char* windowName(InGameWindow w);

// Only setOpen and hide change the state that later questions see. The other requests are just
// logged, so a test that needs their effect sets the matching field itself.
struct RecordingHud : WindowHudServices {
    std::vector<std::string> calls;
    // The player the windows see through the services, separate from PlayerData::instance().
    PlayerData data;
    // Outer, inner and vigor, in that order.
    int maxima[3] = {100, 100, 100};
    int need = 1;
    // A window without an entry counts as hidden.
    std::map<InGameWindow, bool> shown;
    // Windows the screen holds only as placeholders; every other one counts as built.
    std::set<InGameWindow> unbuilt;
    // The window that takes a handed key-down, and what it answers.
    bool keyAnswer = true;
    bool holding = false, fromBag = false, innerArt = false, lightness = false, isDead = false;
    // What both toggles answer. A yes does not switch innerArt or lightness on, and targetOwnActor
    // likewise leaves ownTargeted alone.
    bool toggleAccepted = true, ownTargeted = false;
    int heldSlot = 0, state = 1, picked = -1, pickedEmoteIndex = -1, pet = 0;
    Platform::GfxTexture* skillTexture = nullptr;
    Platform::GfxTexture* emoteTexture = nullptr;
    // Keyed by id * 10 + type: id 30 with type 2 is stored under 302. Types must stay below 10, or
    // two targets could share a key.
    std::map<int32_t, HudTargetView> targets;

    PlayerData& player() override { return data; }
    int maxOuter() override { return maxima[0]; }
    int maxInner() override { return maxima[1]; }
    int maxVigor() override { return maxima[2]; }
    int experienceNeed() override { return need; }
    bool built(InGameWindow w) const override { return unbuilt.count(w) == 0; }
    bool visible(InGameWindow w) const override {
        // Uses find because operator[] would insert an entry, which a const method cannot do.
        auto it = shown.find(w);
        return it != shown.end() && it->second;
    }
    void setOpen(InGameWindow w, bool open) override {
        // Logged even when the window is already in that state, so repeated requests show up as
        // repeated lines.
        calls.push_back(std::string(open ? "open " : "close ") + windowName(w));
        shown[w] = open;
    }
    // Ends in the same state as setOpen with false but logs "hide" instead of "close", so a test
    // can tell which way the window went.
    void hide(InGameWindow w) override {
        calls.push_back(std::string("hide ") + windowName(w));
        shown[w] = false;
    }
    bool sendKey(InGameWindow w, Vantrel::Event*) override {
        calls.push_back(std::string("key to ") + windowName(w));
        return keyAnswer;
    }
    bool holdingItem() const override { return holding; }
    bool heldFromBag() const override { return fromBag; }
    int heldItemBagSlot() const override { return heldSlot; }
    void requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) override {
        // std::to_string turns the uint8_t values into digits; appended directly they would be
        // taken as characters.
        calls.push_back("quick slot " + std::to_string(kind) + " " + std::to_string(value) + " " +
                        std::to_string(slot));
    }
    void requestUseItem(uint8_t source, uint8_t slot) override {
        calls.push_back("use item " + std::to_string(source) + " " + std::to_string(slot));
    }
    void requestUpgrade(const uint8_t (&record)[12]) override {
        // Only byte 8 of the 12 reaches the log; a test that cares about the others has to look
        // elsewhere.
        calls.push_back("upgrade " + std::to_string(record[8]));
    }
    // Without a texture the icon is empty. With one, the numbers follow the index, so a test can
    // tell icons apart: index 3 gives 69 and 46.
    HudIcon skillIcon(int index) override {
        if (!skillTexture) return {};
        return {skillTexture, 23 * index, 46};
    }
    int pickedSkill() const override { return picked; }
    void clearPickedSkill() override { calls.push_back("clear picked skill"); }
    HudIcon emoteIcon(int emote) override {
        // As for skills, but in steps of 25: emote 2 gives 50 and 0.
        if (!emoteTexture) return {};
        return {emoteTexture, 25 * emote, 0};
    }
    int pickedEmote() const override { return pickedEmoteIndex; }
    void clearPickedEmote() override { calls.push_back("clear picked emote"); }
    void setCurrentEmote(int emote) override { calls.push_back("emote " + std::to_string(emote)); }
    void sendChatShortcut(int n) override { calls.push_back("shortcut " + std::to_string(n)); }
    void showSlotTooltip(int kind, int value, int, int) override {
        calls.push_back("tooltip " + std::to_string(kind) + " " + std::to_string(value));
    }
    void selectTacticalFromBar() override { calls.push_back("select tactical"); }
    void slotKey() override { calls.push_back("slot key"); }
    void slotPress(int button) override { calls.push_back("slot press " + std::to_string(button)); }
    bool slotRelease(const SkillData*) override {
        calls.push_back("slot release");
        return true;
    }
    bool toggleInnerArt(bool on) override {
        calls.push_back("toggle inner art " + std::to_string(on));
        return toggleAccepted;
    }
    bool toggleLightness(bool on) override {
        calls.push_back("toggle lightness " + std::to_string(on));
        return toggleAccepted;
    }
    bool innerArtOn() const override { return innerArt; }
    bool lightnessOn() const override { return lightness; }
    int actionState() const override { return state; }
    bool dead() const override { return isDead; }
    void applyBattleMode(int mode) override { calls.push_back("battle mode " + std::to_string(mode)); }
    void sendAction(uint8_t action) override { calls.push_back("action " + std::to_string(action)); }
    void refreshStatus() override { calls.push_back("refresh status"); }
    void beginStall() override { calls.push_back("begin stall"); }
    void showFriendList() override { calls.push_back("friend list"); }
    void openHelp(int column, const char* topic) override {
        // A null topic is left off, so the line is then just "help" and the column.
        calls.push_back("help " + std::to_string(column) + (topic ? std::string(" ") + topic : ""));
    }
    void openRevival() override { calls.push_back("revival"); }
    bool ownActorTargeted() const override { return ownTargeted; }
    void targetOwnActor() override { calls.push_back("target self"); }
    void clearOwnTarget() override { calls.push_back("clear target"); }
    HudTargetView findTarget(int32_t id, uint8_t type) const override {
        auto it = targets.find(id * 10 + type);
        // An unknown target gives a default view, not an error.
        return it == targets.end() ? HudTargetView{} : it->second;
    }
    int32_t petActorId() const override { return pet; }
    void requestPetCommand(uint8_t command, int32_t id) override {
        calls.push_back("pet " + std::to_string(command) + " " + std::to_string(id));
    }
    void playLoop(uint32_t id) override { calls.push_back("loop " + std::to_string(id)); }
    void stopLoop(uint32_t id) override { calls.push_back("stop " + std::to_string(id)); }

    // Hands over the log and empties it, so the next take holds only what was asked since this
    // one.
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

class HudTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        // The five ids the base fixture loads, with 3, 14 and 27 added.
        loadUiTable({1, 2, 3, 4, 9, 14, 26, 27});
        // The services keep a pointer to hud, which is why TearDown takes it out before the
        // fixture is destroyed.
        HudServices::install(&hud);
    }
    void TearDown() override {
        HudServices::install(nullptr);
        InGameTest::TearDown();
    }
    // Each test gets a new fixture object, so fields and log start from their defaults.
    RecordingHud hud;
};

}  // namespace hudtest
