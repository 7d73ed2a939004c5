#pragma once
// Actors made by createActor from the generated character set (actordata.h) served through the
// game-data file source, on the recording device, with a fake clock, a fake world (flat ground, a
// settable camera and registry), the sound manager on its recording backend, and recording stand-ins
// for the session's move requests, the main handler and the menu.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../sound/sound_fakes.h"
#include "actordata.h"
#include "charfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/world/skymaterial.h"
#include "platform/pclock.h"
#include "recording.h"
#include "tools/mkdata/mkdata_lib.h"

namespace chartest {

struct MoveRecord {
    int kind;
    float x, z;
};

class RecordingMoves : public MoveRequestLink {
public:
    void sendMove(uint8_t kind, float x, float z) override { sent.push_back({kind, x, z}); }
    std::vector<MoveRecord> sent;
};

class RecordingMainHandler : public IdleMainHandler {
public:
    void approachTarget(int mode) override { calls.push_back("approach " + std::to_string(mode)); }
    void moveTowardCursor(int mode) override { calls.push_back("cursor " + std::to_string(mode)); }
    void closeNpcWindowsWhenFar() override { calls.push_back("npc"); }
    std::vector<std::string> calls;
};

class RecordingMenu : public ScreenlessMenu {
public:
    void updateModeIcon(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void setLightnessButton(bool held) override { calls.push_back(held ? "light on" : "light off"); }
    std::vector<std::string> calls;
};

class FakeActorWorld : public ProgramActorWorld {
public:
    PlayerData& playerData() override { return player; }
    bool groundHeight(float, float, float& height) override {
        if (onGroundHeight) onGroundHeight();
        height = ground;
        return true;
    }
    void recentreTerrain(float x, float z) override { recentres.push_back({0, x, z}); }
    SoundManager& sounds() override { return *soundManager; }
    uint32_t now() override { return Platform::timeGetTime(); }
    Vantrel::Vec3 eyePosition() override { return eye; }
    Actor* findActor(int32_t id, uint8_t type) override {
        auto it = actors.find({type, id});
        return it == actors.end() ? ProgramActorWorld::findActor(id, type) : it->second;
    }
    IDKey selectedActor() override { return selected; }
    float viewDistanceSquared() override { return viewDistance; }
    uint32_t frameElapsed() override { return elapsed; }

    PlayerData player;
    SoundManager* soundManager = nullptr;
    float ground = 0.0f;
    Vantrel::Vec3 eye;
    IDKey selected;
    float viewDistance = START_VIEW_DISTANCE_SQUARED;
    uint32_t elapsed = 0;
    std::map<std::pair<uint8_t, int32_t>, Actor*> actors;
    std::vector<MoveRecord> recentres;
    // Runs inside every ground query: a step of the registry's walk, as a packet handler would.
    std::function<void()> onGroundHeight;
};

// A record with the fields the actor reads.
inline CharInfo record(int gender, int characterClass, int battleMode = 0) {
    CharInfo info;
    info.setGender(static_cast<uint8_t>(gender));
    info.setCharacterClass(static_cast<int16_t>(characterClass));
    RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, 1);
    RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_2, 1);
    info.setBattleMode(static_cast<uint8_t>(battleMode));
    return info;
}

// A monster's or NPC's record: its number, appearance value 0 (the generated body skin).
inline CharInfo creature(int number) {
    CharInfo info;
    info.setCharacterClass(static_cast<int16_t>(number));
    return info;
}

class ActorTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        clock.now = 1'000'000;
        clock.install();
        SkyMaterialTable::createRenderStates();
        clearSkeletalResources();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        const actordata::Files data = actordata::build();
        for (const auto& [path, text] : data.text) files.setText(path, text);
        for (const auto& [path, bytes] : data.binary) files.set(path, bytes);
        ASSERT_TRUE(CharacterDataTable::instance().loadAll());
        ASSERT_NE(nullptr, CoreActorManager::instance().find(actordata::POSE_ID));

        soundWorld.player = &listener;
        for (int row : actordata::speciesRows()) soundWorld.radius[row] = 10.0f;
        sounds = std::make_unique<SoundManager>(&backend, &soundWorld, &soundOptions);
        world.soundManager = sounds.get();
        ActorWorld::install(&world);
        MoveRequestLink::install(&moves);
        MainHandlerLink::install(&handler);
        MenuLink::install(&menu);
    }
    void TearDown() override {
        MenuLink::install(nullptr);
        MainHandlerLink::install(nullptr);
        MoveRequestLink::install(nullptr);
        ActorWorld::install(nullptr);
        sounds.reset();
        StaticSkinDataManager::instance().clear();
        clearExtraItemTable();
        clearSkillTable();
        clearItemTable();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        Platform::setClockForTest(nullptr);
        RecordingDeviceTest::TearDown();
    }

    // createActor over the generated set; the test owns the actor.
    std::unique_ptr<Actor> make(int type, const CharInfo& info, int32_t id = 7) {
        std::unique_ptr<Actor> actor(CharacterDataTable::instance().createActor(type, info.data(), &world));
        if (actor) actor->setId(id);
        return actor;
    }
    // The local player's actor: PlayerData holds it for the test's lifetime.
    std::unique_ptr<Actor> makeLocal(const CharInfo& info) {
        auto actor = make(Actor::TYPE_PLAYER, info, 1);
        world.player.actor = actor.get();
        world.player.info = actor->info();
        return actor;
    }
    void setTable(const std::string& path, const std::string& table, const std::string& source) {
        Bytes out;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(table, source, out, &error)) << error;
        files.set(path, out);
    }
    // Weapons: 500, a sword (type 2) held in both hands, and 800, a long weapon (type 8) in one, both
    // shown by one item mesh; `moreItems` adds item records.
    void loadWeapons(const std::string& moreItems = "") {
        setTable("data/script/items.scr", "items",
                 "[record]\nid = 500\ntype = 2\n[record]\nid = 800\ntype = 8\n" + moreItems);
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        setTable("data/item/items_extra.zerath", "extra_items",
                 "[record]\nitem_id = 500\ngrab_site = 3\n[record]\nitem_id = 800\ngrab_site = 1\n");
        ASSERT_TRUE(loadExtraItemTable("data/item/items_extra.zerath"));
        files.set(MkData::staticSkinPath(WEAPON_MESH),
                  MkData::writeStaticSkin(WEAPON_MESH, MkData::squareMesh()));
        ASSERT_EQ(static_cast<int32_t>(WEAPON_MESH),
                  CoreStaticSkinManager::instance().load(MkData::staticSkinPath(WEAPON_MESH)));
        for (int32_t item : {500, 800}) {
            StaticSkinData data;
            data.itemId = item;
            data.textureId = actordata::TEXTURE_ID;
            data.staticSkinId = static_cast<int32_t>(WEAPON_MESH);
            StaticSkinDataManager::instance().add(data);
        }
    }
    static constexpr uint32_t WEAPON_MESH = 78;
    // Skill 300: motions (SKILL_MOTION, dash motions...), first sound 700000001, moves 9 units a step.
    void loadSkills(const std::string& extra = "") {
        setTable("data/script/skills.scr", "skills",
                 "[record]\nid = 300\nkind = 6\nmotions = 5 12 13 14 15\nsounds_1 = 700000001 0 0 0 0\n"
                 "move_figure = 9\n" +
                     extra);
        ASSERT_TRUE(loadSkillTable("data/script/skills.scr"));
    }
    // The motions (ids) the actor's mixer plays now: cycles first, then actions.
    static std::vector<int32_t> playing(const Actor& actor) {
        std::vector<int32_t> ids;
        for (const auto& c : actor.mixer()->cycles()) ids.push_back(c->motionId);
        for (const auto& a : actor.mixer()->actions()) ids.push_back(a->motionId);
        return ids;
    }

    Platform::FakeClock clock;
    ResourceFiles files;
    FakeActorWorld world;
    SoundFakes::FakeBackend backend;
    // The listener: the sound manager hears nothing without a local player of its own.
    SoundFakes::FakeActor listener{0.0f, 0.0f, 0.0f, 1, true};
    SoundFakes::FakeWorld soundWorld;
    SoundFakes::FakeOptions soundOptions;
    std::unique_ptr<SoundManager> sounds;
    RecordingMoves moves;
    RecordingMainHandler handler;
    RecordingMenu menu;
};

}  // namespace chartest
