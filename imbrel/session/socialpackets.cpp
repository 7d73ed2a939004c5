// The social replies and broadcasts: each ends the pending request, reads its fixed layout and hands
// it to the social rules, except the duel result, the duel announcement and a party member's values,
// which are shown here.
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "platform/pcodepage.h"

using Vantrel::Packet;

namespace {

constexpr int DUEL_CHAT_CHANNEL = 9;
constexpr uint32_t DUEL_CHAT_COLOUR = 0xFFFF6600u;
constexpr uint32_t DUEL_WON_SOUND = 862080101, DUEL_LOST_SOUND = 862080102;
constexpr int DUEL_OVER_NOTICE = 846;
// The second name starts at byte 40 of the 60-byte result, so 20 bytes reach exactly its end; a
// larger size would read past the frame.
constexpr size_t DUEL_NAME_SIZE = 20;

// The array's own size is the number of bytes asked for, so a handler sets its frame length by how
// it declares its buffer. After false the buffer may hold nothing usable, since the handlers leave
// it uninitialised, and a caller must not read it.
template <size_t N>
bool readSocialFrame(Packet& packet, uint8_t (&body)[N], const char* what) {
    if (packet.read(body, N)) return true;
    logShortFrame(packet, what);
    return false;
}

// Handlers that answer one request call this before they read, so even a frame too short to use
// lets the player ask again. It also has to come before the social rules run, because some replies
// send a new request of their own, which beginRequest would otherwise hold back.
void endPending() {
    MessageNotifier::instance().setPending(false);
}

// Builds the result sentence from the names at bytes 16 and 40. Only the literals are converted
// from UTF-8; the names are joined byte for byte as they came. With names A and B, no party and
// byte 8 at 0, the line reads "A 님이 B 님을 이겼습니다.", A having beaten B.
std::string duelLine(const uint8_t (&body)[60], bool party) {
    const std::string a(RecordBytes::text(body, 16, DUEL_NAME_SIZE));
    const std::string b(RecordBytes::text(body, 40, DUEL_NAME_SIZE));
    // Only 0 is a win; every other value reads as a draw.
    const bool won = body[8] == 0;
    const char* joint1;
    const char* joint2;
    // The particles change with the outcome: in a win the first name is the subject and the second
    // the object, in a draw the first is the one drawn with. The party wording names each side's
    // group instead of the player.
    if (party) {
        joint1 = won ? " 님의 무리가 " : " 님의 무리와 ";
        joint2 = won ? " 님의 무리를 " : " 님의 무리는 ";
    } else {
        joint1 = won ? " 님이 " : " 님과 ";
        joint2 = won ? " 님을 " : " 님은 ";
    }
    return a + Platform::utf8ToCp949(joint1) + b + Platform::utf8ToCp949(joint2) +
           Platform::utf8ToCp949(won ? "이겼습니다." : "비무에서 비겼습니다");
}

}  // namespace

void Member::onPlayerInfo(Packet& packet) {
    endPending();
    uint8_t body[SocialState::PLAYER_INFO_SIZE];
    if (!readSocialFrame(packet, body, "no player information")) return;
    SocialState::instance().onPlayerInfoReply(body);
}

void Member::onPartyInvite(Packet& packet) {
    endPending();
    uint8_t body[SocialState::REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no party invitation")) return;
    // The rule behind this takes any byte other than 0 as success, so a value of 2 or more has to
    // be stopped here or it would be applied as an answer. 0 goes through because it carries a
    // refusal reason to show.
    if (body[8] <= 1) SocialState::instance().onPartyInviteReply(body);
}

void Member::onPartyLeave(Packet& packet) {
    endPending();
    uint8_t body[SocialState::REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no party leave")) return;
    // Unlike an invitation, a refused leave has no notice to show: it ends the pending request and
    // goes no further.
    if (body[8] == 1) SocialState::instance().onPartyLeaveReply(body);
}

void Member::onPartyLeaderChange(Packet& packet) {
    endPending();
    uint8_t body[SocialState::REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no leader change")) return;
    if (body[8] == 1) SocialState::instance().onPartyLeaderReply(body);
}

void Member::onDuelRequest(Packet& packet) {
    endPending();
    uint8_t body[SocialState::REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no duel reply")) return;
    // 0 passes as well as 1, since a refusal must still clear the duel state and show its reason.
    if (body[8] <= 1) SocialState::instance().onDuelReply(body);
}

// Tells how a duel ended. It leaves the pending flag alone, and the music stops before the outcome
// is looked at, so a draw silences it too.
void Member::onDuelResult(Packet& packet) {
    uint8_t body[60];
    if (!readSocialFrame(packet, body, "no duel result")) return;
    SocialServices& s = socialServices();
    s.stopSound(SocialState::DUEL_MUSIC);
    const bool party = s.playerData().info.partyId() != 0;
    const std::string line = duelLine(body, party);
    if (body[8] == 0) {
        // Stays 0 when there is no leader or no own actor to compare. In a party the leader's id
        // stands for the whole side, so every member hears the leader's outcome; alone it is the
        // player's own id.
        int32_t ours = 0;
        if (party) {
            ours = s.partyLeaderId();
        } else if (const Actor* own = s.ownActor()) {
            ours = own->getId();
        }
        // The winner's id is at 12 and the loser's at 36. With 7 and 9 there, a client whose id is
        // 9 hears the lost sound and a client with id 4 hears neither. The test for 0 keeps an
        // unknown id from matching an empty field.
        if (ours != 0 && ours == RecordBytes::i32(body, 12)) s.playSound(DUEL_WON_SOUND);
        if (ours != 0 && ours == RecordBytes::i32(body, 36)) s.playSound(DUEL_LOST_SOUND);
    }
    if (!s.hasChatLog()) return;
    s.addChatLine(line.c_str(), DUEL_CHAT_CHANNEL, DUEL_CHAT_COLOUR);
    s.showNotice(DUEL_OVER_NOTICE);
    // Drops the kept duel replies and the duel flag, after which listsPlayer names nobody as an
    // opponent.
    SocialState::instance().endDuel();
}

// Nothing in the 16 bytes is used; they are read so that a short frame gets logged. The reply's
// one effect is to end the pending request.
void Member::onCommunityOptionsResult(Packet& packet) {
    endPending();
    uint8_t body[16];
    readSocialFrame(packet, body, "no community options");
}

void Member::onDuelInfo(Packet& packet) {
    endPending();
    uint8_t body[SocialState::GROUP_DUEL_SIZE];
    if (!readSocialFrame(packet, body, "no duel information")) return;
    SocialState::instance().onDuelInfoReply(body);
}

void Member::onFriendEditResult(Packet& packet) {
    endPending();
    uint8_t body[SocialState::FRIEND_REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no friend edit")) return;
    SocialState::instance().onFriendEditReply(body);
    // Runs for a refused edit as well as a done one, but not after a short frame.
    socialServices().clearFriendSelection();
}

// Does not end the pending request at the top as most replies do: onFriendStatusReply ends it
// after storing the states, so each path that does not reach that call has to end it here. The
// answer is noted before the read, so a short or refused one counts too.
void Member::onFriendStatus(Packet& packet) {
    uint8_t body[SocialState::FRIEND_STATUS_SIZE];
    SocialState::instance().friendStatusAnswered();
    if (!readSocialFrame(packet, body, "no friend states")) {
        endPending();
        return;
    }
    if (body[8] == 1) {
        SocialState::instance().onFriendStatusReply(body);
    } else {
        endPending();
    }
}

// Follows the same split as the friend states: onPetCommandReply ends the pending request on
// success, the other two paths do it themselves.
void Member::onPetCommandResult(Packet& packet) {
    uint8_t body[SocialState::PET_REPLY_SIZE];
    if (!readSocialFrame(packet, body, "no pet command result")) {
        endPending();
        return;
    }
    if (body[8] == 1) {
        SocialState::instance().onPetCommandReply(body);
    } else {
        endPending();
    }
}

// Copies one member's values to the party display without touching the pending flag. The 16-bit
// fields run from byte 30 to 45: job, level, three current values, then their three maxima in the
// same order.
void Member::onPartyMemberUpdate(Packet& packet) {
    uint8_t body[48];
    if (!readSocialFrame(packet, body, "no party member")) return;
    PartyMemberValues v;
    v.actorId = RecordBytes::i32(body, 8);
    v.name = std::string(RecordBytes::text(body, 12, CHARACTER_NAME_SIZE));
    v.job = RecordBytes::i16(body, 30);
    v.level = RecordBytes::i16(body, 32);
    v.outer = RecordBytes::i16(body, 34);
    v.inner = RecordBytes::i16(body, 36);
    v.vigor = RecordBytes::i16(body, 38);
    v.maxOuter = RecordBytes::i16(body, 40);
    v.maxInner = RecordBytes::i16(body, 42);
    v.maxVigor = RecordBytes::i16(body, 44);
    socialServices().updatePartyMember(v);
}

void Member::onDuelRequestNotice(Packet& packet) {
    uint8_t body[16];
    if (!readSocialFrame(packet, body, "no duel announcement")) return;
    SocialServices& s = socialServices();
    const Actor* challenger = s.findActor(RecordBytes::i32(body, 4), Actor::TYPE_PLAYER);
    const Actor* challenged = s.findActor(RecordBytes::i32(body, 12), Actor::TYPE_PLAYER);
    // The line needs both names, so it is left out when either player cannot be found.
    if (!challenger || !challenged) return;
    const std::string line = std::string(challenger->info().name()) + Platform::utf8ToCp949("이 ") +
                             std::string(challenged->info().name()) + Platform::utf8ToCp949(" 에게 ") +
                             Platform::utf8ToCp949("비무를 신청하였습니다.");
    s.addChatLine(line.c_str(), DUEL_CHAT_CHANNEL, DUEL_CHAT_COLOUR);
}

void Member::onQuestUpdate(Packet& packet) {
    uint8_t body[SocialState::QUEST_UPDATE_SIZE];
    if (!readSocialFrame(packet, body, "no quest update")) return;
    SocialState::instance().onQuestUpdate(body);
}

// The key holds the packet's group in the upper 16 bits and its number in the lower, so 4 and 30
// make 262174. Both halves count: number 42 is the duel reply in group 4 and the duel announcement
// in group 5. True means the key belongs here, even if the handler then dropped the frame; false
// leaves the packet to the caller.
bool handleSocialPacket(NetHandler& net, uint32_t key, Packet& packet) {
    switch (key) {
        case 4u << 16 | 28:
            net.onNpcRequestResult(packet);
            return true;
        case 4u << 16 | 29:
            net.onStatPointsResult(packet);
            return true;
        case 4u << 16 | 30:
            net.onPlayerInfo(packet);
            return true;
        case 4u << 16 | 35:
            net.onPartyInvite(packet);
            return true;
        case 4u << 16 | 36:
            net.onPartyLeave(packet);
            return true;
        case 4u << 16 | 37:
            net.onPartyLeaderChange(packet);
            return true;
        case 4u << 16 | 41:
            net.onSkillLearnResult(packet);
            return true;
        case 4u << 16 | 42:
            net.onDuelRequest(packet);
            return true;
        case 4u << 16 | 43:
            net.onDuelResult(packet);
            return true;
        case 4u << 16 | 47:
            net.onCommunityOptionsResult(packet);
            return true;
        case 4u << 16 | 48:
            net.onDuelInfo(packet);
            return true;
        case 4u << 16 | 49:
            net.onFriendEditResult(packet);
            return true;
        case 4u << 16 | 54:
            net.onFriendStatus(packet);
            return true;
        case 4u << 16 | 60:
            net.onPetCommandResult(packet);
            return true;
        case 5u << 16 | 11:
            net.onExperience(packet);
            return true;
        case 5u << 16 | 32:
            net.onLevelUp(packet);
            return true;
        case 5u << 16 | 33:
            net.onLearnedSkill(packet);
            return true;
        case 5u << 16 | 38:
            net.onPartyMemberUpdate(packet);
            return true;
        case 5u << 16 | 42:
            net.onDuelRequestNotice(packet);
            return true;
        case 5u << 16 | 59:
            net.onQuestUpdate(packet);
            return true;
        default:
            return false;
    }
}
