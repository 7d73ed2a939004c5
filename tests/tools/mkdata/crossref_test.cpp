// Every id a demo file names exists where it points: list lines name files, files carry the ids
// their lists and tables use, skins and motions belong to the skeleton of the species that plays
// them, and every body-part key a demo character needs is in the skin list.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "demoset.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/character/skillrules.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/effect/effectfiles.h"
#include "loaded.h"
#include "platform/pcodepage.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/peerworld.h"

namespace {

using demoset::bytesOf;
using demoset::entry;
using demoset::has;

std::vector<std::vector<int64_t>> numericRows(const std::string& name, size_t skipTextField = SIZE_MAX) {
    std::vector<std::vector<int64_t>> rows;
    const std::vector<std::string> lines = demoset::textLines(entry(name));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<int64_t> row;
        const std::vector<std::string> fields = demoset::tabFields(lines[i]);
        for (size_t f = 0; f < fields.size(); ++f)
            row.push_back(f == skipTextField ? 0 : std::stoll(fields[f]));
        rows.push_back(row);
    }
    return rows;
}

// The character files as the lists name them: id -> the pose each belongs to.
struct CharacterFiles {
    std::map<int32_t, int> poseJoints;  // pose id -> joint count
    std::map<int32_t, int32_t> skinPose, motionPose;
    std::set<int32_t> textures;
    std::map<int64_t, std::pair<int64_t, int64_t>> itemSkins;  // key -> (skin, texture)
    std::map<int, int32_t> speciesCore;
    // The fastest run of a player species (units a second: run step x 15 / its keys).
    float fastestRun = 0.0f;
    std::vector<std::string> problems;

    CharacterFiles() {
        for (const std::string& name : demoset::textLines(entry("data/char/bindlist.txt"))) {
            const std::string& f = entry("data/char/bind/" + name);
            if (f.size() < 8) {
                problems.push_back("bind pose " + name + " missing");
                continue;
            }
            const uint8_t* p = bytesOf(f);
            const uint32_t nameLength = RecordBytes::u32(p, 4);
            const size_t joints = 12 + nameLength;
            const int32_t count = RecordBytes::i32(p, 8 + nameLength);
            // Joint 0 first: id 0, parent 0, at the origin without rotation.
            if (RecordBytes::i32(p, joints) != 0 || RecordBytes::i32(p, joints + 4) != 0 ||
                RecordBytes::f32(p, joints + 8) != 0.0f || RecordBytes::f32(p, joints + 32) != 1.0f)
                problems.push_back("bind pose " + name + " does not start with joint 0");
            poseJoints[RecordBytes::i32(p, 0)] = count;
        }
        auto idFiles = [&](const char* list, const std::string& folder, std::map<int32_t, int32_t>& into) {
            for (const std::string& name : demoset::textLines(entry(list))) {
                const std::string& f = entry(folder + name);
                if (f.size() < 8) {
                    problems.push_back(folder + name + " missing");
                    continue;
                }
                into[RecordBytes::i32(bytesOf(f), 0)] = RecordBytes::i32(bytesOf(f), 4);
                if (!poseJoints.count(RecordBytes::i32(bytesOf(f), 4)))
                    problems.push_back(folder + name + " names an unknown pose");
            }
        };
        idFiles("data/char/skinlist.txt", "data/char/skin/", skinPose);
        idFiles("data/char/motlist.txt", "data/char/mot/", motionPose);
        const std::pair<const char*, const char*> textureLists[] = {
            {"data/char/tex10241024list.txt", "data/char/tex10241024/"},
            {"data/char/tex512512list.txt", "data/char/tex512512/"},
            {"data/char/tex256512list.txt", "data/char/tex256512/"},
            {"data/char/tex256256list.txt", "data/char/tex256256/"},
            {"data/item/texturelist.txt", "data/item/texture/"},
        };
        for (const auto& [list, folder] : textureLists) {
            for (const std::string& name : demoset::textLines(entry(list))) {
                if (!has(folder + name)) problems.push_back(std::string(folder) + name + " missing");
                if (!textures.insert(std::stoi(name)).second)
                    problems.push_back("texture id of " + name + " listed twice");
            }
        }
        for (const auto& r : numericRows("data/char/actormotion.txt")) {
            const int species = static_cast<int>((r[0] == 0 ? 0 : r[0] == 1 ? 40 : 200) + r[1]);
            speciesCore[species] = static_cast<int32_t>(r[2]);
            if (r[0] == 0 && r[6] > 0)
                fastestRun =
                    std::max(fastestRun, static_cast<float>(r[5]) * 15.0f / static_cast<float>(r[6]));
        }
        for (const auto& r : numericRows("data/char/skin.txt")) {
            const int64_t species = (r[0] == 0 ? 0 : r[0] == 1 ? 40 : 200) + r[1];
            itemSkins[itemSkinKey(species, r[2], r[3])] = {r[4], r[5]};
        }
    }
};

TEST(DemoCrossReference, CharacterListsNameFilesOfTheirOwnIds) {
    ASSERT_EQ(demoset::demo().error, "");
    CharacterFiles c;
    for (const std::string& p : c.problems) ADD_FAILURE() << p;
    ASSERT_FALSE(c.poseJoints.empty());
    for (const auto& [species, core] : c.speciesCore) {
        SCOPED_TRACE("species " + std::to_string(species));
        EXPECT_TRUE(c.poseJoints.count(core));
    }
    for (const auto& r : numericRows("data/char/actormotion.txt")) {
        const int32_t core = static_cast<int32_t>(r[2]);
        for (size_t m = 9; m < 18; ++m) {
            auto it = c.motionPose.find(static_cast<int32_t>(r[m]));
            ASSERT_NE(it, c.motionPose.end()) << "motion " << r[m];
            EXPECT_EQ(it->second, core) << "motion " << r[m] << " of another skeleton";
        }
    }
    for (const auto& [key, skin] : c.itemSkins) {
        SCOPED_TRACE("key " + std::to_string(key));
        EXPECT_TRUE(c.skinPose.count(static_cast<int32_t>(skin.first)));
        EXPECT_TRUE(c.textures.count(static_cast<int32_t>(skin.second)));
        const int species = static_cast<int>(key / 1'000'000'000 / 100);
        ASSERT_TRUE(c.speciesCore.count(species));
        EXPECT_EQ(c.skinPose[static_cast<int32_t>(skin.first)], c.speciesCore[species]);
    }
    for (const auto& r : numericRows("data/char/emoticon.txt", 1))
        for (size_t m = 4; m < 8; ++m) EXPECT_TRUE(c.motionPose.count(static_cast<int32_t>(r[m]))) << r[m];
    std::set<int64_t> jointRows;
    for (const auto& r : numericRows("data/char/userjoint.txt")) {
        jointRows.insert(r[0]);
        for (size_t j = 1; j < 5; ++j) EXPECT_LT(r[j], c.poseJoints[c.speciesCore[static_cast<int>(r[0])]]);
    }
    for (int s = 1; s <= 40; ++s) EXPECT_TRUE(jointRows.count(s)) << "user joints of species " << s;
}

// The attacks' motions as a player plays them (its gender in the millions place) and as a monster
// plays them (as listed): each has its file, or the actor never leaves the skill's action.
TEST(DemoCrossReference, AttackMotionsHaveFilesForPlayersAndMonsters) {
    demoset::loaded();
    CharacterFiles c;
    for (int32_t id : {121100050, 100101, 100501}) {
        const SkillData* skill = findSkill(id);
        ASSERT_NE(skill, nullptr) << id;
        for (size_t i = 0; i < SkillData::LIST_COUNT; ++i) {
            const int32_t motion = skill->motion(i);
            if (motion == 0) continue;
            EXPECT_TRUE(c.motionPose.count(motion)) << id << ": " << motion;
            for (int gender : {1, 2}) {
                const int32_t played = SkillRules::genderSkillId(motion, gender);
                EXPECT_TRUE(c.motionPose.count(played)) << id << ": " << played;
            }
        }
    }
}

TEST(DemoCrossReference, EveryDemoCharacterHasEachBodyPartKey) {
    CharacterFiles c;
    // Classes 0 (trainees) to 4, both genders, both creation faces, hair 1.
    for (int characterClass = 0; characterClass <= 4; ++characterClass) {
        for (int gender = 1; gender <= 2; ++gender) {
            for (int face = 1; face <= 2; ++face) {
                SCOPED_TRACE(std::to_string(characterClass) + "/" + std::to_string(gender) + "/" +
                             std::to_string(face));
                const PlayerBody body = playerBody(gender, characterClass, 0, face, 1);
                EXPECT_TRUE(c.itemSkins.count(body.headKey));
                EXPECT_TRUE(c.itemSkins.count(body.faceKey));
                for (int slot : {2, 3, 4, 6, 11})
                    EXPECT_TRUE(c.itemSkins.count(itemSkinKey(body.baseSpecies, slot, 0))) << slot;
                EXPECT_TRUE(c.speciesCore.count(body.baseSpecies));
                // A weapon's species (1 to 4 over the base) has its row too.
                for (int offset = 1; offset <= 4; ++offset)
                    EXPECT_TRUE(c.speciesCore.count(body.baseSpecies + offset));
            }
        }
    }
    // Trainees keep class 0 in their head and face values, so they have keys of their own.
    EXPECT_NE(playerBody(1, 0, 0, 1, 1).headKey, playerBody(1, 1, 0, 1, 1).headKey);
}

TEST(DemoCrossReference, TablesNameExistingModelsMotionsAndTextures) {
    demoset::loaded();  // the tables, read from the demo archive
    CharacterFiles c;
    forEachItem([&](const ItemData& item) {
        const std::string mesh = "data/item/skin/gi" + std::to_string(item.skin()) + ".skn";
        EXPECT_TRUE(has(mesh)) << item.id();
        if (has(mesh)) {
            EXPECT_EQ(RecordBytes::i32(bytesOf(entry(mesh)), 0), item.skin()) << mesh;
        }
        if (item.texture() != 0) {
            EXPECT_TRUE(c.textures.count(item.texture())) << item.id();
        }
        return true;
    });
    forEachMob([&](const MobData& mob) {
        EXPECT_TRUE(c.speciesCore.count(mob.speciesIndex())) << mob.id();
        return true;
    });
    forEachNpc([&](const NpcData& npc) {
        EXPECT_TRUE(c.speciesCore.count(npc.speciesIndex())) << npc.id();
        return true;
    });
    forEachSkill([&](const SkillData& skill) {
        SCOPED_TRACE(skill.id());
        const bool held =
            skill.kind() == SkillData::KIND_INNER_ART || skill.kind() == SkillData::KIND_LIGHTNESS;
        // A lightness art moves by its own figure, step and speed at once: without one the player
        // held in it stands where the art caught it.
        if (skill.kind() == SkillData::KIND_LIGHTNESS) {
            EXPECT_GT(skill.moveFigure(), c.fastestRun);
        }
        for (size_t i = 0; i < 5; ++i) {
            const int32_t m = skill.motion(i);
            if (m == 0) continue;
            if (!held) {
                EXPECT_TRUE(c.motionPose.count(m)) << m;
                continue;
            }
            // Held skills play their cycle per class and gender.
            for (int characterClass = 1; characterClass <= 4; ++characterClass) {
                for (int gender = 1; gender <= 2; ++gender) {
                    EXPECT_TRUE(c.motionPose.count(stanceMotionId(characterClass, gender, m)))
                        << characterClass << "/" << gender << " " << m;
                }
            }
        }
        return true;
    });
}

// Every step an NPC serves talks: the open talk (page 4), whose 닫기 reports the step and which says
// so, and the talk once the step is met (page 3), each with text, of a quest the table holds.
TEST(DemoCrossReference, EveryQuestStepTalkHasItsText) {
    demoset::loaded();
    const std::string close = Platform::utf8ToCp949("닫기");
    std::set<int32_t> talkers;
    forEachNpc([&](const NpcData& npc) {
        if (npc.talkQuest() == 0) return true;
        SCOPED_TRACE(npc.id());
        talkers.insert(npc.id());
        EXPECT_NE(findQuestInfo(npc.talkQuest()), nullptr);
        for (size_t page : {3, 4}) {
            const NpcScript* talk = findTalkScript(npc.dialogue(page));
            EXPECT_NE(talk, nullptr) << "page " << page;
            if (talk == nullptr) continue;
            EXPECT_FALSE(talk->line(0).empty()) << "page " << page;
            if (page != 4) continue;
            bool named = false;
            for (size_t i = 0; i < NpcScript::LINE_COUNT; ++i)
                named = named || talk->line(i).find(close) != std::string_view::npos;
            EXPECT_TRUE(named) << "the open talk never says that 닫기 reports the step";
        }
        return true;
    });
    // The smith, the master, the elder, the storage keeper, the quest giver, the herald, the woodcutter.
    EXPECT_EQ(talkers, (std::set<int32_t>{1, 2, 3, 5, 6, 7, 8}));
}

// Height of the select block's ground at world (x, z), interpolated over its grid as the terrain does.
float selectGround(float x, float z) {
    const std::string& ted = entry("data/map000/dat/d000x10000z9990.ted");
    const float gx = x / 16.0f, gz = (z + 10240.0f) / 16.0f;
    const int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
    const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
    auto h = [&](int px, int pz) {
        return RecordBytes::f32(bytesOf(ted), static_cast<size_t>(pz * 65 + px) * 4);
    };
    return (h(ix, iz) * (1 - fx) + h(ix + 1, iz) * fx) * (1 - fz) +
           (h(ix, iz + 1) * (1 - fx) + h(ix + 1, iz + 1) * fx) * fz;
}

TEST(DemoCrossReference, TheSelectSceneStandsOnItsPadsBelowEveryViewpoint) {
    ASSERT_EQ(entry("data/map000/dat/d000x10000z9990.ted").size(), 46987u);
    // Slots at 70, the creation previews on their own heights.
    const float stands[][3] = {{488, -9737, 70},       {512, -9738.5f, 70},  {536, -9737, 70},
                               {359, -9756, 100.091f}, {495, -9815, 110.2f}, {597, -9808, 73.5f},
                               {643, -9760, 118.5f}};
    for (const auto& s : stands) EXPECT_NEAR(selectGround(s[0], s[1]), s[2], 0.01f) << s[0] << " " << s[1];
    // The camera viewpoints: the ground under them and 6 units around stays below.
    const float viewpoints[][3] = {{515.5f, 137.3f, -9397.7f}, {512, 87, -9652},    {343, 104, -9734},
                                   {471, 115, -9812},          {622, 75, -9802.5f}, {662, 130, -9746}};
    for (const auto& v : viewpoints) {
        for (float dx : {-6.0f, 0.0f, 6.0f})
            for (float dz : {-6.0f, 0.0f, 6.0f})
                EXPECT_LT(selectGround(v[0] + dx, v[2] + dz), v[1]) << v[0] + dx << " " << v[2] + dz;
    }
}

// Where the test peer puts each demo NPC (by row), in the words a journal line uses for the place: the
// row nearest the start by its order from the west ("줄 서쪽 끝", "줄 서쪽 둘째", ... "줄 동쪽 끝"),
// an NPC further back on raised ground "단 위".
std::map<int32_t, std::string> npcPlaces() {
    TestServer::PeerWorld world;
    world.populateDemo(520.0f, -9650.0f);
    std::vector<TestServer::PeerCreature> npcs;
    for (const auto& [id, creature] : world.creatures())
        if (creature.type == 3) npcs.push_back(creature);
    float front = -1e9f;
    for (const auto& n : npcs) front = std::max(front, n.z);
    std::vector<TestServer::PeerCreature> row;
    std::map<int32_t, std::string> places;
    for (const auto& n : npcs) {
        if (n.z == front) {
            row.push_back(n);
        } else if (selectGround(n.x, n.z) > selectGround(n.x, front) + 10.0f) {
            places[n.number] = "단 위";
        }
    }
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const char* const ordinals[] = {"끝", "둘째", "셋째"};
    const size_t n = row.size();
    for (size_t i = 0; i < n; ++i) {
        const bool west = i < n / 2;
        const size_t fromEnd = west ? i : n - 1 - i;
        if (fromEnd < std::size(ordinals))
            places[row[i].number] = std::string("줄 ") + (west ? "서쪽 " : "동쪽 ") + ordinals[fromEnd];
    }
    return places;
}

// Every step's line in the journal names the NPC who serves the step (whose talk moves it on) and where
// that NPC stands, in a line the journal shows whole: it draws it unwrapped, six pixels a byte, from
// 19 pixels into its 305-pixel text box, whose scroll bar starts at 284.
TEST(DemoCrossReference, EachStepLineNamesWhoServesTheStepAndWhereHeStands) {
    demoset::loaded();
    const std::map<int32_t, std::string> places = npcPlaces();
    ASSERT_EQ(places.size(), 8u) << "every NPC of the demo world stands in the row or on the platform";
    size_t steps = 0;
    forEachQuest([&](const QuestData& quest) {
        for (size_t t = 0; t < quest.taskCount(); ++t) {
            const std::string line = std::string(quest.taskText(t));
            const std::string shown = Platform::cp949ToUtf8(line);
            SCOPED_TRACE(testing::Message() << "quest " << quest.id() << " step "
                                            << int{quest.taskProgress(t)} << ": " << shown);
            ++steps;
            EXPECT_LE(line.size(), 44u) << "runs under the journal's scroll bar";
            const NpcData* server = nullptr;
            forEachNpc([&](const NpcData& npc) {
                if (npc.talkQuest() == quest.id() && npc.talkValue(0) == quest.taskProgress(t)) server = &npc;
                return server == nullptr;
            });
            if (server == nullptr) {
                ADD_FAILURE() << "no NPC serves the step";
                continue;
            }
            const std::string name = Platform::cp949ToUtf8(std::string(server->name()));
            EXPECT_NE(shown.find(name), std::string::npos) << "the line does not name " << name;
            const auto place = places.find(server->id());
            if (place == places.end()) {
                ADD_FAILURE() << name << " stands nowhere in the demo world";
                continue;
            }
            EXPECT_NE(shown.find(place->second), std::string::npos)
                << "the line does not say " << name << " stands " << place->second;
        }
        return true;
    });
    // 산적 소탕's one step, 늑대 사냥's four, 고수의 시험's and 나무꾼의 부탁's.
    EXPECT_EQ(steps, 7u);
}

// A quest is offered with 수락 and 거절 under its first dialogue: the text asks the player to take
// it, and never sounds like the refusal a player too weak for it gets in the list instead.
TEST(DemoCrossReference, EveryQuestOfferAsksThePlayerToTakeIt) {
    demoset::loaded();
    size_t offers = 0;
    forEachQuest([&](const QuestData& quest) {
        SCOPED_TRACE(quest.id());
        const NpcScript* offer = findTalkScript(quest.stepDialogue(0));
        if (offer == nullptr) {
            ADD_FAILURE() << "no offer";
            return true;
        }
        ++offers;
        std::string last;
        for (size_t i = 0; i < NpcScript::LINE_COUNT; ++i) {
            const std::string line = Platform::cp949ToUtf8(std::string(offer->line(i)));
            EXPECT_EQ(line.find("받을 수 없"), std::string::npos) << line;
            EXPECT_EQ(line.find("닦고 오게"), std::string::npos) << line;
            if (!line.empty()) last = line;
        }
        EXPECT_TRUE(!last.empty() && last.back() == '?') << "the offer ends without a question: " << last;
        return true;
    });
    EXPECT_EQ(offers, 4u);
}

// A player comes by a gathering tool in the demo: a shop sells an item the item table calls one, on
// the tab every class sees (a good flagged for no class is placed on no tab), at a price every demo
// character's purse pays; and what gathering brings in is an item of the table that stacks.
TEST(DemoCrossReference, AShopSellsAGatheringToolEveryDemoCharacterCanBuy) {
    demoset::loaded();
    constexpr int16_t GATHERING_TOOL = 29;
    constexpr int32_t HERB = 48010000;
    int32_t poorest = std::numeric_limits<int32_t>::max();
    for (const MkData::DemoAccountSpec& account : MkData::demoAccounts())
        for (const MkData::DemoCharacterSpec& c : account.characters) poorest = std::min(poorest, c.money);
    std::vector<std::string> sellers;
    forEachNpc([&](const NpcData& npc) {
        if (npc.alignment() != 5) return true;  // not a shop
        for (int32_t id : npc.goodsItems()) {
            const ItemData* item = findItem(id);
            if (item == nullptr || item->type() != GATHERING_TOOL) continue;
            SCOPED_TRACE(id);
            for (int characterClass = 1; characterClass <= 4; ++characterClass)
                EXPECT_EQ(item->classFlag(characterClass), 1) << "class " << characterClass;
            EXPECT_GT(item->price(), 0);
            EXPECT_LE(item->price(), poorest);
            sellers.push_back(Platform::cp949ToUtf8(std::string(npc.name())));
        }
        return true;
    });
    EXPECT_EQ(sellers, std::vector<std::string>{"대장장이"});
    const ItemData* herb = findItem(HERB);
    ASSERT_NE(herb, nullptr);
    EXPECT_TRUE(herb->stacks());
}

// The effect lists point at what exists: every texture name is a file, sorted by bytes for the
// halving search; mesh 0 is the damage numbers' quad; every emitter's texture is a file and each
// sprite plays for some time.
TEST(DemoCrossReference, EffectListsNameExistingFilesInTheirOrder) {
    const std::string& list = entry(EffectFiles::BMPLIST_PATH);
    const auto names = EffectFiles::parseNameList(bytesOf(list), list.size(), EffectFiles::BMPLIST_PATH);
    ASSERT_TRUE(names && !names->empty());
    EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));
    for (const std::string& n : *names) EXPECT_TRUE(has(EffectFiles::TEXTURE_FOLDER + n)) << n;

    const std::string& quad = entry(std::string(EffectFiles::MESH_FOLDER) + "quad.txt");
    const auto mesh = EffectFiles::parseMesh(bytesOf(quad), quad.size(), "quad");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 4u);
    ASSERT_GE(mesh->indices.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_LT(mesh->indices[i], 4) << i;

    // Stored lower-cased, as the client asks for it.
    const std::string& file = entry("data/effect/particle/particleemitter.eff");
    const auto emitters = EffectFiles::parseEmitterFile(bytesOf(file), file.size(), "emitters");
    ASSERT_FALSE(emitters.empty());
    for (const EffectFiles::EmitterRecordData& e : emitters) {
        EXPECT_GE(e.id, EffectFiles::FIRST_EMITTER_ID);
        EXPECT_TRUE(has(e.textureName)) << e.textureName;
        for (const Vantrel::ParticleDescription& d : e.sprites) EXPECT_GT(d.lifetime, 0) << e.id;
    }
}

}  // namespace
