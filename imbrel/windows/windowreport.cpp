// The game windows' lines of the state report (imbrel/screen/statereport.h lists every line): the
// inventory's own tooltip after the screen's window lines; the status and skill windows, the held
// quests, the party and friend windows and the models of the inventory and storage grids after the
// camera line.
#include "imbrel/character/playerdata.h"
#include "imbrel/data/quest.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/statereport.h"
#include "imbrel/session/questrules.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/tradepanel.h"
#include "vantrel/gui/vgucontrols.h"

using StateReport::hexText;

namespace {

// A number label's text as one field.
std::string labelField(const Vantrel::GULabel* label) {
    return label && !label->getText().empty() ? label->getText() : std::string("-");
}

// The held quests as the journal reads them, then the completed ones.
std::string questLines(const PlayerStoreBlock& store) {
    std::string text;
    for (int slot = 0; slot < QuestRules::HELD; ++slot) {
        const QuestData* quest =
            store.heldQuests[slot] != 0 ? findQuestInfo(store.heldQuests[slot]) : nullptr;
        if (quest == nullptr) continue;
        text += "quest " + std::to_string(slot) + " " + std::to_string(quest->id());
        for (int a = 0; a < QuestRules::MAX_VALUES; ++a)
            text += " " + std::to_string(QuestRules::value(store, *quest, a));
        text += "\n";
    }
    // The completed quests the journal's second list keeps, oldest first.
    text += "questsdone";
    for (int16_t id : store.completedQuests)
        if (id != 0) text += " " + std::to_string(id);
    return text + "\n";
}

// The karma stage reached and the titles the journal's karma list shows, row by row.
std::string karmaLine(const QuestPanel& journal) {
    std::string line = "questkarma " + std::to_string(PlayerData::instance().store.karmaStage);
    for (int r = 0; r < QuestPanel::KARMA_ROWS; ++r) {
        const std::string& title = journal.rowTitle(QuestPanel::KARMA, r);
        if (!title.empty()) line += " " + hexText(title);
    }
    return line + "\n";
}

std::string statusLine(const StatusPanel& status) {
    std::string line = "status " + hexText(status.jobLabel() ? status.jobLabel()->getText() : std::string()) +
                       " " + labelField(status.levelLabel()) + " " + std::to_string(status.pointsLeft());
    for (StatusPanel::Stat stat :
         {StatusPanel::STR, StatusPanel::DEX, StatusPanel::VITAL, StatusPanel::INTE, StatusPanel::AGIL})
        line += " " + labelField(status.statLabel(stat));
    return line + "\n";
}

// The skill window's entries, each on its tab with the screen middle of its icon (where a click
// picks or learns it) and its incomplete and not-learned marks as shown; then the tab shown and the
// learned index picked up for the quick-slot bar (-1 none).
std::string skillLines(const SkillPanel& skills) {
    std::string text;
    for (int tab = 0; tab < SkillPanel::TABS; ++tab) {
        for (const auto& e : skills.entries(tab)) {
            if (!e || !e->icon) continue;
            const Vantrel::GUPoint at = e->icon->getAbsolutePosition();
            const Vantrel::GUPoint size = e->icon->getSize();
            auto shown = [](const Vantrel::GUComponent* mark) {
                return mark && mark->isVisible() ? " 1" : " 0";
            };
            text += "skill " + std::to_string(tab) + " " + std::to_string(e->skillId) + " " +
                    std::to_string(at.x + size.x / 2) + " " + std::to_string(at.y + size.y / 2) +
                    shown(e->marks[SkillTrees::MARK_INCOMPLETE]) +
                    shown(e->marks[SkillTrees::MARK_NOT_LEARNED]) + "\n";
        }
    }
    return text + "skills " + std::to_string(skills.currentPage()) + " " +
           std::to_string(skills.getPickedSkill()) + "\n";
}

// The party window's rows as they show (the leader in row 0), each with its member, level and the
// screen middle of its row; then the friend window's names, friends (list 0) with their on-line
// state and blocked names (list 1).
std::string socialLines(const MainWindow& screen) {
    std::string text;
    if (const PartyPanel* party = screen.partyPanel()) {
        party->forEachRow([&](int row, const PartyMemberInfo& m) {
            const Vantrel::GUComponent* button = party->button(row);
            const Vantrel::GUPoint at = button ? button->getAbsolutePosition() : Vantrel::GUPoint{};
            const Vantrel::GUPoint size = button ? button->getSize() : Vantrel::GUPoint{};
            text += "party " + std::to_string(row) + " " + std::to_string(m.actorId) + " " + hexText(m.name) +
                    " " + std::to_string(m.level) + " " + std::to_string(at.x + size.x / 2) + " " +
                    std::to_string(at.y + size.y / 2) + "\n";
        });
    }
    if (const FriendPanel* friends = screen.friendPanel()) {
        for (int i = 0; i < FriendPanel::FRIENDS; ++i) {
            const FriendPanel::Entry& e = friends->friendEntry(i);
            if (!e.name.empty())
                text +=
                    "friend 0 " + std::to_string(i) + " " + hexText(e.name) + (e.online ? " 1\n" : " 0\n");
        }
        for (int i = 0; i < FriendPanel::BLOCKS; ++i) {
            const FriendPanel::Entry& e = friends->blockEntry(i);
            if (!e.name.empty()) text += "friend 1 " + std::to_string(i) + " " + hexText(e.name) + " 0\n";
        }
    }
    return text;
}

// What the inventory's shown page and the storage draw, apart from what the slots hold: an item in a
// slot without its model is one the player cannot see.
std::string modelLines(const MainWindow& screen) {
    std::string text;
    auto line = [&text](const char* name, int cells, auto hasModel) {
        text += std::string("models ") + name;
        for (int cell = 0; cell < cells; ++cell)
            if (hasModel(cell)) text += " " + std::to_string(cell);
        text += "\n";
    };
    if (const ItemPanel* inventory = screen.itemPanel())
        line("itemPanel_", ItemPanel::CELLS, [inventory](int cell) { return inventory->hasCellModel(cell); });
    if (const KeepPanel* storage = screen.keepPanel())
        line("keepPanel_", KeepPanel::CELLS, [storage](int cell) { return storage->hasCellModel(cell); });
    return text;
}

}  // namespace

std::string InGameWindows::reportTooltipLines(const MainWindow& screen) const {
    // The inventory, the shop and the skill window draw tooltips of their own, apart from the screen's.
    auto line = [](const char* name, const Vantrel::GUComponent* tip) {
        return std::string("window ") + name + ".tooltip_ " + (tip && tip->isVisible() ? "1\n" : "0\n");
    };
    const ItemPanel* inventory = screen.itemPanel();
    const TradePanel* shop = screen.tradePanel();
    const SkillPanel* skills = screen.skillPanel();
    return line("itemPanel_", inventory ? inventory->tooltip() : nullptr) +
           line("tradePanel_", shop ? shop->tooltip() : nullptr) +
           line("skillPanel_", skills ? skills->tooltip() : nullptr);
}

std::string InGameWindows::reportWindowLines(const MainWindow& screen) const {
    std::string text;
    if (const StatusPanel* status = screen.statusPanel()) text += statusLine(*status);
    if (const SkillPanel* skills = screen.skillPanel()) text += skillLines(*skills);
    const PlayerData& player = PlayerData::instance();
    text += questLines(player.store);
    text += "experience " + std::to_string(player.stats.statByte) + " " +
            std::to_string(player.stats.statValue) + "\n";
    if (const QuestPanel* journal = screen.questPanel()) text += karmaLine(*journal);
    return text + socialLines(screen) + modelLines(screen);
}
