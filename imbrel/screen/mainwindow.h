#pragma once
// The in-game screen: the root window of the main game ("MainMaster"), which builds every in-game
// window once per entry into the world (the select screen's start button calls create), draws them
// over the scene in creation order and owns the input that belongs to no window: Enter for the chat
// line, dragging, the control hints, hiding the hint box, dropping a held item on the ground and
// letting go of a picked icon. Windows of later work are hidden placeholder panels of their place
// and size until they are built; what the screen asks of them goes through InGameLinks.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imbrel/screen/controlhints.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/ingametable.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/selectstage.h"
#include "vantrel/gui/vgupanel.h"

class ActorChatPanel;
class ActorStatePanel;
class ActorStatePassivePanel;
class CastTimePanel;
class DefaultMenu;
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
class GagePanel;
class HudWiring;
class LinkPanel;
class MopGagePanel;
class ReAskPanel;
class UpgradeProcessPanel;
class AnnouncePanel;
class ChatOutputPanel;
class ChatPanel;
class EmoticonPanel;
class DropItemPanel;
class ErrorPanel;
class ExitPanel;
class Gage3DPanel;
class GXCursor2D;
class HelpPanel;
class LottoPanel;
class MainHandler;
class MapPanel;
class MessagePanel;
class OptionPanel;
class SecretMemPanel;
class SetupPanel;
class SkillConfirmPanel;
// The shop, storage, trade and stall windows and their dialogs.
class TradePanel;
class KeepPanel;
class RequestPanel;
class PartyReqPanel;
class PcTradePanel;
class StallKeeperPanel;
class StallNameConfirmPanel;
class StallPriceConfirmPanel;
class SkillPanel;
class StackCountPanel;
class SurvivePanel;
class TimePanel;
class TotalMapPanel;
// The quest windows.
class QuestPanel;
class NpcQuestPanel;
class NpcQuestMsgPanel;
class NpcQuestTalkPanel;
class QuestGiveUpPanel;
class QuestConfirmPanel;
class QuestItemKeepPanel;
class QuestResultPanel;
// The social windows.
class PcPanel;
class PartyPanel;
class MiniParty;
class FriendPanel;
class FriendConfirm;
class CutConfirm;
class ShowDownReq;
class OtherInfo;
class PetPanel;

class MainWindow : public Vantrel::GUWindow, public WindowDragHost {
public:
    static constexpr uint32_t EVENT_MASK = 0x37FE;
    static constexpr int32_t LEVEL = 1000;
    static constexpr uint32_t ENTER_GUARD_MS = 500;
    static constexpr uint32_t LEAVE_END_LOOP_MS = 14000;
    static constexpr int COMMAND_END_LOOP = 10001;
    static constexpr int HINT_NONE = 255;

    static MainWindow& instance();
    // The singleton when something made it, else null (the program's end asks without making it).
    static MainWindow* existing();
    // A window of the built screen by its accessor (existingPart(&MainWindow::helpPanel)); null while
    // no screen exists. The links of other folders reach the screen's windows through it and never
    // make the screen themselves.
    template <class Part>
    static Part* existingPart(Part* (MainWindow::*accessor)() const) {
        const MainWindow* screen = existing();
        return screen ? (screen->*accessor)() : nullptr;
    }
    MainWindow();
    ~MainWindow() override;

    // Builds every window once; does nothing while they exist.
    void create();
    bool isBuilt() const { return built_; }
    void setMainHandler(MainHandler* handler) { mainHandler_ = handler; }
    MainHandler* mainHandler() const { return mainHandler_; }
    // The view, the scene, the overlays' sprites and the frame callback.
    void setup();
    // Deletes every window, the actors and the player's data; safe when nothing was built.
    void teardown();
    // Every member back to null or zero.
    void reset();
    static void onFrame(void* screen);
    // "MainMaster"'s event operation: the screen's own input, then the windows' routing.
    bool handleEvent(Vantrel::Event* event) override;

    static int centerX(int width);
    static int centerY(int height);

    bool loadControlHints(const char* path);
    void loadControlHintsFrom(const uint8_t* bytes, size_t size);
    void showControlHint(int windowKind, int controlId);
    void setHoverName(float x, float y, float z, const char* name);
    const HoverName& hoverName() const { return hoverName_; }
    void showPickedIcon(Platform::GfxTexture* texture, int atlasX, int atlasY);
    void setEnterGuardTime(uint32_t time) { enterGuardTime_ = time; }
    void startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) override;
    Vantrel::GUPanel* dragWindow() const { return dragWindow_; }

    // The window of a row; null before create and after teardown.
    Vantrel::GUComponent* window(InGameWindow which) const { return windows_[static_cast<size_t>(which)]; }
    // Whether the row's window is a hidden placeholder of a window of later work (false before create).
    bool isPlaceholder(InGameWindow which) const { return placeholders_[static_cast<size_t>(which)]; }
    ChatOutputPanel* chatOutputPanel() const { return chatOutputPanel_; }
    ChatPanel* chatPanel() const { return chatPanel_; }
    SecretMemPanel* secretMemPanel() const { return secretMemPanel_; }
    ActorChatPanel* actorChatPanel() const { return actorChatPanel_; }
    DropItemPanel* dropItemPanel() const { return dropItemPanel_; }
    Gage3DPanel* gage3DPanel() const { return gage3DPanel_; }
    SurvivePanel* survivePanel() const { return survivePanel_; }
    ExitPanel* exitPanel() const { return exitPanel_; }
    ErrorPanel* errorPanel() const { return errorPanel_; }
    MessagePanel* messagePanel() const { return messagePanel_; }
    AnnouncePanel* announcePanel() const { return announcePanel_; }
    LottoPanel* lottoPanel() const { return lottoPanel_; }
    GagePanel* gagePanel() const { return gagePanel_; }
    LinkPanel* linkPanel() const { return linkPanel_; }
    DefaultMenu* defaultMenu() const { return defaultMenu_; }
    MopGagePanel* mopGagePanel() const { return mopGagePanel_; }
    ReAskPanel* reAskPanel() const { return reAskPanel_; }
    ActorStatePanel* actorStatePanel() const { return actorStatePanel_; }
    ActorStatePassivePanel* actorStatePassivePanel() const { return actorStatePassivePanel_; }
    CastTimePanel* castTimePanel() const { return castTimePanel_; }
    UpgradeProcessPanel* upgradeProcessPanel() const { return upgradeProcessPanel_; }
    HelpPanel* helpPanel() const { return helpPanel_; }
    StackCountPanel* stackCountPanel() const { return stackCountPanel_; }
    MapPanel* mapPanel() const { return mapPanel_; }
    TimePanel* timePanel() const { return timePanel_; }
    TotalMapPanel* totalMapPanel() const { return totalMapPanel_; }
    OptionPanel* optionPanel() const { return optionPanel_; }
    SetupPanel* setupPanel() const { return setupPanel_; }
    EmoticonPanel* emoticonPanel() const { return emoticonPanel_; }
    Descriptor* descriptor() const { return descriptor_; }
    ItemPanel* itemPanel() const { return itemPanel_; }
    ItemConfirmPanel* itemConfirmPanel() const { return itemConfirmPanel_; }
    UpgradePanel* upgradePanel() const { return upgradePanel_; }
    ProducePanel* producePanel() const { return producePanel_; }
    NpcPanel* npcPanel() const { return npcPanel_; }
    QuestNpcPanel* questNpcPanel() const { return questNpcPanel_; }
    KeepNpcPanel* keepNpcPanel() const { return keepNpcPanel_; }
    TeacherPanel* teacherPanel() const { return teacherPanel_; }
    TalkPanel* talkPanel() const { return talkPanel_; }
    ConfirmPanel* confirmPanel() const { return confirmPanel_; }
    JoinPanel* joinPanel() const { return joinPanel_; }
    JobJoinConfirmPanel* jobJoinConfirmPanel() const { return jobJoinConfirmPanel_; }
    StatusPanel* statusPanel() const { return statusPanel_; }
    SkillPanel* skillPanel() const { return skillPanel_; }
    SkillConfirmPanel* skillConfirmPanel() const { return skillConfirmPanel_; }
    // The quest windows.
    QuestPanel* questPanel() const { return questPanel_; }
    NpcQuestPanel* npcQuestPanel() const { return npcQuestPanel_; }
    NpcQuestMsgPanel* npcQuestMsgPanel() const { return npcQuestMsgPanel_; }
    NpcQuestTalkPanel* npcQuestTalkPanel() const { return npcQuestTalkPanel_; }
    QuestGiveUpPanel* questGiveUpPanel() const { return questGiveUpPanel_; }
    QuestConfirmPanel* questConfirmPanel() const { return questConfirmPanel_; }
    QuestItemKeepPanel* questItemKeepPanel() const { return questItemKeepPanel_; }
    QuestResultPanel* questResultPanel() const { return questResultPanel_; }
    // The social windows.
    PcPanel* pcPanel() const { return pcPanel_; }
    PartyPanel* partyPanel() const { return partyPanel_; }
    MiniParty* miniParty() const { return miniParty_; }
    FriendPanel* friendPanel() const { return friendPanel_; }
    FriendConfirm* friendConfirm() const { return friendConfirm_; }
    CutConfirm* cutConfirm() const { return cutConfirm_; }
    ShowDownReq* showDownReq() const { return showDownReq_; }
    OtherInfo* otherInfo() const { return otherInfo_; }
    PetPanel* petPanel() const { return petPanel_; }
    // The shop, storage, trade and stall windows and their dialogs.
    TradePanel* tradePanel() const { return tradePanel_; }
    KeepPanel* keepPanel() const { return keepPanel_; }
    RequestPanel* requestPanel() const { return requestPanel_; }
    PartyReqPanel* partyReqPanel() const { return partyReqPanel_; }
    PcTradePanel* pcTradePanel() const { return pcTradePanel_; }
    StallKeeperPanel* stallKeeperPanel() const { return stallKeeperPanel_; }
    StallNameConfirmPanel* stallNameConfirmPanel() const { return stallNameConfirmPanel_; }
    StallPriceConfirmPanel* stallPriceConfirmPanel() const { return stallPriceConfirmPanel_; }
    GXCursor2D* pickedIcon() const { return pickedIcon_; }
    Vantrel::GUComponent* hintBackground() const { return hintBackground_; }
    Vantrel::GULabel* hintLabel1() const { return hintLabel1_; }
    Vantrel::GULabel* hintLabel2() const { return hintLabel2_; }
    Vantrel::GULabel* groundItemLabel() const { return groundItemLabel_; }
    Vantrel::GULabel* statusLabel() const { return statusLabel_; }
    size_t controlHintCount() const { return controlHints_ ? controlHints_->size() : 0; }

private:
    Vantrel::GUComponent* build(const InGameWindowRow& row);
    // The windows' routing; a mouse event counts as taken only when a window under the mouse took it.
    bool routeToWindows(Vantrel::Event* event);
    bool onEnter(uint32_t now);
    void dragTo(int mouseX, int mouseY);
    bool dropHeldItem(const Vantrel::Event& event, bool routed);
    bool mouseOver(InGameWindow which, int x, int y) const;
    // The set-up's refreshes and the tooltips of the heads-up windows this screen builds itself.
    void refreshOwnWindow(InGameRefresh what);
    void hideOwnTooltip(InGameWindow which);

    bool built_ = false;
    MainHandler* mainHandler_ = nullptr;
    std::array<Vantrel::GUComponent*, IN_GAME_WINDOW_COUNT> windows_{};
    std::array<bool, IN_GAME_WINDOW_COUNT> placeholders_{};
    ActorChatPanel* actorChatPanel_ = nullptr;
    DropItemPanel* dropItemPanel_ = nullptr;
    Gage3DPanel* gage3DPanel_ = nullptr;
    ChatOutputPanel* chatOutputPanel_ = nullptr;
    ChatPanel* chatPanel_ = nullptr;
    SecretMemPanel* secretMemPanel_ = nullptr;
    SurvivePanel* survivePanel_ = nullptr;
    ExitPanel* exitPanel_ = nullptr;
    ErrorPanel* errorPanel_ = nullptr;
    MessagePanel* messagePanel_ = nullptr;
    AnnouncePanel* announcePanel_ = nullptr;
    LottoPanel* lottoPanel_ = nullptr;
    GagePanel* gagePanel_ = nullptr;
    LinkPanel* linkPanel_ = nullptr;
    DefaultMenu* defaultMenu_ = nullptr;
    MopGagePanel* mopGagePanel_ = nullptr;
    ReAskPanel* reAskPanel_ = nullptr;
    ActorStatePanel* actorStatePanel_ = nullptr;
    ActorStatePassivePanel* actorStatePassivePanel_ = nullptr;
    std::unique_ptr<HudWiring> hudWiring_;
    CastTimePanel* castTimePanel_ = nullptr;
    UpgradeProcessPanel* upgradeProcessPanel_ = nullptr;
    HelpPanel* helpPanel_ = nullptr;
    StackCountPanel* stackCountPanel_ = nullptr;
    MapPanel* mapPanel_ = nullptr;
    TimePanel* timePanel_ = nullptr;
    TotalMapPanel* totalMapPanel_ = nullptr;
    OptionPanel* optionPanel_ = nullptr;
    SetupPanel* setupPanel_ = nullptr;
    EmoticonPanel* emoticonPanel_ = nullptr;
    Descriptor* descriptor_ = nullptr;
    ItemPanel* itemPanel_ = nullptr;
    ItemConfirmPanel* itemConfirmPanel_ = nullptr;
    UpgradePanel* upgradePanel_ = nullptr;
    ProducePanel* producePanel_ = nullptr;
    NpcPanel* npcPanel_ = nullptr;
    QuestNpcPanel* questNpcPanel_ = nullptr;
    KeepNpcPanel* keepNpcPanel_ = nullptr;
    TeacherPanel* teacherPanel_ = nullptr;
    TalkPanel* talkPanel_ = nullptr;
    ConfirmPanel* confirmPanel_ = nullptr;
    JoinPanel* joinPanel_ = nullptr;
    JobJoinConfirmPanel* jobJoinConfirmPanel_ = nullptr;
    StatusPanel* statusPanel_ = nullptr;
    SkillPanel* skillPanel_ = nullptr;
    SkillConfirmPanel* skillConfirmPanel_ = nullptr;
    // The quest windows.
    QuestPanel* questPanel_ = nullptr;
    NpcQuestPanel* npcQuestPanel_ = nullptr;
    NpcQuestMsgPanel* npcQuestMsgPanel_ = nullptr;
    NpcQuestTalkPanel* npcQuestTalkPanel_ = nullptr;
    QuestGiveUpPanel* questGiveUpPanel_ = nullptr;
    QuestConfirmPanel* questConfirmPanel_ = nullptr;
    QuestItemKeepPanel* questItemKeepPanel_ = nullptr;
    QuestResultPanel* questResultPanel_ = nullptr;
    // The social windows.
    PcPanel* pcPanel_ = nullptr;
    PartyPanel* partyPanel_ = nullptr;
    MiniParty* miniParty_ = nullptr;
    FriendPanel* friendPanel_ = nullptr;
    FriendConfirm* friendConfirm_ = nullptr;
    CutConfirm* cutConfirm_ = nullptr;
    ShowDownReq* showDownReq_ = nullptr;
    OtherInfo* otherInfo_ = nullptr;
    PetPanel* petPanel_ = nullptr;
    // The shop, storage, trade and stall windows and their dialogs.
    TradePanel* tradePanel_ = nullptr;
    KeepPanel* keepPanel_ = nullptr;
    RequestPanel* requestPanel_ = nullptr;
    PartyReqPanel* partyReqPanel_ = nullptr;
    PcTradePanel* pcTradePanel_ = nullptr;
    StallKeeperPanel* stallKeeperPanel_ = nullptr;
    StallNameConfirmPanel* stallNameConfirmPanel_ = nullptr;
    StallPriceConfirmPanel* stallPriceConfirmPanel_ = nullptr;
    GXCursor2D* pickedIcon_ = nullptr;
    Vantrel::GUComponent* hintBackground_ = nullptr;
    Vantrel::GULabel* hintLabel1_ = nullptr;
    Vantrel::GULabel* hintLabel2_ = nullptr;
    Vantrel::GULabel* groundItemLabel_ = nullptr;
    Vantrel::GULabel* statusLabel_ = nullptr;
    std::optional<std::vector<ControlHintRecord>> controlHints_;
    HoverName hoverName_;
    Vantrel::GUPanel* dragWindow_ = nullptr;
    int dragOffsetX_ = 0, dragOffsetY_ = 0;
    uint32_t enterGuardTime_ = 0;
};

// The select screen's start button: it builds the in-game windows (once) after the chosen records
// were copied into the player data.
class InGameWindowsStart : public MainWindowLink {
public:
    void create() override { MainWindow::instance().create(); }
    void setup() override { MainWindow::instance().setup(); }
};
