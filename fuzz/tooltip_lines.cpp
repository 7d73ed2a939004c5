// Every item and skill tooltip line over tables read from arbitrary bytes: the same bytes serve as
// the item and the skill table (so bound skills, groups and prerequisites resolve against whatever
// the records hold), and the first byte seeds the player. No line may outgrow its buffer or end in
// the middle of a two-byte character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imbrel/character/itemtooltip.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "platform/pcodepage.h"

namespace {

// The table source is a lambda without captures, so the bytes it serves have to live at file
// scope.
std::vector<uint8_t> tooltipFile;

void checkTooltipLine(const TooltipLine& line) {
    const std::string& t = line.text();
    // The extra one leaves room for the terminating zero, so a text may be at most one byte
    // shorter than the capacity.
    if (t.size() + 1 > line.capacity()) std::abort();
    // A cut asked for at the full length must come back unchanged. A smaller answer means the last
    // byte is the first half of a two-byte character.
    if (Platform::cp949CutAt(t, t.size()) != t.size()) std::abort();
}

// Each builder gets a fresh line, so a failed check belongs to that builder and not to text left
// by an earlier one.
template <class F>
void eachItemLine(F build) {
    TooltipLine line(TooltipLine::ITEM_CAPACITY);
    build(line);
    checkTooltipLine(line);
}

template <class F>
void eachSkillLine(F build) {
    TooltipLine line(TooltipLine::SKILL_CAPACITY);
    build(line);
    checkTooltipLine(line);
}

// Serves the largest 32-bit price and count for every slot. Their product, 4611686014132420609,
// needs 63 bits, so a total computed in 32 bits would overflow.
struct FuzzStall : StallPriceSource {
    bool entryAt(int, int, int32_t& price, int32_t& count) const override {
        price = 2147483647;
        count = 2147483647;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte is kept back as the player seed. An input of one byte therefore gives an
    // empty table file.
    tooltipFile.assign(data + 1, data + size);
    // The path is ignored, which is how the item load and the skill load below receive the same
    // bytes.
    setTableFileSource([](const std::string&, std::vector<uint8_t>& bytes) {
        bytes = tooltipFile;
        return true;
    });
    // The tables are global and outlive one run, so records from the previous input are cleared
    // before loading.
    clearItemTable();
    clearSkillTable();
    loadItemTable("items");
    loadSkillTable("skills");

    PlayerData player;
    const uint8_t seed = data[0];
    // One byte sets the whole player. Seed 200 gives class 2, level 200, alignment 2 and 20000000
    // money; the largest seed, 255, gives 25500000, well inside an int.
    player.info.setCharacterClass(static_cast<int16_t>(seed % 6));
    player.info.setLevel(seed);
    player.info.setAlignment(seed % 3);
    player.bag.money = seed * 100000;
    // The counter n lives in the lambda itself, hence mutable. A skill is learned when its id plus
    // the seed is even, so an odd seed picks odd ids, and the bound on n keeps the writes inside
    // the player's skill array.
    forEachSkill([&, n = 0](const SkillData& s) mutable {
        if (n < LEARNED_SKILL_COUNT && (s.id() + seed) % 2 == 0) player.skills[n++].skillId = s.id();
        return true;
    });

    using namespace ItemTooltip;
    const FuzzStall stall;
    // The callback returns true so that the walk goes on to the next record.
    forEachItem([&](const ItemData& it) {
        eachItemLine([&](TooltipLine& l) { specialName(it, l); });
        eachItemLine([&](TooltipLine& l) { classAndType(it, player, l); });
        eachItemLine([&](TooltipLine& l) { requiredLevel(it, player, l); });
        eachItemLine([&](TooltipLine& l) { skillKind(it, l); });
        eachItemLine([&](TooltipLine& l) { requiredAlignment(it, player, l); });
        eachItemLine([&](TooltipLine& l) { requiredStr(it, player, l); });
        eachItemLine([&](TooltipLine& l) { attackRange(it, l, ItemField::HARMONY); });
        eachItemLine([&](TooltipLine& l) { bonusMaxOuter(it, l); });
        eachItemLine([&](TooltipLine& l) { criticalRate(it, l); });
        eachItemLine([&](TooltipLine& l) { hitRate(it, l); });
        eachItemLine([&](TooltipLine& l) { dodgeRate(it, l); });
        eachItemLine([&](TooltipLine& l) { requiredGroup(it, player, l); });
        eachItemLine([&](TooltipLine& l) { harmonyMaxVigor(it, l); });
        eachItemLine([&](TooltipLine& l) { price(it, player, l); });
        eachItemLine([&](TooltipLine& l) { unitPrice(it, l); });
        eachItemLine([&](TooltipLine& l) { totalPrice(it, seed, stall, l); });
        eachItemLine([&](TooltipLine& l) { requiredItemKinds(it, l); });
        return true;
    });
    forEachSkill([&](const SkillData& s) {
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::extraText1(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::extraText2(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::kind(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::requiredGroup(s, player, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::requiredClass(s, player, l); });
        // A skill is asked for three prerequisites, and each index builds a line of its own.
        for (int k = 0; k < 3; ++k)
            eachSkillLine([&](TooltipLine& l) { SkillTooltip::requiredSkill(s, player, k, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::requiredAgil(s, player, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::costOuter(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::hitRate(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::castRange(s, l); });
        eachSkillLine([&](TooltipLine& l) { SkillTooltip::rechargeTime(s, l); });
        return true;
    });
    // The source is global too, so it is taken out again before the run ends.
    setTableFileSource(nullptr);
    return 0;
}
