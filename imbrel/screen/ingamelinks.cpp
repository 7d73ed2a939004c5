/*
 * Holds the registry behind InGameLinks::current() and the fallback implementation it returns when
 * nothing is installed. Callers go through current() on each use, so swapping the installed object
 * redirects them at once. The fallback reaches the session, character and input singletons
 * directly, and gives empty or negative answers for whatever needs a window. Its methods keep no
 * state of their own; what they change lives in those singletons.
 */
#include "imbrel/screen/ingamelinks.h"

#include <atomic>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialconsole.h"
#include "imbrel/world/cameralink.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint8_t LINK_PLAYER_TYPE = 1;
constexpr int LINK_LEFT_BUTTON = 1;
constexpr int LINK_RIGHT_BUTTON = 2;

// The last resort of current(), which can therefore return a reference and never a null.
ScreenlessInGameLinks screenlessInGameLinks;
// Atomic loads and stores cover only the pointers, not the lifetime of the objects: an owner must
// take its links back before destroying them.
std::atomic<InGameLinks*> programInGameLinks{nullptr};
std::atomic<InGameLinks*> overridingInGameLinks{nullptr};

}  // namespace

std::string ScreenlessInGameLinks::playerName() const {
    return std::string(PlayerData::instance().info.name());
}

bool ScreenlessInGameLinks::sendChat(int kind, std::string_view target, std::string_view text) {
    // The range is checked before the cast to uint8_t, as 258 would otherwise wrap to 2 and go out
    // as a party message.
    if (kind < 0 || kind > 2) return false;
    // A string_view need not end in a NUL, so the target is copied to get a valid c_str().
    const std::string name(target);
    return NetHandler::instance().sendChat(static_cast<uint8_t>(kind), name.c_str(), text);
}

bool ScreenlessInGameLinks::sendStalled() const {
    return Vantrel::Network::instance().sendStalled();
}

// Text and expiry are written as a pair to either the party or the chat fields; the other balloon
// is left as it was.
void ScreenlessInGameLinks::setOwnBalloon(std::string_view text, bool party, uint32_t until) {
    Actor* own = localActor(PlayerData::instance());
    if (own == nullptr) return;
    (party ? own->partyText : own->chatText) = std::string(text);
    (party ? own->partyUntil : own->chatUntil) = until;
}

// The first console to take the line ends the search: the item console sees only lines the social
// console refused.
bool ScreenlessInGameLinks::runConsoleLine(std::string_view line) {
    // The developer's consoles print what the social and item windows are handed and pass it on.
    return SocialConsole::instance().run(line, Vantrel::GView::developerOverlay()) ||
           ItemConsole::instance().run(line, Vantrel::GView::developerOverlay());
}

bool ScreenlessInGameLinks::runTextCommand(std::string_view line) {
    // Consoles come first, so a line one of them takes never reaches the text commands.
    if (runConsoleLine(line)) return true;
    return TextCommand::instance().process(line);
}

void ScreenlessInGameLinks::applyOption(int number, int value) {
    OptionSettings::instance().setByNumber(number, value);
}

void ScreenlessInGameLinks::sendRevive(int16_t choice) {
    NetHandler::instance().sendRevive(choice);
}

std::optional<std::string> ScreenlessInGameLinks::playerActorName(int32_t id) const {
    const Actor* actor = ActorManager::instance().findActor(id, LINK_PLAYER_TYPE);
    // An unknown id gives nullopt, which callers can tell apart from an actor whose name is empty.
    if (actor == nullptr) return std::nullopt;
    return std::string(actor->info().name());
}

bool ScreenlessInGameLinks::leftButtonDown() const {
    return Vantrel::MouseState::instance().isButtonDown(LINK_LEFT_BUTTON);
}

bool ScreenlessInGameLinks::rightButtonDown() const {
    return Vantrel::MouseState::instance().isButtonDown(LINK_RIGHT_BUTTON);
}

void ScreenlessInGameLinks::offerCamera(Vantrel::Event* event) {
    if (event == nullptr) return;
    // The manipulator is looked up for each event, so a changed or missing camera needs no notice
    // here.
    if (ThirdCameraManipulator* camera = currentCameraManipulator()) camera->handleMouse(*event);
}

bool ScreenlessInGameLinks::holdingItem() const {
    return ItemActionManager::instance().isHoldingItem();
}

bool ScreenlessInGameLinks::heldFromBag() const {
    return ItemActionManager::instance().isHeldFromBag();
}

void ScreenlessInGameLinks::requestDrop(int kind) {
    ItemActionManager& items = ItemActionManager::instance();
    const HeldItem& held = items.heldItem();
    // Slot and count come from the item layer's own record of the held item, so the caller
    // supplies only the kind. Kind and slot are narrowed to a byte and must fit in 0 to 255.
    items.requestDrop(static_cast<uint8_t>(kind), static_cast<uint8_t>(held.slot), held.count);
}

void ScreenlessInGameLinks::refreshAtSetup(InGameRefresh what) {
    // The item layer's grids are its own, not the windows': without them the first placement after
    // entry would see an empty bag and put an item over another.
    ItemActionManager& items = ItemActionManager::instance();
    // Only these two refreshes touch the item layer; the other values fall through and do nothing.
    if (what == InGameRefresh::BAG)
        items.buildBagGrid();
    else if (what == InGameRefresh::TRIAL_BAG_GRID)
        items.setupForMainGame();
}

// Without the game windows no window is shown, bound to the text entry or holding an item, and what
// only a window does (help, emotes, state icons, friend list, stall chat, inventory, skill pick,
// tooltips) does not happen.
bool ScreenlessInGameLinks::helpVisible() const {
    return false;
}

void ScreenlessInGameLinks::openHelp(int, const char*) {}

void ScreenlessInGameLinks::openHelpTopic(const HelpData&) {}

bool ScreenlessInGameLinks::friendListVisible() const {
    return false;
}

void ScreenlessInGameLinks::friendListTab() {}

bool ScreenlessInGameLinks::stallChatBound() const {
    return false;
}

void ScreenlessInGameLinks::sendStallChat() {}

void ScreenlessInGameLinks::removeStateIcon(int) {}

void ScreenlessInGameLinks::releaseStaleItemRequests(uint32_t) {}

bool ScreenlessInGameLinks::stallVisible() const {
    return false;
}

void ScreenlessInGameLinks::focusStallChat() {}

bool ScreenlessInGameLinks::helpBoxBound() const {
    return false;
}

bool ScreenlessInGameLinks::emoteBoxBound() const {
    return false;
}

void ScreenlessInGameLinks::emoteTakeLine() {}

void ScreenlessInGameLinks::swapPart7and8() {}

int ScreenlessInGameLinks::heldItemSource() const {
    // This can be -1 while holdingItem() is true, because that one asks the item layer and not a
    // window.
    return -1;
}

bool ScreenlessInGameLinks::inventoryPending() const {
    return false;
}

void ScreenlessInGameLinks::returnHeldItem() {}

void ScreenlessInGameLinks::clearPickedSkill() {}

void ScreenlessInGameLinks::hideTooltip(InGameWindow) {}

InGameLinks& InGameLinks::current() {
    // Each pointer is loaded once into a local, so the one tested is the one returned even if
    // another thread stores in between. With both installed the override wins; clearing it
    // uncovers the program's links again.
    if (InGameLinks* links = overridingInGameLinks.load()) return *links;
    InGameLinks* program = programInGameLinks.load();
    return program ? *program : screenlessInGameLinks;
}

void InGameLinks::installProgram(InGameLinks* links) {
    // While an override is installed this has no visible effect; the new links show once the
    // override is cleared.
    programInGameLinks.store(links);
}

void InGameLinks::install(InGameLinks* links) {
    overridingInGameLinks.store(links);
}
