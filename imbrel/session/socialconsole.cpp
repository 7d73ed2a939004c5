/*
 * Turns a typed "/social" line into one request on SocialState and, as a link in the chain of
 * social services, reports what the rules hand back. run() puts the console in front of the
 * services then current, splits the line into words and gives them to command(), which picks the
 * request. What follows comes in through the overridden methods: those that report print a line
 * first and then forward through next(). The party, friend and block lists are updated on every
 * such call, even while the built windows answer the questions, so they can take over whenever
 * socialWindowsBuilt() turns false. The rest forwards without a trace.
 */
#include "imbrel/session/socialconsole.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/consoleline.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesssocial.h"

namespace {

// run() compares this prefix and then cuts it off by its length, so the word can change here
// alone.
constexpr std::string_view SOCIAL_CONSOLE_WORD = "/social";
// Kind bytes of the NPC request record. npcRequest() relies on the order: kinds up to
// CONSOLE_NPC_FACTION go through the pending-request check, the quest kinds above it do not.
constexpr uint8_t CONSOLE_NPC_JOB = 0, CONSOLE_NPC_FACTION = 1;
constexpr uint8_t CONSOLE_QUEST_ACCEPT = 2, CONSOLE_QUEST_STEP = 3, CONSOLE_QUEST_GIVE_UP = 4;
constexpr uint8_t CONSOLE_DUEL_SINGLE = 1;

// Puts a space before every id and prints empty places as 0, so the output always has eight
// numbers: members 5 and 7 give " 5 7 0 0 0 0 0 0". A reader can count on the fixed width.
std::string consoleIds(const int32_t (&ids)[8]) {
    std::string s;
    for (int32_t id : ids) s += " " + std::to_string(id);
    return s;
}

}  // namespace

// Built on first use and kept until the program ends, which matters because run() leaves a pointer
// to the console with the social rules.
SocialConsole& SocialConsole::instance() {
    static SocialConsole console;
    return console;
}

// Looked up again on each call. If other services were installed over the console since its last
// line, calls made on it go to those; if it is still the current one, they go to the services it
// replaced.
SocialServices& SocialConsole::next() {
    SocialServices& current = socialServices();
    if (&current != this) return current;
    // Installed by hand rather than by a console line: nothing to pass on to but the screenless answers.
    static ScreenlessSocialServices screenless;
    // next_ stays null until run() has installed the console, so the fallback keeps the result a
    // valid reference.
    return next_ ? *next_ : screenless;
}

void SocialConsole::print(const std::string& line) {
    consolePrint(printer_, "social", line);
}

bool SocialConsole::run(std::string_view line, bool developerMode) {
    // Outside developer mode the line is left to the caller as chat, and nothing is installed.
    // substr() clamps its length, so a line shorter than the word simply compares unequal.
    if (!developerMode || line.substr(0, SOCIAL_CONSOLE_WORD.size()) != SOCIAL_CONSOLE_WORD) return false;
    // The word must end the line or be followed by a space: "/social show" is taken, "/socialize"
    // stays chat.
    if (line.size() > SOCIAL_CONSOLE_WORD.size() && line[SOCIAL_CONSOLE_WORD.size()] != ' ') return false;
    // The check keeps next_ from ever being set to the console itself, which would make every
    // forwarded call recurse without end. It also picks up services installed since the last line:
    // they become the new next_.
    if (&socialServices() != this) {
        next_ = &socialServices();
        setSocialServices(this);
    }
    std::istringstream in{std::string(line.substr(SOCIAL_CONSOLE_WORD.size()))};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // An unknown command is reported but still counts as taken, so a mistyped line does not go out
    // as chat. A bare "/social" gives no words and ends here too.
    if (!command(words))
        print("not a console command:" + std::string(line.substr(SOCIAL_CONSOLE_WORD.size())));
    return true;
}

bool SocialConsole::npcRequest(uint8_t kind, int32_t value) {
    // Quests are answered by 5/59, which ends no pending request: only job and faction requests,
    // whose 4/28 does, take the flag.
    if (kind <= CONSOLE_NPC_FACTION && MessageNotifier::instance().tryBeginRequest()) return false;
    // Byte 0 is the kind and the value starts at byte 4; the initialiser leaves the other bytes
    // zero.
    uint8_t record[12] = {kind};
    RecordBytes::putI32(record, 4, value);
    return NetHandler::instance().sendNpcRequest(record);
}

// False means the words match no command, and run() says so. A request that matched but was turned
// down still gives true, with "not sent" printed, so the two cases can be told apart in the
// output.
bool SocialConsole::command(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    SocialState& social = SocialState::instance();
    const std::string& verb = words[0];
    int32_t number = 0;
    // True only for exactly a verb and a number. The parse runs only with two words, so the quest
    // branch, which needs three, can fill the same variable later.
    const bool numbered = words.size() == 2 && consoleNumber(words[1], number);
    // Words were split at white space, so a name containing a space makes three words and matches
    // none of the friend commands.
    const std::string name = words.size() == 2 ? words[1] : std::string();
    const Actor* own = ownActor();
    // Without an own actor the id is 0, and "leave" and "info" pass that 0 on to SocialState.
    const int32_t self = own ? own->getId() : 0;
    bool sent = false;
    if (verb == "show" && words.size() == 1) {
        print(stateLine());
        return true;
    } else if (verb == "invite" && numbered) {
        social.setSelectedPlayerId(number);
        sent = social.requestPartyInvite(SocialState::KIND_REQUEST, number);
    } else if ((verb == "accept" || verb == "refuse") && words.size() == 1) {
        // The answer goes to the inviter SocialState remembers, which is why these commands take
        // no id.
        sent = social.requestPartyInvite(
            verb == "accept" ? SocialState::KIND_ACCEPT : SocialState::KIND_REFUSE, social.partyInviterId());
    } else if (verb == "leave" && words.size() == 1) {
        sent = social.requestPartyLeave(SocialState::LEAVE, self);
    } else if (verb == "expel" && numbered) {
        sent = social.requestPartyLeave(SocialState::EXPEL, number);
    } else if (verb == "lead" && numbered) {
        sent = social.requestPartyLeaderChange(0, number);
    } else if (verb == "duel" && numbered) {
        // Byte 0 is the request kind, the other player's id starts at byte 4 and byte 40 is the
        // kind of duel; the remaining bytes stay zero.
        uint8_t record[SocialState::DUEL_REQUEST_SIZE] = {SocialState::KIND_REQUEST};
        RecordBytes::putI32(record, 4, number);
        record[40] = CONSOLE_DUEL_SINGLE;
        social.setSelectedPlayerId(number);
        sent = social.requestDuel(record);
    } else if ((verb == "duelaccept" || verb == "duelrefuse") && words.size() == 1) {
        uint8_t record[SocialState::DUEL_REQUEST_SIZE] = {verb == "duelaccept" ? SocialState::KIND_ACCEPT
                                                                               : SocialState::KIND_REFUSE};
        RecordBytes::putI32(record, 4, social.duelRequesterId());
        // An answer repeats the duel kind SocialState holds, where a new request from the console
        // is always CONSOLE_DUEL_SINGLE.
        record[40] = social.duelKind();
        sent = social.requestDuel(record);
    } else if (verb == "info" && numbered) {
        sent = social.requestPlayerInfo(self, number);
    } else if ((verb == "friend" || verb == "block" || verb == "unfriend") && words.size() == 2) {
        // Byte 0 tells the edit apart: 0 adds a friend, 1 blocks, 2 is "unfriend".
        uint8_t record[SocialState::FRIEND_EDIT_SIZE] = {static_cast<uint8_t>(verb == "friend"  ? 0
                                                                              : verb == "block" ? 1
                                                                                                : 2)};
        // The name field holds 16 bytes and its NUL.
        RecordBytes::putText(record, 2, 17, RecordBytes::wholeCut(name, 16));
        sent = social.requestFriendEdit(record);
    } else if (verb == "friends" && words.size() == 1) {
        sent = social.requestFriendStatus();
    } else if (verb == "learn" && numbered && number >= 0 && number <= 255) {
        // The range test in the condition protects this cast: 256 would otherwise become index 0.
        // An index outside 0 to 255 falls through to the last branch and is reported as no
        // command.
        sent = social.requestSkillLearn(static_cast<uint8_t>(number));
    } else if ((verb == "job" || verb == "faction") && numbered) {
        sent = npcRequest(verb == "job" ? CONSOLE_NPC_JOB : CONSOLE_NPC_FACTION, number);
    } else if (verb == "quest" && words.size() == 3 && consoleNumber(words[2], number)) {
        const uint8_t kind = words[1] == "accept"   ? CONSOLE_QUEST_ACCEPT
                             : words[1] == "step"   ? CONSOLE_QUEST_STEP
                             : words[1] == "giveup" ? CONSOLE_QUEST_GIVE_UP
                                                    : 0;
        // 0 can mark an unknown word because the quest kinds start at 2; without this return it
        // would be sent as CONSOLE_NPC_JOB.
        if (kind == 0) return false;
        sent = npcRequest(kind, number);
    } else {
        return false;
    }
    print(verb + (sent ? " sent" : " not sent"));
    return true;
}

std::string SocialConsole::stateLine() {
    PlayerData& data = playerData();
    const Actor* own = ownActor();
    SocialState& social = SocialState::instance();
    // Each value follows its own label in a fixed order. Without an own actor the id reads 0 and
    // the model -1.
    std::string s = "state id " + std::to_string(own ? own->getId() : 0);
    s += " level " + std::to_string(data.info.level());
    s += " stage " + std::to_string(data.stats.statByte);
    s += " experience " + std::to_string(data.stats.statValue);
    s += " job " + std::to_string(data.info.characterClass());
    s += " model " + std::to_string(own ? own->info().characterClass() : -1);
    s += " party " + std::to_string(data.info.partyId());
    // These are the console's own eight places, even while the windows answer the rules'
    // questions.
    s += " members" + consoleIds(members_);
    s += " duel " + std::to_string(social.isInDuel() ? 1 : 0);
    s += " invited-by " + std::to_string(social.partyInviterId());
    // The requester is shown only while the request is meant for this player; otherwise the field
    // reads 0.
    s += " duel-from " + std::to_string(social.duelRequestForPlayer() ? social.duelRequesterId() : 0);
    return s;
}

// --- The stand-in windows ---

void SocialConsole::showNotice(int code) {
    print("notice " + std::to_string(code));
    next().showNotice(code);
}

void SocialConsole::addChatLine(const char* text, int channel, uint32_t colour) {
    print("chat " + std::to_string(channel) + " " + text);
    next().addChatLine(text, channel, colour);
}

// The in-game screen's social windows answer once they are built; before, the console's own lists.
bool SocialConsole::isPartyLeader() {
    if (next().socialWindowsBuilt()) return next().isPartyLeader();
    // An empty first place means no party, so the 0 test keeps an actor with id 0 from counting as
    // leader.
    const Actor* own = ownActor();
    // The party replies list the leader first.
    return own && members_[0] != 0 && members_[0] == own->getId();
}

int32_t SocialConsole::partyLeaderId() {
    // From the console's own list the answer is 0 when there is no party.
    return next().socialWindowsBuilt() ? next().partyLeaderId() : members_[0];
}

bool SocialConsole::partyMemberName(int32_t id, std::string& name) {
    if (next().socialWindowsBuilt()) return next().partyMemberName(id, name);
    // Searches the values from updatePartyMember(), not the id list, so a member is unknown until
    // its values have arrived. On false, name is left as the caller set it.
    for (const PartyMemberValues& v : values_) {
        if (v.actorId == id) {
            name = v.name;
            return true;
        }
    }
    return false;
}

void SocialConsole::setPartyMembers(const int32_t (&ids)[8]) {
    std::copy(std::begin(ids), std::end(ids), std::begin(members_));
    print("members" + consoleIds(members_));
    next().setPartyMembers(ids);
}

void SocialConsole::removePartyMember(int32_t id) {
    // Closes the gap and keeps the order, since the first place is read as the leader: removing 7
    // from 5 7 9 leaves 5 9 and then zeros.
    int32_t kept[8]{};
    int n = 0;
    for (int32_t m : members_)
        if (m != 0 && m != id) kept[n++] = m;
    std::copy(std::begin(kept), std::end(kept), std::begin(members_));
    print("members" + consoleIds(members_));
    next().removePartyMember(id);
}

void SocialConsole::clearPartyMembers() {
    std::fill(std::begin(members_), std::end(members_), 0);
    values_.clear();
    print("members" + consoleIds(members_));
    next().clearPartyMembers();
}

void SocialConsole::updatePartyMember(const PartyMemberValues& v) {
    // One entry is kept per actor id: a repeated update overwrites it in place, a new id is
    // appended.
    bool known = false;
    for (PartyMemberValues& kept : values_) {
        if (kept.actorId == v.actorId) {
            kept = v;
            known = true;
        }
    }
    if (!known) values_.push_back(v);
    print("member " + std::to_string(v.actorId) + " " + v.name + " job " + std::to_string(v.job) + " level " +
          std::to_string(v.level) + " outer " + std::to_string(v.outer) + "/" + std::to_string(v.maxOuter));
    next().updatePartyMember(v);
}

void SocialConsole::showPartyRequest(const char* text) {
    print("party request " + std::string(text));
    next().showPartyRequest(text);
}

void SocialConsole::setDuelAcceptQuestion(int32_t requesterId) {
    print("duel question " + std::to_string(requesterId));
    next().setDuelAcceptQuestion(requesterId);
}

void SocialConsole::showPlayerInfo(int32_t actorId) {
    print("info " + std::to_string(actorId));
    next().showPlayerInfo(actorId);
}

bool SocialConsole::isBlocked(std::string_view name) {
    if (next().socialWindowsBuilt()) return next().isBlocked(name);
    // List kind 1 is the block list, 0 the friend list.
    return !name.empty() && findListed(1, name) != -1;
}

int SocialConsole::findListed(int kind, std::string_view name) {
    if (next().socialWindowsBuilt()) return next().findListed(kind, name);
    const std::vector<std::string>& list = kind == 0 ? friends_ : blocks_;
    // The index returned is the slot number that setFriendEntry() and clearFriendEntry() take.
    // Cleared slots hold empty strings, so an empty name must never match.
    for (size_t i = 0; i < list.size(); ++i)
        if (!name.empty() && list[i] == name) return static_cast<int>(i);
    return -1;
}

void SocialConsole::setFriendEntry(int kind, std::string_view name, int slot) {
    std::vector<std::string>& list = kind == 0 ? friends_ : blocks_;
    // A slot outside the list changes nothing here, yet the call is still printed and passed on.
    // The list never grows.
    if (slot >= 0 && static_cast<size_t>(slot) < list.size()) list[static_cast<size_t>(slot)] = name;
    print("listed " + std::to_string(kind) + " " + std::string(name) + " " + std::to_string(slot));
    next().setFriendEntry(kind, name, slot);
}

void SocialConsole::clearFriendEntry(int kind, std::string_view name, int slot) {
    std::vector<std::string>& list = kind == 0 ? friends_ : blocks_;
    // The slot is emptied rather than erased, so the entries after it keep their numbers.
    if (slot >= 0 && static_cast<size_t>(slot) < list.size()) list[static_cast<size_t>(slot)].clear();
    print("unlisted " + std::to_string(kind) + " " + std::string(name) + " " + std::to_string(slot));
    next().clearFriendEntry(kind, name, slot);
}

void SocialConsole::setOnlineStates(const uint8_t (&states)[30]) {
    std::string s = "online ";
    // The states are characters: only '1' prints as 1, while any other byte, the number 1
    // included, prints as 0.
    for (uint8_t c : states) s += c == '1' ? '1' : '0';
    print(s);
    next().setOnlineStates(states);
}

void SocialConsole::onQuestUpdate(const uint8_t (&record)[40]) {
    // The quest number is the 16-bit value at byte 28, its state the single byte at 26.
    print("quest " + std::to_string(RecordBytes::i16(record, 28)) + " state " + std::to_string(record[26]));
    // The journal still applies it: the console only watches.
    next().onQuestUpdate(record);
}

void SocialConsole::showDialog(int id) {
    print("dialog " + std::to_string(id));
    next().showDialog(id);
}

void SocialConsole::spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) {
    print("effect " + std::to_string(effectId) + " on " + std::to_string(owner.getId()));
    next().spawnEffect(owner, effectId, delayMs);
}

// --- Passed on ---

PlayerData& SocialConsole::playerData() {
    // command() and stateLine() also read the player through these forwards, so they see the same
    // data as the rules.
    return next().playerData();
}

Actor* SocialConsole::ownActor() {
    return next().ownActor();
}

Actor* SocialConsole::findActor(int32_t id, uint8_t type) {
    return next().findActor(id, type);
}

void SocialConsole::playSound(uint32_t id) {
    next().playSound(id);
}

void SocialConsole::loopSound(uint32_t id) {
    next().loopSound(id);
}

void SocialConsole::stopSound(uint32_t id) {
    next().stopSound(id);
}

void SocialConsole::playSoundAt(Actor& actor, int32_t soundId) {
    next().playSoundAt(actor, soundId);
}

void SocialConsole::showPopupNotice(int code, uint32_t durationMs) {
    next().showPopupNotice(code, durationMs);
}

void SocialConsole::hideNoticePopup() {
    next().hideNoticePopup();
}

bool SocialConsole::hasChatLog() {
    return next().hasChatLog();
}

bool SocialConsole::itemHeld() {
    return next().itemHeld();
}

bool SocialConsole::rebuildOwnActor() {
    return next().rebuildOwnActor();
}

void SocialConsole::rebuildTrialBagGrid() {
    next().rebuildTrialBagGrid();
}

bool SocialConsole::socialWindowsBuilt() {
    // Asked anew for every question, so the change between the windows' answers and the console's
    // lists needs no call to the console.
    return next().socialWindowsBuilt();
}

void SocialConsole::setPartyOpen(bool open) {
    next().setPartyOpen(open);
}

void SocialConsole::clearPartySelection() {
    next().clearPartySelection();
}

void SocialConsole::showCompactParty() {
    next().showCompactParty();
}

void SocialConsole::hidePartyRequest() {
    next().hidePartyRequest();
}

void SocialConsole::hidePlayerMenu() {
    next().hidePlayerMenu();
}

void SocialConsole::setDuelKind(int kind) {
    next().setDuelKind(kind);
}

void SocialConsole::setDuelGroup(const DuelGroupMember (&members)[8]) {
    next().setDuelGroup(members);
}

void SocialConsole::showDuelWindow() {
    next().showDuelWindow();
}

void SocialConsole::hideDuelWindow() {
    next().hideDuelWindow();
}

void SocialConsole::closeWindowsForInfo() {
    next().closeWindowsForInfo();
}

void SocialConsole::refocusFriendName(int kind) {
    next().refocusFriendName(kind);
}

void SocialConsole::clearFriendName() {
    next().clearFriendName();
}

void SocialConsole::hideFriendDeleteConfirms() {
    next().hideFriendDeleteConfirms();
}

void SocialConsole::clearFriendSelection() {
    next().clearFriendSelection();
}

void SocialConsole::refreshSkillButton(const SkillData& skill) {
    next().refreshSkillButton(skill);
}

void SocialConsole::hideSkillConfirm() {
    next().hideSkillConfirm();
}

void SocialConsole::rebuildSkillWindow() {
    next().rebuildSkillWindow();
}

void SocialConsole::clearPet() {
    next().clearPet();
}

const char* SocialConsole::questUpdateMisfit(const uint8_t (&record)[40]) {
    // The text belongs to the services that answered; it is handed back unchanged and not printed.
    return next().questUpdateMisfit(record);
}

void SocialConsole::hideNpcQuestDialogue() {
    next().hideNpcQuestDialogue();
}

void SocialConsole::hideQuestGiveUp() {
    next().hideQuestGiveUp();
}

void SocialConsole::closeWindowsForQuest() {
    next().closeWindowsForQuest();
}

void SocialConsole::refreshStatus() {
    next().refreshStatus();
}

void SocialConsole::setStatusBlink(bool on) {
    next().setStatusBlink(on);
}

void SocialConsole::addStateIcon(int kind) {
    next().addStateIcon(kind);
}

void SocialConsole::openHelpTopic(const HelpData& topic) {
    next().openHelpTopic(topic);
}
