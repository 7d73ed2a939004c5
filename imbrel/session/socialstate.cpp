// The social rules' state, requests and checks; the reply operations are in socialreplies.cpp.
#include "imbrel/session/socialstate.h"

#include <algorithm>
#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemlinks.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesssocial.h"
#include "platform/pclock.h"
#include "tovask/tlog.h"

namespace {

constexpr int SOCIAL_PLAYER_TYPE = 1;
constexpr int NOTICE_REQUEST_WAIT = 800, NOTICE_DUEL_WAIT = 820;
constexpr uint32_t REQUEST_WAIT_MS = 8000;

// A console's or a test's over the program's.
SocialServices* installedSocialServices = nullptr;
SocialServices* programSocialSlot = nullptr;

// Writes four bytes with no bounds check; the caller's record must reach at least offset + 4.
void putSocialId(uint8_t* record, size_t offset, int32_t id) {
    RecordBytes::putI32(record, offset, id);
}

}  // namespace

// Picks the services afresh on each call: those set by setSocialServices first, then the
// program's, then a built-in screenless set, so a reference always comes back. Neither pointer is
// freed here; whoever installs one owns it and has to take it out before destroying it.
SocialServices& socialServices() {
    static ScreenlessSocialServices screenless;
    if (installedSocialServices) return *installedSocialServices;
    return programSocialSlot ? *programSocialSlot : screenless;
}

void installProgramSocialServices(SocialServices* services) {
    programSocialSlot = services;
}

// Null takes the override away, and the program's services answer again.
void setSocialServices(SocialServices* services) {
    installedSocialServices = services;
}

// --- The screenless main handler's answers that read the social state ---

void ScreenlessMainHandlerServices::setLastTargetedPlayer(int32_t id) {
    SocialState::instance().setLastTargetedPlayer(id);
}

void ScreenlessMainHandlerServices::setSelectedPlayer(int32_t id) {
    SocialState::instance().setSelectedPlayerId(id);
}

// --- State ---

SocialState& SocialState::instance() {
    // The program's social state answers the attack rules' question which players the duel lists.
    static SocialState& state = []() -> SocialState& {
        static SocialState made;
        // Runs once, on the first call of instance(); until then the attack rules have no link to
        // this state. The object is static, so the pointer handed over stays good while the
        // program runs.
        SocialTargetLink::installProgram(&made);
        return made;
    }();
    return state;
}

// Forgets the selection, the last duel reply and the duel flag only. The party lists and the group
// duel reply stay, and unlike endDuel it calls no services, so no sound is stopped.
void SocialState::reset() {
    selectedPlayer_ = 0;
    std::memset(duelReply_, 0, sizeof duelReply_);
    inDuel_ = 0;
}

// The common end for a duel refused, finished or given up without the message going out. It may
// run when no duel is on, as after a refused request, and then just clears the same fields again.
void SocialState::endDuel() {
    SocialServices& s = socialServices();
    selectedPlayer_ = 0;
    std::memset(duelReply_, 0, sizeof duelReply_);
    std::memset(groupDuelReply_, 0, sizeof groupDuelReply_);
    s.setDuelKind(1);
    inDuel_ = 0;
    // Only the duel result used to stop the music: a duel ended any other way looped it for ever.
    s.stopSound(DUEL_MUSIC);
}

// The party id in the player data decides, not the member list or the actor, so the answer holds
// even before the player has an actor.
bool SocialState::inParty() const {
    return socialServices().playerData().info.partyId() != 0;
}

// 0 means there is no actor yet. Empty list slots are 0 too, so callers test for 0 before they
// compare.
int32_t SocialState::ownId() const {
    const Actor* own = socialServices().ownActor();
    return own ? own->getId() : 0;
}

// Reads the last invitation reply that was kept. Any kind of successful reply is kept, while
// refused and misfitting ones leave the earlier one in place.
int32_t SocialState::partyInviterId() const {
    return RecordBytes::i32(partyReply_, 52);
}

// 0 once reset or endDuel has wiped the kept reply.
int32_t SocialState::duelRequesterId() const {
    return RecordBytes::i32(duelReply_, 52);
}

// Equal ids at 4 and 12 mark the copy sent to the player being asked. Where they differ, applyDuel
// only closes the player menu.
bool SocialState::duelRequestForPlayer() const {
    return duelReply_[10] == KIND_REQUEST &&
           RecordBytes::i32(duelReply_, 4) == RecordBytes::i32(duelReply_, 12);
}

// Tells whether a player is on the other side of the running duel. The party's own members are
// ruled out before the reply is searched, so a team-mate named among the participants is no
// opponent. With members 5 and 6 and opponent 9, id 6 gives false and 9 gives true. Id 0 is
// refused first because it would match an empty slot.
bool SocialState::listsPlayer(int32_t id) const {
    if (!inDuel_ || id == 0 || id == ownId()) return false;
    for (int32_t member : members_) {
        if (member == id) return false;
    }
    if (RecordBytes::i32(duelReply_, 12) == id) return true;
    const std::array<int32_t, MEMBERS> participants = duelParticipants();
    return std::find(participants.begin(), participants.end(), id) != participants.end();
}

int32_t SocialState::duelOpponentId() const {
    return inDuel_ ? RecordBytes::i32(duelReply_, 12) : 0;
}

// The first slot of the member list is the leader's. The test for 0 matters when the list has been
// cleared: a player without an actor would otherwise equal the empty slot and seem to lead.
bool SocialState::leadsParty() const {
    const int32_t own = ownId();
    return own != 0 && members_[0] == own;
}

// Participant ids follow each other from byte 16, so slot 3 is read at 28. Without a duel all
// slots are 0, and a caller has to skip zeros.
std::array<int32_t, SocialState::MEMBERS> SocialState::duelParticipants() const {
    std::array<int32_t, MEMBERS> ids{};
    if (!inDuel_) return ids;
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = RecordBytes::i32(duelReply_, 16 + 4 * i);
    return ids;
}

// On false the caller's id is left as it was.
bool SocialState::selectedPlayer(int32_t& id) const {
    if (selectedPlayer_ == 0) return false;
    id = selectedPlayer_;
    return true;
}

bool SocialState::visitedStallSeller(int32_t& id) const {
    const int32_t seller = ItemActionManager::instance().visitedStallSeller();
    if (seller == 0) return false;
    id = seller;
    return true;
}

// --- Checks ---

int SocialState::checkPartyJoin(uint8_t kind, int32_t target) const {
    // Gives ALLOWED or the number of the notice to show, and the first failing test decides.
    // Level, leadership, presence and blocking matter only for a new request; an answer to an
    // invitation is held to the duel rule alone, and its target is not looked up.
    SocialServices& s = socialServices();
    if (kind == KIND_REQUEST) {
        // 828 concerns the player's own level, 829 further down the other player's.
        if (s.playerData().info.level() < INVITE_LEVEL) return 828;
        if (inParty() && !s.isPartyLeader()) return 806;
        Actor* other = s.findActor(target, SOCIAL_PLAYER_TYPE);
        if (!other) return 807;
        if (other->info().level() < INVITE_LEVEL) return 829;
        if (s.isBlocked(other->info().name())) return 2;
    }
    if (inParty() && isInDuel()) return 839;
    return ALLOWED;
}

// Anyone may leave, but only the leader may expel, and neither is allowed during a duel. Both
// tests need a party, so outside one the answer is ALLOWED.
int SocialState::checkPartyLeave(uint8_t kind) const {
    if (kind == EXPEL && inParty() && !socialServices().isPartyLeader()) return 806;
    if (inParty() && isInDuel()) return 838;
    return ALLOWED;
}

int SocialState::checkLeaderChange(uint8_t flag) const {
    if (flag == 0 && inParty() && !socialServices().isPartyLeader()) return 806;
    if (inParty() && isInDuel()) return 843;
    return ALLOWED;
}

// requestDuel runs this for every kind of record, answers included, so the other player has to be
// present for those too. Inside a party only the leader passes.
int SocialState::checkDuel(int32_t target) const {
    SocialServices& s = socialServices();
    if (s.playerData().info.level() < DUEL_LEVEL) return 828;
    Actor* other = s.findActor(target, SOCIAL_PLAYER_TYPE);
    if (!other) return 807;
    if (other->info().level() < DUEL_LEVEL) return 829;
    if (inParty() && !s.isPartyLeader()) return 832;
    if (s.isBlocked(other->info().name())) return 2;
    return ALLOWED;
}

int SocialState::checkPlayerInfo(int32_t target) const {
    SocialServices& s = socialServices();
    Actor* other = s.findActor(target, SOCIAL_PLAYER_TYPE);
    if (!other) return 3;
    if (s.isBlocked(other->info().name())) return 2;
    return ALLOWED;
}

// Kinds 0 and 1 add to the list of the same number and fail with 4 if the name is already there.
// Other kinds need a name and fail with 5 without one.
int SocialState::checkFriendEdit(const uint8_t (&record)[FRIEND_EDIT_SIZE]) const {
    const std::string_view name = RecordBytes::text(record, 2, CHARACTER_NAME_SIZE);
    if (record[0] == 0 || record[0] == 1) {
        if (socialServices().findListed(record[0], name) != -1) return 4;
    } else if (name.empty()) {
        return 5;
    }
    return ALLOWED;
}

// The index is tested before it reaches the skills array. Points equal to the cost are enough:
// with a cost of 4, 3 points give 135 and 4 are allowed.
int SocialState::checkSkillLearn(uint8_t index) const {
    if (index >= LEARNED_SKILL_COUNT) return 122;
    PlayerData& data = socialServices().playerData();
    const SkillData* skill = findSkill(data.skills[index].skillId);
    if (!skill) return 122;
    if (data.stats.skillValue < skill->pointCost()) return 135;
    return ALLOWED;
}

int SocialState::checkWhisper(int kind, std::string_view target) const {
    if (kind == 1 && socialServices().isBlocked(target)) return BLOCKED_NAME;
    return ALLOWED;
}

// --- Requests ---

SocialState::Begin SocialState::beginRequest(int refusal, bool extraSound) {
    // A request still waiting for its answer comes before the refusal: the new one is given up
    // silently, even if its check had failed, and no notice appears.
    if (MessageNotifier::instance().tryBeginRequest()) return Begin::PENDING;
    if (refusal == ALLOWED) return Begin::GO;
    SocialServices& s = socialServices();
    // requestSkillLearn passes false here, so its refusals show the notice without this sound.
    if (extraSound) s.playSound(MessageNotifier::NOTICE_SOUND_ID);
    s.showNotice(refusal);
    return Begin::REFUSED;
}

// The checks run first, then the record is filled with the kind at 0 and the target at 4, and then
// it is sent. False covers a waiting request, a refusal and a failed send alike. Only a new
// request shows the waiting notice; an answer does not.
bool SocialState::requestPartyInvite(uint8_t kind, int32_t target) {
    if (beginRequest(checkPartyJoin(kind, target)) != Begin::GO) return false;
    partyInvite_[0] = kind;
    putSocialId(partyInvite_, 4, target);
    if (kind == KIND_REQUEST) socialServices().showPopupNotice(NOTICE_REQUEST_WAIT, REQUEST_WAIT_MS);
    return NetHandler::instance().sendPartyInvite(partyInvite_);
}

// Besides the player's own wish, applyPartyDeparture calls this when the party has shrunk to one,
// with the player's own id.
bool SocialState::requestPartyLeave(uint8_t kind, int32_t actorId) {
    if (beginRequest(checkPartyLeave(kind)) != Begin::GO) return false;
    partyLeave_[0] = kind;
    putSocialId(partyLeave_, 4, actorId);
    return NetHandler::instance().sendPartyLeave(partyLeave_);
}

bool SocialState::requestPartyLeaderChange(uint8_t flag, int32_t actorId) {
    if (beginRequest(checkLeaderChange(flag)) != Begin::GO) return false;
    leaderChange_[0] = flag;
    putSocialId(leaderChange_, 4, actorId);
    return NetHandler::instance().sendPartyLeaderChange(leaderChange_);
}

// The id at byte 4 of the caller's record is the player being checked. The record is kept only
// once the request may go, so a refused one leaves the last duel request intact.
bool SocialState::requestDuel(const uint8_t (&record)[DUEL_REQUEST_SIZE]) {
    if (beginRequest(checkDuel(RecordBytes::i32(record, 4))) != Begin::GO) return false;
    std::memcpy(duelRequest_, record, sizeof duelRequest_);
    if (record[0] == KIND_REQUEST) socialServices().showPopupNotice(NOTICE_DUEL_WAIT, REQUEST_WAIT_MS);
    return NetHandler::instance().sendDuelRequest(duelRequest_);
}

// Skips beginRequest, so giving up works even while another request waits and whatever the duel
// checks would say. If the message cannot go out, the duel is ended here at once instead of
// waiting for a result.
bool SocialState::yieldDuel(const uint8_t (&record)[DUEL_REQUEST_SIZE]) {
    std::memcpy(duelRequest_, record, sizeof duelRequest_);
    if (NetHandler::instance().sendDuelRequest(duelRequest_)) return true;
    endDuel();
    return false;
}

bool SocialState::requestDuelInfo(int32_t actorId) {
    // Reached from applyDuel when a party is challenged. That works because onDuelRequest has
    // already ended the pending request by then.
    if (beginRequest(ALLOWED) != Begin::GO) return false;
    duelInfoTarget_ = actorId;
    uint8_t body[4];
    putSocialId(body, 0, actorId);
    return NetHandler::instance().sendDuelInfoRequest(body);
}

// Only the target is checked; the first id goes out as given.
bool SocialState::requestPlayerInfo(int32_t first, int32_t target) {
    if (beginRequest(checkPlayerInfo(target)) != Begin::GO) return false;
    uint8_t body[8];
    putSocialId(body, 0, first);
    putSocialId(body, 4, target);
    return NetHandler::instance().sendPlayerInfoRequest(body);
}

bool SocialState::requestFriendEdit(const uint8_t (&record)[FRIEND_EDIT_SIZE]) {
    const Begin begin = beginRequest(checkFriendEdit(record));
    // A refused addition puts the player back in the name field of the same list. A request held
    // back because another is waiting does not move the focus.
    if (begin == Begin::REFUSED && (record[0] == 0 || record[0] == 1))
        socialServices().refocusFriendName(record[0]);
    if (begin != Begin::GO) return false;
    std::memcpy(friendEdit_, record, sizeof friendEdit_);
    return NetHandler::instance().sendFriendEdit(friendEdit_);
}

bool SocialState::requestSkillLearn(uint8_t index) {
    if (beginRequest(checkSkillLearn(index), false) != Begin::GO) return false;
    skillLearnIndex_ = index;
    // One byte goes out: the position in the learned-skill list, not the skill's id.
    return NetHandler::instance().sendSkillLearn(&skillLearnIndex_);
}

bool SocialState::requestPetCommand(const uint8_t (&record)[8]) {
    if (beginRequest(ALLOWED) != Begin::GO) return false;
    return NetHandler::instance().sendPetCommand(record);
}

bool SocialState::requestFriendStatus(uint8_t request) {
    if (beginRequest(ALLOWED) != Begin::GO) return false;
    if (!NetHandler::instance().sendFriendStatusRequest(&request)) return false;
    // Marked only after the send worked. Set earlier, a failed send would make refreshFriendStates
    // wait for an answer to a question never asked.
    friendStatusAsked_ = true;
    friendStatusAskedAt_ = Platform::timeGetTime();
    return true;
}

// Does not ask again while a question younger than RELEASE_AFTER_MS is marked as open; past that
// age a lost answer no longer blocks a new one. The result of the request is ignored, so a refresh
// that meets another waiting request is simply skipped.
void SocialState::refreshFriendStates() {
    if (friendStatusAsked_ &&
        Platform::timeGetTime() - friendStatusAskedAt_ < MessageNotifier::RELEASE_AFTER_MS)
        return;
    requestFriendStatus(0);
}

bool SocialState::sendCommunityOptions(const uint8_t (&options)[COMMUNITY_SIZE]) {
    if (beginRequest(ALLOWED) != Begin::GO) return false;
    // The options are kept before the send, and stay kept if it fails.
    std::memcpy(community_, options, sizeof community_);
    return NetHandler::instance().sendCommunityOptions(community_);
}

// Sends the list positions of the learned skills whose kind is 0, without the pending gate. If
// slots 0 and 2 hold such skills and slot 1 is empty, indexes starts with 0, 2 and count is 2. The
// rest of the array stays unset, so only count says how much may be read. Positions and count are
// single bytes, which limits LEARNED_SKILL_COUNT to 255.
bool SocialState::sendPassiveSkills() {
    PlayerData& data = socialServices().playerData();
    uint8_t indexes[LEARNED_SKILL_COUNT];
    uint8_t count = 0;
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        // Id 0 marks an empty slot and is not looked up. A skill missing from the table gives null
        // and is passed over.
        const SkillData* skill = data.skills[i].skillId != 0 ? findSkill(data.skills[i].skillId) : nullptr;
        if (skill && skill->kind() == 0) indexes[count++] = static_cast<uint8_t>(i);
    }
    return NetHandler::instance().sendPassiveSkills(indexes, count);
}
