// Each demo entry whose reader exists loads through it without a trace of failure, a data-log line
// or an error.log line, and the readers then hold what the demo's characters need.
#include <gtest/gtest.h>

#include "demoset.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "loaded.h"

namespace {

TEST(DemoLoaders, FailureLinesAreRecognised) {
    const std::vector<std::string> trace = {"bindlist\n", "cannot find file data/char/x.txt\n",
                                            "error load skin file data/char/skin/s1.skn\n", "userjoint\n"};
    EXPECT_EQ(demoset::failureLines(trace), (std::vector<std::string>{trace[1], trace[2]}));
}

TEST(DemoLoaders, EveryEntryLoadsWithoutAFailureLine) {
    const demoset::Loaded& l = demoset::loaded();
    for (const std::string& line : demoset::failureLines(l.trace)) ADD_FAILURE() << "trace: " << line;
    for (const std::string& line : l.dataLog) ADD_FAILURE() << "data log: " << line;
    EXPECT_EQ(l.errorLog, "");
    // The character lists were reached: their names are traced as each one starts.
    for (const char* step : {"bindlist\n", "skinlist\n", "motlist\n", "actormotion\n", "userjoint\n"})
        EXPECT_NE(std::find(l.trace.begin(), l.trace.end(), step), l.trace.end()) << step;
}

TEST(DemoLoaders, MapZeroLoadsItsWholeWindowWithTextures) {
    const demoset::MapZeroWindow& map = demoset::loaded().mapZero;
    EXPECT_EQ(map.blocks, 25);
    EXPECT_NEAR(map.slotGround, 70.0f, 0.01f);
    EXPECT_GT(map.texturesInUse, 0);
    EXPECT_EQ(map.texturesLoaded, map.texturesInUse);
}

TEST(DemoLoaders, EveryMainRoadEffectHasItsTemplateTexturesAndMeshes) {
    const demoset::LoadedEffects& effects = demoset::loaded().effects;
    EXPECT_GE(effects.meshes, 2u);
    EXPECT_GE(effects.templates, demoset::mainRoadEffectIds().size());
    EXPECT_EQ(effects.problems, std::vector<std::string>{});
}

TEST(DemoLoaders, EveryPlayerBodyAndCreatureIsComplete) {
    demoset::loaded();
    const CharacterDataTable& table = CharacterDataTable::instance();
    for (int species = 1; species <= 40; ++species) {
        SCOPED_TRACE(species);
        ASSERT_NE(table.species(species), nullptr);
        const int32_t core = table.species(species)->coreActorId;
        ASSERT_NE(CoreActorManager::instance().find(core), nullptr);
        for (int32_t motion : table.species(species)->motions)
            EXPECT_NE(CoreActorManager::instance().find(core)->getAnimation(motion), nullptr) << motion;
    }
    for (int characterClass = 0; characterClass <= 4; ++characterClass) {
        for (int gender = 1; gender <= 2; ++gender) {
            SCOPED_TRACE(std::to_string(characterClass) + "/" + std::to_string(gender));
            for (int slot : {2, 3, 4, 6, 11})
                EXPECT_NE(table.findEquipmentSkin(6, gender, characterClass, slot, 0), nullptr) << slot;
            for (int face = 1; face <= 2; ++face) {
                const PlayerBody body = playerBody(gender, characterClass, 0, face, 1);
                EXPECT_NE(table.findItemSkin(body.baseSpecies, HEAD_SLOT_KIND,
                                             static_cast<int32_t>(body.headValue)),
                          nullptr);
                EXPECT_NE(table.findItemSkin(body.baseSpecies, FACE_SLOT_KIND,
                                             static_cast<int32_t>(body.faceValue)),
                          nullptr);
            }
        }
    }
    // The beginner's robe registered its body skin for the class-1 body, which trainees wear too; a
    // variant id (hundreds digit set) finds the same skin.
    for (int characterClass : {0, 1}) {
        EXPECT_NE(table.findEquipmentSkin(1, 1, characterClass, 3, 20001), nullptr) << characterClass;
        EXPECT_NE(table.findEquipmentSkin(1, 1, characterClass, 3, 20201), nullptr) << characterClass;
    }
    ASSERT_NE(findItem(20001), nullptr);
    EXPECT_EQ(findItem(20001)->raw()[ItemData::CLASS_FLAGS], 1);  // the trainees' byte
    forEachMob([&](const MobData& mob) {
        EXPECT_NE(table.findItemSkin(mob.speciesIndex(), 2, 0), nullptr) << mob.id();
        EXPECT_NE(table.species(mob.speciesIndex())->coreActorId, 0) << mob.id();
        return true;
    });
    forEachNpc([&](const NpcData& npc) {
        EXPECT_NE(table.findItemSkin(npc.speciesIndex(), 2, 0), nullptr) << npc.id();
        EXPECT_NE(table.species(npc.speciesIndex())->coreActorId, 0) << npc.id();
        return true;
    });
    // Every item has its mesh, so item windows and ground items never fall back.
    forEachItem([&](const ItemData& item) {
        EXPECT_NE(StaticSkinDataManager::instance().find(item.id()), nullptr) << item.id();
        return true;
    });
}

}  // namespace
