// A job change answered by the server (4/28) on the demo's own figures, through the program's social
// services: the player's actor is rebuilt from the new job's model where the old one stood (id,
// place, facing) and shown under the actor map; a job without a model leaves the old figure standing.
#include <gtest/gtest.h>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "loaded.h"
#include "vantrel/net/vpacket.h"

namespace {

void deliverJobResult(int32_t job) {
    uint8_t body[20] = {};
    body[8] = 1;   // granted
    body[10] = 0;  // a job, not a faction
    RecordBytes::putI32(body, 12, job);
    Vantrel::Packet packet;
    packet.setGroup(4);
    packet.setType(28);
    packet.append(body, sizeof body);
    GameWorldPackets().handleWorldPacket(4, 28, packet);
}

TEST(DemoJobChange, RebuildsTheFigureWhereItStoodAndKeepsItForAJobWithoutAModel) {
    demoset::loaded();
    setSocialServices(nullptr);
    // The registry's first use empties the player's actor slot: make it before filling the slot.
    ActorManager& registry = ActorManager::instance();
    PlayerData& data = PlayerData::instance();
    const CharInfo savedInfo = data.info;
    data.info = CharInfo();
    data.info.setName("Hana");
    data.info.setGender(1);
    data.info.setCharacterClass(1);
    data.info.setLevel(12);
    RecordBytes::putI16(data.info.data(), CharInfo::APPEARANCE_1, 1);
    RecordBytes::putI16(data.info.data(), CharInfo::APPEARANCE_2, 1);
    Actor* old = CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, data.info.data());
    ASSERT_NE(old, nullptr);
    old->setId(1000);
    old->setPosition(Vantrel::Vec3(520.0f, 40.0f, -9650.0f));
    const Vantrel::Quaternion facing(0.0f, 0.5f, 0.0f, 0.8660254f);
    old->setFacing(facing);
    data.actor = old;
    registry.showActor(old);
    const int oldSpecies = old->speciesIndex();

    deliverJobResult(2);
    Actor* made = localActor(data);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->info().characterClass(), 2);
    EXPECT_EQ(made->speciesIndex(), CharacterDataTable::speciesIndex(Actor::TYPE_PLAYER, 2, 1));
    EXPECT_NE(made->speciesIndex(), oldSpecies);
    EXPECT_FALSE(made->skins().empty()) << "the new job's model";
    EXPECT_EQ(made->getId(), 1000);
    EXPECT_EQ(made->getPosition().x, 520.0f);
    EXPECT_EQ(made->getPosition().z, -9650.0f);
    EXPECT_EQ(made->facing().y, facing.y);
    EXPECT_EQ(made->facing().w, facing.w);
    EXPECT_GE(registry.actorMap().indexOf(made), 0) << "shown";

    // Job 100 names no species of the demo (its index lies past the table): the figure of job 2
    // stays, the record says 100.
    deliverJobResult(100);
    EXPECT_EQ(localActor(data), made);
    EXPECT_EQ(made->speciesIndex(), CharacterDataTable::speciesIndex(Actor::TYPE_PLAYER, 2, 1));
    EXPECT_EQ(data.info.characterClass(), 100);
    EXPECT_GE(registry.actorMap().indexOf(made), 0);

    ActorMap::detach(made);
    delete made;
    data.actor = nullptr;
    data.info = savedInfo;
}

}  // namespace
