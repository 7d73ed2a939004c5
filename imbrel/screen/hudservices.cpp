/*
 * Answers the heads-up windows' questions by forwarding each to the object that owns the state:
 * the player data, the item rules, the skill-use controller, the local actor or the in-game
 * screen's windows. HudServices::current picks which implementation answers, from two pointers
 * that install and installProgram set, with a static WindowlessHudServices as the last resort. The
 * forwarding methods look their object up again on every call and keep nothing, so they can be
 * called before the screen or the actor exists and then give a neutral answer. Questions about the
 * skill, pet, party and stall windows get fixed "nothing there" values. The two free functions at
 * the end build the target gauge's view and percentage text.
 */
#include "imbrel/screen/hudservices.h"

#include <cstdio>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/usertable.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/soundmanager.h"
#include "vantrel/gui/vgucomponent.h"

namespace {

WindowlessHudServices windowlessHudServices;
// Neither pointer owns its object: whoever installs one must keep it alive until it is replaced or
// taken back with null.
HudServices* programHudServices = nullptr;
HudServices* installedHudServices = nullptr;

// Gives null both without a screen and for a row the screen has no window for, so callers need a
// single check.
Vantrel::GUComponent* hudWindow(InGameWindow which) {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->window(which) : nullptr;
}

EmoticonPanel* hudEmotes() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->emoticonPanel() : nullptr;
}

MainHandler* hudMainHandler() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->mainHandler() : nullptr;
}

// Looked up afresh for each question; callers treat null as "no actor yet" and must not keep the
// pointer.
Actor* hudOwnActor() {
    return localActor(PlayerData::instance());
}

}  // namespace

// The override wins over the program's object, and taking it back with null uncovers the program's
// again, since the two are stored apart. A reference obtained earlier does not follow a later
// install.
HudServices& HudServices::current() {
    if (installedHudServices) return *installedHudServices;
    return programHudServices ? *programHudServices : windowlessHudServices;
}

void HudServices::install(HudServices* services) {
    installedHudServices = services;
}

void HudServices::installProgram(HudServices* services) {
    programHudServices = services;
}

PlayerData& WindowlessHudServices::player() {
    return PlayerData::instance();
}

int WindowlessHudServices::maxOuter() {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    return ::maxOuter(player());
}

int WindowlessHudServices::maxInner() {
    return ::maxInner(player());
}

int WindowlessHudServices::maxVigor() {
    return ::maxVigor(player());
}

int WindowlessHudServices::experienceNeed() {
    return experienceForLevel(player().info.level());
}

// A placeholder does sit in the screen's row, so a non-null window is not enough; it must also not
// be a placeholder.
bool WindowlessHudServices::built(InGameWindow window) const {
    const MainWindow* screen = MainWindow::existing();
    return screen && screen->window(window) && !screen->isPlaceholder(window);
}

bool WindowlessHudServices::visible(InGameWindow window) const {
    const Vantrel::GUComponent* w = hudWindow(window);
    return w && w->isVisible();
}

void WindowlessHudServices::setOpen(InGameWindow window, bool open) {
    Vantrel::GUComponent* w = hudWindow(window);
    // A placeholder shows nothing, yet shown it would take Esc from the system menu (and, modal,
    // every event from the whole screen).
    if (!w || !built(window)) return;
    // A side window has to go through its own setOpen, which runs its slide; any other window has
    // no open state here and is simply shown or hidden.
    if (auto* side = dynamic_cast<SideWindow*>(w))
        side->setOpen(open);
    else
        w->setVisible(open);
}

// Works on visibility alone, even for a side window, whose setOpen and slide are bypassed.
// Placeholders are not filtered out, as hiding one does no harm.
void WindowlessHudServices::hide(InGameWindow window) {
    if (Vantrel::GUComponent* w = hudWindow(window)) w->setVisible(false);
}

// Without a window the key counts as not consumed, so the caller can offer it elsewhere.
bool WindowlessHudServices::sendKey(InGameWindow window, Vantrel::Event* event) {
    Vantrel::GUComponent* w = hudWindow(window);
    return w && w->onEvent(event);
}

bool WindowlessHudServices::holdingItem() const {
    return ItemActionManager::instance().isHoldingItem();
}

bool WindowlessHudServices::heldFromBag() const {
    return ItemActionManager::instance().isHeldFromBag();
}

// The slot is read without asking whether an item is held or where it came from; it means a bag
// slot only when holdingItem and heldFromBag are both true.
int WindowlessHudServices::heldItemBagSlot() const {
    return ItemActionManager::instance().heldItem().slot;
}

void WindowlessHudServices::requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) {
    ItemActionManager::instance().requestQuickSlot(kind, value, slot, false);
}

void WindowlessHudServices::requestUseItem(uint8_t source, uint8_t slot) {
    ItemActionManager::instance().requestUseItem(source, slot);
}

void WindowlessHudServices::requestUpgrade(const uint8_t (&record)[12]) {
    ItemActionManager::instance().requestUpgrade(record);
}

// The default HudIcon has a null texture and -1 coordinates, so its valid() is false and there is
// nothing to draw.
HudIcon WindowlessHudServices::skillIcon(int) {
    return {};
}

int WindowlessHudServices::pickedSkill() const {
    return -1;
}

void WindowlessHudServices::clearPickedSkill() {}

int32_t WindowlessHudServices::generalSkill() {
    return 0;
}

// Pairs with the id 0 from generalSkill: both have to say "none" together.
uint8_t WindowlessHudServices::generalSkillIndex() {
    return SkillWindowLink::NO_SKILL;
}

// Without the emote window the icon is the invalid default; otherwise the position comes from that
// window and the texture from the UI atlas it names.
HudIcon WindowlessHudServices::emoteIcon(int emote) {
    const EmoticonPanel* emotes = hudEmotes();
    if (!emotes) return {};
    const Vantrel::GUPoint at = emotes->getIconPosition(emote);
    return {GamePanel::uiAtlas(EmoticonPanel::NAME_ATLAS), at.x, at.y};
}

int WindowlessHudServices::pickedEmote() const {
    const EmoticonPanel* emotes = hudEmotes();
    return emotes ? emotes->getPickedEmoticon() : -1;
}

void WindowlessHudServices::clearPickedEmote() {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->clearPickedEmoticon();
}

void WindowlessHudServices::setCurrentEmote(int emote) {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->setCurrentEmoticon(emote);
}

void WindowlessHudServices::sendChatShortcut(int number) {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->sendShortcut(number);
}

void WindowlessHudServices::showSlotTooltip(int, int, int, int) {}

void WindowlessHudServices::selectTacticalFromBar() {
    SkillUseController::instance().selectActiveSkill(SkillUseController::MODE_TACTICAL);
}

void WindowlessHudServices::slotKey() {
    SkillUseController::instance().onSlotKey();
}

void WindowlessHudServices::slotPress(int button) {
    SkillUseController::instance().onSlotPress(button);
}

// The skill is handed over before the release, because onSlotRelease runs on the controller's
// state at that moment. A null skill leaves the controller's tactical skill as it was.
bool WindowlessHudServices::slotRelease(const SkillData* skill) {
    SkillUseController& controller = SkillUseController::instance();
    if (skill) controller.setTacticalSkill(skill);
    return controller.onSlotRelease();
}

bool WindowlessHudServices::toggleInnerArt(bool on) {
    return SkillUseController::instance().toggleInnerArt(on);
}

bool WindowlessHudServices::toggleLightness(bool on) {
    return SkillUseController::instance().toggleLightness(on);
}

// The switch is read from the actor itself: a nonzero skill id in its info means the art is
// running, and no actor means off.
bool WindowlessHudServices::innerArtOn() const {
    const Actor* own = hudOwnActor();
    return own && own->info().innerArtSkill() != 0;
}

bool WindowlessHudServices::lightnessOn() const {
    const Actor* own = hudOwnActor();
    return own && own->info().lightnessSkill() != 0;
}

int WindowlessHudServices::actionState() const {
    const Actor* own = hudOwnActor();
    return own ? own->actionState() : Actor::STATE_NONE;
}

bool WindowlessHudServices::dead() const {
    const Actor* own = hudOwnActor();
    return own && own->isDead();
}

// The null check comes first for a reason: with no own actor and no skill target, comparing the
// two nulls would report a match.
bool WindowlessHudServices::ownActorTargeted() const {
    const Actor* own = hudOwnActor();
    return own && findSkillTarget() == own;
}

void WindowlessHudServices::targetOwnActor() {
    MainHandler* handler = hudMainHandler();
    const Actor* own = hudOwnActor();
    // Both are checked before either call, so the selection and the target never change one
    // without the other.
    if (!handler || !own) return;
    handler->selectActor(own->getId(), own->getType());
    handler->setTarget(own->getId(), own->getType());
}

// Id 0 with type 0 stands for nobody. The selection and target are cleared even when the own actor
// is gone; only forgetting the remembered target needs the actor's id and type.
void WindowlessHudServices::clearOwnTarget() {
    MainHandler* handler = hudMainHandler();
    if (!handler) return;
    handler->selectActor(0, 0);
    handler->setTarget(0, 0);
    if (const Actor* own = hudOwnActor()) MainHandler::forgetTarget(own->getId(), own->getType());
}

// The mode is set before the action is reset and idle is played, so both run with the new mode in
// place. A nonzero mode stops there and leaves a running attack alone; mode 0 goes on to end it.
void WindowlessHudServices::applyBattleMode(int mode) {
    Actor* own = hudOwnActor();
    if (!own) return;
    own->setBattleMode(mode);
    own->resetAction();
    own->playIdle();
    if (mode != 0) return;
    // Peace lays the attack down: with its target and automatic flag kept, the next frame's step
    // struck again (and the blow put the stance back to battle).
    SkillUseLink& attack = SkillUseLink::current();
    attack.setTargetKey(0, 0);
    attack.clearAutomatic();
    attack.clearWalking();
}

void WindowlessHudServices::sendAction(uint8_t action) {
    NetHandler::instance().sendAction(action);
}

void WindowlessHudServices::refreshStatus() {}

void WindowlessHudServices::beginStall() {}

void WindowlessHudServices::showFriendList() {}

void WindowlessHudServices::openHelp(int column, const char* topicTitle) {
    InGameLinks::current().openHelp(column, topicTitle);
}

void WindowlessHudServices::openRevival() {
    if (MainWindow* screen = MainWindow::existing())
        if (SurvivePanel* revival = screen->survivePanel()) revival->open(1, 0);
}

int WindowlessHudServices::upgradeSkillIndex() {
    return -1;
}

void WindowlessHudServices::openOwnStall() {}

bool WindowlessHudServices::stallDocked() const {
    return false;
}

int32_t WindowlessHudServices::petActorId() const {
    return 0;
}

void WindowlessHudServices::requestPetCommand(uint8_t command, int32_t actorId) {
    // Byte 0 carries the command, the initialiser zeroes the rest, and the actor id goes in at
    // offset 4, leaving bytes 1 to 3 zero.
    uint8_t record[8] = {command};
    RecordBytes::putI32(record, 4, actorId);
    SocialState::instance().requestPetCommand(record);
}

// The visitor is never called, which to a caller looks like an empty party.
void WindowlessHudServices::forEachPartyMember(const std::function<bool(int32_t)>&) {}

void WindowlessHudServices::playLoop(uint32_t soundId) {
    if (SoundManager* sounds = SoundManager::existing()) sounds->play2D(1, static_cast<int>(soundId), true);
}

// The first argument has to be the same 1 that playLoop passes, so that the stop addresses the
// sound started there. Without a sound manager both do nothing.
void WindowlessHudServices::stopLoop(uint32_t soundId) {
    if (SoundManager* sounds = SoundManager::existing()) sounds->stop(1, static_cast<int>(soundId));
}

std::string hudPercentText(double percent) {
    // A null buffer of size 0 makes snprintf only measure. For 50.0 the text is " 50.00 %", 8
    // characters; for 12345.678 it is "12345.68 %", 10 characters, as the width 6 is a minimum.
    const int n = std::snprintf(nullptr, 0, "%6.2f %%", percent);
    if (n <= 0) return {};
    // One byte more than the text, for the terminator snprintf writes; the resize below drops it,
    // so 50.0 uses 9 bytes and returns 8.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%6.2f %%", percent);
    text.resize(static_cast<size_t>(n));
    return text;
}

// An actor not in the registry gives the default view, where found is false but alive is true:
// check found before trusting the other fields.
HudTargetView WindowlessHudServices::findTarget(int32_t id, uint8_t type) const {
    const Actor* actor = ActorManager::instance().findActor(id, type);
    return actor ? hudTargetView(*actor) : HudTargetView{};
}

HudTargetView hudTargetView(const Actor& actor) {
    HudTargetView view;
    const CharInfo& info = actor.info();
    view.found = true;
    // Either sign of death is enough: a nonzero life flag with isDead() true still gives alive
    // false.
    view.alive = actor.lifeFlag() != 0 && !actor.isDead();
    view.life = info.outer();
    view.mobId = info.characterClass();
    view.taming = info.stage();
    const MobData* mob = findMob(view.mobId);
    // The monster record's name takes precedence; an id without a record, such as a player's class
    // may be, falls back to the actor's own name.
    view.name = std::string(mob ? mob->name() : info.name());
    // For a half-tamed or tamed monster the party id field holds its tamer's actor id, looked up
    // as type 1. If that actor is not registered, ownerName stays empty while taming is still
    // reported.
    if (view.taming != 0)
        if (const Actor* owner = ActorManager::instance().findActor(info.partyId(), 1))
            view.ownerName = std::string(owner->info().name());
    return view;
}
