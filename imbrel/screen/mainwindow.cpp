/*
 * Builds the in-game windows from one table, routes input to them and draws them over the world
 * each frame. create turns the table rows into windows and wires them together; setup then binds
 * the scene, the frame callback and the first refresh. An event passes the camera, the tooltips
 * and the chat line's Esc, then the windows, and what nobody takes is left to the handlers behind.
 * windows_ and typed_ point at children the screen owns, so teardown deletes the children first
 * and forgets the pointers after, and the single instance can be built again.
 */
#include "imbrel/screen/mainwindow.h"

#include <algorithm>
#include <cstring>

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"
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
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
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
// Distance past the right screen edge at which side windows are parked: on a screen 1024 wide they
// start at x = 1342.
constexpr int MAIN_SIDE_WIDTH = 318;
// The UI texture of the tooltips' ground, which the control hint box shares.
constexpr int HINT_GROUND_TEXTURE = 14;
constexpr int MAIN_KEY_GRAVE = 96;
constexpr int MAIN_KEY_TILDE = 126;
constexpr int MAIN_LEFT = 1;
constexpr int MAIN_RIGHT = 2;
// Window kinds of the hint records; a record is found by this kind together with the control's id.
constexpr int MAIN_HINT_MENU_BAR = 2;
constexpr int MAIN_HINT_INVENTORY = 3;
constexpr int MAIN_HINT_PARTY = 4;

// A range test: it holds only while the mouse event types stay contiguous, with the move first and
// the double click last.
bool mainIsMouse(uint8_t type) {
    return type >= Vantrel::EVENT_MOUSE_MOVE && type <= Vantrel::EVENT_MOUSE_DOUBLE_CLICK;
}

}  // namespace

namespace {
// Stays null until instance() has run once, so existing() can be asked without building the screen
// as a side effect.
MainWindow* mainWindowMade = nullptr;
}  // namespace

MainWindow& MainWindow::instance() {
    // Made on the first call and kept until the program ends. Because the object outlives a single
    // game run, teardown has to bring it back to the unbuilt state itself.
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

// Half of what the width leaves over, rounded toward zero: 300 on a 1024 screen gives 362. A
// window wider than the screen gets a negative x, so 1100 gives -38.
int MainWindow::centerX(int width) {
    return (Vantrel::guiScreenWidth() - width) / 2;
}

int MainWindow::centerY(int height) {
    return (Vantrel::guiScreenHeight() - height) / 2;
}

// Forgets the pointers and deletes nothing: the windows must already be gone, or not yet made.
// Clearing built_ is what lets create build again. The handler and the hud wiring are not touched
// here.
void MainWindow::reset() {
    windows_.fill(nullptr);
    placeholders_.fill(false);
    typed_ = {};
    controlHints_.reset();
    hoverName_ = HoverName{};
    dragWindow_ = nullptr;
    dragOffsetX_ = dragOffsetY_ = 0;
    enterGuardTime_ = 0;
    built_ = false;
}

// Works in two steps: the row's place gives a rectangle, then the row's window gives the object.
// Several panels are made without the rectangle, so changing such a row's x or y does not reach
// them through this method. CHAT_LINE, WHISPERS and BANNER read windows built earlier, so their
// rows must come after the chat log's and the menu bar's in the table.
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
            // The chat line starts 126 right of the log's anchor and the whispers 72 above it.
            // dragTo repeats both offsets when the log is moved, so the two places must change
            // together.
            const Vantrel::GUPoint anchor =
                typed_.chatOutputPanel ? typed_.chatOutputPanel->inputAnchor() : Vantrel::GUPoint{};
            x = anchor.x + (row.place == InGamePlace::CHAT_LINE ? 126 : 0);
            y = anchor.y + (row.place == InGamePlace::CHAT_LINE ? 0 : -72);
            break;
        }
        case InGamePlace::BANNER: {
            const GUComponent* menu = windows_[static_cast<size_t>(InGameWindow::DEFAULT_MENU)];
            x = 0;
            // Sits right on top of the menu bar. Without a bar its top is taken as 60 above the
            // screen's bottom: on a screen 768 high, a banner 30 high gets y = 768 - 60 - 30 =
            // 678.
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
    // A row with texture number 0 has no atlas, and its window is given null.
    Platform::GfxTexture* atlas = row.uiTexture ? GamePanel::uiAtlas(row.uiTexture) : nullptr;
    const uint32_t white = 0xFFFFFFFFu;
    switch (row.window) {
        case InGameWindow::ACTOR_CHAT:
            // The three overlay panels, this one and the next two, are only constructed here;
            // setup calls createChildren on them and gives them their projection, which needs the
            // view.
            return typed_.actorChatPanel = new ActorChatPanel();
        case InGameWindow::DROP_ITEM:
            return typed_.dropItemPanel = new DropItemPanel();
        case InGameWindow::GAGE_3D:
            return typed_.gage3DPanel = new Gage3DPanel();
        case InGameWindow::CHAT_OUTPUT:
            return makeWindow(typed_.chatOutputPanel, true);
        case InGameWindow::CHAT:
            return makeWindow(typed_.chatPanel, x, y);
        case InGameWindow::SECRET_MEM:
            return makeWindow(typed_.secretMemPanel, x, y);
        case InGameWindow::SURVIVE:
            return makeWindow(typed_.survivePanel, atlas);
        case InGameWindow::EXIT:
            return makeWindow(typed_.exitPanel, atlas);
        case InGameWindow::ERROR:
            // The notice popup draws on the dialog atlas the main game loads for itself.
            return makeWindow(typed_.errorPanel, textures().load(MAIN_DIALOG_ATLAS, Platform::FMT_A8R8G8B8),
                              true);
        case InGameWindow::MESSAGE:
            return makeWindow(typed_.messagePanel, atlas);
        case InGameWindow::ANNOUNCE:
            // The panel is handed the bottom edge of the row's rectangle, not its top. For a
            // BANNER row that edge is the top of the menu bar, as y was the bar's top less h.
            return makeWindow(typed_.announcePanel, y + h);
        case InGameWindow::LOTTO:
            return makeWindow(typed_.lottoPanel);
        case InGameWindow::KEY_BACK_SETUP: {
            // Has no member in typed_, so the windows_ entry is the one way this screen keeps to
            // reach it.
            auto* keyHelp = new KeyBackSetup(atlas, x, y, w, h, row.atlasX, row.atlasY, row.modal);
            keyHelp->createChildren();
            return keyHelp;
        }
        case InGameWindow::GAGE:
            return makeWindow(typed_.gagePanel, atlas);
        case InGameWindow::LINK:
            return makeWindow(typed_.linkPanel);
        case InGameWindow::ACTOR_STATE:
            typed_.actorStatePanel = new ActorStatePanel();
            typed_.actorStatePanel->setUp();
            return typed_.actorStatePanel;
        case InGameWindow::ACTOR_STATE_PASSIVE:
            typed_.actorStatePassivePanel = new ActorStatePassivePanel();
            typed_.actorStatePassivePanel->setUp();
            return typed_.actorStatePassivePanel;
        case InGameWindow::MOP_GAGE:
            return makeWindow(typed_.mopGagePanel);
        case InGameWindow::RE_ASK:
            return makeWindow(typed_.reAskPanel, atlas);
        case InGameWindow::DEFAULT_MENU:
            return makeWindow(typed_.defaultMenu, atlas);
        case InGameWindow::CAST_TIME:
            return makeWindow(typed_.castTimePanel, atlas);
        case InGameWindow::UPGRADE_PROCESS:
            return makeWindow(typed_.upgradeProcessPanel, atlas);
        case InGameWindow::HELP:
            return makeWindow(typed_.helpPanel);
        case InGameWindow::STACK_COUNT:
            return makeWindow(typed_.stackCountPanel, atlas);
        case InGameWindow::MAP:
            return makeWindow(typed_.mapPanel);
        case InGameWindow::TIME:
            return makeWindow(typed_.timePanel);
        case InGameWindow::TOTAL_MAP:
            return makeWindow(typed_.totalMapPanel);
        case InGameWindow::EMOTICON:
            return makeWindow(typed_.emoticonPanel);
        case InGameWindow::OPTION:
            return makeWindow(typed_.optionPanel, atlas);
        case InGameWindow::SETUP:
            return makeWindow(typed_.setupPanel);
        case InGameWindow::PICKED_ICON:
            // Starts without a texture; showPickedIcon supplies the texture and the atlas position
            // when something is picked.
            return typed_.pickedIcon = new GXCursor2D(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_BACKGROUND:
            // A hint box without a ground leaves its words over the menu bar's buttons, where
            // they cannot be read: it takes the tooltips' ground.
            return typed_.hintBackground =
                       new GUComponent(GamePanel::uiAtlas(HINT_GROUND_TEXTURE), x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_LABEL1:
            return typed_.hintLabel1 = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::HINT_LABEL2:
            return typed_.hintLabel2 = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::GROUND_ITEM_LABEL:
            return typed_.groundItemLabel = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        case InGameWindow::STATUS_LABEL:
            return typed_.statusLabel = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, white);
        default:
            // The installed game windows are asked first and may fill typed_ themselves. A null
            // answer is no error: the row then falls through to a placeholder, so windows_ still
            // gets an object for it.
            if (GameWindows* game = GameWindows::current())
                if (GUComponent* made = game->make(row.window, atlas, typed_)) return made;
            // No game windows installed: its place, size, atlas and modal flag, nothing inside.
            placeholders_[static_cast<size_t>(row.window)] = true;
            return new Vantrel::GUPanel(atlas, x, y, w, h, row.atlasX, row.atlasY, row.modal, white);
    }
}

// Building and attaching are separate passes because they need different orders. Windows are built
// in table order, as some are placed by earlier ones, but attached by row.order, which decides who
// gets the mouse first: routeToWindows walks the children from the last to the first.
void MainWindow::create() {
    // setup and the screen's own create both come through here, so a second call must not build a
    // second set of windows.
    if (built_) return;
    built_ = true;
    // Only the program's installation knows the game windows' types; without it the screen still
    // runs, with their rows as placeholders.
    if (GameWindows::current() == nullptr)
        Tovask::logWrite("ui", Tovask::LOG_WARNING,
                         "in-game screen: no game windows installed, their rows stay placeholders", -1);
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) windows_[static_cast<size_t>(row.window)] = build(row);
    std::array<const InGameWindowRow*, IN_GAME_WINDOW_COUNT> byOrder{};
    // Each order must be unique and below IN_GAME_WINDOW_COUNT. If two rows shared one, the later
    // would replace the earlier here, and the earlier window would be built without becoming a
    // child, so deleteAllChildren would not reach it.
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) byOrder[static_cast<size_t>(row.order)] = &row;
    for (const InGameWindowRow* row : byOrder) {
        if (row == nullptr) continue;
        GUComponent* w = windows_[static_cast<size_t>(row->window)];
        // A negative id means the row has none, and the child is added without one.
        if (row->id >= 0)
            addChild(w, row->id);
        else
            addChild(w);
    }
    // Relies on build having returned an object for each row: the pointer is used unchecked.
    for (const InGameWindowRow& row : IN_GAME_WINDOWS)
        if (!row.shown) windows_[static_cast<size_t>(row.window)]->setVisible(false);

    // From here to the emoticon panel the pointers are used unchecked, so the table must hold a
    // row for each of these windows. The links are plain pointers between children of this screen,
    // which is why they can be set only after all rows are built.
    typed_.chatOutputPanel->setChatInput(typed_.chatPanel);
    typed_.chatOutputPanel->setTicker(typed_.lottoPanel);
    typed_.chatOutputPanel->setDragHost(this);
    typed_.chatPanel->setNeighbours(typed_.chatOutputPanel, typed_.secretMemPanel, typed_.gage3DPanel);
    typed_.survivePanel->setChatLog(typed_.chatOutputPanel);
    typed_.actorChatPanel->setHoverName(&hoverName_);
    typed_.mapPanel->setWorldMap(typed_.totalMapPanel);
    typed_.mapPanel->setDragHost(this);
    typed_.timePanel->setDragHost(this);
    typed_.optionPanel->setNeighbours(typed_.exitPanel, typed_.setupPanel);
    typed_.emoticonPanel->setChatPanel(typed_.chatPanel);
    if (GameWindows* game = GameWindows::current()) game->connect(typed_);
    // Notices and chat sent between the start and the world entry wait in the log and the banner;
    // the notice popup takes over from the select screen's only in setup.
    HudLinks& links = hudLinks();
    links.chat = typed_.chatOutputPanel;
    links.announce = typed_.announcePanel;

    // Made once and kept through teardown, which only detaches its panels; each new build attaches
    // the new ones before installing.
    if (!hudWiring_) hudWiring_ = std::make_unique<HudWiring>();
    hudWiring_->attach(typed_.linkPanel, typed_.castTimePanel);
    hudWiring_->attachStates(typed_.actorStatePanel);
    hudWiring_->attachMenu(typed_.defaultMenu);
    hudWiring_->install();

    // The result is ignored on purpose of the flow: without the file controlHints_ stays empty and
    // showControlHint returns at once.
    loadControlHints(CONTROL_HINT_FILE);
    updateTransform();
}

// Second half of the start, after the handler has been set: the scene is put on the view before
// the overlay callback is registered and before the windows are refreshed. If nothing was built
// ahead, create runs from here.
void MainWindow::setup() {
    activate();
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    if (!built_) create();
    Vantrel::GView* view = getView();
    if (mainHandler_) mainHandler_->setupScene(view);
    // Keeps the view's pointer, not a copy of its projection, so each call works the projection
    // out from the view as it is at that moment.
    auto projection = [view] { return Vantrel::guiProjection(*view); };
    for (OverlayPanel* overlay : std::initializer_list<OverlayPanel*>{
             typed_.actorChatPanel, typed_.dropItemPanel, typed_.gage3DPanel}) {
        overlay->createChildren();
        overlay->setProjectionSource(projection);
    }
    view->setCallback(Vantrel::GView::ON_OVERLAY, &MainWindow::onFrame, this);
    // Taken over here and not in create, so that while the windows are merely built ahead, notices
    // still go to the popup of the screen that is showing.
    hudLinks().errorPanel = typed_.errorPanel;
    InGameLinks& links = InGameLinks::current();
    // Brings the freshly built windows up to date. Each kind goes first to the panels this screen
    // knows and then to the linked game windows, as one kind may concern both.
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

// Covers the three kinds that concern panels held in typed_. The other kinds do nothing here and
// are left to the refreshAtSetup call that setup makes beside this one. The null checks allow a
// call while nothing is built.
void MainWindow::refreshOwnWindow(InGameRefresh what) {
    switch (what) {
        case InGameRefresh::QUICK_SLOTS:
            if (typed_.linkPanel) typed_.linkPanel->refreshSlots();
            break;
        case InGameRefresh::ACTIVE_SKILL_ICON:
            if (typed_.linkPanel) typed_.linkPanel->refreshActiveSkillIcon();
            break;
        case InGameRefresh::BUFF_ICONS:
            if (typed_.actorStatePanel) typed_.actorStatePanel->rebuildIcons();
            if (typed_.actorStatePassivePanel) typed_.actorStatePassivePanel->rebuildIcons();
            break;
        default:
            break;
    }
}

// Handles the windows whose types this screen knows. The callers also pass the same window to
// links.hideTooltip, so a window missing here is not forgotten.
void MainWindow::hideOwnTooltip(InGameWindow which) {
    switch (which) {
        case InGameWindow::GAGE:
            if (typed_.gagePanel) typed_.gagePanel->hideValueLabels();
            break;
        case InGameWindow::DEFAULT_MENU:
            if (typed_.defaultMenu && typed_.defaultMenu->meterLabel())
                typed_.defaultMenu->meterLabel()->setVisible(false);
            break;
        case InGameWindow::LINK:
            // The slot tooltip is reached through the shared hud services, so it is put away by
            // asking for the tooltip of the EMPTY slot.
            if (typed_.linkPanel) HudServices::current().showSlotTooltip(LinkPanel::EMPTY, 0, 0, 0);
            break;
        case InGameWindow::ACTOR_STATE:
            if (typed_.actorStatePanel) typed_.actorStatePanel->hideTooltip();
            break;
        case InGameWindow::ACTOR_STATE_PASSIVE:
            if (typed_.actorStatePassivePanel) typed_.actorStatePassivePanel->hideTooltip();
            break;
        default:
            break;
    }
}

// The order matters: first everything outside that points at the windows is cut loose (view
// callbacks, hud links, wiring, text entry), then the actors go, then the windows, and last the
// pointers to them. Deleting the windows earlier would leave those outsiders holding freed panels.
void MainWindow::teardown() {
    if (Vantrel::GView* view = getView()) {
        for (auto slot :
             {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST, Vantrel::GView::ON_DRAW_SECOND,
              Vantrel::GView::ON_DRAW_AFTER, Vantrel::GView::ON_OVERLAY})
            view->setCallback(slot, nullptr, nullptr);
        Vantrel::Engine::instance().removeView(view);
    }
    HudLinks& links = hudLinks();
    // Each link is cleared only if it still names this screen's panel; one that another screen has
    // since set to its own stays. The comparison needs typed_ as it was, so it must come before
    // reset.
    if (links.chat == typed_.chatOutputPanel) links.chat = nullptr;
    if (links.announce == typed_.announcePanel) links.announce = nullptr;
    if (links.errorPanel == typed_.errorPanel) links.errorPanel = nullptr;
    // The wiring object survives, so its panel pointers have to be nulled before the panels are
    // deleted.
    if (hudWiring_) {
        hudWiring_->uninstall();
        hudWiring_->attach(nullptr, nullptr);
        hudWiring_->attachStates(nullptr);
        hudWiring_->attachMenu(nullptr);
    }
    // The text entry may still be bound to the chat line's box, which is about to be deleted. It
    // is switched off only in that case; an entry bound to some other box is left alone.
    if (Vantrel::ImeInput::instance().getTextbox() && typed_.chatPanel &&
        Vantrel::ImeInput::instance().getTextbox() == typed_.chatPanel->inputBox())
        Vantrel::ImeInput::instance().setEnabled(false);
    controlHints_.reset();
    ActorManager::instance().clear();
    PlayerData& data = PlayerData::instance();
    // The player data lets go of the actor before it is deleted, so nothing that runs in between
    // finds a freed actor through it.
    if (Actor* own = localActor(data)) {
        data.actor = nullptr;
        ActorMap::detach(own);
        delete own;
    }
    // Children go before the textures they draw with, and before reset, which would otherwise lose
    // the pointers while the objects live on.
    deleteAllChildren();
    textures().releaseAll();
    reset();
    // The loop deletes the handler after this; a frame callback must not find it.
    mainHandler_ = nullptr;
    data.reset();
}

// Gives up requests whose reply is overdue. Both the event and the frame path call it with the
// current time, so neither an idle mouse nor a busy one delays it.
void MainWindow::releaseLapsedRequests(InGameLinks& links, uint32_t now) {
    MessageNotifier::instance().releaseStale(now);
    ItemActionManager::instance().releaseLapsedUpgrades(now);
    links.releaseStaleItemRequests(now);
}

void MainWindow::onFrame(void* screen) {
    auto* self = static_cast<MainWindow*>(screen);
    // Without a handler the whole frame is skipped. That is the state before one is set and again
    // after teardown.
    if (self == nullptr || self->mainHandler_ == nullptr) return;
    // A player who waits without touching anything sees a request whose reply never came given up
    // all the same: its material leaves the pointer and the next request may go.
    releaseLapsedRequests(InGameLinks::current(), Platform::timeGetTime());
    // Emptied at the start of each frame, so a status text lasts only if it is set again every
    // frame.
    if (self->typed_.statusLabel) self->typed_.statusLabel->setText("", 0);
    self->mainHandler_->keepMarksCurrent();
    selectInGameLights(currentCameraManipulator());
    Vantrel::GUWindow::drawUi(self);
    // Drawn after the windows, so that the pointer lies over them.
    CursorManager::instance().draw();
    if (SoundManager* sounds = SoundManager::existing()) sounds->update();
    StateReport::onFrame();
}

// False means the file could not be read; hints loaded earlier then stay as they were.
bool MainWindow::loadControlHints(const char* path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) return false;
    loadControlHintsFrom(bytes.data(), bytes.size());
    return true;
}

void MainWindow::loadControlHintsFrom(const uint8_t* bytes, size_t size) {
    controlHints_ = parseControlHints(bytes, size);
}

// Has three outcomes. Kind -1 empties both lines and leaves visibility alone, a kind and id
// without a record hide the box and the lines, and a found record is laid out around the mouse,
// filled in and shown. Checking the background stands for all three parts, since create makes them
// together.
void MainWindow::showControlHint(int windowKind, int controlId) {
    if (!controlHints_ || !typed_.hintBackground) return;
    if (windowKind == -1) {
        typed_.hintLabel1->setText("", 0);
        typed_.hintLabel2->setText("", 0);
        return;
    }
    const ControlHintRecord* record = findControlHint(*controlHints_, windowKind, controlId);
    if (record == nullptr) {
        typed_.hintBackground->setVisible(false);
        typed_.hintLabel1->setVisible(false);
        typed_.hintLabel2->setVisible(false);
        return;
    }
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    const ControlHintLayout l = layoutControlHint(*record, mouse.x(), mouse.y());
    typed_.hintBackground->setRect(l.backgroundX, l.backgroundY, l.width, l.height);
    typed_.hintLabel1->setRect(l.line1X, l.line1Y, l.width, 15);
    typed_.hintLabel1->setText(record->line1.c_str(), 0);
    typed_.hintLabel2->setRect(l.line2X, l.line2Y, l.width, 15);
    // A record of one line must still clear the second label, or the second line of the hint shown
    // before would remain.
    typed_.hintLabel2->setText(l.twoLines ? record->line2.c_str() : "", 0);
    for (GUComponent* c :
         {static_cast<GUComponent*>(typed_.hintBackground), static_cast<GUComponent*>(typed_.hintLabel1),
          static_cast<GUComponent*>(typed_.hintLabel2)})
        if (!c->isVisible()) c->setVisible(true);
    updateTransform();
}

// The actor chat panel was given a pointer to hoverName_ in create, so writing here is enough for
// it to see the change.
void MainWindow::setHoverName(float x, float y, float z, const char* name) {
    hoverName_.position = Vantrel::Vec3(x, y, z);
    // Zeroed first so that a shorter name leaves nothing of the last one: after "Borin", a plain
    // copy of "Al" would read "Alrin". A null name ends up empty.
    std::memset(hoverName_.name, 0, sizeof hoverName_.name);
    if (name) {
        const std::string_view kept = RecordBytes::wholeCut(name, CharInfo::NAME_SIZE);
        std::memcpy(hoverName_.name, kept.data(), kept.size());
    }
}

// Does nothing while the screen is unbuilt. The icon stays visible until something hides it, as
// the right click in dropHeldItem does.
void MainWindow::showPickedIcon(Platform::GfxTexture* texture, int atlasX, int atlasY) {
    if (typed_.pickedIcon == nullptr) return;
    typed_.pickedIcon->setTexture(texture);
    typed_.pickedIcon->setTexturePos(atlasX, atlasY);
    typed_.pickedIcon->setVisible(true);
    updateTransform();
}

// The offset is the pointer's place inside the window. Pressed at 130 on a window at 100 the
// offset is 30, and moving the mouse to 150 puts the window at 120.
void MainWindow::startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) {
    dragWindow_ = window;
    dragOffsetX_ = offsetX;
    dragOffsetY_ = offsetY;
}

// False for a window that is hidden or not built, so callers need no check of their own.
bool MainWindow::mouseOver(InGameWindow which, int x, int y) const {
    GUComponent* w = window(which);
    return w && w->isVisible() && w->hitTest(x, y);
}

// Needs dragWindow_ set, which handleEvent checks. The right and bottom limits are applied last:
// on a screen 1024 wide, a window 300 wide dragged to 870 is put back to 724, and one wider than
// the screen ends with a negative x instead of stopping at 0.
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
    // The chat line and the whispers are separate windows, so they have to be moved along with the
    // log, by the same offsets build used.
    if (dragWindow_ == typed_.chatOutputPanel) {
        const Vantrel::GUPoint anchor = typed_.chatOutputPanel->inputAnchor();
        if (typed_.chatPanel) typed_.chatPanel->setPosition(anchor.x + 126, anchor.y);
        if (typed_.secretMemPanel) typed_.secretMemPanel->setPosition(anchor.x, anchor.y - 72);
    }
    updateTransform();
}

// Gives Enter to the first that claims it: the exit dialog, the stall's chat, the help window, the
// emote box, and last the chat line. True means the key is used up even if nothing was sent; false
// leaves it to the handlers behind.
bool MainWindow::onEnter(uint32_t now) {
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    InGameLinks& links = InGameLinks::current();
    if (typed_.exitPanel && typed_.exitPanel->isVisible()) {
        // Whatever the exit mode: the server's character list takes the player back to select.
        ScreenServices& services = ScreenServices::current();
        services.sendLeaveWorld();
        services.queueDelayedCommand(LEAVE_END_LOOP_MS, COMMAND_END_LOOP);
        return true;
    }
    // The last test keeps two null pointers from counting as a match, when no box is bound and the
    // chat line has none.
    const bool chatBound =
        typed_.chatPanel && ime.getTextbox() == typed_.chatPanel->inputBox() && ime.getTextbox();
    // An open stall takes Enter for its own chat unless the player is already typing in the normal
    // chat line. If some other box has the text entry, the key is still used up but nothing is
    // sent.
    if (links.stallVisible() && !chatBound) {
        if (now - enterGuardTime_ < ENTER_GUARD_MS) return false;
        if (!ime.isEnabled())
            links.focusStallChat();
        else if (links.stallChatBound())
            links.sendStallChat();
        return true;
    }
    // An open help window swallows Enter while nobody is typing or its own box is bound, so the
    // chat line does not open behind it.
    if (links.helpVisible() && (!ime.isEnabled() || links.helpBoxBound())) return true;
    if (links.emoteBoxBound()) {
        links.emoteTakeLine();
        return true;
    }
    // Right after enterGuardTime_ the key is passed on unused. With a guard of, say, 200 ms, an
    // Enter 150 ms later is refused and one 200 ms later counts.
    if (now - enterGuardTime_ < ENTER_GUARD_MS) return false;
    if (typed_.chatPanel == nullptr) return true;
    // The first Enter opens the chat line and the next one sends it. While another box has the
    // entry, neither happens.
    if (!ime.isEnabled())
        typed_.chatPanel->focusInput();
    else if (chatBound)
        typed_.chatPanel->send();
    return true;
}

// Decides what a click does with what the pointer carries; args[2] tells the button. The right
// button only puts a picked skill away, without changing whether the click counts as taken. The
// left button can drop an item, but only where no window took the click.
bool MainWindow::dropHeldItem(const Event& event, bool routed) {
    InGameLinks& links = InGameLinks::current();
    const int x = static_cast<int>(event.args[0]), y = static_cast<int>(event.args[1]);
    if (event.args[2] == MAIN_RIGHT) {
        if (typed_.pickedIcon && typed_.pickedIcon->isVisible()) {
            links.clearPickedSkill();
            typed_.pickedIcon->setVisible(false);
        }
        return routed;
    }
    if (event.args[2] != MAIN_LEFT || routed || !links.holdingItem()) return routed;
    // These windows can leave a click unanswered, for instance between their controls. It must not
    // count as a drop onto the ground, so the item stays held.
    if (mouseOver(InGameWindow::ITEM, x, y) || mouseOver(InGameWindow::LINK, x, y) ||
        mouseOver(InGameWindow::TRADE, x, y))
        return routed;
    // While this window is open no drop is made anywhere on the screen, not just over the window
    // itself.
    if (window(InGameWindow::KEEP) && window(InGameWindow::KEEP)->isVisible()) return false;
    switch (links.heldItemSource()) {
        case 1: {
            const GUComponent* upgrade = window(InGameWindow::UPGRADE_PROCESS);
            // With an inventory request pending and the upgrade window hidden, the item goes back
            // to where it came from. If nothing is pending, or the upgrade window is showing, the
            // drop is requested.
            if (!links.inventoryPending() || (upgrade && upgrade->isVisible()))
                links.requestDrop(1);
            else
                links.returnHeldItem();
            return true;
        }
        // The click is used up with nothing done, so it does not reach the world as well.
        case 0:
            return true;
        default:
            // Unlike source 1, the click is not marked as taken here: routed is false at this
            // point, so the handlers behind see it too.
            if (links.heldFromBag()) links.requestDrop(2);
            return routed;
    }
}

// Hands the event to the windows and tells whether one took it. Keys and other events that are not
// the mouse's go straight to the base class; for the mouse the screen picks the window itself and
// keeps activeId_ on the control that answered.
bool MainWindow::routeToWindows(Event* event) {
    const std::vector<Vantrel::GUPanel*>& modal = modalChildren();
    Vantrel::GUPanel* shownModal = nullptr;
    // Searches from the back, so the last listed of several visible modal windows wins. Panels in
    // the list that hang on another parent are passed over.
    for (size_t i = modal.size(); i-- > 0 && shownModal == nullptr;)
        if (modal[i]->getParent() == this && modal[i]->isVisible()) shownModal = modal[i];
    if (!mainIsMouse(event->type)) return Vantrel::GUWindow::handleEvent(event);
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    if (shownModal != nullptr) {
        // A modal window holds the world, not the menu bar under it: where the window does not cover
        // the bar, the bar takes its own clicks (the friend list's or the help window's buttons went
        // on to the world as a walk, and the revival icon could not be pressed).
        // The upgrade's animation is the exception: it takes every event until its request is sent.
        GUComponent* bar = window(InGameWindow::DEFAULT_MENU);
        if (bar == nullptr || !bar->isVisible() || !bar->hitTest(x, y) || shownModal->hitTest(x, y) ||
            shownModal == window(InGameWindow::UPGRADE_PROCESS)) {
            const bool taken = Vantrel::GUWindow::handleEvent(event);
            // The window's own background keeps what lands on it, as any window's does: a press there
            // counted as nobody's went on to the world as a walk behind the dialog.
            return taken || (shownModal->isVisible() && shownModal->hitTest(x, y));
        }
        // Cleared first, so a click the bar refuses does not leave the id of an earlier control
        // behind.
        activeId_ = -1;
        if (!bar->onEvent(event)) return false;
        activeId_ = bar->getActiveId();
        return true;
    }
    // The screen covers the whole screen, so its own rectangle would take every mouse event: only a
    // window under the mouse counts, and the rest goes on to the world's handlers.
    activeId_ = -1;
    bool taken = false;
    // From the last child to the first, the reverse of the order create added them in. A click or
    // release stops at the first window that takes it, while a move goes on to the windows
    // underneath so that they can follow the pointer too. The active id comes from the first taker
    // alone.
    for (size_t i = children_.size(); i-- > 0;) {
        // Answering an event may remove children. If the list shrinks from 10 to 5 while i is 8,
        // the indices 7 to 5 are skipped and the walk goes on at 4.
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

// The steps before routing can end the event early; those after it see in routed whether a window
// took it. The result tells the handlers behind, which act on the world, whether anything is left
// for them.
bool MainWindow::handleEvent(Event* event) {
    if (event == nullptr) return false;
    InGameLinks& links = InGameLinks::current();
    // The camera sees everything first and never takes an event from the windows.
    links.offerCamera(event);
    const uint32_t now = Platform::timeGetTime();
    releaseLapsedRequests(links, now);
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    // While the player types, key presses stop here, so letters do not work as shortcuts. Key
    // releases go on, and Enter and Esc are handled on the release.
    if (ime.isEnabled() && event->type == Vantrel::EVENT_KEY_DOWN) return true;
    // Only mouse events carry a position in these arguments; for a key the first one is the key
    // code. The uses below are therefore all behind a check for a mouse event.
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    if (mainIsMouse(event->type)) {
        // Done before routing, so a window under the pointer can still set up its own tooltip when
        // the event reaches it.
        for (InGameWindow w : {InGameWindow::ITEM, InGameWindow::TRADE, InGameWindow::LINK,
                               InGameWindow::PC_TRADE, InGameWindow::PRODUCE, InGameWindow::SKILL,
                               InGameWindow::OTHER_INFO, InGameWindow::GAGE, InGameWindow::DEFAULT_MENU})
            if (!mouseOver(w, x, y)) {
                hideOwnTooltip(w);
                links.hideTooltip(w);
            }
    }
    // Empties the hint as soon as the pointer is off the three windows that have hints. The id
    // passed along plays no part for kind -1.
    if (mainIsMouse(event->type) && !mouseOver(InGameWindow::ITEM, x, y) &&
        !mouseOver(InGameWindow::MINI_PARTY, x, y) && !mouseOver(InGameWindow::DEFAULT_MENU, x, y))
        showControlHint(-1, getActiveId());

    // Esc puts the chat line away before any window sees it: otherwise the line kept the text entry
    // and took the next letters, and the key closed a window behind it instead.
    if (event->type == Vantrel::EVENT_KEY_UP && event->args[0] == GamePanel::KEY_ESCAPE && typed_.chatPanel &&
        ime.isEnabled() && ime.getTextbox() && ime.getTextbox() == typed_.chatPanel->inputBox()) {
        typed_.chatPanel->closeInput();
        return true;
    }
    const bool routed = routeToWindows(event);

    // Refreshed on each event that gets this far, with either of the two key codes enough to show
    // the names.
    if (typed_.dropItemPanel) {
        const Vantrel::KeyboardState& keys = Vantrel::KeyboardState::instance();
        typed_.dropItemPanel->setShowNames(keys.isKeyDown(MAIN_KEY_GRAVE) || keys.isKeyDown(MAIN_KEY_TILDE));
    }
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP: {
            const intptr_t key = event->args[0];
            // The answer for Enter comes from onEnter alone and replaces what the windows
            // reported.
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
            // Both conditions are needed: if the release was missed, dragWindow_ is still set, but
            // the window no longer follows the mouse.
            if (dragWindow_ && links.leftButtonDown()) dragTo(x, y);
            // No ground item lies under a window: the world's handler, which hides the item's name,
            // never sees a move a window took, and the name floated over the windows.
            if (routed && typed_.groundItemLabel) typed_.groundItemLabel->setVisible(false);
            // These three are checked after routing and on moves only, apart from the list above
            // that is checked on all mouse events.
            for (InGameWindow w :
                 {InGameWindow::KEEP, InGameWindow::ACTOR_STATE, InGameWindow::ACTOR_STATE_PASSIVE})
                if (!mouseOver(w, x, y)) {
                    hideOwnTooltip(w);
                    links.hideTooltip(w);
                }
            int kind = HINT_NONE;
            // Read after routing, so it names the control that just answered this move. An id of 0
            // gets no hint; where windows overlap, the party list comes before the menu bar and
            // the bar before the inventory.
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
            // The release of any button ends the drag, wherever the pointer is and whether or not
            // a window took the event.
            dragWindow_ = nullptr;
            dragOffsetX_ = dragOffsetY_ = 0;
            return routed;
        case Vantrel::EVENT_MOUSE_CLICK:
            return dropHeldItem(*event, routed);
        default:
            return routed;
    }
}
