// Runs of party replies (an invitation and its answers, a member leaving or expelled, the lead handed
// over) in any order, against the player, two other players whose names come from the input and a
// monster: a departure while the player is in no party touches no party window, the words joined
// after a name begin on a whole CP949 character, the party window is never handed more than its eight
// places, and what it is handed names ids above 0 only (the monster's id may be a player's out of
// view), each once, the player among them. Layout: the two
// players' 17-byte names, then steps of one byte (which reply) and the 56 reply bytes (zero-filled
// where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "platform/pcodepage.h"
#include "social_fuzz.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

namespace {

constexpr size_t PARTY_FUZZ_NAME = 17;
constexpr int32_t PARTY_FUZZ_PLAYER = 1, PARTY_FUZZ_MONSTER = 9;

// The text ends in one of the joined phrases, which begins on a character boundary of the text.
void checkPartyJoin(std::string_view text) {
    static const std::string phrases[] = {Platform::utf8ToCp949("님이 무리를 신청하였습니다!"),
                                          Platform::utf8ToCp949("님이 무리에서 탈퇴하였습니다!"),
                                          Platform::utf8ToCp949("님이 무리에서 추방되었습니다!"),
                                          Platform::utf8ToCp949("님이 무리에서 대장으로 인계되었습니다!"),
                                          Platform::utf8ToCp949("당신은 무리 대장이 되셨습니다!")};
    for (const std::string& phrase : phrases) {
        if (text.size() < phrase.size() || text.substr(text.size() - phrase.size()) != phrase) continue;
        const size_t name = text.size() - phrase.size();
        if (name > PARTY_FUZZ_NAME) std::abort();
        size_t at = 0;
        while (at < name) at += Platform::isCp949LeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
        if (at != name) std::abort();
        return;
    }
    std::abort();
}

class PartyFuzzServices : public FuzzSocialServices {
public:
    using FuzzSocialServices::FuzzSocialServices;
    void hideNoticePopup() override {}
    bool hasChatLog() override { return true; }
    void addChatLine(const char* text, int, uint32_t) override { checkPartyJoin(text); }
    bool itemHeld() override { return false; }
    bool socialWindowsBuilt() override { return true; }
    bool isPartyLeader() override { return members_[0] != 0 && members_[0] == PARTY_FUZZ_PLAYER; }
    int32_t partyLeaderId() override { return members_[0]; }
    // The window lists the name of each member it holds whose actor is known.
    bool partyMemberName(int32_t id, std::string& name) override {
        if (id == 0 || std::find(std::begin(members_), std::end(members_), id) == std::end(members_))
            return false;
        const Actor* actor = world_.findActor(id, Actor::TYPE_PLAYER);
        if (actor == nullptr) return false;
        name = std::string(actor->info().name());
        return true;
    }
    // A list the window takes names ids above 0 only, each once, the player among them.
    void setPartyMembers(const int32_t (&ids)[8]) override {
        touched();
        bool listsPlayer = false, listsAnyone = false;
        for (size_t i = 0; i < 8; ++i) {
            if (ids[i] == 0) continue;
            if (ids[i] < 0) std::abort();
            if (std::find(ids, ids + i, ids[i]) != ids + i) std::abort();
            listsAnyone = true;
            listsPlayer = listsPlayer || ids[i] == PARTY_FUZZ_PLAYER;
        }
        if (listsAnyone && !listsPlayer) std::abort();
        std::copy(std::begin(ids), std::end(ids), std::begin(members_));
    }
    void removePartyMember(int32_t id) override {
        touched();
        std::replace(std::begin(members_), std::end(members_), id, 0);
    }
    void clearPartyMembers() override {
        touched();
        std::fill(std::begin(members_), std::end(members_), 0);
    }
    void setPartyOpen(bool) override {}
    void clearPartySelection() override {}
    void showCompactParty() override {}
    void showPartyRequest(const char* text) override { checkPartyJoin(text); }
    void hidePartyRequest() override {}
    void hidePlayerMenu() override {}

    // Set while a departure arrives for a player in no party.
    bool departureOutOfParty = false;

private:
    void touched() const {
        if (departureOutOfParty) std::abort();
    }
    int32_t members_[8] = {};
};

Actor* partyFuzzPlayer(FuzzActorWorld& world, int32_t id, const uint8_t* name) {
    Actor* actor = world.add(id, Actor::TYPE_PLAYER);
    actor->info().setLevel(20);
    actor->info().setName(std::string_view(reinterpret_cast<const char*>(name), PARTY_FUZZ_NAME));
    return actor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2 * PARTY_FUZZ_NAME) return 0;
    fuzzPacketsSent();

    FuzzActorWorld world;
    PartyFuzzServices services(world);
    const SocialFuzzRun run(world, services);
    world.player.actor = world.add(PARTY_FUZZ_PLAYER, Actor::TYPE_PLAYER);
    world.player.info.setLevel(20);
    partyFuzzPlayer(world, 7, input);
    partyFuzzPlayer(world, 8, input + PARTY_FUZZ_NAME);
    world.add(PARTY_FUZZ_MONSTER, Actor::TYPE_MONSTER);

    for (size_t at = 2 * PARTY_FUZZ_NAME; at < size; at += 1 + SocialState::REPLY_SIZE) {
        uint8_t reply[SocialState::REPLY_SIZE] = {};
        std::memcpy(reply, input + at + 1, std::min(size - at - 1, SocialState::REPLY_SIZE));
        MessageNotifier::instance().reset();
        switch (input[at] % 3) {
            case 0:
                SocialState::instance().onPartyInviteReply(reply);
                break;
            case 1:
                services.departureOutOfParty =
                    world.player.info.partyId() == 0 &&
                    (reply[10] == SocialState::LEAVE || reply[10] == SocialState::EXPEL);
                SocialState::instance().onPartyLeaveReply(reply);
                services.departureOutOfParty = false;
                break;
            default:
                SocialState::instance().onPartyLeaderReply(reply);
                break;
        }
    }

    return 0;
}
