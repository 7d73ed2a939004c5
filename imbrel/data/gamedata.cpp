/*
 * Fills the game tables in a fixed order, either directly on the calling thread or on a loader
 * thread that runs the same function. The starting thread hands over the steps before the loader
 * begins, and the loader hands back its failure, if any, by lowering the loading flag last.
 */
#include "imbrel/data/gamedata.h"

#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/uitex.h"

void loadGameTables(const GameDataSteps& steps) {
    UITexCollector::instance().load("data/ui/UiTex.txt");
    // Calling an empty std::function throws, so each optional step is tested first.
    if (steps.curseFilter) steps.curseFilter("data/cursor/curse.txt");
    loadItemTable("data/script/items.scr");
    loadSkillTable("data/script/skills.scr");
    if (steps.skillIcons) steps.skillIcons();
    loadSkillAssistTable("data/script/musajung.zerath");
    loadNpcSkillAssistTable("data/script/npcmusajung.zerath");
    if (steps.baseStats) steps.baseStats("data/script/users.scr");
    loadProductTable("data/script/product.txt");
    loadHelpTable("data/script/helps.scr");
    loadNpcScriptTable("data/script/npc.scr");
    loadNpcTable("data/script/npcs.scr");
    loadExtraItemTable("data/item/items_extra.zerath");
    loadMobTable("data/script/mobs.scr");
    loadUpgradeTable("data/script/upgradeitems.scr");
    loadQuestTable("data/script/quests.scr");
    loadEmoticonTable("data/script/emoticon.zerath");
    if (steps.textCommands) steps.textCommands("data/script/textcommand.zerath");
    loadChivalryTable("data/script/chivalry.scr");
    if (steps.afterTables) steps.afterTables();
}

// Undoes the tables only; whatever the curse filter, icon and final steps set up is left to their
// owners. Do not call it while a loader is running.
void clearGameTables() {
    clearItemTable();
    clearSkillTable();
    clearSkillAssistTable();
    clearNpcSkillAssistTable();
    clearExtraItemTable();
    clearMobTable();
    clearNpcTable();
    clearNpcScriptTable();
    clearQuestTable();
    clearHelpTable();
    clearEmoticonTable();
    clearChivalryTable();
    clearUpgradeTable();
    clearProductTable();
    clearUserTable();
    clearTextCommandTable();
    UITexCollector::instance().clear();
}

GameDataFill::GameDataFill() : thread_(&GameDataFill::run) {}

// The loader works on this object's members, so destruction waits for a running load to finish.
GameDataFill::~GameDataFill() {
    join();
}

bool GameDataFill::start(GameDataSteps steps) {
    if (loading()) return false;
    // A finished loader may still be unjoined; it is collected before the thread object is started
    // again.
    join();
    steps_ = std::move(steps);
    failure_ = nullptr;
    // Raised before the thread starts: set afterwards, it could overwrite the false of a loader
    // that had already finished and leave loading() true for good.
    loading_.store(true, std::memory_order_release);
    if (!thread_.start(this)) {
        loading_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void GameDataFill::join() {
    if (thread_.isStarted()) thread_.join();
}

uint32_t GameDataFill::run(void* self) {
    auto* fill = static_cast<GameDataFill*>(self);
    try {
        loadGameTables(fill->steps_);
    } catch (...) {
        // Tables filled before the exception stay filled; the later ones are not reached.
        fill->failure_ = std::current_exception();
    }
    // Comes after the write to failure_, so whoever sees false can read it.
    fill->loading_.store(false, std::memory_order_release);
    return 0;
}
