// What an item does besides leaving the bag: the consumed items of a skill, the buff notices, and the
// effects of a used item on the player (life and inner power, a pet's food, the stat and skill resets,
// a talisman's warp, a book's art).
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylayout.h"
#include "imbrel/session/itemtexts.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/worldentry.h"
#include "imbrel/world/interfacesound.h"
#include "tovask/tlog.h"

namespace {

constexpr int EFFECT_CHANNEL = 9;
constexpr uint32_t EFFECT_RED = 0xFFFF0000u;
constexpr uint32_t EFFECT_SOUND_BUFF_ON = 862070101, EFFECT_SOUND_BUFF = 862070102;
constexpr int32_t WARP_EFFECT = 310000001, WARP_SOUND = 800000006;
constexpr int WARP_SOUND_CLASS = 4;
constexpr int16_t RESET_STAT = 10;
constexpr uint8_t QUICK_SKILL = 2, QUICK_LIGHTNESS = 4;

// With no chat link installed the line is dropped, so effects can run before the screen exists.
void effectChatLine(const std::string& text, uint32_t colour) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text.c_str(), EFFECT_CHANNEL, colour);
}

void effectSound(uint32_t id) {
    interfaceSound().play2D(1, id);
}

// Works on a 64-bit sum, so adding to a nearly full pool cannot wrap before it is cut. With 900
// held, 300 restored and a maximum of 1000, 1200 becomes 1000. The maximum is itself held to the
// int16_t range of the pool, and a negative maximum counts as 0, since std::clamp needs its upper
// bound not to lie below its lower one.
int16_t cutToPool(int64_t value, int maximum) {
    const int64_t top = std::min<int64_t>(maximum, std::numeric_limits<int16_t>::max());
    return static_cast<int16_t>(std::clamp<int64_t>(value, 0, std::max<int64_t>(top, 0)));
}

// These kinds, like kind 5, let a book replace a learned skill of the same group; learnFromBook
// also picks the window call by this test.
bool isLineSkill(int16_t kind) {
    return kind == 0 || kind == 6 || kind == 7 || kind == 11 || kind == 18;
}

}  // namespace

// ---- Skill items and effect messages ----

void ItemActionManager::consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) {
    // Entry i of the skill's required items pairs with slots[i], so the order of the two slot
    // arguments matters.
    const uint8_t slots[SkillData::REQUIRED_ITEM_COUNT] = {slot1, slot2};
    for (size_t i = 0; i < SkillData::REQUIRED_ITEM_COUNT; ++i) {
        if (skill.requiredItemConsumed(i) == 0) continue;
        if (skill.requiredItemType(i) == 0 && skill.requiredItemId(i) == 0) continue;
        // A worn item (location 1) is named by no bag slot of the action.
        if (skill.requiredItemLocation(i) == 1) continue;
        // A slot outside the bag is reported and passed over, and the other required item is still
        // handled.
        if (slots[i] >= BAG_CELLS) {
            replyIndexBad("consumed item's bag slot", slots[i], BAG_CELLS);
            continue;
        }
        // One piece is taken by building the same record a drop reply carries and running it
        // through onDropReply, so the bag changes along the path of an ordinary drop.
        uint8_t drop[ItemReply::DROP_SIZE] = {};
        drop[ItemReply::KIND] = SOURCE_BAG;
        drop[ItemReply::SOURCE] = slots[i];
        RecordBytes::putI32(drop, ItemReply::DROP_COUNT, 1);
        onDropReply(drop);
    }
}

// The message is shown for every kind, but only the kinds tested below add a sound. Kind 7, for
// example, shows its message silently, while 13 also puts a red warning in the chat.
void ItemActionManager::showBuffNotice(int16_t kind) {
    replyWindows().showMessageInfo(kind);
    if (kind == 0) {
        effectSound(EFFECT_SOUND_BUFF_ON);
    } else if (kind >= 1 && kind <= 5) {
        effectSound(EFFECT_SOUND_BUFF);
    } else if (kind == 13 || kind == 14 || kind == 15 || kind == 20) {
        effectSound(EFFECT_SOUND_BUFF);
        effectChatLine(ItemTexts::BUFF_WARNING, EFFECT_RED);
    }
}

// ---- Item effects ----

void ItemActionManager::applyPotion(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    const int16_t outer =
        cutToPool(int64_t{player_.info.outer()} + item->restoreOuter(), ::maxOuter(player_));
    const int16_t inner =
        cutToPool(int64_t{player_.info.inner()} + item->restoreInner(), ::maxInner(player_));
    player_.info.setOuter(outer);
    player_.info.setInner(inner);
    // The own actor can hold a character record apart from the player's. Both must get the new
    // pools or they would disagree; when the two are the same object the second write is skipped.
    if (CharInfo* own = services_->ownActorInfo(); own != nullptr && own != &player_.info) {
        own->setOuter(outer);
        own->setInner(inner);
    }
    replyWindows().refreshStatus();
}

void ItemActionManager::feedPet(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    Actor* pet =
        ItemWorldLink::current().findActor(SkillWindowLink::current().petActorId(), Actor::TYPE_MONSTER);
    if (pet == nullptr) return;
    // The item's value replaces the byte and is not added to it. It is cut to 0..255 first because
    // one byte is stored: 300 would otherwise wrap to 44.
    RecordBytes::putU8(pet->info().data(), CharInfo::RANK,
                       static_cast<uint8_t>(std::clamp<int32_t>(item->restoreOuter(), 0, 255)));
}

void ItemActionManager::resetStats(int32_t) {
    player_.stats.str = player_.stats.inte = player_.stats.dex = player_.stats.vital = player_.stats.agil =
        RESET_STAT;
    // The points are set to the computed total, not raised by it, and cut to what int16_t holds.
    player_.stats.statPoints = static_cast<int16_t>(
        std::clamp<int>(totalHyunmyoPoints(player_), 0, std::numeric_limits<int16_t>::max()));
    replyWindows().refreshStatus();
}

void ItemActionManager::resetSkills(int32_t) {
    // Zeroed entries have skill id 0, which is what learnFromBook takes as a free entry.
    std::memset(player_.skills, 0, sizeof player_.skills);
    player_.stats.skillValue = static_cast<int16_t>(
        std::clamp<int>(totalSkillPoints(player_), 0, std::numeric_limits<int16_t>::max()));
    replyWindows().rebuildSkillWindow();
    for (int n = 0; n < QUICK_SLOTS; ++n) {
        QuickSlotLink& link = player_.bag.quickSlots[n];
        // Kinds 2 to 4 are unlinked because what they point at was just wiped; links of other
        // kinds stay on the bar.
        if (link.kind < QUICK_SKILL || link.kind > QUICK_LIGHTNESS) continue;
        link = QuickSlotLink{};
        QuickSlotBarLink::current().clearIcon(n % QuickSlotBarLink::BAR_SLOTS);
    }
}

// The destination goes into the player's record first, then terrain is set up, old actors are
// cleared and the own actor is placed there. The effect and sound come last, when the actor
// already stands at the new place.
void warpPlayer(PlayerData& player, int32_t mapId, float x, float z) {
    player.info.setMapId(mapId);
    player.info.setPosition(x, z);
    WorldEntryLink& link = worldEntryLink();
    link.resetToIdle();
    player.warping = 1;
    link.initTerrain(x, z);
    link.clearActors();
    link.placeActor(x, z);
    link.showActor();
    link.spawnActorEffect(WARP_EFFECT, 0);
    link.playActorSound(WARP_SOUND, WARP_SOUND_CLASS);
}

void warpPlayer(int32_t mapId, float x, float z) {
    warpPlayer(PlayerData::instance(), mapId, x, z);
}

void ItemActionManager::warpByItem(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return;
    warpPlayer(player_, item->mapId(), item->destX(), item->destZ());
    replyWindows().returnHeldItem();
    replyWindows().releaseShopHeldItem();
    replyWindows().closeShop();
}

// A known book opens the skill window and shows its message before the learned list is touched, so
// both happen even when no entry can be written afterwards.
void ItemActionManager::learnFromBook(int32_t itemId) {
    const ItemData* book = findItem(itemId);
    if (book == nullptr) return;
    ItemReplyWindows& w = replyWindows();
    w.openSkillWindow();
    w.closeInventory();
    w.closeShop();
    w.closeStatus();
    const SkillData* skill = findSkill(book->skillId());
    // The player learned the art: its name is what the line reports (the book's only when the art
    // is not in the table).
    const std::string_view learned =
        skill != nullptr && !skill->name().empty() ? skill->name() : book->name();
    w.showMessage("", (std::string(learned) + ItemTexts::LEARNED).c_str());
    if (skill == nullptr) return;
    const int16_t kind = skill->kind();
    int index = -1;
    if (isLineSkill(kind) || kind == 5) {
        // The book replaces the learned skill of its group (a higher form), its value kept.
        for (int i = 0; i < LEARNED_SKILL_COUNT && index < 0; ++i) {
            const SkillData* learned = findSkill(player_.skills[i].skillId);
            if (learned == nullptr || learned->group() != skill->group()) continue;
            // A kind 5 book passes over group members of other kinds. For the line skills the
            // group alone decides, and the first match in list order is taken.
            if (kind == 5 && learned->kind() != 5) continue;
            index = i;
        }
        if (index >= 0) {
            player_.skills[index].skillId = skill->id();
        }
    }
    // Reached by kinds that do not replace, and by replacing kinds with no match in their group.
    // The first entry with skill id 0 is used.
    if (index < 0) {
        for (int i = 0; i < LEARNED_SKILL_COUNT && index < 0; ++i) {
            if (player_.skills[i].skillId == 0) index = i;
        }
        if (index < 0) {
            // Every entry is taken: writing on would run past the list.
            static constexpr char LINE[] = "skill book with all learned entries taken: not learned";
            Tovask::logWrite("items", Tovask::LOG_WARNING, LINE, static_cast<int>(sizeof LINE - 1));
            return;
        }
        player_.skills[index] = LearnedSkill{skill->id(), 0, {0, 0}};
    }
    // The three window calls take different keys: kind 5 is refreshed by skill id, the others by
    // the entry index just written.
    if (kind == 5) {
        w.refreshSkillTab(skill->id());
    } else if (isLineSkill(kind)) {
        w.showLearnedSkill(index);
    } else {
        w.updateSkillButton(index);
    }
}
