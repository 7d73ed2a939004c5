// The social rules' reply operations: what a party, duel, information, friend, skill, pet or quest
// reply does to the social windows, the player data and the actors.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"

namespace {

constexpr int PARTY_CHAT_CHANNEL = 2;
constexpr uint32_t PARTY_LEFT_COLOUR = 0xFFFF0000u, PARTY_LEADER_COLOUR = 0xFFFF6600u;
constexpr uint32_t INVITE_REFUSED_POPUP_MS = 2000, DUEL_START_POPUP_MS = 3000, DUEL_INFO_POPUP_MS = 2000;
constexpr uint8_t SOCIAL_PLAYER = 1;
constexpr uint32_t QUEST_ACCEPT_SOUND = 862060101, QUEST_DONE_SOUND = 862060102;
constexpr size_t GROUP_RECORDS_AT = 12, GROUP_RECORD_SIZE = 28, GROUP_NAME_SIZE = 20;

// Refusal reasons of a party invitation (index) and the notices they show; -1 shows nothing.
constexpr int PARTY_REFUSALS[] = {800, 804, 807, 806, 808, 809, 811, 845, 847};
constexpr int DUEL_REFUSALS[] = {807, 822, 809, 830, 831, 834, 841, 842, 833};
constexpr int DUEL_INFO_REFUSALS[] = {807, 834};

std::string socialLine(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

void logSocialDrop(const char* what, int value) {
    const std::string line = std::string("social reply dropped: ") + what + " " + std::to_string(value);
    Tovask::logWrite("net", Tovask::LOG_WARNING, line.c_str(), -1);
}

int countMembers(const uint8_t (&reply)[SocialState::REPLY_SIZE]) {
    int n = 0;
    for (size_t offset = 20; offset < 52; offset += 4) {
        if (RecordBytes::i32(reply, offset) != 0) ++n;
    }
    return n;
}

void memberIds(const uint8_t (&reply)[SocialState::REPLY_SIZE], int32_t (&ids)[SocialState::MEMBERS]) {
    for (int i = 0; i < SocialState::MEMBERS; ++i)
        ids[i] = RecordBytes::i32(reply, 20 + 4 * static_cast<size_t>(i));
}

}  // namespace

void SocialState::keepMembers(const uint8_t (&reply)[REPLY_SIZE]) {
    memberIds(reply, members_);
    socialServices().setPartyMembers(members_);
}

bool SocialState::mayBeMember(int32_t id) const {
    // Actors are keyed by type and id: a monster, an NPC or a companion (which carries its owner's id)
    // in view says nothing of a player of that id out of view. Nor does the kept list tell who is in
    // the party: it misses a join the player never heard (one while he changed maps, or one the server
    // told the inviter and the invitee only).
    return id > 0;
}

const char* SocialState::memberListMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t gone,
                                          int32_t& at) const {
    int32_t ids[MEMBERS];
    memberIds(reply, ids);
    const int32_t own = ownId();
    bool listsPlayer = false, listsAnyone = false;
    for (int i = 0; i < MEMBERS; ++i) {
        const int32_t id = ids[i];
        if (id == 0) continue;
        at = id;
        if (id < 0) return "party list with an id below 0, id";
        if (std::find(ids, ids + i, id) != ids + i) return "party list naming a member twice, id";
        if (id == gone) return "party list still naming the one who left, id";
        listsAnyone = true;
        listsPlayer = listsPlayer || id == own;
    }
    // The player stays in this party, so its list names the player (an own id of 0: no actor yet to
    // tell).
    at = own;
    if (listsAnyone && own != 0 && !listsPlayer) return "party list without the player, own id";
    return nullptr;
}

const char* SocialState::joinMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const {
    const int32_t partyId = RecordBytes::i32(reply, 16);
    at = partyId;
    if (partyId == 0) return "join without a party id, party";
    if (inParty() && partyId != socialServices().playerData().info.partyId())
        return "join of another party while in one, party";
    if (const char* why = memberListMisfit(reply, 0, at)) return why;
    at = ownId();
    if (countMembers(reply) == 0) return "join listing no member, own id";
    return nullptr;
}

const char* SocialState::departureMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const {
    const int32_t gone = RecordBytes::i32(reply, reply[10] == EXPEL ? 12 : 52);
    at = gone;
    if (!mayBeMember(gone)) return "departure of an actor not in the party, id";
    // The reply tells the player's own departure by its first id: it must agree with whose it is.
    const int32_t own = ownId();
    if (own != 0 && (RecordBytes::i32(reply, 4) == gone) != (gone == own))
        return "departure whose first id disagrees with the player's, id";
    if (gone == own && own != 0) return nullptr;
    return memberListMisfit(reply, gone, at);
}

const char* SocialState::leaderMisfit(const uint8_t (&reply)[REPLY_SIZE], int32_t& at) const {
    at = RecordBytes::i32(reply, 12);
    // Out of a party there is no lead to hand over: the list would fill the party window again.
    if (!inParty()) return "leader change while in no party, id";
    if (!mayBeMember(at)) return "leader change to an actor not in the party, id";
    return memberListMisfit(reply, 0, at);
}

void SocialState::setPartyIdOn(int32_t actorId, int32_t partyId) {
    if (actorId == 0) return;
    if (Actor* actor = socialServices().findActor(actorId, SOCIAL_PLAYER)) actor->info().setPartyId(partyId);
}

// --- Party ---

void SocialState::onPartyInviteReply(const uint8_t (&reply)[REPLY_SIZE]) {
    SocialServices& s = socialServices();
    if (reply[8] != 0) {
        // A join whose party or members do not fit what the client holds is not kept either.
        int32_t at = 0;
        const char* why = reply[10] == KIND_ACCEPT ? joinMisfit(reply, at) : nullptr;
        if (why != nullptr) {
            logSocialDrop(why, at);
            return;
        }
        std::memcpy(partyReply_, reply, sizeof partyReply_);
        applyPartyInvite(reply);
        return;
    }
    // A refused answer to the invitation the player is asked (naming its inviter: its party filled
    // meanwhile, or it is gone) ends that question: answering it again could only be refused.
    const int32_t named = RecordBytes::i32(reply, 12);
    if (reply[10] != KIND_REQUEST && named != 0 && named == partyInviterId()) s.hidePartyRequest();
    const uint8_t reason = reply[9];
    if (reason >= std::size(PARTY_REFUSALS)) return;
    if (reason == 0) {
        s.showPopupNotice(PARTY_REFUSALS[0], INVITE_REFUSED_POPUP_MS);
        return;
    }
    s.showNotice(PARTY_REFUSALS[reason]);
    if (reason == 8) s.hidePartyRequest();
}

void SocialState::applyPartyInvite(const uint8_t (&reply)[REPLY_SIZE]) {
    SocialServices& s = socialServices();
    switch (reply[10]) {
        case KIND_REFUSE:
            s.hideNoticePopup();
            // The server tells the refusal to both sides; the refuser's own copy names her twice, as
            // the invitation she answered did. Notice 801 tells the inviter that the other side
            // refused: the refuser's question only closes.
            if (RecordBytes::i32(reply, 4) != RecordBytes::i32(reply, 12)) s.showNotice(801);
            s.hidePartyRequest();
            selectedPlayer_ = 0;
            break;
        case KIND_ACCEPT: {
            s.hideNoticePopup();
            s.hidePartyRequest();
            if (!s.itemHeld()) s.showCompactParty();
            const int32_t partyId = RecordBytes::i32(reply, 16);
            s.playerData().info.setPartyId(partyId);
            keepMembers(reply);
            if (Actor* own = s.ownActor()) own->info().setPartyId(partyId);
            for (int32_t id : members_) setPartyIdOn(id, partyId);
            break;
        }
        case KIND_REQUEST: {
            const bool forPlayer = RecordBytes::i32(reply, 4) == RecordBytes::i32(reply, 12);
            if (!forPlayer) {
                s.hidePlayerMenu();
                break;
            }
            Actor* inviter = s.findActor(RecordBytes::i32(reply, 52), SOCIAL_PLAYER);
            if (!inviter) break;
            s.hidePlayerMenu();
            const std::string text =
                std::string(inviter->info().name()) + socialLine("님이 무리를 신청하였습니다!");
            s.showPartyRequest(text.c_str());
            break;
        }
        default:
            break;
    }
}

void SocialState::onPartyLeaveReply(const uint8_t (&reply)[REPLY_SIZE]) {
    if (reply[10] != LEAVE && reply[10] != EXPEL) return;
    // A player out of a party has no party to leave: a departure now would fill the party window
    // again with whatever ids the reply lists.
    if (!inParty()) {
        logSocialDrop("departure while in no party, kind", reply[10]);
        return;
    }
    // Inside a party the ids must fit it: the one who left a member or the player, the list left
    // behind players of this party without doubles, the player among them.
    int32_t at = 0;
    if (const char* why = departureMisfit(reply, at)) {
        logSocialDrop(why, at);
        return;
    }
    applyPartyDeparture(reply);
}

void SocialState::applyPartyDeparture(const uint8_t (&reply)[REPLY_SIZE]) {
    SocialServices& s = socialServices();
    const bool expelled = reply[10] == EXPEL;
    const int32_t gone = RecordBytes::i32(reply, expelled ? 12 : 52);
    setPartyIdOn(gone, 0);
    if (RecordBytes::i32(reply, 4) == gone) {
        s.clearPartyMembers();
        s.setPartyOpen(false);
        std::memset(members_, 0, sizeof members_);
        s.playerData().info.setPartyId(0);
        if (Actor* own = s.ownActor()) own->info().setPartyId(0);
        if (expelled) s.showNotice(802);
    } else {
        std::string name;
        s.partyMemberName(gone, name);
        name += socialLine(expelled ? "님이 무리에서 추방되었습니다!" : "님이 무리에서 탈퇴하였습니다!");
        s.addChatLine(name.c_str(), PARTY_CHAT_CHANNEL, PARTY_LEFT_COLOUR);
        s.removePartyMember(gone);
        keepMembers(reply);
    }
    // A party of one is no party: the one left behind leaves too. The player who left is out of the
    // party by now and sends nothing more.
    if (inParty() && countMembers(reply) <= 1) requestPartyLeave(LEAVE, ownId());
}

void SocialState::onPartyLeaderReply(const uint8_t (&reply)[REPLY_SIZE]) {
    if (reply[10] != 0) return;
    int32_t at = 0;
    if (const char* why = leaderMisfit(reply, at)) {
        logSocialDrop(why, at);
        return;
    }
    SocialServices& s = socialServices();
    const int32_t leader = RecordBytes::i32(reply, 12);
    if (leader == ownId()) {
        s.addChatLine(socialLine("당신은 무리 대장이 되셨습니다!").c_str(), PARTY_CHAT_CHANNEL,
                      PARTY_LEADER_COLOUR);
    } else {
        std::string name;
        if (!s.partyMemberName(leader, name)) return;
        name += socialLine("님이 무리에서 대장으로 인계되었습니다!");
        s.addChatLine(name.c_str(), PARTY_CHAT_CHANNEL, PARTY_LEADER_COLOUR);
    }
    keepMembers(reply);
    if (countMembers(reply) == 0) s.setPartyOpen(false);
    s.clearPartySelection();
}

// --- Duels ---

void SocialState::onDuelReply(const uint8_t (&reply)[REPLY_SIZE]) {
    if (reply[8] != 0) {
        std::memcpy(duelReply_, reply, sizeof duelReply_);
        applyDuel(reply);
        return;
    }
    endDuel();
    const uint8_t reason = reply[9];
    if (reason < std::size(DUEL_REFUSALS)) socialServices().showNotice(DUEL_REFUSALS[reason]);
}

void SocialState::applyDuel(const uint8_t (&reply)[REPLY_SIZE]) {
    SocialServices& s = socialServices();
    switch (reply[10]) {
        case KIND_REFUSE:
            s.hideNoticePopup();
            s.showNotice(825);
            s.hideDuelWindow();
            endDuel();
            break;
        case KIND_DUEL_START: {
            s.hideNoticePopup();
            s.hideDuelWindow();
            s.showPopupNotice(824, DUEL_START_POPUP_MS);
            selectedPlayer_ = 0;
            // The click that opened the menu on the opponent chose him as the skills' target while he
            // was no enemy: now one, the automatic attack would strike him though nobody ordered a
            // blow. A player so chosen is forgotten; an attack under way stays.
            SkillUseLink& skills = SkillUseLink::current();
            if (!skills.automatic() && skills.targetType() == Actor::TYPE_PLAYER) skills.setTargetKey(0, 0);
            inDuel_ = 1;
            s.playSound(DUEL_START_SOUND);
            s.loopSound(DUEL_MUSIC);
            break;
        }
        case KIND_REQUEST: {
            if (RecordBytes::i32(reply, 4) != RecordBytes::i32(reply, 12)) {
                s.hidePlayerMenu();
                break;
            }
            const int32_t requester = RecordBytes::i32(reply, 52);
            if (inParty()) {
                requestDuelInfo(requester);
                s.setDuelKind(reply[48]);
                s.showPopupNotice(840, DUEL_INFO_POPUP_MS);
            } else {
                s.setDuelAcceptQuestion(requester);
                s.showDuelWindow();
                s.setDuelKind(reply[48]);
            }
            break;
        }
        default:
            break;
    }
}

void SocialState::onDuelInfoReply(const uint8_t (&reply)[GROUP_DUEL_SIZE]) {
    SocialServices& s = socialServices();
    if (reply[8] == 0) {
        if (reply[9] < std::size(DUEL_INFO_REFUSALS)) s.showNotice(DUEL_INFO_REFUSALS[reply[9]]);
        return;
    }
    std::memcpy(groupDuelReply_, reply, sizeof groupDuelReply_);
    DuelGroupMember members[MEMBERS];
    for (int i = 0; i < MEMBERS; ++i) {
        const uint8_t* r = reply + GROUP_RECORDS_AT + GROUP_RECORD_SIZE * static_cast<size_t>(i);
        members[i].actorId = RecordBytes::i32(r, 0);
        members[i].level = RecordBytes::i16(r, 4);
        members[i].job = RecordBytes::i16(r, 6);
        members[i].name = std::string(RecordBytes::text(r, 8, GROUP_NAME_SIZE));
    }
    s.setDuelGroup(members);
    s.showDuelWindow();
}

// --- Information, friends, skills, pets, quests ---

void SocialState::onPlayerInfoReply(const uint8_t (&reply)[PLAYER_INFO_SIZE]) {
    if (reply[8] == 0) return;
    SocialServices& s = socialServices();
    if (reply[16] == 1) {
        s.showNotice(602);
        return;
    }
    s.showPlayerInfo(RecordBytes::i32(reply, 12));
    s.hidePlayerMenu();
    s.closeWindowsForInfo();
}

void SocialState::onFriendEditReply(const uint8_t (&reply)[FRIEND_REPLY_SIZE]) {
    SocialServices& s = socialServices();
    s.clearFriendName();
    if (reply[8] == 0) return;
    std::memcpy(friendReply_, reply, sizeof friendReply_);
    applyFriendEdit(reply);
}

void SocialState::applyFriendEdit(const uint8_t (&reply)[FRIEND_REPLY_SIZE]) {
    const uint8_t kind = reply[10];
    if (kind > 3) return;
    const int listKind = kind & 1;
    const int slot = reply[11];
    // The slot indexes the window's list: one past its end would write outside it.
    if (slot >= (listKind == 0 ? FRIEND_SLOTS : BLOCK_SLOTS)) {
        logSocialDrop("friend list slot", slot);
        return;
    }
    SocialServices& s = socialServices();
    const std::string_view name = RecordBytes::text(reply, 12, CHARACTER_NAME_SIZE);
    if (kind <= 1) {
        s.setFriendEntry(listKind, name, slot);
        s.refocusFriendName(listKind);
        // The reply carries no on-line state: a friend standing beside the player would read as
        // off line until the next refresh, which the window allows only every five minutes.
        if (listKind == 0) refreshFriendStates();
    } else {
        s.clearFriendEntry(listKind, name, slot);
        s.hideFriendDeleteConfirms();
        s.clearFriendName();
    }
}

void SocialState::onSkillLearnReply(const uint8_t (&reply)[SKILL_LEARN_SIZE]) {
    if (reply[8] == 0) return;
    SocialServices& s = socialServices();
    PlayerData& data = s.playerData();
    const uint8_t index = reply[10];
    if (index >= LEARNED_SKILL_COUNT) {
        logSocialDrop("learned-skill index", index);
        return;
    }
    const SkillData* skill = findSkill(data.skills[index].skillId);
    if (!skill) {
        logSocialDrop("skill not in the table, learned-skill index", index);
        return;
    }
    data.stats.skillValue = RecordBytes::i16(reply, 12);
    data.skills[index].value = skill->pointCost();
    s.refreshSkillButton(*skill);
    s.hideSkillConfirm();
}

void SocialState::onPetCommandReply(const uint8_t (&reply)[PET_REPLY_SIZE]) {
    if (reply[10] == 4) socialServices().clearPet();
    MessageNotifier::instance().setPending(false);
}

void SocialState::onFriendStatusReply(const uint8_t (&reply)[FRIEND_STATUS_SIZE]) {
    friendStatusAnswered();
    if (reply[10] == 0) {
        uint8_t states[30];
        std::memcpy(states, reply + 11, sizeof states);
        socialServices().setOnlineStates(states);
    }
    MessageNotifier::instance().setPending(false);
}

void SocialState::onQuestUpdate(const uint8_t (&record)[QUEST_UPDATE_SIZE]) {
    SocialServices& s = socialServices();
    // The ranks, faction, money and experience an update carries hold whatever its quest part says:
    // a server tells a job or faction joined through an update of a quest the player does not hold.
    // An update whose quest part cannot apply sounds, tells and closes nothing of the quest.
    if (s.questUpdateMisfit(record) != nullptr) {
        s.onQuestUpdate(record);
        return;
    }
    const uint8_t state = record[26];
    if (state == 0) s.playSound(QUEST_ACCEPT_SOUND);
    if (state == 1) s.playSound(QUEST_DONE_SOUND);
    if (state == 0) {
        s.showNotice(143);
        s.hideNpcQuestDialogue();
    }
    if (state == 3) s.hideQuestGiveUp();
    s.onQuestUpdate(record);
    if (state == 0 || state == 1) s.closeWindowsForQuest();
}
