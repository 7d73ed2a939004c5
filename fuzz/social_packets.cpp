// Arbitrary payloads of the social and progress packets (4/28-4/30, 4/35-4/37, 4/41-4/43, 4/47-4/49,
// 4/54, 4/60, 5/11, 5/32, 5/33, 5/38, 5/42, 5/59) through the world dispatch, with the local player,
// two other players and a skill table: nothing may read past the frame, a list or a name field, and
// no window may be handed a name longer than its field. First byte: which packet; the rest is its
// payload, handed over twice (the first may have started a party or a duel).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "social_fuzz.h"
#include "vantrel/net/vpacket.h"
#include "world_fuzz.h"

namespace {

// Sends one payload through the world dispatch while the services stand in for the windows and
// check what they are handed: a name longer than its field, an overlong chat line or a list slot
// out of range aborts. The skill table and the packet sink are set up once per process. The world,
// the services and the social state are made anew for each input, so a party or duel can carry
// over only between the two deliveries of one payload.
void checkSocialName(std::string_view name, size_t field) {
    if (name.size() > field) std::abort();
}

class SocialFuzzServices : public FuzzSocialServices {
public:
    using FuzzSocialServices::FuzzSocialServices;
    void spawnEffect(const Actor&, int32_t, uint32_t) override {}
    void playSoundAt(Actor&, int32_t) override {}
    // Answers true so that code asking for a chat log goes on to addChatLine, where the length is
    // checked.
    bool hasChatLog() override { return true; }
    void addChatLine(const char* text, int, uint32_t) override {
        // Two 20-byte names and the joining words at most.
        if (std::strlen(text) > 120) std::abort();
    }
    bool itemHeld() override { return false; }
    bool rebuildOwnActor() override { return false; }
    void rebuildTrialBagGrid() override {}
    // Id 0 counts as no member. The name is filled in even then, so callers must go by the result.
    bool partyMemberName(int32_t id, std::string& name) override {
        name = "member";
        return id != 0;
    }
    void updatePartyMember(const PartyMemberValues& v) override { checkSocialName(v.name, 17); }
    // Allows 57 bytes in all: a 17-byte name and 40 for the words around it.
    void showPartyRequest(const char* text) override { checkSocialName(text, 17 + 40); }
    void setDuelGroup(const DuelGroupMember (&members)[8]) override {
        for (const DuelGroupMember& m : members) checkSocialName(m.name, 20);
    }
    void setFriendEntry(int kind, std::string_view name, int slot) override { checkEntry(kind, name, slot); }
    void clearFriendEntry(int kind, std::string_view name, int slot) override {
        checkEntry(kind, name, slot);
    }

private:
    static void checkEntry(int kind, std::string_view name, int slot) {
        checkSocialName(name, 17);
        // Kind 0 has 30 slots and any other kind 10, so slot 10 passes for kind 0 and aborts for
        // kind 1.
        if (slot < 0 || slot >= (kind == 0 ? 30 : 10)) std::abort();
    }
};

// Builds the image of a table with three records: ids 300 to 302, kinds 0, 6 and 12, point costs
// 0, 1 and 2. All other bytes stay zero.
std::vector<uint8_t> socialFuzzSkills() {
    std::vector<uint8_t> table;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> r(SkillData::RECORD_SIZE, 0);
        RecordBytes::putI32(r.data(), SkillData::ID, 300 + i);
        RecordBytes::putI16(r.data(), SkillData::KIND, static_cast<int16_t>(i * 6));
        RecordBytes::putI16(r.data(), SkillData::POINT_COST, static_cast<int16_t>(i));
        table.insert(table.end(), r.begin(), r.end());
    }
    return table;
}

Actor* socialFuzzAdd(FuzzActorWorld& world, int32_t id, uint8_t level) {
    Actor* actor = world.add(id, Actor::TYPE_PLAYER);
    actor->info().setLevel(level);
    actor->info().setName("p" + std::to_string(id));
    return actor;
}

// Each key holds the packet's group in the high 16 bits and its type in the low 16, so 4/28 is
// 262172. The first byte is taken modulo the list's length: with 20 keys, byte 27 picks index 7,
// which is 4/42.
constexpr uint32_t SOCIAL_FUZZ_KEYS[] = {
    4u << 16 | 28, 4u << 16 | 29, 4u << 16 | 30, 4u << 16 | 35, 4u << 16 | 36, 4u << 16 | 37, 4u << 16 | 41,
    4u << 16 | 42, 4u << 16 | 43, 4u << 16 | 47, 4u << 16 | 48, 4u << 16 | 49, 4u << 16 | 54, 4u << 16 | 60,
    5u << 16 | 11, 5u << 16 | 32, 5u << 16 | 33, 5u << 16 | 38, 5u << 16 | 42, 5u << 16 | 59,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    // A function-local static runs this once, on the first input that isn't empty. The sink goes
    // in before anything can send a packet.
    static const bool tables = [] {
        fuzzPacketsSent();
        return loadFuzzTable("skills", socialFuzzSkills(), loadSkillTable);
    }();
    (void)tables;

    FuzzActorWorld world;
    SocialFuzzServices services(world);
    // Must stay declared after world and services: locals are destroyed in reverse order, so run
    // takes both out of the global links while they still exist.
    const SocialFuzzRun run(world, services);
    world.player.actor = socialFuzzAdd(world, 1, 30);
    world.player.info.setLevel(30);
    // These ids match the records of socialFuzzSkills, so a lookup of the player's skills finds a
    // table row. Change both together.
    for (int i = 0; i < 3; ++i) world.player.skills[i].skillId = 300 + i;
    socialFuzzAdd(world, 7, 20);
    socialFuzzAdd(world, 8, 9);

    const uint32_t key = SOCIAL_FUZZ_KEYS[input[0] % std::size(SOCIAL_FUZZ_KEYS)];
    // A one-byte input gives an empty payload, so handlers must cope with a frame that has no
    // data.
    dispatchWorldPacketTwice(static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key & 0xFFFF), input + 1,
                             size - 1);

    return 0;
}
