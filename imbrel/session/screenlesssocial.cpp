/*
 * Serves the social replies when no window is there to show them. The first part does real work
 * through the program's shared objects: actors, sounds, effects, notices, the chat log and the
 * rebuilding of the player's figure. The second part stands in for the windows, mostly with empty
 * methods and "not found" answers, though party leadership, quest record checks and the status
 * signals still reach live objects. It keeps no state of its own, so each call looks its objects
 * up again.
 */
#include "imbrel/session/screenlesssocial.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/menulinks.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/questrules.h"
#include "imbrel/world/interfacesound.h"
#include "imbrel/world/soundmanager.h"

namespace {

// loopSound() and stopSound() must use the same class, since a sound is stopped by class and id
// together.
constexpr int SOCIAL_SOUND_CLASS = 1;

}  // namespace

// ---- The program's pieces ----

PlayerData& ScreenlessSocialServices::playerData() {
    return PlayerData::instance();
}

Actor* ScreenlessSocialServices::ownActor() {
    return localActor(playerData());
}

Actor* ScreenlessSocialServices::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

void ScreenlessSocialServices::playSound(uint32_t id) {
    interfaceSound().play2D(SOCIAL_SOUND_CLASS, id);
}

void ScreenlessSocialServices::loopSound(uint32_t id) {
    SoundManager::instance().play2D(SOCIAL_SOUND_CLASS, static_cast<int>(id), true);
}

void ScreenlessSocialServices::stopSound(uint32_t id) {
    SoundManager::instance().stop(SOCIAL_SOUND_CLASS, static_cast<int>(id));
}

void ScreenlessSocialServices::spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) {
    // The owner goes along as id and type, not as a pointer, so a delayed request holds no address
    // of an actor that rebuildOwnActor() may delete in the meantime.
    UserEffectSpawn spawn;
    spawn.templateId = effectId;
    spawn.ownerId = owner.getId();
    spawn.ownerType = owner.getType();
    spawn.delayMs = delayMs;
    spawn.scale = 1.0f;
    EffectLink::current().spawnUserXEffect(spawn);
}

void ScreenlessSocialServices::playSoundAt(Actor& actor, int32_t soundId) {
    ActorWorld::current().sounds().playAtActor(SOCIAL_SOUND_CLASS, soundId, &actor, false);
}

void ScreenlessSocialServices::showNotice(int code) {
    MessageNotifier::instance().showError(code);
}

void ScreenlessSocialServices::showPopupNotice(int code, uint32_t durationMs) {
    // Without an error panel the notice is dropped, not kept for later.
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(code, true, false, durationMs);
}

bool ScreenlessSocialServices::hasChatLog() {
    return hudLinks().chat != nullptr;
}

void ScreenlessSocialServices::addChatLine(const char* text, int channel, uint32_t colour) {
    // Checks the link itself, so callers need not ask hasChatLog() first; without a chat log the
    // line is lost.
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, channel, colour);
}

bool ScreenlessSocialServices::itemHeld() {
    return ItemHoldLink::current().isHoldingItem();
}

// Replaces the player's figure with one built from the current character data. False means nothing
// was changed: there was no own actor, or no new one could be made. After true, any pointer to the
// old actor is dead and must be fetched again through ownActor().
bool ScreenlessSocialServices::rebuildOwnActor() {
    Actor* old = ownActor();
    if (!old) return false;
    PlayerData& data = playerData();
    // The new actor is made while the old one still exists, because it needs the old one's world
    // and a failure must leave the old one in place.
    Actor* made =
        CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, data.info.data(), &old->world());
    // A job without a model: the old figure stays rather than leaving the player without an actor.
    if (!made) return false;
    // All state is carried over before the delete below. Keeping id and type the same lets lookups
    // by that pair, such as findActor(), go on naming the player.
    made->setId(old->getId());
    made->setType(old->getType());
    made->setFacing(old->facing());
    made->setPosition(old->getPosition());
    made->setWalkTarget(old->moveTarget().x, old->moveTarget().z);
    made->setLastTargetId(old->lastTargetId());
    made->setBlockKey(old->blockKey());
    // Must come before the delete, while the old actor can still be taken out of the map.
    ActorMap::detach(old);
    delete old;
    // Until this assignment data.actor still names the deleted object, so anything that looks up
    // the player's actor belongs after it.
    data.actor = made;
    ActorManager::instance().showActor(made);
    // These last steps run on the finished figure, with its position copied and data.actor already
    // pointing to it.
    made->updateCellIndex();
    made->attachJointEffects();
    return true;
}

void ScreenlessSocialServices::rebuildTrialBagGrid() {
    ItemActionManager::instance().buildTrialBagGrid();
}

// ---- No window ----

void ScreenlessSocialServices::hideNoticePopup() {}

bool ScreenlessSocialServices::socialWindowsBuilt() {
    return false;
}

bool ScreenlessSocialServices::isPartyLeader() {
    // Read from SocialState, so it can be true although partyLeaderId() returns 0 and no member
    // list is kept here.
    return SocialState::instance().leadsParty();
}

int32_t ScreenlessSocialServices::partyLeaderId() {
    return 0;
}

bool ScreenlessSocialServices::partyMemberName(int32_t, std::string&) {
    // The name string is left as the caller passed it, so it may be used only after a true result.
    return false;
}

// The array is taken by reference with its size in the type, so passing one of another length does
// not compile. The duel group, online states and quest records work the same way.
void ScreenlessSocialServices::setPartyMembers(const int32_t (&)[8]) {}

void ScreenlessSocialServices::removePartyMember(int32_t) {}

void ScreenlessSocialServices::clearPartyMembers() {}

void ScreenlessSocialServices::setPartyOpen(bool) {}

void ScreenlessSocialServices::clearPartySelection() {}

void ScreenlessSocialServices::updatePartyMember(const PartyMemberValues&) {}

void ScreenlessSocialServices::showCompactParty() {}

void ScreenlessSocialServices::showPartyRequest(const char*) {}

void ScreenlessSocialServices::hidePartyRequest() {}

void ScreenlessSocialServices::hidePlayerMenu() {}

void ScreenlessSocialServices::setDuelKind(int) {}

void ScreenlessSocialServices::setDuelGroup(const DuelGroupMember (&)[8]) {}

void ScreenlessSocialServices::setDuelAcceptQuestion(int32_t) {}

void ScreenlessSocialServices::showDuelWindow() {}

void ScreenlessSocialServices::hideDuelWindow() {}

void ScreenlessSocialServices::showPlayerInfo(int32_t) {}

void ScreenlessSocialServices::closeWindowsForInfo() {}

bool ScreenlessSocialServices::isBlocked(std::string_view) {
    // No block list is kept here, so every name counts as not blocked.
    return false;
}

int ScreenlessSocialServices::findListed(int, std::string_view) {
    // -1 cannot be a list position, so the name counts as absent from whichever list was asked
    // for.
    return -1;
}

void ScreenlessSocialServices::setFriendEntry(int, std::string_view, int) {}

void ScreenlessSocialServices::clearFriendEntry(int, std::string_view, int) {}

void ScreenlessSocialServices::refocusFriendName(int) {}

void ScreenlessSocialServices::clearFriendName() {}

void ScreenlessSocialServices::hideFriendDeleteConfirms() {}

void ScreenlessSocialServices::clearFriendSelection() {}

void ScreenlessSocialServices::setOnlineStates(const uint8_t (&)[30]) {}

void ScreenlessSocialServices::refreshSkillButton(const SkillData&) {}

void ScreenlessSocialServices::hideSkillConfirm() {}

void ScreenlessSocialServices::rebuildSkillWindow() {}

void ScreenlessSocialServices::clearPet() {}

void ScreenlessSocialServices::onQuestUpdate(const uint8_t (&)[40]) {}

const char* ScreenlessSocialServices::questUpdateMisfit(const uint8_t (&record)[40]) {
    // Decodes the record and checks it against the player's stored data, so a quest update is
    // still judged here although onQuestUpdate() does nothing with it.
    return QuestRules::misfit(playerData().store, QuestRules::readUpdate(record));
}

void ScreenlessSocialServices::hideNpcQuestDialogue() {}

void ScreenlessSocialServices::hideQuestGiveUp() {}

void ScreenlessSocialServices::closeWindowsForQuest() {}

void ScreenlessSocialServices::refreshStatus() {}

void ScreenlessSocialServices::setStatusBlink(bool on) {
    // Passed on rather than dropped, as with addStateIcon(): the menu has its own link, separate
    // from the social windows.
    MenuLink::current().setStatusBlink(on);
}

void ScreenlessSocialServices::addStateIcon(int kind) {
    MenuLink::current().addStateIcon(kind);
}

void ScreenlessSocialServices::openHelpTopic(const HelpData&) {}

void ScreenlessSocialServices::showDialog(int) {}
