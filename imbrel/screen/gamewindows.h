#pragma once
// The game windows (inventory, skills, status, NPC menus, shop, storage, trade, stall, party,
// friends, quests) are built in imbrel/windows/, above this folder: the in-game screen keeps their
// slots and draws and routes them with its own windows, and asks the installed GameWindows to make
// them row by row, to link the ones that reach each other and to write their lines of the state
// report. The program installs the windows' own (installGameWindows in imbrel/windows/ingamewindows.h)
// before the first screen is built; without it (a test building the screen alone) their rows stay
// hidden placeholders.
#include <string>
#include <utility>

#include "imbrel/screen/ingametable.h"

namespace Platform {
class GfxTexture;
}
namespace Vantrel {
class GUComponent;
}
class MainWindow;

class Descriptor;
class ItemConfirmPanel;
class ItemPanel;
class ProducePanel;
class StatusPanel;
class UpgradePanel;
class NpcPanel;
class QuestNpcPanel;
class KeepNpcPanel;
class TeacherPanel;
class TalkPanel;
class ConfirmPanel;
class JoinPanel;
class JobJoinConfirmPanel;
class SkillPanel;
class SkillConfirmPanel;
class QuestPanel;
class NpcQuestPanel;
class NpcQuestMsgPanel;
class NpcQuestTalkPanel;
class QuestGiveUpPanel;
class QuestConfirmPanel;
class QuestItemKeepPanel;
class QuestResultPanel;
class PcPanel;
class PartyPanel;
class MiniParty;
class FriendPanel;
class FriendConfirm;
class CutConfirm;
class ShowDownReq;
class OtherInfo;
class PetPanel;
class TradePanel;
class KeepPanel;
class RequestPanel;
class PartyReqPanel;
class PcTradePanel;
class StallKeeperPanel;
class StallNameConfirmPanel;
class StallPriceConfirmPanel;

// The game windows by their own types, each also in the screen's window of its row; null before the
// screen is built and for a row left a placeholder.
struct GameWindowSlots {
    Descriptor* descriptor = nullptr;
    ItemPanel* itemPanel = nullptr;
    ItemConfirmPanel* itemConfirmPanel = nullptr;
    UpgradePanel* upgradePanel = nullptr;
    ProducePanel* producePanel = nullptr;
    NpcPanel* npcPanel = nullptr;
    QuestNpcPanel* questNpcPanel = nullptr;
    KeepNpcPanel* keepNpcPanel = nullptr;
    TeacherPanel* teacherPanel = nullptr;
    TalkPanel* talkPanel = nullptr;
    ConfirmPanel* confirmPanel = nullptr;
    JoinPanel* joinPanel = nullptr;
    JobJoinConfirmPanel* jobJoinConfirmPanel = nullptr;
    StatusPanel* statusPanel = nullptr;
    SkillPanel* skillPanel = nullptr;
    SkillConfirmPanel* skillConfirmPanel = nullptr;
    // The quest windows.
    QuestPanel* questPanel = nullptr;
    NpcQuestPanel* npcQuestPanel = nullptr;
    NpcQuestMsgPanel* npcQuestMsgPanel = nullptr;
    NpcQuestTalkPanel* npcQuestTalkPanel = nullptr;
    QuestGiveUpPanel* questGiveUpPanel = nullptr;
    QuestConfirmPanel* questConfirmPanel = nullptr;
    QuestItemKeepPanel* questItemKeepPanel = nullptr;
    QuestResultPanel* questResultPanel = nullptr;
    // The social windows.
    PcPanel* pcPanel = nullptr;
    PartyPanel* partyPanel = nullptr;
    MiniParty* miniParty = nullptr;
    FriendPanel* friendPanel = nullptr;
    FriendConfirm* friendConfirm = nullptr;
    CutConfirm* cutConfirm = nullptr;
    ShowDownReq* showDownReq = nullptr;
    OtherInfo* otherInfo = nullptr;
    PetPanel* petPanel = nullptr;
    // The shop, storage, trade and stall windows and their dialogs.
    TradePanel* tradePanel = nullptr;
    KeepPanel* keepPanel = nullptr;
    RequestPanel* requestPanel = nullptr;
    PartyReqPanel* partyReqPanel = nullptr;
    PcTradePanel* pcTradePanel = nullptr;
    StallKeeperPanel* stallKeeperPanel = nullptr;
    StallNameConfirmPanel* stallNameConfirmPanel = nullptr;
    StallPriceConfirmPanel* stallPriceConfirmPanel = nullptr;
};

class GameWindows {
public:
    virtual ~GameWindows() = default;

    // The window of the row `which`, made with its children on the row's atlas (null for none) and
    // kept in its slot; null when the row is none of the game windows.
    virtual Vantrel::GUComponent* make(InGameWindow which, Platform::GfxTexture* atlas,
                                       GameWindowSlots& slots) = 0;
    // Once every row is made: the game windows that reach each other are linked.
    virtual void connect(const GameWindowSlots& slots) = 0;
    // The state report's lines of the built screen's game windows: the ones that follow its window
    // lines (the inventory's own tooltip), and the ones that follow the camera line (the status and
    // skill windows, the held quests, the party and friend windows).
    virtual std::string reportTooltipLines(const MainWindow& screen) const = 0;
    virtual std::string reportWindowLines(const MainWindow& screen) const = 0;

    // The installed ones; null while none is.
    static GameWindows* current();
    // Null takes them away. The caller keeps ownership.
    static void install(GameWindows* windows);
};

// A window made with its children, kept in the screen's slot for its type.
template <class T, class... Args>
T* makeWindow(T*& slot, Args&&... args) {
    slot = new T(std::forward<Args>(args)...);
    slot->createChildren();
    return slot;
}
