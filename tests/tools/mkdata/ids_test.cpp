// The ids the client asks for by number exist in the demo set: every notice and dialog id the
// screens show, every main-road sound in its folder and channel layout, the help titles the windows
// open, the emote and dialogue records, and the icon atlases the skill window names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "demoset.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/controlhints.h"
#include "imbrel/screen/ingametable.h"
#include "imbrel/screen/noticetables.h"
#include "loaded.h"
#include "platform/gfx/pimageload.h"
#include "tools/mkdata/demoscript.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/soundgen/soundgen.h"

namespace {

using demoset::entry;
using demoset::has;

std::vector<int> idRange(int from, int to) {
    std::vector<int> ids;
    for (int i = from; i <= to; ++i) ids.push_back(i);
    return ids;
}

TEST(DemoIds, EveryNoticeAndDialogIdHasItsRecord) {
    std::vector<int> notices = {1,   9,   117, 120, 122, 149, 153,  155,  203, 408, 409, 600, 601,
                                602, 701, 800, 801, 802, 804, 806,  812,  820, 824, 825, 828, 840,
                                844, 846, 850, 851, 853, 855, 1102, 1103, 116, 502, 503, 504};
    for (const auto& r : {std::pair{4, 7},
                          {135, 138},
                          {140, 146},
                          {400, 406},
                          {705, 707},
                          {713, 730},
                          {1000, 1006},
                          {1105, 1113},
                          {1200, 1207},
                          {127, 134}})
        for (int id : idRange(r.first, r.second)) notices.push_back(id);
    const std::string& errorinfo = entry("data/script/errorinfo.zerath");
    std::vector<NoticeRecord> records;
    ASSERT_TRUE(
        parseErrorInfo(reinterpret_cast<const uint8_t*>(errorinfo.data()), errorinfo.size(), records));
    std::set<int> have;
    for (const NoticeRecord& r : records) {
        EXPECT_FALSE(r.text.empty()) << r.id;
        have.insert(r.id);
    }
    for (int id : notices) EXPECT_TRUE(have.count(id)) << "notice " << id;

    const std::string& msginfo = entry("data/script/msginfo.zerath");
    std::vector<DialogRecord> dialogs;
    parseMsgInfo(reinterpret_cast<const uint8_t*>(msginfo.data()), msginfo.size(), dialogs);
    std::set<int> dialogIds;
    for (const DialogRecord& d : dialogs) dialogIds.insert(d.id);
    for (int id : {100, 101, 102, 103, 0, 1, 2, 3, 4, 5, 13, 14, 15, 20})
        EXPECT_TRUE(dialogIds.count(id)) << id;
}

TEST(DemoIds, EveryMainRoadSoundIsATwoOrOneChannelVorbisAt22050) {
    struct SoundRow {
        int id;
        bool twoD, threeD;
    };
    const SoundRow sounds[] = {
        {920100100, true, false}, {920100200, true, false}, {861010101, true, false},
        {861010106, true, false}, {862010101, true, false}, {862020101, true, false},
        {862020102, true, false}, {862030101, true, false}, {862030103, true, false},
        {862030105, true, false}, {862040102, true, false}, {920100300, true, false},
        {862060101, true, false}, {862060102, true, false}, {862070101, true, false},
        {862070102, true, false}, {862080101, true, false}, {862080102, true, false},
        {924000001, true, false}, {862030104, true, true},  {862030106, true, true},
        {862030107, true, true},  {862050101, true, true},  {862100101, true, true},
        {862100102, true, true},  {862010105, false, true}, {800000006, false, true},
        {800000005, false, true}, {800000002, false, true}, {800000003, false, true},
        {800000004, false, true}, {862090101, false, true},
    };
    for (const SoundRow& s : sounds) {
        for (int folder = 0; folder < 2; ++folder) {
            if (!(folder == 0 ? s.twoD : s.threeD)) continue;
            const std::string name =
                std::string("data/sound/") + (folder == 0 ? "2d/" : "3d/") + std::to_string(s.id) + ".ogg";
            SCOPED_TRACE(name);
            ASSERT_TRUE(has(name));
            const std::string& bytes = entry(name);
            std::vector<unsigned char> pcm;
            int channels = 0, rate = 0;
            ASSERT_TRUE(SoundGen::decodeOgg(std::vector<unsigned char>(bytes.begin(), bytes.end()), pcm,
                                            &channels, &rate));
            EXPECT_EQ(channels, folder == 0 ? 2 : 1);
            EXPECT_EQ(rate, 22050);
            EXPECT_GT(pcm.size(), 0u);
        }
    }
}

// The skills' two sound lists play at the caster, in the world; a skill's required items name a type
// or an id, never both, and nothing worn is used up; a demo monster casts (kind 1) for the peer's cast
// start.
TEST(DemoIds, SkillsNameSoundsAndItemsTheRulesAccept) {
    demoset::loaded();
    forEachSkill([&](const SkillData& skill) {
        for (size_t i = 0; i < SkillData::LIST_COUNT; ++i) {
            for (int32_t id : {skill.sound1(i), skill.sound2(i)}) {
                if (id != 0) {
                    EXPECT_TRUE(has("data/sound/3d/" + std::to_string(id) + ".ogg")) << skill.id();
                }
            }
        }
        for (size_t i = 0; i < SkillData::REQUIRED_ITEM_COUNT; ++i) {
            EXPECT_FALSE(skill.requiredItemType(i) != 0 && skill.requiredItemId(i) != 0) << skill.id();
            EXPECT_FALSE(skill.requiredItemLocation(i) == 1 && skill.requiredItemConsumed(i) == 1)
                << skill.id();
        }
        return true;
    });
    bool casts = false;
    forEachMob([&](const MobData& mob) {
        for (size_t i = 0; i < 3; ++i) casts |= mob.skill(i) && mob.skill(i)->kind() == 1;
        return true;
    });
    EXPECT_TRUE(casts);
    const SkillData* flurry = findSkill(100102);
    ASSERT_NE(flurry, nullptr);
    EXPECT_GT(flurry->hitTime(9), flurry->hitTime(6));
    const SkillData* heal = findSkill(100202);
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(heal->requiredItemType(0), 1001);
    EXPECT_EQ(heal->requiredItemConsumed(0), 1);
}

TEST(DemoIds, TablesNameSoundsThatExist) {
    // The species' footsteps and cries and the map's point sources play in the world (3D), the map's
    // music and loops on the interface (2D).
    for (const std::string& line : demoset::textLines(entry("data/char/actormotion.txt"))) {
        const std::vector<std::string> f = demoset::tabFields(line);
        for (size_t i = 18; i < f.size(); ++i) {
            if (f[i] != "0") {
                EXPECT_TRUE(has("data/sound/3d/" + f[i] + ".ogg")) << f[i];
            }
        }
    }
    for (const char* table : {"wlk", "run", "bgm", "bge", "eff"}) {
        const std::string& bytes = entry(std::string("data/map000/soundtable000.") + table);
        ASSERT_EQ(bytes.size(), 12288u) << table;
        const bool twoD = std::string(table) == "bgm" || std::string(table) == "bge";
        for (size_t at = 48; at < bytes.size(); at += 48) {
            const uint32_t id = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
            if (id == 0) continue;
            EXPECT_TRUE(
                has(std::string("data/sound/") + (twoD ? "2d/" : "3d/") + std::to_string(id) + ".ogg"))
                << table << " " << id;
        }
    }
}

// What the NPC windows open on: an NPC of every function kind, the talker's pages 0-2 and 4 with page 3
// naming no record (nor 0, whose record the creation form uses), no NPC paging into the creation
// form's dialogue 0, and a shop whose goods are packed from entry 0 with one stackable good.
TEST(DemoIds, NpcsOfEveryWindowKindWithTheirPagesAndGoods) {
    demoset::loaded();
    std::set<int> kinds;
    const NpcData* talker = nullptr;
    const NpcData* shop = nullptr;
    forEachNpc([&](const NpcData& npc) {
        kinds.insert(npc.alignment());
        for (size_t page = 0; page < NpcData::DIALOGUE_COUNT; ++page)
            EXPECT_NE(npc.dialogue(page), 0) << npc.id() << " page " << page;
        if (npc.alignment() == 8) talker = &npc;
        if (npc.alignment() == 5) shop = &npc;
        return true;
    });
    for (int kind : {1, 5, 6, 8, 9, 10}) EXPECT_TRUE(kinds.count(kind)) << kind;
    ASSERT_NE(talker, nullptr);
    for (size_t page : {0, 1, 2, 4}) EXPECT_NE(findTalkScript(talker->dialogue(page)), nullptr) << page;
    EXPECT_NE(talker->dialogue(3), 0);
    EXPECT_EQ(findTalkScript(talker->dialogue(3)), nullptr);
    ASSERT_NE(shop, nullptr);
    size_t goods = 0;
    bool stackable = false, gap = false;
    for (size_t i = 0; i < NpcData::GOODS_COUNT; ++i) {
        const int32_t id = shop->goodsItem(i);
        if (id == 0) {
            gap = true;
            continue;
        }
        EXPECT_FALSE(gap) << "good " << i << " after an empty entry";
        ++goods;
        const ItemData* item = findItem(id);
        ASSERT_NE(item, nullptr) << id;
        stackable |= item->stacks() && item->type() != 47;
        // The shop lays a good out on the tabs of the classes its flags name: none, and it is on none.
        bool onATab = false;
        for (int characterClass = 1; characterClass <= 4; ++characterClass)
            onATab |= item->classFlag(characterClass) != 0;
        EXPECT_TRUE(onATab) << "good " << id << " lies on no tab of the shop";
    }
    EXPECT_GE(goods, 4u);
    EXPECT_TRUE(stackable);
}

TEST(DemoIds, WindowRecordsAndAtlasesExist) {
    demoset::loaded();
    std::string title;
    for (const char* utf8 : {"지도 (단축키 M)", "무공 (단축키 S)", "직업얻기", "캐릭터 정보 (단축키 C)",
                             "거래하기 & 행낭 (단축키 I)", "협행 (단축키 Q)", "친구등록 (단축키 F)",
                             "행동아이콘 (단축키 K)", "채팅"}) {
        ASSERT_TRUE(MkData::toCp949(utf8, title));
        EXPECT_NE(findHelpByTitle(title), nullptr) << utf8;
    }
    EXPECT_NE(findHelp(1), nullptr);
    for (int id = 0; id <= 8; ++id) EXPECT_NE(findEmoticon(id), nullptr) << id;
    for (int id : {0, 2, 3, 4}) EXPECT_NE(findTalkScript(id), nullptr) << id;
    EXPECT_NE(findSkill(121100050), nullptr);
    // The attacks a player turns on a monster (the general skill, the sword art, the thrown weapon)
    // take one enemy: mode 1 takes only a friendly player, and a click on a monster sent nothing.
    for (int32_t id : {121100050, 100101, 100501}) {
        ASSERT_NE(findSkill(id), nullptr) << id;
        EXPECT_EQ(findSkill(id)->targetingMode(), 2) << id;
    }
    // Every UI texture id a window names is its own entry (not the fallback to 1), loaded.
    for (int32_t id : {1, 2, 3, 4, 8, 9, 10, 13, 14, 26, 27, 40, 41, 50, 51, 52, 53, 69, 70, 71, 72}) {
        const UiTexEntry* e = UITexCollector::instance().lookUp(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->id, id);
        EXPECT_NE(e->texture, nullptr) << id;
    }
    // The skill window's atlases: every quoted path of skillicon.txt, and of UiTex.txt.
    for (const char* list : {"data/ui/skillicon/skillicon.txt", "data/ui/uitex.txt"}) {
        const std::string& text = entry(list);
        size_t at = 0, paths = 0;
        while ((at = text.find('"', at)) != std::string::npos) {
            const size_t end = text.find('"', at + 1);
            ASSERT_NE(end, std::string::npos);
            std::string path = text.substr(at + 1, end - at - 1);
            for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            EXPECT_TRUE(has(path)) << list << ": " << path;
            ++paths;
            at = end + 1;
        }
        EXPECT_GT(paths, 0u) << list;
    }
    // The twelve class trees read through the skill-button reader, each with its own class's general
    // art and none of another class's.
    const struct {
        const char* word;
        int32_t art, otherArt;
    } trees[] = {{"musa", 100101, 200101},
                 {"assasin", 200101, 100101},
                 {"wizard", 300101, 100101},
                 {"monk", 400101, 100101}};
    for (const auto& t : trees)
        for (const char* side : {"jung", "sa", "ma"}) {
            const std::string path = std::string("data/script/") + t.word + side + ".zerath";
            clearSkillAssistTable();
            EXPECT_TRUE(loadSkillAssistTable(path)) << path;
            EXPECT_NE(findSkillAssist(t.art), nullptr) << path;
            EXPECT_NE(findSkillAssist(t.art + 1), nullptr) << path;
            EXPECT_EQ(findSkillAssist(t.otherArt), nullptr) << path;
        }
}

// What the in-game screen builds from: the atlas of every window of its creation table under its own
// id, the balloon and gauge pictures the overlays draw, and the control hints.
TEST(DemoIds, InGameScreenAtlasesPicturesAndHints) {
    demoset::loaded();
    std::set<int> atlases;
    for (const InGameWindowRow& row : IN_GAME_WINDOWS)
        if (row.uiTexture != 0) atlases.insert(row.uiTexture);
    EXPECT_FALSE(atlases.empty());
    for (int id : atlases) {
        const UiTexEntry* e = UITexCollector::instance().lookUp(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->id, id) << "the table's atlas falls back to another entry";
        EXPECT_NE(e->texture, nullptr) << id;
    }
    for (const char* picture : {"data/effect/tex/chat.tga", "data/ui/gage.dds"}) {
        const std::string& bytes = entry(picture);
        Platform::DecodedImage image;
        ASSERT_EQ(Platform::GFX_OK,
                  Platform::decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image))
            << picture;
        EXPECT_GT(image.width, 0u) << picture;
        EXPECT_GT(image.height, 0u) << picture;
    }
    const std::string& hints = entry(CONTROL_HINT_FILE);
    const std::optional<std::vector<ControlHintRecord>> records =
        parseControlHints(reinterpret_cast<const uint8_t*>(hints.data()), hints.size());
    ASSERT_TRUE(records.has_value());
    ASSERT_FALSE(records->empty());
    // Exactly the records the count announces: a count the reader had to cut would be logged.
    int32_t count = 0;
    ASSERT_GE(hints.size(), sizeof count);
    std::memcpy(&count, hints.data(), sizeof count);
    EXPECT_EQ(static_cast<size_t>(count), records->size());
    EXPECT_EQ(sizeof count + records->size() * CONTROL_HINT_RECORD_SIZE, hints.size());
    // Each of the menu bar's twelve buttons has its own.
    for (int control = 4001; control <= 4012; ++control)
        EXPECT_NE(findControlHint(*records, 2, control), nullptr) << control;
}

// What the quest windows work through: the quest giver offers a quest only the demo's masters may
// take (younger characters see it refused) and one whose steps kill, gather, talk and choose a reward,
// with give-up losses; each talk step has its NPC, whose completion step lies past its step (the client
// reports a talk only short of it), one of them on the NPC body that gets its own target marker. The
// upgrade art (kind 11) is learned, and every recipe resolves.
TEST(DemoIds, QuestStepsTheirNpcsTheUpgradeArtAndRecipes) {
    demoset::loaded();
    int highest = 0, lowest = 255;
    bool upgradeLearned = false;
    for (const MkData::DemoAccountSpec& account : MkData::demoAccounts())
        for (const MkData::DemoCharacterSpec& c : account.characters) {
            highest = std::max(highest, int{c.level});
            lowest = std::min(lowest, int{c.level});
            for (const MkData::DemoSkill& skill : c.skills) upgradeLearned |= skill.id == 100601;
        }
    const SkillData* upgrade = findSkill(100601);
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(upgrade->kind(), 11);
    EXPECT_TRUE(upgradeLearned);

    const NpcData* giver = nullptr;
    forEachNpc([&](const NpcData& npc) {
        if (npc.alignment() == 10 && npc.offeredQuest(1) != 0) giver = &npc;
        return giver == nullptr;
    });
    ASSERT_NE(giver, nullptr);
    const QuestData* refused = nullptr;
    const QuestData* stepped = nullptr;
    for (size_t i = 0; i < 8 && giver->offeredQuest(i) != 0; ++i) {
        const QuestData* q = findQuestInfo(giver->offeredQuest(i));
        ASSERT_NE(q, nullptr) << giver->offeredQuest(i);
        EXPECT_LE(q->minLevel(), highest) << "no demo character may take quest " << q->id();
        if (q->minLevel() > lowest) refused = q;
        if (q->taskCount() >= 4) stepped = q;
    }
    ASSERT_NE(refused, nullptr);
    ASSERT_NE(stepped, nullptr);
    EXPECT_LE(stepped->taskCount(), 6);
    EXPECT_FALSE(stepped->givingUpIsFree());
    EXPECT_NE(stepped->mayGiveUp(), 0);
    EXPECT_GT(stepped->karmaStage(), 0);
    // Step kinds: a monster counter, an item counter, then the talk and the sale steps by their NPCs.
    bool kills = false, gathers = false;
    for (size_t t = 0; t < stepped->taskCount(); ++t)
        for (size_t k = 1; k < 6; ++k) {
            if (stepped->taskMonster(t, k) != 0) {
                kills = true;
                EXPECT_NE(findMob(stepped->taskMonster(t, k)), nullptr);
            }
            if (stepped->taskItem(t, k) != 0) {
                gathers = true;
                EXPECT_NE(findItem(stepped->taskItem(t, k)), nullptr);
            }
        }
    EXPECT_TRUE(kills);
    EXPECT_TRUE(gathers);
    int reportingStepNpcs = 0, completingStepNpcs = 0, saleNpcs = 0;
    const NpcData* markedNpc = nullptr;
    forEachNpc([&](const NpcData& npc) {
        if (npc.talkQuest() == stepped->id()) {
            // Step at 814, completion step at 820.
            (npc.talkValue(6) == npc.talkValue(0) ? completingStepNpcs : reportingStepNpcs) += 1;
            if (npc.model() == 14) markedNpc = &npc;
        }
        if (npc.deliveryQuest() == stepped->id()) {
            ++saleNpcs;
            EXPECT_NE(npc.goodsItem(0), 0) << "the reward choice opens the NPC's shop on its goods";
            EXPECT_GT(npc.deliveryItems(), 0);
            // The choice opens as the NPC's own step talk closes.
            EXPECT_EQ(npc.talkQuest(), stepped->id());
            EXPECT_EQ(npc.talkValue(0), npc.deliveryProgress());
        }
        return true;
    });
    EXPECT_GE(reportingStepNpcs, 2);
    EXPECT_EQ(completingStepNpcs, 0) << "a talk at its completion step is never reported";
    EXPECT_EQ(saleNpcs, 1);
    ASSERT_NE(markedNpc, nullptr);
    EXPECT_NE(CharacterDataTable::instance().species(
                  CharacterDataTable::speciesIndex(Actor::TYPE_NPC, markedNpc->model(), markedNpc->gender())),
              nullptr);

    // Every material a recipe names is an item: the reader stops at the first name it cannot find.
    int32_t recipe = 0;
    size_t recipes = 0;
    for (const std::string& line : demoset::textLines(entry("data/script/product.txt"))) {
        if (line.rfind("ID ", 0) == 0) recipe = std::stoi(line.substr(3));
        if (line.rfind("STUFF", 0) != 0) continue;
        const Product* p = findProduct(recipe);
        ASSERT_NE(p, nullptr) << recipe;
        EXPECT_EQ(static_cast<size_t>(p->materialCount) * 2,
                  static_cast<size_t>(std::count(line.begin(), line.end(), '"')))
            << recipe;
        EXPECT_NE(p->produced, 0) << recipe;
        ++recipes;
    }
    EXPECT_GE(recipes, 3u);
}

}  // namespace

namespace {

// A quest talks in its own words: every step dialogue and the result exist, each with a first line,
// and none is the greeting a quest-giving NPC opens its talk with (a quest read as the smith's
// welcome tells the player nothing).
TEST(DemoIds, QuestsTalkInDialoguesOfTheirOwn) {
    demoset::loaded();
    std::set<int32_t> greetings;
    forEachNpc([&](const NpcData& npc) {
        if (npc.offeredQuest(0) != 0) greetings.insert(npc.dialogue(0));
        return true;
    });
    ASSERT_FALSE(greetings.empty());
    int quests = 0;
    forEachQuest([&](const QuestData& q) {
        ++quests;
        std::vector<int32_t> ids{q.resultDialogue()};
        for (size_t s = 0; s < QuestData::DIALOGUE_COUNT; ++s) ids.push_back(q.stepDialogue(s));
        for (int32_t id : ids) {
            SCOPED_TRACE("quest " + std::to_string(q.id()) + ", dialogue " + std::to_string(id));
            const NpcScript* script = findTalkScript(id);
            EXPECT_NE(script, nullptr);
            if (script != nullptr) {
                EXPECT_FALSE(script->line(0).empty());
            }
            EXPECT_FALSE(greetings.count(id));
        }
        return true;
    });
    EXPECT_EQ(quests, 4);
}

}  // namespace

namespace {

// A player of classes 2-4 can learn a skill in the skill window: the learned list's first entry of its
// own general art is a form not yet complete, its class's tree has a button for it, and the character
// has the points the form costs.
TEST(DemoIds, ClassesTwoToFourEachHaveAFormToCompleteInTheirTree) {
    demoset::loaded();
    const std::map<int, const char*> trees = {{2, "assasin"}, {3, "wizard"}, {4, "monk"}};
    int checked = 0;
    for (const MkData::DemoAccountSpec& account : MkData::demoAccounts()) {
        for (const MkData::DemoCharacterSpec& c : account.characters) {
            if (!trees.count(c.characterClass)) continue;
            SCOPED_TRACE(c.name);
            ++checked;
            const MkData::DemoSkill* waiting = nullptr;
            for (const MkData::DemoSkill& s : c.skills) {
                const SkillData* skill = findSkill(s.id);
                if (skill && skill->skillClass() == c.characterClass && skill->kind() == 5) {
                    waiting = &s;
                    break;
                }
            }
            ASSERT_NE(waiting, nullptr);
            EXPECT_EQ(waiting->complete, 0);
            const SkillData* skill = findSkill(waiting->id);
            ASSERT_NE(skill, nullptr);
            EXPECT_GE(c.stats.skillPoints, skill->pointCost());
            clearSkillAssistTable();
            ASSERT_TRUE(loadSkillAssistTable(std::string("data/script/") + trees.at(c.characterClass) +
                                             "jung.zerath"));
            EXPECT_NE(findSkillAssist(waiting->id), nullptr);
        }
    }
    EXPECT_EQ(checked, 3);
}

}  // namespace
