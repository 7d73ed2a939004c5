#pragma once
// What the social fuzz targets (party replies, friend lists, social packets) share: the social rules'
// services over a flat fuzz world, with sounds and notices going nowhere, and a sink that drops and
// counts the packets the rules send (a fuzz run has no connection).
#include <cstdint>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesssocial.h"
#include "imbrel/session/socialstate.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

class FuzzSocialServices : public ScreenlessSocialServices {
public:
    explicit FuzzSocialServices(FuzzActorWorld& world) : world_(world) {}
    PlayerData& playerData() override { return world_.player; }
    Actor* ownActor() override { return static_cast<Actor*>(world_.player.actor); }
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    void playSound(uint32_t) override {}
    void loopSound(uint32_t) override {}
    void stopSound(uint32_t) override {}
    void showNotice(int) override {}
    void showPopupNotice(int, uint32_t) override {}

protected:
    FuzzActorWorld& world_;
};

// The packets sent so far in this process; the first call puts the sink in place.
inline int& fuzzPacketsSent() {
    static int sent = 0;
    static const bool sink = [] {
        NetHandler::instance().setPacketSink([](Vantrel::Packet* p) {
            ++sent;
            delete p;
            return true;
        });
        return true;
    }();
    (void)sink;
    return sent;
}

// One input's run: the world and the services installed and the social rules and the request
// notifier fresh for it; everything put back when it ends, before the world and the services go.
class SocialFuzzRun {
public:
    SocialFuzzRun(FuzzActorWorld& world, SocialServices& services) : world_(world) {
        ActorWorld::install(&world);
        setSocialServices(&services);
        SocialState::instance() = SocialState();
        MessageNotifier::instance().reset();
    }
    ~SocialFuzzRun() {
        setSocialServices(nullptr);
        SocialState::instance() = SocialState();
        MessageNotifier::instance().reset();
        world_.player.actor = nullptr;
        ActorWorld::install(nullptr);
    }
    SocialFuzzRun(const SocialFuzzRun&) = delete;
    SocialFuzzRun& operator=(const SocialFuzzRun&) = delete;

private:
    FuzzActorWorld& world_;
};
