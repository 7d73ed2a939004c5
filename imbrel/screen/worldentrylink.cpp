#include "imbrel/screen/worldentrylink.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mappanels.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/timepanel.h"
#include "imbrel/session/skillusecontroller.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/soundmanager.h"

using Vantrel::Vec3;

ActorManager& GameWorldEntryLink::registry() const {
    return registry_ ? *registry_ : ActorManager::instance();
}

ActorWorld& GameWorldEntryLink::actorWorld() const {
    return actorWorld_ ? *actorWorld_ : registryActorWorld();
}

PlayerData& GameWorldEntryLink::data() const {
    return data_ ? *data_ : PlayerData::instance();
}

SkillUseController& GameWorldEntryLink::controller() const {
    return controller_ ? *controller_ : SkillUseController::instance();
}

Actor* GameWorldEntryLink::actor() const {
    return localActor(data());
}

bool GameWorldEntryLink::actorAlive() const {
    const Actor* own = actor();
    return own && own->lifeFlag() != 0;
}

float GameWorldEntryLink::actorX() const {
    const Actor* own = actor();
    return own ? own->getPosition().x : 0.0f;
}

float GameWorldEntryLink::actorZ() const {
    const Actor* own = actor();
    return own ? own->getPosition().z : 0.0f;
}

bool GameWorldEntryLink::isLocalActor(int32_t id, int32_t type) const {
    const Actor* own = actor();
    return own && own->getId() == id && static_cast<int32_t>(own->getType()) == type;
}

bool GameWorldEntryLink::createLocalActor(int32_t id) {
    Actor* made =
        CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, data().info.data(), &actorWorld());
    if (!made) return false;
    made->setId(id);
    if (Actor* old = actor()) {
        ActorMap::detach(old);
        delete old;
    }
    data().actor = made;
    return true;
}

bool GameWorldEntryLink::lightnessOn() const {
    const Actor* own = actor();
    return own && own->info().lightnessSkill() != 0;
}

int GameWorldEntryLink::quickLightnessSkill() const {
    const uint8_t index = SkillWindowLink::current().findLightnessSkill();
    return index == SkillWindowLink::NO_SKILL ? -1 : index;
}

void GameWorldEntryLink::resetToIdle() {
    if (Actor* own = actor()) {
        own->resetAction();
        own->playIdle();
    }
}

void GameWorldEntryLink::standUp() {
    if (Actor* own = actor()) {
        own->setActionState(Actor::STATE_IDLE);
        own->setLifeFlag(1);
        own->setLastTargetId(-1);
    }
    // The death stopped the attacks but kept the target: the player stood up and, in battle stance,
    // went on striking the monster that felled him (or walked back to it) without a click. A revived
    // player starts with no target and no attack of his own.
    SkillUseController& skills = controller();
    skills.setTarget(0, 0);
    skills.clearAutomaticWalkingAndChain();
    data().stopFollow();
}

void GameWorldEntryLink::placeActor(float x, float z) {
    if (Actor* own = actor()) {
        own->setPosition(Vec3(x, 0.0f, z));
        own->info().setPosition(x, z);
    }
}

void GameWorldEntryLink::updateActorCells(float x, float z) {
    if (Actor* own = actor()) {
        own->setBlockKey(ActorMap::blockKey(x, z));
        own->setCellIndex(ActorMap::cellIndex(x, z));
    }
}

void GameWorldEntryLink::setActorEnergy(int16_t outer, int16_t inner) {
    if (Actor* own = actor()) {
        own->info().setOuter(outer);
        own->info().setInner(inner);
    }
}

void GameWorldEntryLink::showActor() {
    Actor* own = actor();
    if (!own) return;
    // Shown once: the map keeps the actor across a re-entry's clear, and a second entry would draw it
    // twice.
    ActorMap::detach(own);
    registry().showActor(own);
}

void GameWorldEntryLink::attachJointEffects() {
    if (Actor* own = actor()) own->attachJointEffects();
}

void GameWorldEntryLink::spawnActorEffect(int32_t effectId, uint32_t delayMs) {
    const Actor* own = actor();
    if (!own) return;
    UserEffectSpawn spawn;
    spawn.templateId = effectId;
    spawn.ownerId = own->getId();
    spawn.ownerType = Actor::TYPE_PLAYER;
    spawn.delayMs = delayMs;
    EffectLink::current().spawnUserXEffect(spawn);
}

void GameWorldEntryLink::playActorSound(int32_t soundId, int soundClass) {
    if (const Actor* own = actor()) actorWorld().sounds().playAtActor(soundClass, soundId, own, false);
}

// The controller decides whether the walk was one toward a target out of reach; the actor's attack
// target follows its answer.
void GameWorldEntryLink::onArrived() {
    SkillUseController& skills = controller();
    const bool attack = skills.startAttackOnArrival();
    if (Actor* own = actor()) own->setLastTargetId(attack ? skills.targetId() : -1);
}

void GameWorldEntryLink::setClickMoveMode(int mode) {
    data().pendingAction = static_cast<uint32_t>(mode);
}

void GameWorldEntryLink::clearActors() {
    registry().clear();
    registry().resetMap();
    // The gauge's monster went with the rest; until the pointer next moves over the world (which
    // hides it and shows what lies under it) it would go on showing a monster no longer there.
    if (MopGagePanel* gauge = MainWindow::existingPart(&MainWindow::mopGagePanel)) gauge->setVisible(false);
}

void GameWorldEntryLink::clearEffects() {
    EffectManager::instance().clearEffects();
}

void GameWorldEntryLink::sendPassiveSkills() {
    SocialState::instance().sendPassiveSkills();
}

void GameWorldEntryLink::endDuel() {
    ScreenServices& services = ScreenServices::current();
    if (services.isInDuel()) services.endDuel();
}

void GameWorldEntryLink::setTime(int32_t year, int month, int day, int hour) {
    MainWindow* screen = MainWindow::existing();
    if (TimePanel* clock = screen ? screen->timePanel() : nullptr) clock->setTime(year, month, day, hour);
}

void GameWorldEntryLink::openHelpTopic(const HelpData& topic) {
    InGameLinks::current().openHelpTopic(topic);
}

void GameWorldEntryLink::removeReviveIcon() {
    if (DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu))
        menu->removeStateIcon(DefaultMenu::STATE_REVIVAL);
}

void GameWorldEntryLink::resetWorldMap() {
    if (TotalMapPanel* map = MainWindow::existingPart(&MainWindow::totalMapPanel)) map->resetView();
}
