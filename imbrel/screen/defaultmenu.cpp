/*
 * Runs the bar along the bottom of the in-game screen: its buttons and hot keys open windows,
 * switch battle mode and toggle the player's own target, and its icons and meter show the player's
 * state. An event goes to the child controls first; onEvent then hands keys to the key methods and
 * left clicks to onButton, which ask the trade, revival and held-item guards where an action needs
 * them. Window changes go through HudServices. stateKinds_ ties together the state icons, their
 * clicks and the revival guard. Drawing refreshes the blink, the mode animation and the meter
 * before the children are drawn.
 */
#include "imbrel/screen/defaultmenu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "platform/gfx/pgfxtypes.h"
#include "platform/pclock.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using W = InGameWindow;

namespace {

constexpr uint32_t MENU_WHITE = 0xFFFFFFFFu;
constexpr int MENU_LEFT = 1;
constexpr int MENU_KEY_SPACE = 32;
constexpr int MENU_KEY_F1 = 1015, MENU_KEY_F9 = 1023;
constexpr int MENU_STATE_X[3] = {883, 925, 967};
// Atlas place of a state icon by kind 1-3 (all three button states).
constexpr int MENU_STATE_ATLAS[4][2] = {{0, 0}, {0, 200}, {25, 200}, {175, 175}};
// "직업얻기"
const char* const MENU_JOB_TOPIC = "\xC1\xF7\xBE\xF7\xBE\xF2\xB1\xE2";

struct MenuButtonRow {
    int id, x, atlasX, atlasY;
};
// In the order the bar adds them (its drawing order); normal and over share a place, pressed is
// 29 below.
constexpr MenuButtonRow MENU_BUTTONS[12] = {
    {4001, 218, 175, 372}, {4005, 342, 291, 372}, {4003, 280, 233, 372}, {4002, 249, 204, 372},
    {4009, 684, 233, 430}, {4008, 653, 204, 430}, {4004, 311, 262, 372}, {4006, 373, 320, 372},
    {4007, 622, 175, 430}, {4010, 715, 262, 430}, {4011, 746, 291, 430}, {4012, 777, 320, 430},
};

// A key code may arrive in either case: 67 and 99 both match 'C'. The cast keeps std::tolower
// within the range it is defined for.
bool menuLetter(int key, char upper) {
    return key == upper || key == std::tolower(static_cast<unsigned char>(upper));
}

// The game windows a hot key (by its upper-case letter) or a button opens: the status, party, skill
// and quest windows, the inventory (the stall begins there) and the friend list. Where the game windows
// are not installed such a window is a hidden placeholder, and opening it would show nothing yet take Esc
// from the system menu (the modal friend list every event), so its keys and buttons do nothing.
struct MenuTarget {
    int code;
    InGameWindow window;
};
// A letter left out, such as K or M, counts as built, so its key goes on to its own branch. F acts
// on key-up, the others on key-down.
constexpr MenuTarget MENU_KEY_TARGETS[] = {
    {'C', W::STATUS}, {'I', W::ITEM},  {'L', W::ITEM},   {'P', W::PARTY},
    {'Q', W::QUEST},  {'S', W::SKILL}, {'F', W::FRIEND},
};
constexpr MenuTarget MENU_BUTTON_TARGETS[] = {
    {DefaultMenu::ID_STATUS, W::STATUS},  {DefaultMenu::ID_PARTY, W::PARTY},
    {DefaultMenu::ID_SKILL, W::SKILL},    {DefaultMenu::ID_QUEST, W::QUEST},
    {DefaultMenu::ID_INVENTORY, W::ITEM}, {DefaultMenu::ID_STALL, W::ITEM},
    {DefaultMenu::ID_FRIEND, W::FRIEND},
};

bool menuKeyUnbuilt(int key) {
    for (const MenuTarget& t : MENU_KEY_TARGETS)
        if (menuLetter(key, static_cast<char>(t.code))) return !HudServices::current().built(t.window);
    return false;
}

bool menuButtonUnbuilt(int id) {
    for (const MenuTarget& t : MENU_BUTTON_TARGETS)
        if (id == t.code) return !HudServices::current().built(t.window);
    return false;
}

bool menuKeyHeld(int code) {
    return Vantrel::KeyboardState::instance().isKeyDown(code);
}

bool menuTyping() {
    return Vantrel::ImeInput::instance().isEnabled();
}

}  // namespace

DefaultMenu::DefaultMenu(Platform::GfxTexture* atlas)
    : GamePanel(atlas, 0, Vantrel::guiScreenHeight() - HEIGHT, WIDTH, HEIGHT, 0, 957, false) {}

void DefaultMenu::createChildren() {
    // Without both atlas entries no child is made. The later methods therefore test attackIcon_,
    // meterLabel_ or stateButtons_[0] before they use the controls.
    if (!uiEntry(1) || !uiEntry(4)) return;
    Platform::GfxTexture* atlas1 = uiAtlas(1);
    Platform::GfxTexture* atlas4 = uiAtlas(4);
    for (size_t i = 0; i < std::size(MENU_BUTTONS); ++i) {
        const MenuButtonRow& r = MENU_BUTTONS[i];
        windowButtons_[i] = new Vantrel::GUButton(atlas1, r.x, 10, 29, 29, r.atlasX, r.atlasY, r.atlasX,
                                                  r.atlasY + 29, r.atlasX, r.atlasY, MENU_WHITE);
        addChild(windowButtons_[i], r.id);
    }
    // The two mode icons share one place and start without a texture; updateModeIcon shows one of
    // them and stepModeAnimation gives it its frames.
    attackIcon_ = new Vantrel::GUButton(nullptr, 448, 0, 128, 46, 277, 488, MENU_WHITE);
    addChild(attackIcon_, ID_ATTACK);
    peaceIcon_ = new Vantrel::GUButton(nullptr, 448, 0, 128, 46, 448, 0, MENU_WHITE);
    addChild(peaceIcon_, ID_PEACE);
    meterHover_ = new Vantrel::GUButton(nullptr, 17, 40, METER_WIDTH, 22, 0, 60, MENU_WHITE);
    addChild(meterHover_, ID_METER);
    // The three layers lie on one spot and have no width yet. updateMeter gives them their widths
    // from statByte, the later layers being added over the earlier.
    const int layerY[3] = {1018, 942, 935};
    for (int i = 0; i < 3; ++i) {
        expLayers_[i] = new Vantrel::GUButton(atlas4, 17, 50, 0, 6, 0, layerY[i], MENU_WHITE);
        addChild(expLayers_[i], ID_EXP0 + i);
    }
    meterLabel_ = new Vantrel::GULabel(nullptr, 0, 50, METER_WIDTH, 6, 0, 0, MENU_WHITE);
    addChild(meterLabel_, ID_EXP_LABEL);
    meterLabel_->setVisible(false);
    Platform::GfxTexture* atlas26 = uiAtlas(26);
    for (int s = 0; s < 3; ++s) {
        stateButtons_[s] = new Vantrel::GUButton(atlas26, MENU_STATE_X[s], 13, 23, 23, 0, 0, MENU_WHITE);
        addChild(stateButtons_[s], ID_STATE0 + s);
        stateButtons_[s]->setVisible(false);
    }
    blink_.start = Platform::timeGetTime();
    updateModeIcon();
    updateTransform();
}

Vantrel::GUButton* DefaultMenu::button(int id) const {
    return dynamic_cast<Vantrel::GUButton*>(findChild(id));
}

// ---- Guards and window lists

bool DefaultMenu::tradeWindowShown() {
    HudServices& services = HudServices::current();
    return services.visible(W::PC_TRADE) || services.visible(W::STALL_KEEPER) || services.visible(W::KEEP) ||
           services.visible(W::TRADE);
}

// Shows the notice as well as answering, so it belongs where the player has just tried something;
// tradeWindowShown gives the same answer silently, as Esc needs.
bool DefaultMenu::isTradeLocked() {
    if (!tradeWindowShown()) return false;
    ScreenServices::current().showNotice(NOTICE_TRADE_LOCK);
    return true;
}

// The lock is the revival icon itself, not the player's death: it begins when addStateIcon places
// that icon and ends when removeStateIcon takes it away.
bool DefaultMenu::revivalLocked() {
    if (!hasStateIcon(STATE_REVIVAL)) return false;
    ScreenServices::current().showNotice(NOTICE_WAITING_FOR_REVIVAL);
    return true;
}

bool DefaultMenu::holdingLocked() {
    if (!HudServices::current().holdingItem()) return false;
    ScreenServices::current().showNotice(NOTICE_HELD_ITEM);
    return true;
}

// Windows in the first list are asked to close through setOpen, those in the second are hidden
// outright. Windows not shown are skipped, so a call can name the rivals without checking which
// are up.
void DefaultMenu::closeShown(std::initializer_list<InGameWindow> close,
                             std::initializer_list<InGameWindow> hide) {
    HudServices& services = HudServices::current();
    for (InGameWindow w : close)
        if (services.visible(w)) services.setOpen(w, false);
    for (InGameWindow w : hide)
        if (services.visible(w)) services.hide(w);
}

// Toggles the window, then clears its rivals in either case: a press that closes the window also
// closes the listed ones. The window must not be in the lists itself, or it would be closed again
// at once.
void DefaultMenu::openWindow(InGameWindow window, std::initializer_list<InGameWindow> close,
                             std::initializer_list<InGameWindow> hide) {
    HudServices& services = HudServices::current();
    playOpenCloseSound();
    services.setOpen(window, !services.visible(window));
    closeShown(close, hide);
}

// Opens through setOpen but closes through hide, and leaves the other windows alone, unlike
// openWindow.
void DefaultMenu::toggleVisible(InGameWindow window) {
    HudServices& services = HudServices::current();
    playOpenCloseSound();
    if (services.visible(window))
        services.hide(window);
    else
        services.setOpen(window, true);
}

// Status and inventory may stand side by side: ITEM is not in the lists below, and openInventory
// likewise leaves STATUS open. The values are refreshed only on opening, once the window is up.
void DefaultMenu::toggleStatus() {
    HudServices& services = HudServices::current();
    playOpenCloseSound();
    if (services.visible(W::STATUS)) {
        services.setOpen(W::STATUS, false);
    } else {
        services.setOpen(W::STATUS, true);
        services.refreshStatus();
    }
    closeShown({W::PARTY, W::TRADE, W::SKILL}, {W::FRIEND});
    closeShown({W::QUEST}, {W::EMOTICON});
}

// With toggle false an open inventory stays open, which the stall needs, as beginStall follows at
// once. No sound is played here, so the callers play it first.
void DefaultMenu::openInventory(bool toggle) {
    HudServices& services = HudServices::current();
    if (toggle && services.visible(W::ITEM))
        services.setOpen(W::ITEM, false);
    else
        services.setOpen(W::ITEM, true);
    closeShown({W::PARTY, W::SKILL, W::TRADE}, {W::FRIEND});
    closeShown({W::QUEST}, {W::EMOTICON});
}

void DefaultMenu::openFriendList() {
    HudServices& services = HudServices::current();
    playOpenCloseSound();
    closeShown({W::SKILL, W::STATUS, W::ITEM, W::TRADE}, {W::EMOTICON});
    services.setOpen(W::FRIEND, true);
    services.showFriendList();
}

bool DefaultMenu::toggleFriendPanel() {
    HudServices& services = HudServices::current();
    if (holdingLocked()) return false;
    if (services.visible(W::FRIEND))
        services.hide(W::FRIEND);
    else
        openFriendList();
    return true;
}

// ---- Keys

bool DefaultMenu::onKeyDown(int key, bool taken) {
    // Typing owns the keyboard.
    if (menuTyping()) return true;
    // A key whose window is not installed goes on as if the bar had no such key: the children's
    // answer is returned unchanged.
    if (menuKeyUnbuilt(key)) return taken;
    // In the branches below, false means the key was refused, true that it was used, and taken
    // that the bar had no use for it.
    HudServices& services = HudServices::current();
    if (menuLetter(key, 'A')) {
        if (isTradeLocked()) return false;
        if (!menuKeyHeld(Vantrel::KEY_ALT)) return taken;
        // Source 0 is neither mode icon, so the mode flips from whichever icon is shown.
        return switchBattleMode(0);
    }
    if (menuLetter(key, 'C')) {
        // The guards run in order and stop at the first that holds, so one press shows one notice
        // at most: with a trade window open, a waiting player is told of the trade only.
        if (isTradeLocked() || revivalLocked() || holdingLocked()) return false;
        toggleStatus();
        return true;
    }
    if (menuLetter(key, 'I')) {
        if (isTradeLocked() || revivalLocked() || holdingLocked()) return false;
        playOpenCloseSound();
        openInventory(true);
        return true;
    }
    if (menuLetter(key, 'K')) {
        if (isTradeLocked()) return false;
        openWindow(W::EMOTICON, {W::ITEM, W::STATUS, W::SKILL, W::PARTY}, {W::TRADE, W::FRIEND});
        closeShown({W::QUEST}, {});
        return true;
    }
    if (menuLetter(key, 'L')) {
        if (isTradeLocked() || holdingLocked()) return false;
        playOpenCloseSound();
        openInventory(false);
        services.beginStall();
        return true;
    }
    if (menuLetter(key, 'M')) {
        if (isTradeLocked()) return false;
        toggleVisible(W::MAP);
        return true;
    }
    if (menuLetter(key, 'O')) {
        if (isTradeLocked() || revivalLocked() || holdingLocked()) return false;
        toggleVisible(W::OPTION);
        return true;
    }
    if (menuLetter(key, 'P')) {
        if (isTradeLocked() || revivalLocked()) return false;
        openWindow(W::PARTY, {W::ITEM, W::STATUS, W::SKILL, W::TRADE}, {W::FRIEND});
        closeShown({W::QUEST}, {W::EMOTICON});
        return true;
    }
    if (menuLetter(key, 'Q')) {
        if (isTradeLocked() || revivalLocked()) return false;
        openWindow(W::QUEST, {W::ITEM, W::STATUS, W::SKILL, W::PARTY, W::TRADE}, {W::FRIEND, W::EMOTICON});
        return true;
    }
    if (menuLetter(key, 'S')) {
        if (isTradeLocked() || revivalLocked() || holdingLocked()) return false;
        openWindow(W::SKILL, {W::STATUS, W::ITEM, W::PARTY, W::TRADE}, {W::FRIEND});
        closeShown({W::QUEST}, {W::EMOTICON});
        return true;
    }
    // Shift is excluded because Shift+F1 is the first chat shortcut, sent on key-up; without the
    // test it would open the help window as well.
    if ((menuLetter(key, 'H') || key == MENU_KEY_F1) && !menuKeyHeld(Vantrel::KEY_SHIFT)) {
        if (isTradeLocked()) return false;
        const bool open = !services.visible(W::HELP);
        services.setOpen(W::HELP, open);
        return true;
    }
    if (key == MENU_KEY_SPACE) {
        if (isTradeLocked()) return false;
        targetToggle();
        return true;
    }
    return taken;
}

bool DefaultMenu::escape(Event* event) {
    HudServices& services = HudServices::current();
    // The windows Esc closes, first shown first.
    static constexpr InGameWindow ESCAPE_ORDER[] = {
        W::ITEM,    W::STATUS,       W::SKILL,    W::PARTY, W::EMOTICON,        W::PC,
        W::NPC,     W::QUEST_NPC,    W::KEEP_NPC, W::EXIT,  W::TEACHER,         W::TALK,
        W::JOIN,    W::CONFIRM,      W::HELP,     W::SETUP, W::FRIEND,          W::MESSAGE,
        W::UPGRADE, W::ITEM_CONFIRM, W::SURVIVE,  W::QUEST, W::QUEST_ITEM_KEEP, W::MINI_PARTY,
    };
    // One press reaches one window: with ITEM and STATUS both up, ITEM gets the key and STATUS
    // waits for a later press. With none of them shown the system menu is toggled, and as OPTION
    // is not in the list a second Esc hides it.
    for (InGameWindow w : ESCAPE_ORDER)
        if (services.visible(w)) return services.sendKey(w, event);
    toggleVisible(W::OPTION);
    return true;
}

bool DefaultMenu::onKeyUp(int key, bool taken) {
    // Tested before the typing check, so the chat shortcuts work while the player types. The index
    // runs from 0 to 8: Shift+F3 is 1017 and gives 2.
    if (key >= MENU_KEY_F1 && key <= MENU_KEY_F9 && menuKeyHeld(Vantrel::KEY_SHIFT)) {
        if (isTradeLocked()) return false;
        HudServices::current().sendChatShortcut(key - MENU_KEY_F1);
        return true;
    }
    if (menuTyping()) return true;
    if (menuKeyUnbuilt(key)) return taken;
    if (menuLetter(key, 'F')) {
        if (isTradeLocked() || revivalLocked()) return false;
        if (HudServices::current().visible(W::FRIEND)) return taken;
        if (holdingLocked()) return false;
        openFriendList();
        return true;
    }
    return taken;
}

// ---- Battle mode and target

bool DefaultMenu::switchBattleMode(int source) {
    HudServices& services = HudServices::current();
    const int state = services.actionState();
    if (services.dead() || state == 5 || state == 6 || state == 10) return false;
    if (revivalLocked()) return false;
    playOpenCloseSound();
    int mode;
    // The peace icon means a change to attack, mode 1, and this branch swaps the icons itself.
    // Otherwise the shown icon decides: with the attack icon up the result is mode 0, else mode 1.
    // Alt+A in attack mode thus sends action 0 and applies mode 0.
    if (source == ID_PEACE) {
        if (!peaceIcon_ || !peaceIcon_->isVisible()) {
            updateTransform();
            return true;
        }
        peaceIcon_->setVisible(false);
        attackIcon_->setVisible(true);
        attackIcon_->setAlpha(255);
        services.sendAction(1);
        mode = 1;
    } else if (attackIcon_ && attackIcon_->isVisible()) {
        services.sendAction(0);
        mode = 0;
    } else {
        services.sendAction(1);
        mode = 1;
    }
    services.applyBattleMode(mode);
    updateTransform();
    return true;
}

void DefaultMenu::targetToggle() {
    HudServices& services = HudServices::current();
    if (services.ownActorTargeted())
        services.clearOwnTarget();
    else
        services.targetOwnActor();
}

// ---- Buttons

bool DefaultMenu::onButton(int id) {
    HudServices& services = HudServices::current();
    // The press stays the bar's even when its window is not there (a screen built without the game
    // windows installed).
    if (menuButtonUnbuilt(id)) return true;
    if (isTradeLocked()) return false;
    // State icons are exempt from the revival lock, because the revival icon is what sets it:
    // without the exception the click that opens revival would be refused. The trade lock still
    // covers them.
    const bool stateIcon = id >= ID_STATE0 && id < ID_STATE0 + 3;
    if (!stateIcon && revivalLocked()) return false;
    switch (id) {
        case ID_STATUS:
            if (holdingLocked()) return false;
            toggleStatus();
            return true;
        case ID_PARTY:
            openWindow(W::PARTY, {W::ITEM, W::STATUS, W::SKILL}, {W::TRADE, W::FRIEND});
            closeShown({W::QUEST}, {W::EMOTICON});
            return true;
        case ID_SKILL:
            if (holdingLocked()) return false;
            openWindow(W::SKILL, {W::STATUS, W::PARTY, W::ITEM, W::TRADE}, {W::FRIEND});
            closeShown({W::QUEST}, {W::EMOTICON});
            return true;
        case ID_QUEST:
            openWindow(W::QUEST, {W::ITEM, W::STATUS, W::SKILL, W::PARTY},
                       {W::TRADE, W::FRIEND, W::EMOTICON});
            return true;
        case ID_INVENTORY:
            if (holdingLocked()) return false;
            playOpenCloseSound();
            openInventory(true);
            return true;
        case ID_NOTICE:
            ScreenServices::current().showNotice(1);
            return true;
        case ID_STALL:
            if (holdingLocked()) return false;
            playOpenCloseSound();
            openInventory(false);
            services.beginStall();
            return true;
        case ID_FRIEND:
            // While the player types, a click may close an open list but not open it; the click is
            // still taken.
            if (services.visible(W::FRIEND) || !menuTyping()) return toggleFriendPanel();
            return true;
        case ID_MINIMAP:
            toggleVisible(W::MAP);
            return true;
        case ID_OPTIONS:
            if (holdingLocked()) return false;
            toggleVisible(W::OPTION);
            return true;
        case ID_HELP: {
            playOpenCloseSound();
            services.setOpen(W::HELP, !services.visible(W::HELP));
            return true;
        }
        case ID_EMOTES:
            openWindow(W::EMOTICON, {W::ITEM, W::STATUS, W::SKILL, W::PARTY}, {W::TRADE, W::FRIEND});
            closeShown({W::QUEST}, {});
            return true;
        case ID_ATTACK:
        case ID_PEACE:
            return switchBattleMode(id);
        default:
            if (stateIcon) {
                stateIconClick(id - ID_STATE0);
                return true;
            }
            return false;
    }
}

// ---- State icons

bool DefaultMenu::hasStateIcon(int kind) const {
    // Kind 0 marks a free place in stateKinds_; without this test asking for 0 would be true
    // whenever a place is free.
    if (kind == 0) return false;
    return std::find(stateKinds_.begin(), stateKinds_.end(), kind) != stateKinds_.end();
}

void DefaultMenu::addStateIcon(int kind) {
    // A kind already shown is left as it is, so repeating it neither restarts the blink nor closes
    // windows again. A new one restarts the blink for all icons, since they share one phase.
    if (hasStateIcon(kind) || kind < 1 || kind > 3) return;
    blink_.start = Platform::timeGetTime();
    setStateIcon(false, kind - 1, kind);
    if (kind == STATE_REVIVAL) uncoverRevivalIcon();
}

// A dead player must see and press the revival icon, and the windows' own closing is refused while
// he waits: a window standing over the icon's place at death (the help page that greets a new
// character, the bag, the storage beside it) is closed now rather than left to hide it.
void DefaultMenu::uncoverRevivalIcon() {
    const MainWindow* screen = MainWindow::existing();
    Vantrel::GUButton* icon = stateButtons_[STATE_REVIVAL - 1];
    if (!screen || !icon) return;
    const Vantrel::GUPoint at = icon->getAbsolutePosition(), size = icon->getSize();
    HudServices& services = HudServices::current();
    for (size_t i = 0; i < IN_GAME_WINDOW_COUNT; ++i) {
        const auto which = static_cast<InGameWindow>(i);
        const Vantrel::GUComponent* w = screen->window(which);
        // The bar itself holds the icon and SURVIVE is the revival question, so neither is closed.
        if (!w || w == this || !w->isVisible() || which == InGameWindow::SURVIVE) continue;
        const Vantrel::GUPoint wAt = w->getAbsolutePosition(), wSize = w->getSize();
        // Two boxes overlap when each starts before the other ends, on both axes; touching edges
        // do not count. The icon spans 967 to 990 across, so a window starting at 989 can cover it
        // and one at 990 cannot.
        const bool covers = wAt.x < at.x + size.x && at.x < wAt.x + wSize.x && wAt.y < at.y + size.y &&
                            at.y < wAt.y + wSize.y;
        if (!covers) continue;
        services.setOpen(which, false);
        // A window that only slides (the side windows) may still stand there this frame; one that
        // has no closing of its own is hidden outright.
        if (services.visible(which) && !dynamic_cast<const SideWindow*>(w)) services.hide(which);
    }
}

void DefaultMenu::removeStateIcon(int kind) {
    if (kind < 1 || kind > 3 || stateKinds_[kind - 1] != kind) return;
    setStateIcon(true, kind - 1, kind);
}

// Each kind keeps a place of its own (job, quest, revival from the left): when the icons shifted
// into the first free slot, a quest's news removed and given again while the player lay dead took
// the revival icon's place, and the click meant for revival opened the journal.
void DefaultMenu::setStateIcon(bool remove, int slot, int kind) {
    if (slot < 0 || slot > 2 || !stateButtons_[0]) return;
    if (kind < STATE_JOB || kind > STATE_REVIVAL || slot != kind - 1) return;
    Vantrel::GUButton* button = stateButtons_[slot];
    if (remove) {
        button->setVisible(false);
        stateKinds_[slot] = 0;
        return;
    }
    stateKinds_[slot] = kind;
    const int x = MENU_STATE_ATLAS[kind][0], y = MENU_STATE_ATLAS[kind][1];
    // The kind's picture from now on, not only once the pointer has passed over it.
    button->setTexturePositions(x, y, x, y, x, y);
    button->setTexturePos(x, y);
    button->setVisible(true);
    button->updateTransform();
}

void DefaultMenu::stateIconClick(int slot) {
    HudServices& services = HudServices::current();
    // The slot must be 0 to 2, which onButton ensures by its id test. Job and quest icons go once
    // pressed; the revival icon stays, so the question can be opened again and the revival lock
    // holds until removeStateIcon is called for it.
    switch (stateKinds_[slot]) {
        case STATE_JOB:
            services.openHelp(1, MENU_JOB_TOPIC);
            removeStateIcon(STATE_JOB);
            break;
        case STATE_QUEST:
            services.setOpen(W::QUEST, true);
            closeShown({W::ITEM, W::STATUS, W::SKILL, W::PARTY}, {W::TRADE, W::FRIEND, W::EMOTICON});
            removeStateIcon(STATE_QUEST);
            break;
        case STATE_REVIVAL:
            services.openRevival();
            break;
        default:
            break;
    }
}

void DefaultMenu::setStatusBlink(bool on) {
    statusBlink_ = on;
    statusBlinkStart_ = Platform::timeGetTime();
}

void DefaultMenu::blinkStateIcons() {
    if (!stateButtons_[0]) return;
    const bool shown = blink_.step(Platform::timeGetTime()) == 1;
    Platform::GfxTexture* atlas = uiAtlas(26);
    for (int s = 0; s < 3; ++s) {
        if (stateKinds_[s] == 0) continue;
        // The dark phase takes away the texture and not the button, which stays visible, so its
        // visibility keeps meaning that a kind is placed there.
        stateButtons_[s]->setTexture(shown ? atlas : nullptr);
        if (shown) stateButtons_[s]->updateTransform();
    }
}

// ---- Mode animation and meter

void DefaultMenu::updateModeIcon() {
    if (!attackIcon_) return;
    const bool attack = HudServices::current().player().info.battleMode() == 1;
    attackIcon_->setVisible(attack);
    peaceIcon_->setVisible(!attack);
    (attack ? attackIcon_ : peaceIcon_)->setAlpha(255);
    // The icons must not keep a frame the list is about to release.
    attackIcon_->setTexture(nullptr);
    peaceIcon_->setTexture(nullptr);
    modeFrames_.clear();
    // modeFrames_ holds plain pointers into this list, so it is emptied before the release. Only
    // the frames of one mode are kept loaded at a time.
    modeFrameList_.releaseAll();
    const char* stem = attack ? "attackmode" : "peacemode";
    for (int i = 1; i <= MODE_FRAMES; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "data/ui/mode/%s-%02d.tga", stem, i);
        if (Platform::GfxTexture* t = modeFrameList_.load(name, Platform::FMT_A8R8G8B8))
            modeFrames_.push_back(t);
        else
            Tovask::logWrite("ui", Tovask::LOG_WARNING, (std::string(name) + ": no frame, left out").c_str(),
                             -1);
    }
    // The new set may be shorter than the old, so the old index could lie past its end.
    modeFrame_ = 0;
}

void DefaultMenu::stepModeAnimation() {
    // With every frame file missing there is nothing to put.
    if (!attackIcon_ || modeFrames_.empty()) return;
    // Moves one frame on each call, and draw calls it once, so the animation's pace follows the
    // drawing rate.
    Vantrel::GUButton* icon = attackIcon_->isVisible() ? attackIcon_ : peaceIcon_;
    icon->setTexture(modeFrames_[modeFrame_]);
    // The frame's own origin in every state, the one shown before the pointer first passes included:
    // a button without an atlas keeps its construction position until then.
    icon->setTexturePositions(0, 0, 0, 0, 0, 0);
    icon->setTexturePos(0, 0);
    icon->setAlpha(255);
    icon->updateTransform();
    modeFrame_ = (modeFrame_ + 1) % modeFrames_.size();
}

void DefaultMenu::updateMeter() {
    if (!meterLabel_) return;
    HudServices& services = HudServices::current();
    const PlayerData& player = services.player();
    expValue_ = std::max(player.stats.statValue, 0);
    expNeeded_ = services.experienceNeed();
    // Keeps the division from zero; with a need of 1, any experience above zero fills the meter.
    if (expNeeded_ <= 0) expNeeded_ = 1;
    // In floating point: integer division left only 0 or the whole meter.
    const double share = static_cast<double>(expValue_) / expNeeded_;
    // The width is clamped but the percentage below is not: 250 of 1000 fills a quarter and reads
    // 25, while 1500 of 1000 fills the whole meter and passes 150 on.
    const int w = static_cast<int>(std::min(share * METER_WIDTH, static_cast<double>(METER_WIDTH)));
    int widths[3];
    // statByte says which layer is growing; those under it are full and those over it empty. With
    // 1 and half the needed experience, the widths are METER_WIDTH, half of it, and 0.
    switch (player.stats.statByte) {
        case 0:
            widths[0] = w, widths[1] = 0, widths[2] = 0;
            break;
        case 1:
            widths[0] = METER_WIDTH, widths[1] = w, widths[2] = 0;
            break;
        case 2:
            widths[0] = METER_WIDTH, widths[1] = METER_WIDTH, widths[2] = w;
            break;
        default:
            // -1 marks a value with no layer: the sizes stay as they were, and the other two
            // widths, not set here, are not read.
            widths[0] = -1;
            break;
    }
    if (widths[0] != -1)
        for (int i = 0; i < 3; ++i) expLayers_[i]->setSize(widths[i], 6);
    const double percent = share * 100.0;
    expText_ = hudPercentText(percent);
    meterLabel_->setText(expText_.c_str(), 2);
    meterLabel_->setColor(percent > 50.0 ? METER_RED : METER_WHITE);
    updateTransform();
}

// ---- Events and drawing

bool DefaultMenu::onEvent(Event* event) {
    // The panel runs first, since the branches below rely on its answer and on the control that
    // getActiveId names.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    const int key = static_cast<int>(event->args[0]);
    switch (event->type) {
        case Vantrel::EVENT_KEY_DOWN:
            // While the player types, Esc takes the other path and onKeyDown swallows it, so the
            // bar closes no window.
            if (key == GamePanel::KEY_ESCAPE && !menuTyping()) {
                // Esc is how a trade-like window closes (on its key-up): telling the player to close
                // it first, as it closes, says the opposite of what happens.
                if (tradeWindowShown()) return false;
                return escape(event);
            }
            return onKeyDown(key, taken);
        case Vantrel::EVENT_KEY_UP:
            return onKeyUp(key, taken);
        case Vantrel::EVENT_MOUSE_MOVE: {
            const int id = getActiveId();
            // With no control active the label keeps its last state; it changes only when the
            // mouse meets one of the bar's controls.
            if (meterLabel_ && id != -1) {
                const bool meter = id == ID_EXP0 || id == ID_EXP1 || id == ID_EXP2 || id == ID_METER;
                meterLabel_->setVisible(meter);
                if (meter) meterLabel_->setAlpha(255);
            }
            return taken;
        }
        case Vantrel::EVENT_MOUSE_UP:
            if (!taken || event->args[2] != MENU_LEFT) return taken;
            return onButton(getActiveId());
        default:
            return taken;
    }
}

void DefaultMenu::draw() {
    if (!isVisible()) return;
    // These steps run before the panel draws so that their changes show in the same frame. A
    // hidden bar skips them, and its animation stands still.
    blinkStateIcons();
    stepModeAnimation();
    updateMeter();
    Vantrel::GUPanel::draw();
}
