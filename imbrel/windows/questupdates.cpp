// The quest journal's handling of the server's quest-state updates and its two checks at an NPC.
// Updates are outside bytes: a quest id without a record is skipped with a log line, and the values
// and indexes are read through the quest rules, which never pass the progress bytes.
#include <algorithm>
#include <cstdio>
#include <string>

#include "imbrel/character/menulinks.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/statuspanel.h"
#include "tovask/tlog.h"

namespace {

PlayerData& quPlayer() {
    return PlayerData::instance();
}

void quChat(const std::string& text, uint32_t colour) {
    ScreenServices::current().addChatLine(text.c_str(), QuestPanel::CHAT_CHANNEL, colour);
}

void quLog(const char* what, int32_t id) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "QuestPanel: %s %d: skipped", what, id);
    Tovask::logWrite("quest", Tovask::LOG_WARNING, line, n);
}

// A quest part left out is no fault of the server's: a note, not a warning.
void quNote(const char* what, int32_t id) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "QuestPanel: %s %d: quest part left out", what, id);
    Tovask::logWrite("quest", Tovask::LOG_INFO, line, n);
}

bool quWarpPoint(float x, float z) {
    return x != 0.0f || z != 0.0f;
}

void quWarp(float x, float z) {
    warpPlayer(quPlayer().info.mapId(), x, z);
}

void quCheckSaleInRewardMode(QuestPanel& journal) {
    if (QuestShop::rewardMode()) journal.checkSaleStep();
}

}  // namespace

void QuestPanel::onQuestUpdate(const uint8_t (&record)[QuestRules::UPDATE_SIZE]) {
    const QuestRules::Update u = QuestRules::readUpdate(record);
    const QuestData* quest = findQuestInfo(u.questId);
    if (quest == nullptr) {
        quLog("update of quest without a record", u.questId);
        return;
    }
    PlayerStoreBlock& store = quPlayer().store;
    applyStateRecord(u);
    // Only the quest part of an update that contradicts the quests held is left out: the server
    // hands the ranks of a job joined over in an update of a quest not held, and the progress updates
    // of a quest accepted while six were held carry the gains of a quest the lists never took.
    if (const char* why = QuestRules::misfit(store, u)) {
        quNote(why, u.questId);
        return;
    }
    if (u.karmaStage != 0) {
        // A karma update stores no quest, whatever its state.
        if (u.karmaStage > store.karmaStage) store.karmaStage = u.karmaStage;
        fillKarmaList();
        selectTab(KARMA);
    } else {
        switch (u.state) {
            case 0: {
                if (quWarpPoint(quest->warpX(), quest->warpZ())) quWarp(quest->warpX(), quest->warpZ());
                int slot = QuestRules::applyToLists(store, *quest, u);
                if (slot < 0) slot = 0;
                fillHeldList();
                selectTab(HELD);
                selection_[HELD] = std::max(0, rowOfSlot(slot));
                showDetails(HELD, selection_[HELD]);
                quCheckSaleInRewardMode(*this);
                break;
            }
            case 1: {
                QuestRules::applyToLists(store, *quest, u);
                showDetails(NONE, 0);
                if (const int last = quest->taskCount() - 1; last >= 0) {
                    reportStepGains(*quest, last);
                    if (QuestResultPanel* result = MainWindow::existingPart(&MainWindow::questResultPanel))
                        result->show(QuestResultPanel::QUEST, *quest, last);
                }
                fillHeldList();
                fillCompletedList();
                selectTab(COMPLETED);
                int done = 0;
                for (int r = 0; r < COMPLETED_ROWS; ++r)
                    if (completedRows_[static_cast<size_t>(r)].questId == u.questId) done = r;
                selection_[COMPLETED] = done;
                showDetails(COMPLETED, done);
                quCheckSaleInRewardMode(*this);
                break;
            }
            case 2:
                selectTab(HELD);
                applyProgress(u, *quest);
                fillHeldList();
                showCounterLines(u.questId);
                quCheckSaleInRewardMode(*this);
                break;
            case 3:
                QuestRules::applyToLists(store, *quest, u);
                reportGiveUpLosses(*quest);
                fillHeldList();
                selectTab(HELD);
                break;
            default:
                break;
        }
    }
    // The counter lines speak of the quest last updated: a quest taken, finished or given up
    // leaves none of another quest's counts behind (a new quest has none yet).
    if (u.karmaStage == 0 && (u.state == 0 || u.state == 1 || u.state == 3)) showCounterLines(u.questId);
    if (u.state == 0) setOpen(true);
}

void QuestPanel::applyStateRecord(const QuestRules::Update& u) {
    PlayerData& player = quPlayer();
    const uint8_t rank = player.info.stage(), faction = player.info.alignment();
    if (u.jobRank == 1 && rank == 0) quChat(tooltipText("정식 직업을 얻으셨습니다."), GAIN);
    if (u.jobRank == 2 && rank == 1 && faction == 0) {
        if (u.faction == 1) quChat(tooltipText("정파가 되었습니다."), GAIN);
        if (u.faction == 2) quChat(tooltipText("사파가 되었습니다."), GAIN);
    }
    // The stage and its experience apply together. Experience below 0 (a give-up's loss past what the
    // stage held) is what the meter shows as 0: it is stored as 0, never as the figure sent.
    player.stats.statByte = u.experienceStack;
    player.stats.statValue = std::max(u.experience, 0);
    // The update's money is the player's whole money, refused below 0 as the item replies refuse it.
    ItemActionManager::instance().takeReplyMoney("quest update", u.money);
    for (CharInfo* info : {&player.info, player.actor ? &player.actor->info() : nullptr}) {
        if (info == nullptr) continue;
        info->setKarma(u.fame);
        info->setStage(u.jobRank);
        info->setAlignment(u.faction);
    }
    // The texts alone: a full refresh would drop the stat points the player has put on the status
    // window and not applied yet.
    if (StatusPanel* status = MainWindow::existingPart(&MainWindow::statusPanel)) status->updateTexts();
}

void QuestPanel::applyProgress(const QuestRules::Update& u, const QuestData& quest) {
    PlayerStoreBlock& store = quPlayer().store;
    const int slot = QuestRules::heldSlot(store, u.questId);
    if (slot < 0) return;
    std::array<uint8_t, QuestRules::MAX_VALUES> old{};
    for (int a = 0; a < QuestRules::valueCount(quest); ++a)
        old[static_cast<size_t>(a)] = QuestRules::value(store, quest, a);
    QuestRules::writeValues(store, quest, u.values.data());
    const int step = QuestRules::currentStepRecord(store, quest);
    if (step >= 0) writeProgressLines(u, quest, old, step);
    if (old[0] != QuestRules::stepValue(store, quest)) {
        if (const int done = quest.currentTask(old[0]); done >= 0) {
            const float x = quest.taskWarpX(static_cast<size_t>(done)),
                        z = quest.taskWarpZ(static_cast<size_t>(done));
            if (quWarpPoint(x, z)) quWarp(x, z);
            reportStepGains(quest, done);
            if (QuestResultPanel* result = MainWindow::existingPart(&MainWindow::questResultPanel))
                result->show(QuestResultPanel::STEP, quest, done);
        }
    }
    selection_[HELD] = std::max(0, rowOfSlot(slot));
    showDetails(HELD, selection_[HELD]);
}

void QuestPanel::writeProgressLines(const QuestRules::Update& u, const QuestData& quest,
                                    const std::array<uint8_t, QuestRules::MAX_VALUES>& old, int step) {
    const int n = QuestRules::valueCount(quest);
    const auto target = static_cast<size_t>(step);
    for (int k = 1; k < n; ++k) {
        const uint8_t v = u.values[static_cast<size_t>(k)];
        const ItemData* item = findItem(quest.taskItem(target, static_cast<size_t>(k)));
        if (item && v != 0 && old[static_cast<size_t>(k)] < v)
            quChat(std::string(item->name()) + tooltipText(" 의 협행 아이템을 ") + std::to_string(v) +
                       tooltipText(" 개 얻었습니다."),
                   COUNTER);
    }
    for (int k = 1; k < n; ++k) {
        const uint8_t v = u.values[static_cast<size_t>(k)];
        const MobData* mob = findMob(quest.taskMonster(target, static_cast<size_t>(k)));
        if (mob && v != 0 && old[static_cast<size_t>(k)] < v)
            quChat(std::string(mob->name()) + tooltipText(" 의 몹을 ") + std::to_string(v) +
                       tooltipText(" 마리 잡았습니다."),
                   COUNTER);
    }
}

void QuestPanel::reportGiveUpLosses(const QuestData& quest) {
    if (quest.experienceLoss() != 0)
        quChat(
            std::to_string(quest.experienceLoss()) + tooltipText(" 의 경험치가 협행 포기로 감소되었습니다."),
            LOSS);
    if (const auto fame = static_cast<int32_t>(quest.fameLoss()); fame != 0)
        quChat(std::to_string(fame) + tooltipText(" 의 명성이 협행 포기로 감소되었습니다."), LOSS);
    if (quest.moneyLoss() != 0)
        quChat(std::to_string(quest.moneyLoss()) + tooltipText(" (동)의 엽전이 협행 포기로 감소되었습니다."),
               LOSS);
}

void QuestPanel::reportStepGains(const QuestData& quest, int step) {
    quChat(std::string(quest.taskText(static_cast<size_t>(step))) + tooltipText(" 소임을 완수하였습니다"),
           GAIN);
    for (const std::string& line : QuestTexts::gainLines(quest, step)) quChat(line, GAIN);
    MenuLink::current().addStateIcon(QUEST_STATE_ICON);
}

void QuestPanel::rebuildQuestItems() {
    QuestItemKeepPanel* window = MainWindow::existingPart(&MainWindow::questItemKeepPanel);
    if (window == nullptr) return;
    window->clear();
    const PlayerStoreBlock& store = quPlayer().store;
    for (int16_t id : store.heldQuests) {
        const QuestData* quest = id != 0 ? findQuestInfo(id) : nullptr;
        if (quest == nullptr) continue;
        const int step = QuestRules::currentStepRecord(store, *quest);
        if (step < 0) continue;
        for (int k = 1; k < QuestRules::valueCount(*quest); ++k) {
            const int32_t item = quest->taskItem(static_cast<size_t>(step), static_cast<size_t>(k));
            const uint8_t v = QuestRules::value(store, *quest, k);
            if (item != 0 && v != 0) window->setCount(item, v);
        }
    }
    window->rebuild();
}

bool QuestPanel::tryNpcQuestStep() {
    const int32_t tableId = ItemActionManager::instance().currentNpcTableId();
    const NpcData* npc = findNpc(tableId);
    if (npc == nullptr) return false;
    const PlayerStoreBlock& store = quPlayer().store;
    for (int slot = 0; slot < QuestRules::HELD; ++slot) {
        const int16_t id = store.heldQuests[slot];
        const QuestData* quest = id != 0 ? findQuestInfo(id) : nullptr;
        if (quest == nullptr || npc->talkQuest() != id ||
            npc->talkValue(0) != QuestRules::stepValue(store, *quest))
            continue;
        const bool met = QuestRules::npcStepMet(*quest, *npc, store);
        if (NpcQuestTalkPanel* talk = MainWindow::existingPart(&MainWindow::npcQuestTalkPanel))
            talk->openStep(
                met ? NpcQuestTalkPanel::STEP_MET : NpcQuestTalkPanel::STEP_OPEN, id, tableId,
                static_cast<uint8_t>(slot),
                met ? NpcQuestTalkPanel::STEP_MET_DIALOGUE : NpcQuestTalkPanel::STEP_OPEN_DIALOGUE);
        return true;
    }
    return false;
}

bool QuestPanel::checkSaleStep() {
    const NpcData* npc = findNpc(ItemActionManager::instance().currentNpcTableId());
    if (npc == nullptr) return false;
    const PlayerStoreBlock& store = quPlayer().store;
    const int16_t saleQuest = npc->deliveryQuest();
    const QuestData* quest = QuestRules::heldSlot(store, saleQuest) >= 0 ? findQuestInfo(saleQuest) : nullptr;
    if (quest && QuestRules::stepValue(store, *quest) == npc->deliveryProgress() &&
        QuestRules::value(store, *quest, 1) < npc->deliveryItems()) {
        pendingChoices_ = npc->deliveryItems() - QuestRules::value(store, *quest, 1);
        QuestShop::openForRewards(pendingChoices_);
        return true;
    }
    if (QuestShop::shown() && QuestShop::rewardMode()) QuestShop::close();
    return false;
}

void QuestPanel::reportLostQuests() {
    for (int16_t id : quPlayer().store.heldQuests) {
        const QuestData* quest = id != 0 ? findQuestInfo(id) : nullptr;
        if (quest == nullptr || quest->keptOnDeath() != 0) continue;
        quChat(std::string(quest->title()) + tooltipText(" 은 캐릭터가 죽어 사라졌습니다."), GAIN);
        quChat(tooltipText("다시 협행을 얻어 진행하십시요"), GAIN);
    }
    fillHeldList();
}
