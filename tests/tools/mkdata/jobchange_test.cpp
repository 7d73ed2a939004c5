// A job change answered by the server (4/28) on the demo's own figures, through the program's social
// services: the player's actor is rebuilt from the new job's model where the old one stood (id,
// place, facing) and shown under the actor map; a job past the four classes wears the first class's
// figure; a record without a model leaves the old figure standing.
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
    // A player's species is 5 x (class + 4 x gender) - 24 with no weapon: 1 for class 1, 6 for class 2.
    EXPECT_EQ(oldSpecies, 1);
    EXPECT_EQ(made->speciesIndex(), 6);
    EXPECT_FALSE(made->skins().empty()) << "the new job's model";
    EXPECT_EQ(made->getId(), 1000);
    EXPECT_EQ(made->getPosition().x, 520.0f);
    EXPECT_EQ(made->getPosition().z, -9650.0f);
    EXPECT_EQ(made->facing().y, facing.y);
    EXPECT_EQ(made->facing().w, facing.w);
    EXPECT_GE(registry.actorMap().indexOf(made), 0) << "shown";

    // Job 9 lies past the four classes: the player wears the first class's figure, never the
    // creature row the bare formula reached (species 41, the demo bandit).
    deliverJobResult(9);
    Actor* unknownJob = localActor(data);
    ASSERT_NE(unknownJob, nullptr);
    EXPECT_EQ(data.info.characterClass(), 9);
    EXPECT_EQ(unknownJob->speciesIndex(), 1);
    EXPECT_EQ(unknownJob->getPosition().x, 520.0f);
    made = unknownJob;

    // A record whose gender has no body names the genderless species, which the demo gives no model:
    // the figure of the last job stays, the record takes the new job.
    data.info.setGender(3);
    deliverJobResult(2);
    EXPECT_EQ(localActor(data), made);
    EXPECT_EQ(made->speciesIndex(), 1);
    EXPECT_EQ(data.info.characterClass(), 2);
    EXPECT_GE(registry.actorMap().indexOf(made), 0);

    ActorMap::detach(made);
    delete made;
    data.actor = nullptr;
    data.info = savedInfo;
}

}  // namespace
