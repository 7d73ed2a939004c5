#pragma once
// What the screen tests share: a recording display device with archive entries served from memory,
// a UI texture table over them, a fake clock and services that write down what the windows ask.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/selectstage.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgudraw.h"

namespace screentest {

// The select screen's stage with no scene: no figure, camera, light, music or screenshot, and no pick
// ray, so that the select window's rules run alone. Recorders derive from it.
class SceneFreeModel : public SelectModel {
public:
    void setPosition(const Vantrel::Vec3&) override {}
    void setYaw(float) override {}
    void clearAction() override {}
    void playSelectIdle() override {}
    void playSelectChosen() override {}
};

class SceneFreeStage : public SelectStage {
public:
    void setActorViewDistance(float) override {}
    void restoreViewDistance() override {}
    void setupScene(Vantrel::GView&, float, float, float) override {}
    void teardownScene(Vantrel::GView&) override {}
    std::unique_ptr<SelectModel> createModel(const uint8_t*, int, const Vantrel::Vec3&, float) override {
        return std::make_unique<SceneFreeModel>();
    }
    void setCameraPreset(int) override {}
    bool pickRay(Vantrel::GView&, int, int, Vantrel::Ray&) override { return false; }
    void frameStep() override {}
    void selectLights(const Vantrel::Vec3&) override {}
    void playMusic() override {}
    void stopMusic() override {}
    void takeScreenshot() override {}
};

// A 2 x 2 24-bit BMP.
std::vector<uint8_t> tinyImage();

// Every call as one line ("sound 862020102", "send logout", "state 5 8", "queue 1000 10001").
struct RecordingServices : ScreenServices {
    std::vector<std::string> calls;
    bool chatLog = false;
    bool waiting = false;
    bool selectWindow = false;
    int next = 0;
    bool cannotLeave = false, helpImage = false, duel = false, pickedIcon = false;
    int32_t selected = 0;

    void playSound(uint32_t id) override;
    void showNotice(int id) override;
    void showPopupNotice(int id) override { calls.push_back("popup notice " + std::to_string(id)); }
    void showKeptNotice(int id, uint32_t durationMs) override {
        calls.push_back("kept notice " + std::to_string(id) + " " + std::to_string(durationMs));
    }
    bool waitingForRevival() const override { return waiting; }
    bool hasChatLog() const override { return chatLog; }
    void addChatLine(const char* text, int channel, uint32_t argb) override;
    int nextState() const override { return next; }
    void setNextState(int state, int error) override;
    void queueDelayedCommand(uint32_t delayMs, int command) override;
    void sendLogout() override { calls.push_back("send logout"); }
    void sendLeaveWorld() override { calls.push_back("send leave world"); }
    void sendPartyInvite(uint8_t flag, int32_t id) override;
    void sendDuelRequest(uint8_t flag, int32_t id) override;
    void requestPcTrade(uint8_t flag, int32_t id) override;
    bool hasSelectWindow() const override { return selectWindow; }
    void selectShowError(int id, bool popup, uint32_t ms) override;
    void selectShowCountdown(int id, uint32_t ms) override;
    void selectSetWaiting(bool w) override;
    int32_t selectedPlayerId() const override { return selected; }
    bool isInDuel() const override { return duel; }
    void endDuel() override;
    bool playerCannotLeave() const override { return cannotLeave; }
    bool helpImageVisible() const override { return helpImage; }
    void closeHelpImage() override { calls.push_back("close help image"); }
    bool pickedIconVisible() const override { return pickedIcon; }
    void dropPickedIcon() override { calls.push_back("drop picked icon"); }
    void clearPartyId() override { calls.push_back("party id 0"); }
    void closeShopNow() override { calls.push_back("close shop"); }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Serves `bytes` as the archive entry `name` (an image unless said otherwise).
    void addEntry(const std::string& name, std::vector<uint8_t> bytes = tinyImage()) {
        entries[name] = std::move(bytes);
    }
    // A UI texture table naming the given ids, each with an image entry of its own.
    void loadUiTable(const std::vector<int>& ids);

    Platform::RecordingDevice* recorder = nullptr;
    std::map<std::string, std::vector<uint8_t>> entries;
    std::vector<std::string> archiveReads;
    Platform::FakeClock clock;
    RecordingServices services;
};

}  // namespace screentest
