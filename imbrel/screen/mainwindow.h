#pragma once
// The in-game screen: the root window of the main game ("MainMaster"), which builds every in-game
// window once per entry into the world (the select screen's start button calls create), draws them
// over the scene in creation order and owns the input that belongs to no window: Enter for the chat
// line, dragging, the control hints, hiding the hint box, dropping a held item on the ground and
// letting go of a picked icon. The game windows of imbrel/windows/ are made by the installed
// GameWindows (imbrel/screen/gamewindows.h); without it installed they are hidden placeholder panels
// of their place and size; what the screen asks of them goes through InGameLinks.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imbrel/screen/controlhints.h"
#include "imbrel/screen/gamewindows.h"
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
class StackCountPanel;
class SurvivePanel;
class TimePanel;
class TotalMapPanel;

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
    // The 15-second release of a request no reply answered (the notifier's flag, an upgrade's material,
    // the inventory's own exchange): each frame and before each event.
    static void releaseLapsedRequests(InGameLinks& links, uint32_t now);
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
    // Whether the row's window is a hidden placeholder, the game windows not installed (false before
    // create).
    bool isPlaceholder(InGameWindow which) const { return placeholders_[static_cast<size_t>(which)]; }
    ChatOutputPanel* chatOutputPanel() const { return typed_.chatOutputPanel; }
    ChatPanel* chatPanel() const { return typed_.chatPanel; }
    SecretMemPanel* secretMemPanel() const { return typed_.secretMemPanel; }
    ActorChatPanel* actorChatPanel() const { return typed_.actorChatPanel; }
    DropItemPanel* dropItemPanel() const { return typed_.dropItemPanel; }
    Gage3DPanel* gage3DPanel() const { return typed_.gage3DPanel; }
    SurvivePanel* survivePanel() const { return typed_.survivePanel; }
    ExitPanel* exitPanel() const { return typed_.exitPanel; }
    ErrorPanel* errorPanel() const { return typed_.errorPanel; }
    MessagePanel* messagePanel() const { return typed_.messagePanel; }
    AnnouncePanel* announcePanel() const { return typed_.announcePanel; }
    LottoPanel* lottoPanel() const { return typed_.lottoPanel; }
    GagePanel* gagePanel() const { return typed_.gagePanel; }
    LinkPanel* linkPanel() const { return typed_.linkPanel; }
    DefaultMenu* defaultMenu() const { return typed_.defaultMenu; }
    MopGagePanel* mopGagePanel() const { return typed_.mopGagePanel; }
    ReAskPanel* reAskPanel() const { return typed_.reAskPanel; }
    ActorStatePanel* actorStatePanel() const { return typed_.actorStatePanel; }
    ActorStatePassivePanel* actorStatePassivePanel() const { return typed_.actorStatePassivePanel; }
    CastTimePanel* castTimePanel() const { return typed_.castTimePanel; }
    UpgradeProcessPanel* upgradeProcessPanel() const { return typed_.upgradeProcessPanel; }
    HelpPanel* helpPanel() const { return typed_.helpPanel; }
    StackCountPanel* stackCountPanel() const { return typed_.stackCountPanel; }
    MapPanel* mapPanel() const { return typed_.mapPanel; }
    TimePanel* timePanel() const { return typed_.timePanel; }
    TotalMapPanel* totalMapPanel() const { return typed_.totalMapPanel; }
    OptionPanel* optionPanel() const { return typed_.optionPanel; }
    SetupPanel* setupPanel() const { return typed_.setupPanel; }
    EmoticonPanel* emoticonPanel() const { return typed_.emoticonPanel; }
    Descriptor* descriptor() const { return typed_.descriptor; }
    ItemPanel* itemPanel() const { return typed_.itemPanel; }
    ItemConfirmPanel* itemConfirmPanel() const { return typed_.itemConfirmPanel; }
    UpgradePanel* upgradePanel() const { return typed_.upgradePanel; }
    ProducePanel* producePanel() const { return typed_.producePanel; }
    NpcPanel* npcPanel() const { return typed_.npcPanel; }
    QuestNpcPanel* questNpcPanel() const { return typed_.questNpcPanel; }
    KeepNpcPanel* keepNpcPanel() const { return typed_.keepNpcPanel; }
    TeacherPanel* teacherPanel() const { return typed_.teacherPanel; }
    TalkPanel* talkPanel() const { return typed_.talkPanel; }
    ConfirmPanel* confirmPanel() const { return typed_.confirmPanel; }
    JoinPanel* joinPanel() const { return typed_.joinPanel; }
    JobJoinConfirmPanel* jobJoinConfirmPanel() const { return typed_.jobJoinConfirmPanel; }
    StatusPanel* statusPanel() const { return typed_.statusPanel; }
    SkillPanel* skillPanel() const { return typed_.skillPanel; }
    SkillConfirmPanel* skillConfirmPanel() const { return typed_.skillConfirmPanel; }
    // The quest windows.
    QuestPanel* questPanel() const { return typed_.questPanel; }
    NpcQuestPanel* npcQuestPanel() const { return typed_.npcQuestPanel; }
    NpcQuestMsgPanel* npcQuestMsgPanel() const { return typed_.npcQuestMsgPanel; }
    NpcQuestTalkPanel* npcQuestTalkPanel() const { return typed_.npcQuestTalkPanel; }
    QuestGiveUpPanel* questGiveUpPanel() const { return typed_.questGiveUpPanel; }
    QuestConfirmPanel* questConfirmPanel() const { return typed_.questConfirmPanel; }
    QuestItemKeepPanel* questItemKeepPanel() const { return typed_.questItemKeepPanel; }
    QuestResultPanel* questResultPanel() const { return typed_.questResultPanel; }
    // The social windows.
    PcPanel* pcPanel() const { return typed_.pcPanel; }
    PartyPanel* partyPanel() const { return typed_.partyPanel; }
    MiniParty* miniParty() const { return typed_.miniParty; }
    FriendPanel* friendPanel() const { return typed_.friendPanel; }
    FriendConfirm* friendConfirm() const { return typed_.friendConfirm; }
    CutConfirm* cutConfirm() const { return typed_.cutConfirm; }
    ShowDownReq* showDownReq() const { return typed_.showDownReq; }
    OtherInfo* otherInfo() const { return typed_.otherInfo; }
    PetPanel* petPanel() const { return typed_.petPanel; }
    // The shop, storage, trade and stall windows and their dialogs.
    TradePanel* tradePanel() const { return typed_.tradePanel; }
    KeepPanel* keepPanel() const { return typed_.keepPanel; }
    RequestPanel* requestPanel() const { return typed_.requestPanel; }
    PartyReqPanel* partyReqPanel() const { return typed_.partyReqPanel; }
    PcTradePanel* pcTradePanel() const { return typed_.pcTradePanel; }
    StallKeeperPanel* stallKeeperPanel() const { return typed_.stallKeeperPanel; }
    StallNameConfirmPanel* stallNameConfirmPanel() const { return typed_.stallNameConfirmPanel; }
    StallPriceConfirmPanel* stallPriceConfirmPanel() const { return typed_.stallPriceConfirmPanel; }
    GXCursor2D* pickedIcon() const { return typed_.pickedIcon; }
    Vantrel::GUComponent* hintBackground() const { return typed_.hintBackground; }
    Vantrel::GULabel* hintLabel1() const { return typed_.hintLabel1; }
    Vantrel::GULabel* hintLabel2() const { return typed_.hintLabel2; }
    Vantrel::GULabel* groundItemLabel() const { return typed_.groundItemLabel; }
    Vantrel::GULabel* statusLabel() const { return typed_.statusLabel; }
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
    std::unique_ptr<HudWiring> hudWiring_;
    // The windows by their own types (each is also in windows_): the game windows the installed
    // GameWindows made, then the ones this screen builds itself.
    struct TypedWindows : GameWindowSlots {
        ActorChatPanel* actorChatPanel = nullptr;
        DropItemPanel* dropItemPanel = nullptr;
        Gage3DPanel* gage3DPanel = nullptr;
        ChatOutputPanel* chatOutputPanel = nullptr;
        ChatPanel* chatPanel = nullptr;
        SecretMemPanel* secretMemPanel = nullptr;
        SurvivePanel* survivePanel = nullptr;
        ExitPanel* exitPanel = nullptr;
        ErrorPanel* errorPanel = nullptr;
        MessagePanel* messagePanel = nullptr;
        AnnouncePanel* announcePanel = nullptr;
        LottoPanel* lottoPanel = nullptr;
        GagePanel* gagePanel = nullptr;
        LinkPanel* linkPanel = nullptr;
        DefaultMenu* defaultMenu = nullptr;
        MopGagePanel* mopGagePanel = nullptr;
        ReAskPanel* reAskPanel = nullptr;
        ActorStatePanel* actorStatePanel = nullptr;
        ActorStatePassivePanel* actorStatePassivePanel = nullptr;
        CastTimePanel* castTimePanel = nullptr;
        UpgradeProcessPanel* upgradeProcessPanel = nullptr;
        HelpPanel* helpPanel = nullptr;
        StackCountPanel* stackCountPanel = nullptr;
        MapPanel* mapPanel = nullptr;
        TimePanel* timePanel = nullptr;
        TotalMapPanel* totalMapPanel = nullptr;
        OptionPanel* optionPanel = nullptr;
        SetupPanel* setupPanel = nullptr;
        EmoticonPanel* emoticonPanel = nullptr;
        GXCursor2D* pickedIcon = nullptr;
        Vantrel::GUComponent* hintBackground = nullptr;
        Vantrel::GULabel* hintLabel1 = nullptr;
        Vantrel::GULabel* hintLabel2 = nullptr;
        Vantrel::GULabel* groundItemLabel = nullptr;
        Vantrel::GULabel* statusLabel = nullptr;
    } typed_;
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
