/*
 * Turns a chat line starting with a slash into a game action. process() splits off the first word,
 * looks up its command number and passes it either to tryEmoticon() or to run(). Every effect goes
 * through the TextCommandLinks that current() picks at that moment, so the command logic touches
 * no window or manager itself. ScreenlessTextCommandLinks is the fallback: it works on the
 * session's own state and does nothing for the actions that need a window.
 */
#include "imbrel/screen/textcommand.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/textcommands.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/interfacesound.h"

namespace {
// Neither pointer is owned here. The installed object has to outlive its use, or be replaced by
// null first.
TextCommandLinks* programTextCommandLinks = nullptr;
TextCommandLinks* overridingTextCommandLinks = nullptr;
constexpr uint8_t COMMAND_PLAYER_TYPE = 1;
}  // namespace

void ScreenlessTextCommandLinks::showNotice(int code) {
    MessageNotifier::instance().showError(code);
}

// The name is looked up among the registered actors of the player type only, so an NPC with the
// same name is not taken. An empty name finds nobody.
std::optional<NamedPlayer> ScreenlessTextCommandLinks::findPlayer(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const Actor* actor = ActorManager::instance().findActorByName(name, COMMAND_PLAYER_TYPE);
    if (actor == nullptr) return std::nullopt;
    return NamedPlayer{static_cast<uint32_t>(actor->getId()), actor->info().partyId()};
}

// Gives 0 while there is no local actor. The party id below comes from the player data instead and
// does not depend on that actor.
uint32_t ScreenlessTextCommandLinks::selfId() {
    const Actor* own = localActor(PlayerData::instance());
    return own ? static_cast<uint32_t>(own->getId()) : 0;
}

bool ScreenlessTextCommandLinks::isPartyLeader() {
    return socialServices().isPartyLeader();
}

int32_t ScreenlessTextCommandLinks::selfPartyId() {
    return PlayerData::instance().info.partyId();
}

void ScreenlessTextCommandLinks::play2D(int soundClass, uint32_t id) {
    interfaceSound().play2D(soundClass, id);
}

void ScreenlessTextCommandLinks::follow(uint32_t id, uint8_t type) {
    PlayerData::instance().setFollowTarget(id, type);
}

// An index without an entry gives an empty word, which can't match in tryEmoticon() because the
// line there starts with a slash.
std::string ScreenlessTextCommandLinks::emoteWord(int index) {
    const CharacterDataTable::Emote* emote = CharacterDataTable::instance().emote(index);
    return emote ? emote->word : std::string();
}

void ScreenlessTextCommandLinks::sendEmote(int index) {
    NetHandler::instance().sendAction(static_cast<uint8_t>(index));
}

void ScreenlessTextCommandLinks::selectForSocial(uint32_t id) {
    SocialState::instance().setSelectedPlayerId(static_cast<int32_t>(id));
}

// The links take the id first and the kind second; SocialState takes them the other way round,
// here and in requestPartyLeave().
void ScreenlessTextCommandLinks::requestPartyInvite(uint32_t id, int kind) {
    SocialState::instance().requestPartyInvite(static_cast<uint8_t>(kind), static_cast<int32_t>(id));
}

void ScreenlessTextCommandLinks::requestPartyLeave(uint32_t id, int kind) {
    SocialState::instance().requestPartyLeave(static_cast<uint8_t>(kind), static_cast<int32_t>(id));
}

void ScreenlessTextCommandLinks::requestLeaderChange(uint32_t id) {
    SocialState::instance().requestPartyLeaderChange(0, static_cast<int32_t>(id));
}

void ScreenlessTextCommandLinks::requestDuelInfo(uint32_t id) {
    SocialState::instance().requestDuelInfo(static_cast<int32_t>(id));
}

bool ScreenlessTextCommandLinks::itemHeld() {
    return ItemActionManager::instance().isHoldingItem();
}

void ScreenlessTextCommandLinks::recordPartyTarget(uint32_t id) {
    SocialState::instance().setLastTargetedPlayer(static_cast<int32_t>(id));
}

// An id of 0 stands for no target yet, so callers get an empty optional rather than a player 0.
std::optional<uint32_t> ScreenlessTextCommandLinks::partyTarget() {
    const int32_t id = SocialState::instance().lastTargetedPlayer();
    if (id == 0) return std::nullopt;
    return static_cast<uint32_t>(id);
}

// Without the game windows there is no chat line, stall, storage, side, duel or friend window to
// reach: no window is shown and what one would do does not happen.
void ScreenlessTextCommandLinks::sendChat(int, std::string_view) {}

// False lets run() pass its first stall check, so without windows command 7 still plays its sound
// unless an item is held, and then nothing opens.
bool ScreenlessTextCommandLinks::stallOrStorageVisible() {
    return false;
}

void ScreenlessTextCommandLinks::closeSideWindows() {}

void ScreenlessTextCommandLinks::beginStall() {}

void ScreenlessTextCommandLinks::showDuelQuestion(uint32_t) {}

void ScreenlessTextCommandLinks::toggleFriendWindow() {}

void ScreenlessTextCommandLinks::setFriendNameInput(std::string_view) {}

void ScreenlessTextCommandLinks::showBlockList() {}

void ScreenlessTextCommandLinks::setBlockNameInput(std::string_view) {}

void ScreenlessTextCommandLinks::setPendingFriendName(std::string_view) {}

void ScreenlessTextCommandLinks::showFriendDeleteConfirm() {}

void ScreenlessTextCommandLinks::showBlockDeleteConfirm() {}

// The override wins over the program's links, and the screenless ones serve when both are null.
// Installing null as the override therefore brings the program's links back.
TextCommandLinks& TextCommandLinks::current() {
    static ScreenlessTextCommandLinks screenless;
    if (overridingTextCommandLinks) return *overridingTextCommandLinks;
    return programTextCommandLinks ? *programTextCommandLinks : screenless;
}

void TextCommandLinks::installProgram(TextCommandLinks* links) {
    programTextCommandLinks = links;
}

void TextCommandLinks::install(TextCommandLinks* links) {
    overridingTextCommandLinks = links;
}

TextCommand& TextCommand::instance() {
    static TextCommand command;
    return command;
}

// False means the line was not consumed as a command. An unknown word still counts as consumed,
// after a notice. For "/ab c  d" the word is "/ab", slash included, and the arguments are "c  d";
// with no space the arguments are empty.
bool TextCommand::process(std::string_view line) {
    if (line.empty() || line.front() != '/') return false;
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // Everything after the first space, further spaces included.
    const std::string_view arguments =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const TextCommandData* command = findTextCommand(word);
    if (!command) {
        TextCommandLinks::current().showNotice(NOTICE_UNKNOWN_WORD);
        return true;
    }
    const int32_t number = command->number();
    // Emote commands match on the whole line, not on the number, so text after the word normally
    // makes the result false.
    if (number >= 18 && number <= 29) return tryEmoticon(line);
    run(number, arguments);
    return true;
}

// Sends the table index of the first emote whose word equals the line, not the command number that
// led here.
bool TextCommand::tryEmoticon(std::string_view line) {
    if (line.empty() || line.front() != '/') return false;
    TextCommandLinks& links = TextCommandLinks::current();
    for (int i = 0; i < EMOTE_COUNT; ++i) {
        if (links.emoteWord(i) == line) {
            links.sendEmote(i);
            return true;
        }
    }
    return false;
}

// Checks for commands 9 and 10, with one notice per refusal. In party 5, a target of party 7 gives
// the other-party notice even to a leader. Without a party (id 0) the first test is skipped, and
// the player gets the same notice as a member who does not lead.
bool TextCommand::mayManageMember(const NamedPlayer& target) {
    TextCommandLinks& links = TextCommandLinks::current();
    const int32_t party = links.selfPartyId();
    if (party != 0 && target.partyId != party) {
        links.showNotice(NOTICE_OTHER_PARTY);
        return false;
    }
    if (party == 0 || !links.isPartyLeader()) {
        links.showNotice(NOTICE_NO_PARTY_LEAD);
        return false;
    }
    return true;
}

// Works in two stages: the first switch handles commands that need no named player, the second
// those that do. Commands 11 and 12 return in the first, so they never reach the name lookup
// although they lie within 8 to 17.
void TextCommand::run(int32_t number, std::string_view arguments) {
    TextCommandLinks& links = TextCommandLinks::current();
    switch (number) {
        case 1:
            links.sendChat(CHAT_TAB_PARTY, arguments);
            return;
        case 2:
        case 3:
        case 5:
        case 6:
            links.showNotice(NOTICE_NOT_AVAILABLE);
            return;
        case 4:
            links.sendChat(CHAT_TAB_WHISPER, arguments);
            return;
        case 7:
            // An open stall or storage ends the command silently; only a held item gives a notice.
            // Both tests come before the sound and before any window is closed, so a refused
            // command changes nothing.
            if (links.stallOrStorageVisible()) return;
            if (links.itemHeld()) {
                links.showNotice(NOTICE_ITEM_HELD);
                return;
            }
            links.play2D(STALL_SOUND_CLASS, STALL_SOUND_ID);
            links.closeSideWindows();
            links.beginStall();
            return;
        case 11:
            if (links.selfPartyId() == 0) {
                links.showNotice(NOTICE_NO_PARTY_LEAD);
                return;
            }
            // Leaving is the player's own id with kind 0; command 9 uses the same request with
            // another member's id and kind 1.
            links.requestPartyLeave(links.selfId(), 0);
            return;
        case 12: {
            if (links.selfPartyId() == 0) {
                links.showNotice(NOTICE_NO_PARTY_LEAD);
                return;
            }
            // Follows the player last recorded as party target, which commands 9 and 10 set. With
            // no target, or the player as target, nothing happens.
            std::optional<uint32_t> target = links.partyTarget();
            if (target && *target != links.selfId()) links.follow(*target, 1);
            return;
        }
        default:
            break;
    }
    // Numbers outside 8 to 17 do nothing here, yet process() still reports the line as handled.
    if (number < 8 || number > 17) return;
    // The rest name a player in view; a name nobody in view has does nothing.
    std::optional<NamedPlayer> target = links.findPlayer(arguments);
    if (!target) return;
    switch (number) {
        case 8:
            links.selectForSocial(target->id);
            links.requestPartyInvite(target->id, 2);
            return;
        case 9:
            if (!mayManageMember(*target)) return;
            links.recordPartyTarget(target->id);
            links.requestPartyLeave(target->id, 1);
            return;
        case 10:
            if (!mayManageMember(*target)) return;
            links.recordPartyTarget(target->id);
            links.requestLeaderChange(target->id);
            return;
        case 13:
            // Within a party the duel information is requested first; a player without one gets
            // the duel question straight away.
            links.selectForSocial(target->id);
            if (links.selfPartyId() != 0)
                links.requestDuelInfo(target->id);
            else
                links.showDuelQuestion(target->id);
            return;
        case 14:
            // The window is toggled before the name is put in its input. The typed text goes
            // there, but the lookup above still requires that player to be in view.
            links.toggleFriendWindow();
            links.setFriendNameInput(arguments);
            return;
        case 15:
            // Both the id and the typed name are stored before the confirmation shows, so it never
            // appears with those of an earlier command. Command 17 keeps the same order for the
            // block list.
            links.selectForSocial(target->id);
            links.setPendingFriendName(arguments);
            links.showFriendDeleteConfirm();
            return;
        case 16:
            links.toggleFriendWindow();
            links.showBlockList();
            links.setBlockNameInput(arguments);
            return;
        case 17:
            links.selectForSocial(target->id);
            links.setPendingFriendName(arguments);
            links.showBlockDeleteConfirm();
            return;
        default:
            return;
    }
}
