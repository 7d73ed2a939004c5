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

HudServices defaultHudServices;
HudServices* installedHudServices = nullptr;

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

Actor* hudOwnActor() {
    return localActor(PlayerData::instance());
}

}  // namespace

HudServices& HudServices::current() {
    return installedHudServices ? *installedHudServices : defaultHudServices;
}

void HudServices::install(HudServices* services) {
    installedHudServices = services;
}

PlayerData& HudServices::player() {
    return PlayerData::instance();
}

int HudServices::maxOuter() {
    return ::maxOuter(player());
}

int HudServices::maxInner() {
    return ::maxInner(player());
}

int HudServices::maxVigor() {
    return ::maxVigor(player());
}

int HudServices::experienceNeed() {
    return experienceForLevel(player().info.level());
}

bool HudServices::built(InGameWindow window) const {
    const MainWindow* screen = MainWindow::existing();
    return screen && screen->window(window) && !screen->isPlaceholder(window);
}

bool HudServices::visible(InGameWindow window) const {
    const Vantrel::GUComponent* w = hudWindow(window);
    return w && w->isVisible();
}

void HudServices::hide(InGameWindow window) {
    if (Vantrel::GUComponent* w = hudWindow(window)) w->setVisible(false);
}

bool HudServices::sendKey(InGameWindow window, Vantrel::Event* event) {
    Vantrel::GUComponent* w = hudWindow(window);
    return w && w->onEvent(event);
}

bool HudServices::holdingItem() const {
    return ItemActionManager::instance().isHoldingItem();
}

bool HudServices::heldFromBag() const {
    return ItemActionManager::instance().isHeldFromBag();
}

int HudServices::heldItemBagSlot() const {
    return ItemActionManager::instance().heldItem().slot;
}

void HudServices::requestQuickSlot(uint8_t kind, uint8_t value, uint8_t slot) {
    ItemActionManager::instance().requestQuickSlot(kind, value, slot, false);
}

void HudServices::requestUseItem(uint8_t source, uint8_t slot) {
    ItemActionManager::instance().requestUseItem(source, slot);
}

void HudServices::requestUpgrade(const uint8_t (&record)[12]) {
    ItemActionManager::instance().requestUpgrade(record);
}

HudIcon HudServices::emoteIcon(int emote) {
    const EmoticonPanel* emotes = hudEmotes();
    if (!emotes) return {};
    const Vantrel::GUPoint at = emotes->getIconPosition(emote);
    return {GamePanel::uiAtlas(EmoticonPanel::NAME_ATLAS), at.x, at.y};
}

int HudServices::pickedEmote() const {
    const EmoticonPanel* emotes = hudEmotes();
    return emotes ? emotes->getPickedEmoticon() : -1;
}

void HudServices::clearPickedEmote() {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->clearPickedEmoticon();
}

void HudServices::setCurrentEmote(int emote) {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->setCurrentEmoticon(emote);
}

void HudServices::sendChatShortcut(int number) {
    if (EmoticonPanel* emotes = hudEmotes()) emotes->sendShortcut(number);
}

void HudServices::selectTacticalFromBar() {
    SkillUseController::instance().selectActiveSkill(SkillUseController::MODE_TACTICAL);
}

void HudServices::slotKey() {
    SkillUseController::instance().onSlotKey();
}

void HudServices::slotPress(int button) {
    SkillUseController::instance().onSlotPress(button);
}

bool HudServices::slotRelease(const SkillData* skill) {
    SkillUseController& controller = SkillUseController::instance();
    if (skill) controller.setTacticalSkill(skill);
    return controller.onSlotRelease();
}

bool HudServices::toggleInnerArt(bool on) {
    return SkillUseController::instance().toggleInnerArt(on);
}

bool HudServices::toggleLightness(bool on) {
    return SkillUseController::instance().toggleLightness(on);
}

bool HudServices::innerArtOn() const {
    const Actor* own = hudOwnActor();
    return own && own->info().innerArtSkill() != 0;
}

bool HudServices::lightnessOn() const {
    const Actor* own = hudOwnActor();
    return own && own->info().lightnessSkill() != 0;
}

int HudServices::actionState() const {
    const Actor* own = hudOwnActor();
    return own ? own->actionState() : Actor::STATE_NONE;
}

bool HudServices::dead() const {
    const Actor* own = hudOwnActor();
    return own && own->isDead();
}

bool HudServices::ownActorTargeted() const {
    const Actor* own = hudOwnActor();
    return own && findSkillTarget() == own;
}

void HudServices::targetOwnActor() {
    MainHandler* handler = hudMainHandler();
    const Actor* own = hudOwnActor();
    if (!handler || !own) return;
    handler->selectActor(own->getId(), own->getType());
    handler->setTarget(own->getId(), own->getType());
}

void HudServices::clearOwnTarget() {
    MainHandler* handler = hudMainHandler();
    if (!handler) return;
    handler->selectActor(0, 0);
    handler->setTarget(0, 0);
    if (const Actor* own = hudOwnActor()) MainHandler::forgetTarget(own->getId(), own->getType());
}

void HudServices::applyBattleMode(int mode) {
    Actor* own = hudOwnActor();
    if (!own) return;
    own->setBattleMode(mode);
    own->resetAction();
    own->playIdle();
}

void HudServices::sendAction(uint8_t action) {
    NetHandler::instance().sendAction(action);
}

void HudServices::openHelp(int column, const char* topicTitle) {
    InGameLinks::current().openHelp(column, topicTitle);
}

void HudServices::openRevival() {
    if (MainWindow* screen = MainWindow::existing())
        if (SurvivePanel* revival = screen->survivePanel()) revival->open(1, 0);
}

int32_t HudServices::petActorId() const {
    return SkillWindowLink::current().petActorId();
}

void HudServices::requestPetCommand(uint8_t command, int32_t actorId) {
    uint8_t record[8] = {command};
    RecordBytes::putI32(record, 4, actorId);
    SocialState::instance().requestPetCommand(record);
}

void HudServices::playLoop(uint32_t soundId) {
    if (SoundManager* sounds = SoundManager::existing()) sounds->play2D(1, static_cast<int>(soundId), true);
}

void HudServices::stopLoop(uint32_t soundId) {
    if (SoundManager* sounds = SoundManager::existing()) sounds->stop(1, static_cast<int>(soundId));
}

std::string hudPercentText(double percent) {
    const int n = std::snprintf(nullptr, 0, "%6.2f %%", percent);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%6.2f %%", percent);
    text.resize(static_cast<size_t>(n));
    return text;
}

HudTargetView HudServices::findTarget(int32_t id, uint8_t type) const {
    const Actor* actor = ActorManager::instance().findActor(id, type);
    return actor ? hudTargetView(*actor) : HudTargetView{};
}

HudTargetView hudTargetView(const Actor& actor) {
    HudTargetView view;
    const CharInfo& info = actor.info();
    view.found = true;
    view.life = info.outer();
    view.mobId = info.characterClass();
    view.taming = info.stage();
    const MobData* mob = findMob(view.mobId);
    view.name = std::string(mob ? mob->name() : info.name());
    if (view.taming != 0)
        if (const Actor* owner = ActorManager::instance().findActor(info.partyId(), 1))
            view.ownerName = std::string(owner->info().name());
    return view;
}
