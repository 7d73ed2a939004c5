#pragma once
// What the social fuzz targets (party replies, friend lists, social packets) share: the social rules'
// services over a flat fuzz world, with sounds and notices going nowhere, and a sink that drops and
// counts the packets the rules send (a fuzz run has no connection).
#include <cstdint>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

class FuzzSocialServices : public SocialServices {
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
