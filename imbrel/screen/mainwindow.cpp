#include "imbrel/screen/mainwindow.h"

#include <algorithm>
#include <cstring>

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/gagepanel.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/hudpanels.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/hudwiring.h"
#include "imbrel/screen/ingamelights.h"
#include "imbrel/screen/keybacksetup.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/optionpanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/screen/statereport.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/screen/timepanel.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/keeppanel.h"
#include "imbrel/windows/npcdialogs.h"
#include "imbrel/windows/npcmenus.h"
#include "imbrel/windows/pctradepanel.h"
#include "imbrel/windows/producepanel.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
// The social windows.
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/requestdialogs.h"
#include "imbrel/windows/socialpanels.h"
#include "imbrel/windows/stallpanels.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/soundmanager.h"
#include "platform/pclock.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using Vantrel::GUComponent;

namespace {

constexpr const char* MAIN_DIALOG_ATLAS = "data/ui/InventWindow.dds";
constexpr int MAIN_SIDE_WIDTH = 318;
constexpr int MAIN_KEY_GRAVE = 96;
constexpr int MAIN_KEY_TILDE = 126;
constexpr int MAIN_LEFT = 1;
constexpr int MAIN_RIGHT = 2;
constexpr int MAIN_HINT_MENU_BAR = 2;
constexpr int MAIN_HINT_INVENTORY = 3;
constexpr int MAIN_HINT_PARTY = 4;

bool mainIsMouse(uint8_t type) {
    return type >= Vantrel::EVENT_MOUSE_MOVE && type <= Vantrel::EVENT_MOUSE_DOUBLE_CLICK;
}

}  // namespace

namespace {
MainWindow* mainWindowMade = nullptr;
}  // namespace

MainWindow& MainWindow::instance() {
    static MainWindow screen;
    mainWindowMade = &screen;
    return screen;
}

MainWindow* MainWindow::existing() {
    return mainWindowMade;
}

MainWindow::MainWindow() : Vantrel::GUWindow("MainMaster", LEVEL, EVENT_MASK) {
    reset();
}

MainWindow::~MainWindow() = default;

int MainWindow::centerX(int width) {
    return (Vantrel::guiScreenWidth() - width) / 2;
}

int MainWindow::centerY(int height) {
    return (Vantrel::guiScreenHeight() - height) / 2;
}

void MainWindow::reset() {
    windows_.fill(nullptr);
    placeholders_.fill(false);
    actorChatPanel_ = nullptr;
    dropItemPanel_ = nullptr;
    gage3DPanel_ = nullptr;
    chatOutputPanel_ = nullptr;
    chatPanel_ = nullptr;
    secretMemPanel_ = nullptr;
    survivePanel_ = nullptr;
    exitPanel_ = nullptr;
    errorPanel_ = nullptr;
    messagePanel_ = nullptr;
    announcePanel_ = nullptr;
    lottoPanel_ = nullptr;
    gagePanel_ = nullptr;
    linkPanel_ = nullptr;
    defaultMenu_ = nullptr;
    mopGagePanel_ = nullptr;
    reAskPanel_ = nullptr;
    actorStatePanel_ = nullptr;
    actorStatePassivePanel_ = nullptr;
    castTimePanel_ = nullptr;
    upgradeProcessPanel_ = nullptr;
    helpPanel_ = nullptr;
    stackCountPanel_ = nullptr;
    mapPanel_ = nullptr;
    timePanel_ = nullptr;
    totalMapPanel_ = nullptr;
    optionPanel_ = nullptr;
    setupPanel_ = nullptr;
    emoticonPanel_ = nullptr;
    descriptor_ = nullptr;
    itemPanel_ = nullptr;
    itemConfirmPanel_ = nullptr;
    upgradePanel_ = nullptr;
    producePanel_ = nullptr;
    npcPanel_ = nullptr;
    questNpcPanel_ = nullptr;
    keepNpcPanel_ = nullptr;
    teacherPanel_ = nullptr;
    talkPanel_ = nullptr;
    confirmPanel_ = nullptr;
    joinPanel_ = nullptr;
    jobJoinConfirmPanel_ = nullptr;
    statusPanel_ = nullptr;
    skillPanel_ = nullptr;
    skillConfirmPanel_ = nullptr;
    questPanel_ = nullptr;
    npcQuestPanel_ = nullptr;
    npcQuestMsgPanel_ = nullptr;
    npcQuestTalkPanel_ = nullptr;
    questGiveUpPanel_ = nullptr;
    questConfirmPanel_ = nullptr;
    questItemKeepPanel_ = nullptr;
    questResultPanel_ = nullptr;
    // The social windows.
    pcPanel_ = nullptr;
    partyPanel_ = nullptr;
    miniParty_ = nullptr;
    friendPanel_ = nullptr;
    friendConfirm_ = nullptr;
    cutConfirm_ = nullptr;
    showDownReq_ = nullptr;
    otherInfo_ = nullptr;
    petPanel_ = nullptr;
    // The shop, storage, trade and stall windows and their dialogs.
    tradePanel_ = nullptr;
    keepPanel_ = nullptr;
    requestPanel_ = nullptr;
    partyReqPanel_ = nullptr;
    pcTradePanel_ = nullptr;
    stallKeeperPanel_ = nullptr;
    stallNameConfirmPanel_ = nullptr;
    stallPriceConfirmPanel_ = nullptr;
    pickedIcon_ = nullptr;
    hintBackground_ = nullptr;
    hintLabel1_ = nullptr;
    hintLabel2_ = nullptr;
    groundItemLabel_ = nullptr;
    statusLabel_ = nullptr;
    controlHints_.reset();
    hoverName_ = HoverName{};
    dragWindow_ = nullptr;
    dragOffsetX_ = dragOffsetY_ = 0;
    enterGuardTime_ = 0;
    built_ = false;
}

GUComponent* MainWindow::build(const InGameWindowRow& row) {
    const int W = Vantrel::guiScreenWidth(), H = Vantrel::guiScreenHeight();
    int x = row.x, y = row.y, w = row.width, h = row.height;
    switch (row.place) {
        case InGamePlace::FIXED:
            break;
        case InGamePlace::CENTRED:
            x = centerX(w);
            y = centerY(h);
            break;
        case InGamePlace::CENTRED_X:
            x = centerX(w);
            break;
        case InGamePlace::OFF_RIGHT:
        case InGamePlace::INVENTORY:
            x = W + MAIN_SIDE_WIDTH;
            y = 0;
            break;
        case InGamePlace::MENU_BAR:
            x = 0;
            y = H - h;
            break;
        case InGamePlace::RIGHT_EDGE:
            x = W - w;
            break;
        case InGamePlace::CHAT_LINE:
        case InGamePlace::WHISPERS: {
            const Vantrel::GUPoint anchor =
                chatOutputPanel_ ? chatOutputPanel_->inputAnchor() : Vantrel::GUPoint{};
            x = anchor.x + (row.place == InGamePlace::CHAT_LINE ? 126 : 0);
            y = anchor.y + (row.place == InGamePlace::CHAT_LINE ? 0 : -72);
            break;
        }
        case InGamePlace::BANNER: {
            const GUComponent* menu = windows_[static_cast<size_t>(InGameWindow::DEFAULT_MENU)];
            x = 0;
            y = (menu ? menu->getPosition().y : H - 60) - h;
            break;
        }
        case InGamePlace::FULL:
            x = y = 0;
            w = W;
            h = H;
            break;
        case InGamePlace::WIDE:
            w = W;
            break;
    }
    Platform::GfxTexture* atlas = row.uiTexture ? GamePanel::uiAtlas(row.uiTexture) : nullptr;
    const uint32_t white = 0xFFFFFFFFu;
    switch (row.window) {
        case InGameWindow::ACTOR_CHAT:
            return actorChatPanel_ = new ActorChatPanel();
        case InGameWindow::DROP_ITEM:
            return dropItemPanel_ = new DropItemPanel();
        case InGameWindow::GAGE_3D:
            return gage3DPanel_ = new Gage3DPanel();
        case InGameWindow::CHAT_OUTPUT:
            chatOutputPanel_ = new ChatOutputPanel(true);
            chatOutputPanel_->createChildren();
            return chatOutputPanel_;
        case InGameWindow::CHAT:
            chatPanel_ = new ChatPanel(x, y);
            chatPanel_->createChildren();
            return chatPanel_;
        case InGameWindow::SECRET_MEM:
            secretMemPanel_ = new SecretMemPanel(x, y);
            secretMemPanel_->createChildren();
            return secretMemPanel_;
        case InGameWindow::SURVIVE:
            survivePanel_ = new SurvivePanel(atlas);
            survivePanel_->createChildren();
            return survivePanel_;
        case InGameWindow::EXIT:
            exitPanel_ = new ExitPanel(atlas);
            exitPanel_->createChildren();
            return exitPanel_;
        case InGameWindow::ERROR:
            // The notice popup draws on the dialog atlas the main game loads for itself.
            errorPanel_ = new ErrorPanel(textures().load(MAIN_DIALOG_ATLAS, Platform::FMT_A8R8G8B8), true);
            errorPanel_->createChildren();
            return errorPanel_;
        case InGameWindow::MESSAGE:
            messagePanel_ = new MessagePanel(atlas);
            messagePanel_->createChildren();
            return messagePanel_;
        case InGameWindow::ANNOUNCE:
            announcePanel_ = new AnnouncePanel(y + h);
            announcePanel_->createChildren();
            return announcePanel_;
        case InGameWindow::LOTTO:
            lottoPanel_ = new LottoPanel();
            lottoPanel_->createChildren();
            return lottoPanel_;
        case InGameWindow::KEY_BACK_SETUP: {
            auto* keyHelp = new KeyBackSetup(atlas, x, y, w, h, row.atlasX, row.atlasY, row.modal);
            keyHelp->createChildren();
            return keyHelp;
        }
        case InGameWindow::GAGE:
            gagePanel_ = new GagePanel(atlas);
            gagePanel_->createChildren();
            return gagePanel_;
        case InGameWindow::LINK:
            linkPanel_ = new LinkPanel();
            linkPanel_->createChildren();
            return linkPanel_;
        case InGameWindow::ACTOR_STATE:
            actorStatePanel_ = new ActorStatePanel();
            actorStatePanel_->setUp();
            return actorStatePanel_;
        case InGameWindow::ACTOR_STATE_PASSIVE:
            actorStatePassivePanel_ = new ActorStatePassivePanel();
            actorStatePassivePanel_->setUp();
            return actorStatePassivePanel_;
        case InGameWindow::MOP_GAGE:
            mopGagePanel_ = new MopGagePanel();
            mopGagePanel_->createChildren();
            return mopGagePanel_;
        case InGameWindow::RE_ASK:
            reAskPanel_ = new ReAskPanel(atlas);
            reAskPanel_->createChildren();
            return reAskPanel_;
        case InGameWindow::DEFAULT_MENU:
            defaultMenu_ = new DefaultMenu(atlas);
            defaultMenu_->createChildren();
            return defaultMenu_;
        case InGameWindow::CAST_TIME:
            castTimePanel_ = new CastTimePanel(atlas);
            castTimePanel_->createChildren();
            return castTimePanel_;
        case InGameWindow::UPGRADE_PROCESS:
            upgradeProcessPanel_ = new UpgradeProcessPanel(atlas);
            upgradeProcessPanel_->createChildren();
            return upgradeProcessPanel_;
        case InGameWindow::HELP:
            helpPanel_ = new HelpPanel();
            helpPanel_->createChildren();
            return helpPanel_;
        case InGameWindow::STACK_COUNT:
            stackCountPanel_ = new StackCountPanel(atlas);
            stackCountPanel_->createChildren();
            return stackCountPanel_;
        case InGameWindow::MAP:
            mapPanel_ = new MapPanel();
            mapPanel_->createChildren();
            return mapPanel_;
        case InGameWindow::TIME:
            timePanel_ = new TimePanel();
            timePanel_->createChildren();
            return timePanel_;
        case InGameWindow::TOTAL_MAP:
            totalMapPanel_ = new TotalMapPanel();
            totalMapPanel_->createChildren();
            return totalMapPanel_;
        case InGameWindow::EMOTICON:
            emoticonPanel_ = new EmoticonPanel();
            emoticonPanel_->createChildren();
            return emoticonPanel_;
        case InGameWindow::OPTION:
            optionPanel_ = new OptionPanel(atlas);
            optionPanel_->createChildren();
            return optionPanel_;
        case InGameWindow::SETUP:
            setupPanel_ = new SetupPanel();
            setupPanel_->createChildren();
            return setupPanel_;
        case InGameWindow::ITEM:
            itemPanel_ = new ItemPanel();
            itemPanel_->createChildren();
            return itemPanel_;
        case InGameWindow::ITEM_CONFIRM:
            itemConfirmPanel_ = new ItemConfirmPanel(atlas);
            itemConfirmPanel_->createChildren();
            return itemConfirmPanel_;
        case InGameWindow::UPGRADE:
            upgradePanel_ = new UpgradePanel(atlas);
            upgradePanel_->createChildren();
            return upgradePanel_;
        case InGameWindow::PRODUCE:
            producePanel_ = new ProducePanel(atlas);
            producePanel_->createChildren();
            return producePanel_;
        case InGameWindow::NPC:
            npcPanel_ = new NpcPanel(atlas);
            npcPanel_->createChildren();
            return npcPanel_;
        case InGameWindow::QUEST_NPC:
            questNpcPanel_ = new QuestNpcPanel();
            questNpcPanel_->createChildren();
            return questNpcPanel_;
        case InGameWindow::KEEP_NPC:
            keepNpcPanel_ = new KeepNpcPanel();
            keepNpcPanel_->createChildren();
            return keepNpcPanel_;
        case InGameWindow::TEACHER:
            teacherPanel_ = new TeacherPanel(atlas);
            teacherPanel_->createChildren();
            return teacherPanel_;
        case InGameWindow::TALK:
            talkPanel_ = new TalkPanel(atlas);
            talkPanel_->createChildren();
            return talkPanel_;
        case InGameWindow::CONFIRM:
            confirmPanel_ = new ConfirmPanel(atlas);
            confirmPanel_->createChildren();
            return confirmPanel_;
        case InGameWindow::JOIN:
            joinPanel_ = new JoinPanel(atlas);
            joinPanel_->createChildren();
            return joinPanel_;
        case InGameWindow::JOB_JOIN_CONFIRM:
            jobJoinConfirmPanel_ = new JobJoinConfirmPanel(atlas);
            jobJoinConfirmPanel_->createChildren();
            return jobJoinConfirmPanel_;
        case InGameWindow::STATUS:
            statusPanel_ = new StatusPanel();
            statusPanel_->createChildren();
            return statusPanel_;
        case InGameWindow::SKILL:
            skillPanel_ = new SkillPanel();
            skillPanel_->createChildren();
            return skillPanel_;
        case InGameWindow::SKILL_CONFIRM:
            skillConfirmPanel_ = new SkillConfirmPanel(atlas);
            skillConfirmPanel_->createChildren();
            return skillConfirmPanel_;
        // The quest windows.
        case InGameWindow::QUEST:
            questPanel_ = new QuestPanel();
            questPanel_->createChildren();
            return questPanel_;
        case InGameWindow::NPC_QUEST:
            npcQuestPanel_ = new NpcQuestPanel(atlas);
            npcQuestPanel_->createChildren();
            return npcQuestPanel_;
        case InGameWindow::NPC_QUEST_MSG:
            npcQuestMsgPanel_ = new NpcQuestMsgPanel(atlas);
            npcQuestMsgPanel_->createChildren();
            return npcQuestMsgPanel_;
        case InGameWindow::NPC_QUEST_TALK:
            npcQuestTalkPanel_ = new NpcQuestTalkPanel(atlas);
            npcQuestTalkPanel_->createChildren();
            return npcQuestTalkPanel_;
        case InGameWindow::QUEST_GIVE_UP:
            questGiveUpPanel_ = new QuestGiveUpPanel(atlas);
            questGiveUpPanel_->createChildren();
            return questGiveUpPanel_;
        case InGameWindow::QUEST_CONFIRM:
            questConfirmPanel_ = new QuestConfirmPanel(atlas);
            questConfirmPanel_->createChildren();
            return questConfirmPanel_;
        case InGameWindow::QUEST_ITEM_KEEP:
            questItemKeepPanel_ = new QuestItemKeepPanel(atlas);
            questItemKeepPanel_->createChildren();
            return questItemKeepPanel_;
        case InGameWindow::QUEST_RESULT:
            questResultPanel_ = new QuestResultPanel(atlas);
            questResultPanel_->createChildren();
            return questResultPanel_;
        // The social windows.
        case InGameWindow::PC:
            pcPanel_ = new PcPanel(atlas);
            pcPanel_->createChildren();
            return pcPanel_;
        case InGameWindow::PARTY:
            partyPanel_ = new PartyPanel();
            partyPanel_->createChildren();
            partyPanel_->createMemberSlots();
            return partyPanel_;
        case InGameWindow::MINI_PARTY:
            miniParty_ = new MiniParty(atlas);
            miniParty_->createChildren();
            return miniParty_;
        case InGameWindow::FRIEND:
            friendPanel_ = new FriendPanel();
            friendPanel_->createChildren();
            return friendPanel_;
        case InGameWindow::FRIEND_CONFIRM:
            friendConfirm_ = new FriendConfirm(atlas);
            friendConfirm_->createChildren();
            return friendConfirm_;
        case InGameWindow::CUT_CONFIRM:
            cutConfirm_ = new CutConfirm(atlas);
            cutConfirm_->createChildren();
            return cutConfirm_;
        case InGameWindow::SHOW_DOWN_REQ:
            showDownReq_ = new ShowDownReq(atlas);
            showDownReq_->createChildren();
            return showDownReq_;
        case InGameWindow::OTHER_INFO:
            otherInfo_ = new OtherInfo();
            otherInfo_->createChildren();
            return otherInfo_;
        case InGameWindow::PET:
            petPanel_ = new PetPanel();
            petPanel_->createChildren();
            return petPanel_;
        // The shop, storage, trade and stall windows and their dialogs.
        case InGameWindow::TRADE:
            tradePanel_ = new TradePanel();
            tradePanel_->createChildren();
            return tradePanel_;
        case InGameWindow::KEEP:
            keepPanel_ = new KeepPanel();
            keepPanel_->createChildren();
            return keepPanel_;
        case InGameWindow::REQUEST:
            requestPanel_ = new RequestPanel(atlas);
            requestPanel_->createChildren();
            return requestPanel_;
        case InGameWindow::PARTY_REQ:
            partyReqPanel_ = new PartyReqPanel(atlas);
            partyReqPanel_->createChildren();
            return partyReqPanel_;
        case InGameWindow::PC_TRADE:
            pcTradePanel_ = new PcTradePanel();
            pcTradePanel_->createChildren();
            return pcTradePanel_;
        case InGameWindow::STALL_KEEPER:
            stallKeeperPanel_ = new StallKeeperPanel();
            stallKeeperPanel_->createChildren();
            return stallKeeperPanel_;
        case InGameWindow::STALL_NAME_CONFIRM:
            stallNameConfirmPanel_ = new StallNameConfirmPanel(atlas);
            stallNameConfirmPanel_->createChildren();
            return stallNameConfirmPanel_;
        case InGameWindow::STALL_PRICE_CONFIRM:
            stallPriceConfirmPanel_ = new StallPriceConfirmPanel(atlas);
            stallPriceConfirmPanel_->createChildren();
            return stallPriceConfirmPanel_;
        case InGameWindow::DESCRIPTOR:
            descriptor_ = new Descriptor(atlas);
            descriptor_->createChildren();
            return descriptor_;
        case InGameWindow::PICKED_ICON:
            return pickedIcon_ = new GXCursor2D(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_BACKGROUND:
            return hintBackground_ = new GUComponent(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_LABEL1:
            return hintLabel1_ = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_LABEL2:
            return hintLabel2_ = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::GROUND_ITEM_LABEL:
            return groundItemLabel_ = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::STATUS_LABEL:
            return statusLabel_ = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        default:
            // A window of later work: its place, size, atlas and modal flag, nothing inside yet.
            placeholders_[static_cast<size_t>(row.window)] = true;
            return new Vantrel::GUPanel(atlas, x, y, w, h, row.atlasX, row.atlasY, row.modal, white);
    }
}

void MainWindow::create() {
    if (built_) return;
    built_ = true;
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) windows_[static_cast<size_t>(row.window)] = build(row);
    std::array<const InGameWindowRow*, IN_GAME_WINDOW_COUNT> byOrder{};
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) byOrder[static_cast<size_t>(row.order)] = &row;
    for (const InGameWindowRow* row : byOrder) {
        if (row == nullptr) continue;
        GUComponent* w = windows_[static_cast<size_t>(row->window)];
        if (row->id >= 0)
            addChild(w, row->id);
        else
            addChild(w);
    }
    for (const InGameWindowRow& row : IN_GAME_WINDOWS)
        if (!row.shown) windows_[static_cast<size_t>(row.window)]->setVisible(false);

    chatOutputPanel_->setChatInput(chatPanel_);
    chatOutputPanel_->setTicker(lottoPanel_);
    chatOutputPanel_->setDragHost(this);
    chatPanel_->setNeighbours(chatOutputPanel_, secretMemPanel_, gage3DPanel_);
    survivePanel_->setChatLog(chatOutputPanel_);
    actorChatPanel_->setHoverName(&hoverName_);
    mapPanel_->setWorldMap(totalMapPanel_);
    mapPanel_->setDragHost(this);
    timePanel_->setDragHost(this);
    optionPanel_->setNeighbours(exitPanel_, setupPanel_);
    emoticonPanel_->setChatPanel(chatPanel_);
    // The social windows reach each other: the compact party mirrors the party's records, the
    // menu on a player hands over to the information window, the duel dialog lists the party.
    partyPanel_->attachCompact(miniParty_);
    miniParty_->attachParty(partyPanel_);
    pcPanel_->attach(otherInfo_, showDownReq_, friendPanel_, partyPanel_);
    showDownReq_->attachParty(partyPanel_);
    friendPanel_->attachConfirms(friendConfirm_, cutConfirm_);
    friendConfirm_->attachFriends(friendPanel_);
    cutConfirm_->attachFriends(friendPanel_);
    // Notices and chat sent between the start and the world entry wait in the log and the banner;
    // the notice popup takes over from the select screen's only in setup.
    HudLinks& links = hudLinks();
    links.chat = chatOutputPanel_;
    links.announce = announcePanel_;

    if (!hudWiring_) hudWiring_ = std::make_unique<HudWiring>();
    hudWiring_->attach(linkPanel_, castTimePanel_);
    hudWiring_->attachStates(actorStatePanel_);
    hudWiring_->attachMenu(defaultMenu_);
    hudWiring_->install();

    loadControlHints(CONTROL_HINT_FILE);
    updateTransform();
}

void MainWindow::setup() {
    activate();
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    if (!built_) create();
    Vantrel::GView* view = getView();
    if (mainHandler_) mainHandler_->setupScene(view);
    auto projection = [view] { return Vantrel::guiProjection(*view); };
    for (OverlayPanel* overlay :
         std::initializer_list<OverlayPanel*>{actorChatPanel_, dropItemPanel_, gage3DPanel_}) {
        overlay->createChildren();
        overlay->setProjectionSource(projection);
    }
    view->setCallback(Vantrel::GView::ON_OVERLAY, &MainWindow::onFrame, this);
    hudLinks().errorPanel = errorPanel_;
    InGameLinks& links = InGameLinks::current();
    for (InGameRefresh what :
         {InGameRefresh::SKILL_TREES, InGameRefresh::EQUIPMENT, InGameRefresh::BAG,
          InGameRefresh::TRIAL_BAG_GRID, InGameRefresh::QUICK_SLOTS, InGameRefresh::QUESTS,
          InGameRefresh::HELD_ITEM, InGameRefresh::STORAGE, InGameRefresh::ACTIVE_SKILL_ICON,
          InGameRefresh::BUFF_ICONS, InGameRefresh::STATUS, InGameRefresh::COMMUNITY_OPTIONS,
          InGameRefresh::FRIEND_LISTS}) {
        refreshOwnWindow(what);
        links.refreshAtSetup(what);
    }
    updateTransform();
}

void MainWindow::refreshOwnWindow(InGameRefresh what) {
    switch (what) {
        case InGameRefresh::QUICK_SLOTS:
            if (linkPanel_) linkPanel_->refreshSlots();
            break;
        case InGameRefresh::ACTIVE_SKILL_ICON:
            if (linkPanel_) linkPanel_->refreshActiveSkillIcon();
            break;
        case InGameRefresh::BUFF_ICONS:
            if (actorStatePanel_) actorStatePanel_->rebuildIcons();
            if (actorStatePassivePanel_) actorStatePassivePanel_->rebuildIcons();
            break;
        default:
            break;
    }
}

void MainWindow::hideOwnTooltip(InGameWindow which) {
    switch (which) {
        case InGameWindow::GAGE:
            if (gagePanel_) gagePanel_->hideValueLabels();
            break;
        case InGameWindow::DEFAULT_MENU:
            if (defaultMenu_ && defaultMenu_->meterLabel()) defaultMenu_->meterLabel()->setVisible(false);
            break;
        case InGameWindow::LINK:
            if (linkPanel_) HudServices::current().showSlotTooltip(LinkPanel::EMPTY, 0, 0, 0);
            break;
        case InGameWindow::ACTOR_STATE:
            if (actorStatePanel_) actorStatePanel_->hideTooltip();
            break;
        case InGameWindow::ACTOR_STATE_PASSIVE:
            if (actorStatePassivePanel_) actorStatePassivePanel_->hideTooltip();
            break;
        default:
            break;
    }
}

void MainWindow::teardown() {
    if (Vantrel::GView* view = getView()) {
        for (auto slot :
             {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST, Vantrel::GView::ON_DRAW_SECOND,
              Vantrel::GView::ON_DRAW_AFTER, Vantrel::GView::ON_OVERLAY})
            view->setCallback(slot, nullptr, nullptr);
        Vantrel::Engine::instance().removeView(view);
    }
    HudLinks& links = hudLinks();
    if (links.chat == chatOutputPanel_) links.chat = nullptr;
    if (links.announce == announcePanel_) links.announce = nullptr;
    if (links.errorPanel == errorPanel_) links.errorPanel = nullptr;
    if (hudWiring_) {
        hudWiring_->uninstall();
        hudWiring_->attach(nullptr, nullptr);
        hudWiring_->attachStates(nullptr);
        hudWiring_->attachMenu(nullptr);
    }
    if (Vantrel::ImeInput::instance().getTextbox() && chatPanel_ &&
        Vantrel::ImeInput::instance().getTextbox() == chatPanel_->inputBox())
        Vantrel::ImeInput::instance().setEnabled(false);
    controlHints_.reset();
    ActorManager::instance().clear();
    PlayerData& data = PlayerData::instance();
    if (Actor* own = localActor(data)) {
        data.actor = nullptr;
        ActorMap::detach(own);
        delete own;
    }
    deleteAllChildren();
    textures().releaseAll();
    reset();
    // The loop deletes the handler after this; a frame callback must not find it.
    mainHandler_ = nullptr;
    data.reset();
}

void MainWindow::onFrame(void* screen) {
    auto* self = static_cast<MainWindow*>(screen);
    if (self == nullptr || self->mainHandler_ == nullptr) return;
    if (self->statusLabel_) self->statusLabel_->setText("", 0);
    selectInGameLights(currentCameraManipulator());
    Vantrel::GUWindow::drawUi(self);
    CursorManager::instance().draw();
    if (SoundManager* sounds = SoundManager::existing()) sounds->update();
    StateReport::onFrame();
}

bool MainWindow::loadControlHints(const char* path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) return false;
    loadControlHintsFrom(bytes.data(), bytes.size());
    return true;
}

void MainWindow::loadControlHintsFrom(const uint8_t* bytes, size_t size) {
    controlHints_ = parseControlHints(bytes, size);
}

void MainWindow::showControlHint(int windowKind, int controlId) {
    if (!controlHints_ || !hintBackground_) return;
    if (windowKind == -1) {
        hintLabel1_->setText("", 0);
        hintLabel2_->setText("", 0);
        return;
    }
    const ControlHintRecord* record = findControlHint(*controlHints_, windowKind, controlId);
    if (record == nullptr) {
        hintBackground_->setVisible(false);
        hintLabel1_->setVisible(false);
        hintLabel2_->setVisible(false);
        return;
    }
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    const ControlHintLayout l = layoutControlHint(*record, mouse.x(), mouse.y());
    hintBackground_->setRect(l.backgroundX, l.backgroundY, l.width, l.height);
    hintLabel1_->setRect(l.line1X, l.line1Y, l.width, 15);
    hintLabel1_->setText(record->line1.c_str(), 0);
    hintLabel2_->setRect(l.line2X, l.line2Y, l.width, 15);
    hintLabel2_->setText(l.twoLines ? record->line2.c_str() : "", 0);
    for (GUComponent* c : {static_cast<GUComponent*>(hintBackground_), static_cast<GUComponent*>(hintLabel1_),
                           static_cast<GUComponent*>(hintLabel2_)})
        if (!c->isVisible()) c->setVisible(true);
    updateTransform();
}

void MainWindow::setHoverName(float x, float y, float z, const char* name) {
    hoverName_.position = Vantrel::Vec3(x, y, z);
    std::memset(hoverName_.name, 0, sizeof hoverName_.name);
    if (name) std::strncpy(hoverName_.name, name, 17);
}

void MainWindow::showPickedIcon(Platform::GfxTexture* texture, int atlasX, int atlasY) {
    if (pickedIcon_ == nullptr) return;
    pickedIcon_->setTexture(texture);
    pickedIcon_->setTexturePos(atlasX, atlasY);
    pickedIcon_->setVisible(true);
    updateTransform();
}

void MainWindow::startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) {
    dragWindow_ = window;
    dragOffsetX_ = offsetX;
    dragOffsetY_ = offsetY;
}

bool MainWindow::mouseOver(InGameWindow which, int x, int y) const {
    GUComponent* w = window(which);
    return w && w->isVisible() && w->hitTest(x, y);
}

void MainWindow::dragTo(int mouseX, int mouseY) {
    const int W = Vantrel::guiScreenWidth(), H = Vantrel::guiScreenHeight();
    const Vantrel::GUPoint size = dragWindow_->getSize();
    int x = mouseX - dragOffsetX_, y = mouseY - dragOffsetY_;
    if (x < 1) x = 0;
    if (y < 1) y = 0;
    if (x + size.x >= W) x = W - size.x;
    if (y + size.y >= H) y = H - size.y;
    dragWindow_->setPosition(x, y);
    dragWindow_->updateTransform();
    if (dragWindow_ == chatOutputPanel_) {
        const Vantrel::GUPoint anchor = chatOutputPanel_->inputAnchor();
        if (chatPanel_) chatPanel_->setPosition(anchor.x + 126, anchor.y);
        if (secretMemPanel_) secretMemPanel_->setPosition(anchor.x, anchor.y - 72);
    }
    updateTransform();
}

bool MainWindow::onEnter(uint32_t now) {
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    InGameLinks& links = InGameLinks::current();
    if (exitPanel_ && exitPanel_->isVisible()) {
        // Whatever the exit mode: the server's character list takes the player back to select.
        ScreenServices& services = ScreenServices::current();
        services.sendLeaveWorld();
        services.queueDelayedCommand(LEAVE_END_LOOP_MS, COMMAND_END_LOOP);
        return true;
    }
    const bool chatBound = chatPanel_ && ime.getTextbox() == chatPanel_->inputBox() && ime.getTextbox();
    if (links.stallVisible() && !chatBound) {
        if (now - enterGuardTime_ < ENTER_GUARD_MS) return false;
        if (!ime.isEnabled())
            links.focusStallChat();
        else if (links.stallChatBound())
            links.sendStallChat();
        return true;
    }
    if (links.helpVisible() && (!ime.isEnabled() || links.helpBoxBound())) return true;
    if (links.emoteBoxBound()) {
        links.emoteTakeLine();
        return true;
    }
    if (now - enterGuardTime_ < ENTER_GUARD_MS) return false;
    if (chatPanel_ == nullptr) return true;
    if (!ime.isEnabled())
        chatPanel_->focusInput();
    else if (chatBound)
        chatPanel_->send();
    return true;
}

bool MainWindow::dropHeldItem(const Event& event, bool routed) {
    InGameLinks& links = InGameLinks::current();
    const int x = static_cast<int>(event.args[0]), y = static_cast<int>(event.args[1]);
    if (event.args[2] == MAIN_RIGHT) {
        if (pickedIcon_ && pickedIcon_->isVisible()) {
            links.clearPickedSkill();
            pickedIcon_->setVisible(false);
        }
        return routed;
    }
    if (event.args[2] != MAIN_LEFT || routed || !links.holdingItem()) return routed;
    if (mouseOver(InGameWindow::ITEM, x, y) || mouseOver(InGameWindow::LINK, x, y) ||
        mouseOver(InGameWindow::TRADE, x, y))
        return routed;
    if (window(InGameWindow::KEEP) && window(InGameWindow::KEEP)->isVisible()) return false;
    switch (links.heldItemSource()) {
        case 1: {
            const GUComponent* upgrade = window(InGameWindow::UPGRADE_PROCESS);
            if (!links.inventoryPending() || (upgrade && upgrade->isVisible()))
                links.requestDrop(1);
            else
                links.returnHeldItem();
            return true;
        }
        case 0:
            return true;
        default:
            if (links.heldFromBag()) links.requestDrop(2);
            return routed;
    }
}

bool MainWindow::routeToWindows(Event* event) {
    bool modalShown = false;
    for (GUComponent* c : children_) {
        auto* panel = dynamic_cast<Vantrel::GUPanel*>(c);
        if (panel && panel->isModal() && panel->isVisible()) modalShown = true;
    }
    if (!mainIsMouse(event->type) || modalShown) return Vantrel::GUWindow::handleEvent(event);
    // The screen covers the whole screen, so its own rectangle would take every mouse event: only a
    // window under the mouse counts, and the rest goes on to the world's handlers.
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    activeId_ = -1;
    bool taken = false;
    for (size_t i = children_.size(); i-- > 0;) {
        if (i >= children_.size()) continue;
        GUComponent* c = children_[i];
        if (!c->isVisible() || !c->hitTest(x, y)) continue;
        if (c->onEvent(event)) {
            if (!taken) activeId_ = c->getActiveId();
            taken = true;
            if (event->type != Vantrel::EVENT_MOUSE_MOVE) return true;
        }
    }
    return taken;
}

bool MainWindow::handleEvent(Event* event) {
    if (event == nullptr) return false;
    InGameLinks& links = InGameLinks::current();
    // The camera sees everything first and never takes an event from the windows.
    links.offerCamera(event);
    const uint32_t now = Platform::timeGetTime();
    MessageNotifier::instance().releaseStale(now);
    links.releaseStaleItemRequests(now);
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    if (ime.isEnabled() && event->type == Vantrel::EVENT_KEY_DOWN) return true;
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    if (mainIsMouse(event->type)) {
        for (InGameWindow w : {InGameWindow::ITEM, InGameWindow::TRADE, InGameWindow::LINK,
                               InGameWindow::PC_TRADE, InGameWindow::PRODUCE, InGameWindow::SKILL,
                               InGameWindow::OTHER_INFO, InGameWindow::GAGE, InGameWindow::DEFAULT_MENU})
            if (!mouseOver(w, x, y)) {
                hideOwnTooltip(w);
                links.hideTooltip(w);
            }
    }
    if (mainIsMouse(event->type) && !mouseOver(InGameWindow::ITEM, x, y) &&
        !mouseOver(InGameWindow::MINI_PARTY, x, y) && !mouseOver(InGameWindow::DEFAULT_MENU, x, y))
        showControlHint(-1, getActiveId());

    // Esc puts the chat line away before any window sees it: otherwise the line kept the text entry
    // and took the next letters, and the key closed a window behind it instead.
    if (event->type == Vantrel::EVENT_KEY_UP && event->args[0] == GamePanel::KEY_ESCAPE && chatPanel_ &&
        ime.isEnabled() && ime.getTextbox() && ime.getTextbox() == chatPanel_->inputBox()) {
        chatPanel_->closeInput();
        return true;
    }
    const bool routed = routeToWindows(event);

    if (dropItemPanel_) {
        const Vantrel::KeyboardState& keys = Vantrel::KeyboardState::instance();
        dropItemPanel_->setShowNames(keys.isKeyDown(MAIN_KEY_GRAVE) || keys.isKeyDown(MAIN_KEY_TILDE));
    }
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP: {
            const intptr_t key = event->args[0];
            if (key == Vantrel::KEY_ENTER) return onEnter(now);
            if (ime.isEnabled()) return routed;
            if ((key == 'Z' || key == 'z') &&
                Vantrel::KeyboardState::instance().isKeyDown(Vantrel::KEY_ALT)) {
                links.swapPart7and8();
                return true;
            }
            return routed;
        }
        case Vantrel::EVENT_MOUSE_MOVE: {
            if (dragWindow_ && links.leftButtonDown()) dragTo(x, y);
            for (InGameWindow w :
                 {InGameWindow::KEEP, InGameWindow::ACTOR_STATE, InGameWindow::ACTOR_STATE_PASSIVE})
                if (!mouseOver(w, x, y)) {
                    hideOwnTooltip(w);
                    links.hideTooltip(w);
                }
            int kind = HINT_NONE;
            const int active = getActiveId();
            if (mouseOver(InGameWindow::MINI_PARTY, x, y) && active != 0)
                kind = MAIN_HINT_PARTY;
            else if (mouseOver(InGameWindow::DEFAULT_MENU, x, y) && active != 0)
                kind = MAIN_HINT_MENU_BAR;
            else if (mouseOver(InGameWindow::ITEM, x, y) && active != 0)
                kind = MAIN_HINT_INVENTORY;
            showControlHint(kind, active);
            return routed;
        }
        case Vantrel::EVENT_MOUSE_UP:
            dragWindow_ = nullptr;
            dragOffsetX_ = dragOffsetY_ = 0;
            return routed;
        case Vantrel::EVENT_MOUSE_CLICK:
            return dropHeldItem(*event, routed);
        default:
            return routed;
    }
}
