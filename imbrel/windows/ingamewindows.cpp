/*
 * Creates the game windows one at a time on request, links the social ones to each other, and
 * plugs this folder's objects into the rest of the program. The screen reaches make and connect
 * through the object that installGameWindows registers. make works through the slots it is given,
 * and connect then reads those same slots, so the social windows have to be made before connect
 * runs. The install and uninstall functions form a pair: the first registers pointers to objects
 * that live as long as the program, the second sets those registrations back to null.
 */
#include "imbrel/windows/ingamewindows.h"

#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/windows/combatservices.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/npcdialogs.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/producepanel.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/requestdialogs.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/socialpanels.h"
#include "imbrel/windows/stallpanels.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/statusrefresh.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowchatwindows.h"
#include "imbrel/windows/windowingamelinks.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowitemservices.h"
#include "imbrel/windows/windowsocialservices.h"
#include "imbrel/windows/windowtextcommandlinks.h"

// The slots come in by non-const reference because makeWindow works on the slot itself; the
// returned pointer is the same window seen as a plain component. Windows made without the atlas
// argument take none in their constructor, so a new row has to match the constructor of its own
// type.
Vantrel::GUComponent* InGameWindows::make(InGameWindow which, Platform::GfxTexture* atlas,
                                          GameWindowSlots& s) {
    switch (which) {
        case InGameWindow::ITEM:
            return makeWindow(s.itemPanel);
        case InGameWindow::ITEM_CONFIRM:
            return makeWindow(s.itemConfirmPanel, atlas);
        case InGameWindow::UPGRADE:
            return makeWindow(s.upgradePanel, atlas);
        case InGameWindow::PRODUCE:
            return makeWindow(s.producePanel, atlas);
        case InGameWindow::NPC:
            return makeWindow(s.npcPanel, atlas);
        case InGameWindow::QUEST_NPC:
            return makeWindow(s.questNpcPanel);
        case InGameWindow::KEEP_NPC:
            return makeWindow(s.keepNpcPanel);
        case InGameWindow::TEACHER:
            return makeWindow(s.teacherPanel, atlas);
        case InGameWindow::TALK:
            return makeWindow(s.talkPanel, atlas);
        case InGameWindow::CONFIRM:
            return makeWindow(s.confirmPanel, atlas);
        case InGameWindow::JOIN:
            return makeWindow(s.joinPanel, atlas);
        case InGameWindow::JOB_JOIN_CONFIRM:
            return makeWindow(s.jobJoinConfirmPanel, atlas);
        case InGameWindow::STATUS:
            return makeWindow(s.statusPanel);
        case InGameWindow::SKILL:
            return makeWindow(s.skillPanel);
        case InGameWindow::SKILL_CONFIRM:
            return makeWindow(s.skillConfirmPanel, atlas);
        // The quest windows.
        case InGameWindow::QUEST:
            return makeWindow(s.questPanel);
        case InGameWindow::NPC_QUEST:
            return makeWindow(s.npcQuestPanel, atlas);
        case InGameWindow::NPC_QUEST_MSG:
            return makeWindow(s.npcQuestMsgPanel, atlas);
        case InGameWindow::NPC_QUEST_TALK:
            return makeWindow(s.npcQuestTalkPanel, atlas);
        case InGameWindow::QUEST_GIVE_UP:
            return makeWindow(s.questGiveUpPanel, atlas);
        case InGameWindow::QUEST_CONFIRM:
            return makeWindow(s.questConfirmPanel, atlas);
        case InGameWindow::QUEST_ITEM_KEEP:
            return makeWindow(s.questItemKeepPanel, atlas);
        case InGameWindow::QUEST_RESULT:
            return makeWindow(s.questResultPanel, atlas);
        // The social windows.
        case InGameWindow::PC:
            return makeWindow(s.pcPanel, atlas);
        case InGameWindow::PARTY:
            // The party window needs a second step after it is made: its member slots are created
            // here, before anyone else gets the window. The slot is then returned, which relies on
            // makeWindow having filled it.
            makeWindow(s.partyPanel)->createMemberSlots();
            return s.partyPanel;
        case InGameWindow::MINI_PARTY:
            return makeWindow(s.miniParty, atlas);
        case InGameWindow::FRIEND:
            return makeWindow(s.friendPanel);
        case InGameWindow::FRIEND_CONFIRM:
            return makeWindow(s.friendConfirm, atlas);
        case InGameWindow::CUT_CONFIRM:
            return makeWindow(s.cutConfirm, atlas);
        case InGameWindow::SHOW_DOWN_REQ:
            return makeWindow(s.showDownReq, atlas);
        case InGameWindow::OTHER_INFO:
            return makeWindow(s.otherInfo);
        case InGameWindow::PET:
            return makeWindow(s.petPanel);
        // The shop, storage, trade and stall windows and their dialogs.
        case InGameWindow::TRADE:
            return makeWindow(s.tradePanel);
        case InGameWindow::KEEP:
            return makeWindow(s.keepPanel);
        case InGameWindow::REQUEST:
            return makeWindow(s.requestPanel, atlas);
        case InGameWindow::PARTY_REQ:
            return makeWindow(s.partyReqPanel, atlas);
        case InGameWindow::PC_TRADE:
            return makeWindow(s.pcTradePanel);
        case InGameWindow::STALL_KEEPER:
            return makeWindow(s.stallKeeperPanel);
        case InGameWindow::STALL_NAME_CONFIRM:
            return makeWindow(s.stallNameConfirmPanel, atlas);
        case InGameWindow::STALL_PRICE_CONFIRM:
            return makeWindow(s.stallPriceConfirmPanel, atlas);
        case InGameWindow::DESCRIPTOR:
            return makeWindow(s.descriptor, atlas);
        // A row with no case above yields null instead of a window, so a new InGameWindow value
        // stays without one until it gets its case here.
        default:
            return nullptr;
    }
}

// Seven slots are dereferenced without a null test: the party window, the compact party, the menu
// on a player, the duel dialog, the friend window and its two confirmations. All of them must have
// been made by then. The information window is only passed on.
void InGameWindows::connect(const GameWindowSlots& s) {
    // The social windows reach each other: the compact party mirrors the party's records, the
    // menu on a player hands over to the information window, the duel dialog lists the party.
    s.partyPanel->attachCompact(s.miniParty);
    // The link runs both ways, so neither party window can be replaced alone without leaving the
    // other with an old pointer.
    s.miniParty->attachParty(s.partyPanel);
    s.pcPanel->attach(s.otherInfo, s.showDownReq, s.friendPanel, s.partyPanel);
    s.showDownReq->attachParty(s.partyPanel);
    // The order of the arguments matters: both parameters are plain components, so swapping them
    // would still compile, and the friend list's confirmation would change places with the block
    // list's.
    s.friendPanel->attachConfirms(s.friendConfirm, s.cutConfirm);
    // Both dialogs point back to the same friend window. Which list an OK acts on comes from the
    // kind fixed in their constructors: 2 for friendConfirm, 3 for cutConfirm.
    s.friendConfirm->attachFriends(s.friendPanel);
    s.cutConfirm->attachFriends(s.friendPanel);
}

namespace {
// These objects have static storage, so the pointers handed out below stay valid while the program
// runs and nobody has to delete them.
InGameWindows theGameWindows;
WindowItemReplies windowsItemReplies;
WindowSocialServices windowsSocialServices;
// The main game's input, the combat packets and the stat reset reach the windows through these.
WindowMainHandlerServices windowsMainHandlerServices;
WindowCombatServices windowsCombatServices;
WindowStatusRefresh windowsStatusRefresh;
// The in-game screen's own input and the text commands reach the windows through these.
WindowInGameLinks windowsInGameLinks;
WindowTextCommandLinks windowsTextCommandLinks;
}  // namespace

// Registers addresses only; no window is made here. The item services and the chat windows come
// from accessor functions, while the others are the objects above.
void installGameWindows() {
    GameWindows::install(&theGameWindows);
    ItemReplyWindows::install(&windowsItemReplies);
    installProgramSocialServices(&windowsSocialServices);
    ItemActionManager::instance().setProgramServices(&windowItemServices());
    ChatWindowsLink::installProgram(&windowChatWindows());
    installProgramMainHandlerServices(&windowsMainHandlerServices);
    installProgramCombatServices(&windowsCombatServices);
    StatusRefreshLink::install(&windowsStatusRefresh);
    InGameLinks::installProgram(&windowsInGameLinks);
    TextCommandLinks::installProgram(&windowsTextCommandLinks);
    installScreenWindowLinks();
}

// Takes back the registrations in the same order as installGameWindows made them. A link added
// there needs its null line here too, or it would still reach the windows after an uninstall.
void uninstallGameWindows() {
    GameWindows::install(nullptr);
    ItemReplyWindows::install(nullptr);
    installProgramSocialServices(nullptr);
    ItemActionManager::instance().setProgramServices(nullptr);
    ChatWindowsLink::installProgram(nullptr);
    installProgramMainHandlerServices(nullptr);
    installProgramCombatServices(nullptr);
    StatusRefreshLink::install(nullptr);
    InGameLinks::installProgram(nullptr);
    TextCommandLinks::installProgram(nullptr);
    uninstallScreenWindowLinks();
}
