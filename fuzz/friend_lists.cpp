// Runs of friend-list replies (a name added to or deleted from the friend or block list, the online
// states) and of the player's own list edits, in any order, against a friend window that keeps what
// it is handed: every slot lies inside its list, every name fits its 17-byte field and ends on a whole
// CP949 character, and an edit the window refuses sends nothing. Layout: steps of one byte (which
// reply or edit) and then that record's bytes (zero-filled where the input ends).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

constexpr size_t FRIEND_FUZZ_NAME = 17;

void checkFriendName(std::string_view name) {
    if (name.size() > FRIEND_FUZZ_NAME) std::abort();
    size_t at = 0;
    while (at < name.size()) at += Platform::isCp949LeadByte(static_cast<unsigned char>(name[at])) ? 2 : 1;
    if (at != name.size()) std::abort();
}

class FriendFuzzServices : public FuzzSocialServices {
public:
    using FuzzSocialServices::FuzzSocialServices;
    bool isBlocked(std::string_view name) override { return findListed(1, name) >= 0; }
    int findListed(int kind, std::string_view name) override {
        const std::string* list = kind == 0 ? friends_ : blocked_;
        const int n = kind == 0 ? SocialState::FRIEND_SLOTS : SocialState::BLOCK_SLOTS;
        for (int i = 0; i < n; ++i)
            if (!list[i].empty() && list[i] == name) return i;
        return -1;
    }
    void setFriendEntry(int kind, std::string_view name, int slot) override {
        entry(kind, name, slot) = std::string(name);
    }
    void clearFriendEntry(int kind, std::string_view name, int slot) override {
        entry(kind, name, slot).clear();
    }
    void refocusFriendName(int kind) override {
        if (kind != 0 && kind != 1) std::abort();
    }
    void clearFriendName() override {}
    void hideFriendDeleteConfirms() override {}
    void clearFriendSelection() override {}
    void setOnlineStates(const uint8_t (&)[30]) override {}

private:
    std::string& entry(int kind, std::string_view name, int slot) {
        checkFriendName(name);
        if (kind == 0 && slot >= 0 && slot < SocialState::FRIEND_SLOTS) return friends_[slot];
        if (kind == 1 && slot >= 0 && slot < SocialState::BLOCK_SLOTS) return blocked_[slot];
        std::abort();
    }
    std::string friends_[SocialState::FRIEND_SLOTS];
    std::string blocked_[SocialState::BLOCK_SLOTS];
};

template <size_t N>
void friendFuzzRecord(const uint8_t* input, size_t size, size_t at, uint8_t (&out)[N]) {
    std::memset(out, 0, N);
    if (at < size) std::memcpy(out, input + at, std::min(size - at, N));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    int& sent = fuzzPacketsSent();

    FuzzActorWorld world;
    FriendFuzzServices services(world);
    const SocialFuzzRun run(world, services);
    world.player.actor = world.add(1, Actor::TYPE_PLAYER);

    size_t at = 0;
    while (at < size) {
        const uint8_t op = input[at++];
        MessageNotifier::instance().reset();
        switch (op % 3) {
            case 0: {
                uint8_t reply[SocialState::FRIEND_REPLY_SIZE];
                friendFuzzRecord(input, size, at, reply);
                at += sizeof reply;
                SocialState::instance().onFriendEditReply(reply);
                break;
            }
            case 1: {
                uint8_t reply[SocialState::FRIEND_STATUS_SIZE];
                friendFuzzRecord(input, size, at, reply);
                at += sizeof reply;
                SocialState::instance().onFriendStatusReply(reply);
                break;
            }
            default: {
                uint8_t edit[SocialState::FRIEND_EDIT_SIZE];
                friendFuzzRecord(input, size, at, edit);
                at += sizeof edit;
                const bool refused = SocialState::instance().checkFriendEdit(edit) != SocialState::ALLOWED;
                const int before = sent;
                SocialState::instance().requestFriendEdit(edit);
                if (refused && sent != before) std::abort();
                break;
            }
        }
    }

    return 0;
}
