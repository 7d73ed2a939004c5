/*
 * Gives the social tests a world they can drive and then read back. SetUp installs the fake clock,
 * the world, the recording services and a packet sink where the program looks them up, and
 * TearDown takes them out again before the fixture's members die. Window and notice calls end up
 * as strings in services.calls, chat and request texts in services.lines, and outgoing packets in
 * sent. Tests build replies as raw byte records, hand them to the rules or the packet dispatch,
 * and compare those lists with what they expect. The helpers that add actors, parties, duels and
 * skills change the same world the services answer from.
 */
#pragma once
// The social rules over recorders: a world of model-less players on flat ground, the player data, a
// skill table built at literal offsets, every window call and notice written down in order, and the
// requests the network would have sent.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../combatfixture.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesssocial.h"
#include "imbrel/session/socialstate.h"
#include "platform/pcodepage.h"
#include "vantrel/net/vpacket.h"

namespace socialtest {

using Bytes = std::vector<uint8_t>;
using Vantrel::Vec3;

// Expected chat text is written as UTF-8 in the tests but compared byte for byte with CP949 lines,
// so literals outside ASCII must pass through here first.
inline std::string cp949(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

// Commands are written to calls in the order they arrive, while questions are answered from the
// public fields below, which a test sets beforehand. The two sides are not linked: a recorded
// setPartyMembers, for example, changes neither leader nor names.
class RecordingServices : public ScreenlessSocialServices {
public:
    // Keeps a reference, so the world must be built before this object and outlive it.
    explicit RecordingServices(combattest::FlatWorld& world) : world_(world) {}

    PlayerData& playerData() override { return world_.player; }
    // Follows the player data instead of the fixture's own pointer, so a test that swaps or clears
    // player.actor changes this answer too; null stays null through the cast.
    Actor* ownActor() override { return static_cast<Actor*>(world_.player.actor); }
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    void playSound(uint32_t id) override { log("sound " + std::to_string(id)); }
    void loopSound(uint32_t id) override { log("loop " + std::to_string(id)); }
    void stopSound(uint32_t id) override { log("stop " + std::to_string(id)); }
    // Effect 310000002 on actor 7 with a delay of 200 is logged as "effect 310000002 on 7 after
    // 200".
    void spawnEffect(const Actor& owner, int32_t effectId, uint32_t delayMs) override {
        log("effect " + std::to_string(effectId) + " on " + std::to_string(owner.getId()) + " after " +
            std::to_string(delayMs));
    }
    // The "at" part keeps a positioned sound distinct from a plain one: contains("sound 5") does
    // not match "sound 5 at 7".
    void playSoundAt(Actor& actor, int32_t soundId) override {
        log("sound " + std::to_string(soundId) + " at " + std::to_string(actor.getId()));
    }
    void showNotice(int code) override {
        // The notice itself plays the notice sound, as MessageNotifier::showError does.
        log("sound " + std::to_string(MessageNotifier::NOTICE_SOUND_ID));
        // One notice therefore adds two entries, the sound first, and a test comparing the whole
        // list must expect both.
        log("notice " + std::to_string(code));
    }
    void showPopupNotice(int code, uint32_t ms) override {
        log("popup " + std::to_string(code) + " " + std::to_string(ms));
    }
    void hideNoticePopup() override { log("hide popup"); }
    bool hasChatLog() override { return chatLog; }
    // Channel and colour go to calls, the text to lines. The colour is padded to eight upper-case
    // digits, so 0xFF00FF00 on channel 9 reads "chat 9 FF00FF00".
    void addChatLine(const char* text, int channel, uint32_t colour) override {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", colour);
        log("chat " + std::to_string(channel) + " " + hex);
        lines.emplace_back(text);
    }
    bool itemHeld() override { return holding; }
    // The attempt is logged before the answer is given, so it shows in calls even when
    // rebuildWorks makes it fail.
    bool rebuildOwnActor() override {
        log("rebuild");
        return rebuildWorks;
    }
    void rebuildTrialBagGrid() override { log("trial grid"); }

    bool isPartyLeader() override { return leader; }
    int32_t partyLeaderId() override { return leaderId; }
    // On a miss the caller's string is left as it was; only the return value tells the two cases
    // apart.
    bool partyMemberName(int32_t id, std::string& name) override {
        auto it = names.find(id);
        if (it == names.end()) return false;
        name = it->second;
        return true;
    }
    // All eight slots are written, empty ones as 0: a party of 1 and 3 reads "members 1 3 0 0 0 0
    // 0 0".
    void setPartyMembers(const int32_t (&ids)[8]) override {
        std::string s = "members";
        for (int32_t id : ids) s += " " + std::to_string(id);
        log(s);
    }
    void removePartyMember(int32_t id) override { log("remove member " + std::to_string(id)); }
    void clearPartyMembers() override { log("clear members"); }
    void setPartyOpen(bool open) override { log(open ? "party open" : "party closed"); }
    void clearPartySelection() override { log("clear party selection"); }
    // Each current value is paired with its maximum, as in "member 7 ally job 3 level 21 50/60
    // 40/55 30/45".
    void updatePartyMember(const PartyMemberValues& v) override {
        log("member " + std::to_string(v.actorId) + " " + v.name + " job " + std::to_string(v.job) +
            " level " + std::to_string(v.level) + " " + std::to_string(v.outer) + "/" +
            std::to_string(v.maxOuter) + " " + std::to_string(v.inner) + "/" + std::to_string(v.maxInner) +
            " " + std::to_string(v.vigor) + "/" + std::to_string(v.maxVigor));
    }
    void showCompactParty() override { log("compact party"); }
    void showPartyRequest(const char* text) override {
        log("party request");
        lines.emplace_back(text);
    }
    void hidePartyRequest() override { log("hide party request"); }
    void hidePlayerMenu() override { log("hide menu"); }
    void setDuelKind(int kind) override { log("duel kind " + std::to_string(kind)); }
    // Slots with id 0 are skipped, so the log shows who is in the group but not which slot each
    // one holds.
    void setDuelGroup(const DuelGroupMember (&members)[8]) override {
        std::string s = "duel group";
        for (const DuelGroupMember& m : members)
            if (m.actorId != 0) s += " " + std::to_string(m.actorId) + ":" + m.name;
        log(s);
    }
    void setDuelAcceptQuestion(int32_t id) override { log("duel question " + std::to_string(id)); }
    void showDuelWindow() override { log("show duel"); }
    void hideDuelWindow() override { log("hide duel"); }
    void showPlayerInfo(int32_t id) override { log("info " + std::to_string(id)); }
    void closeWindowsForInfo() override { log("close for info"); }
    bool isBlocked(std::string_view name) override { return blocked.count(std::string(name)) != 0; }
    // The kind is part of the key, so one name can be listed under two kinds with different slots.
    // Slot 0 is a real hit; -1 means not listed.
    int findListed(int kind, std::string_view name) override {
        auto it = listed.find({kind, std::string(name)});
        return it == listed.end() ? -1 : it->second;
    }
    void setFriendEntry(int kind, std::string_view name, int slot) override {
        log("set entry " + std::to_string(kind) + " " + std::string(name) + " " + std::to_string(slot));
    }
    void clearFriendEntry(int kind, std::string_view name, int slot) override {
        log("clear entry " + std::to_string(kind) + " " + std::string(name) + " " + std::to_string(slot));
    }
    void refocusFriendName(int kind) override { log("refocus " + std::to_string(kind)); }
    void clearFriendName() override { log("clear name"); }
    void hideFriendDeleteConfirms() override { log("hide delete confirms"); }
    void clearFriendSelection() override { log("clear friend selection"); }
    // The states are logged as raw bytes, not digits, and just the first four of the 30 appear.
    // The explicit length matters: without it a zero state would end the string early.
    void setOnlineStates(const uint8_t (&states)[30]) override {
        log("online " + std::string(reinterpret_cast<const char*>(states), 30).substr(0, 4));
    }
    void refreshSkillButton(const SkillData& skill) override {
        log("skill button " + std::to_string(skill.id()));
    }
    void hideSkillConfirm() override { log("hide skill confirm"); }
    void rebuildSkillWindow() override { log("skill window"); }
    void clearPet() override { log("clear pet"); }
    // Takes the 16-bit number at offset 28 and the state byte at 26; these are the two places a
    // test must fill to recognise its record in the log.
    void onQuestUpdate(const uint8_t (&record)[40]) override {
        log("quest " + std::to_string(RecordBytes::i16(record, 28)) + " state " + std::to_string(record[26]));
    }
    void hideNpcQuestDialogue() override { log("hide quest dialogue"); }
    void hideQuestGiveUp() override { log("hide give-up"); }
    void closeWindowsForQuest() override { log("close for quest"); }
    void refreshStatus() override { log("status"); }
    void setStatusBlink(bool on) override { log(on ? "blink" : "no blink"); }
    void addStateIcon(int kind) override { log("icon " + std::to_string(kind)); }
    void openHelpTopic(const HelpData& topic) override { log("help " + std::to_string(topic.id())); }
    void showDialog(int id) override { log("dialog " + std::to_string(id)); }

    void log(std::string s) { calls.push_back(std::move(s)); }
    // Compares whole entries, not parts of them: "notice 80" does not find "notice 807".
    bool contains(const std::string& s) const {
        return std::find(calls.begin(), calls.end(), s) != calls.end();
    }
    int count(const std::string& s) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), s));
    }

    // These defaults are repeated in SetUp, because a fixture may be set up more than once. A
    // field added here needs its reset there as well.
    bool leader = false, holding = false, chatLog = true, rebuildWorks = true;
    int32_t leaderId = 0;
    std::map<int32_t, std::string> names;
    std::set<std::string> blocked;
    std::map<std::pair<int, std::string>, int> listed;
    std::vector<std::string> calls, lines;

private:
    combattest::FlatWorld& world_;
};

// A packet as the sink saw it. The payload starts after the 8-byte frame header, so offsets in the
// tests count from there.
struct SentRequest {
    uint16_t group, type;
    Bytes payload;
};

// The own player (actor 1, level 20) in the world; others added by id, level and name.
class SocialTest : public ::testing::Test {
public:  // the case tables reach the fixture
    void SetUp() override {
        clock.now = 100'000;
        clock.install();
        ActorWorld::install(&world);
        setSocialServices(&services);
        // The state and the notifier are shared by the whole program; without a reset a duel or
        // pending request from an earlier test would leak into this one.
        SocialState::instance() = SocialState();
        MessageNotifier::instance().reset();
        // The sink owns the packet it is given: it copies the bytes behind the header, then
        // deletes it. The request is recorded before networkUp is returned, so a test with the
        // network down still sees what was tried.
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            const uint8_t* f = p->frame();
            sent.push_back({p->group(), p->type(), Bytes(f + 8, f + p->length())});
            delete p;
            return networkUp;
        });
        // The case tables run SetUp again on the same fixture: start from nothing.
        world.player.actor = nullptr;
        world.player.reset();
        // The map holds bare pointers into owned, so it is emptied before the actors are
        // destroyed.
        world.actors.clear();
        owned.clear();
        services.leader = services.holding = false;
        services.chatLog = services.rebuildWorks = true;
        services.leaderId = 0;
        services.names.clear();
        services.blocked.clear();
        services.listed.clear();
        services.calls.clear();
        services.lines.clear();
        sent.clear();
        networkUp = true;
        own = addPlayer(1, 20, "self");
        // addPlayer registers everyone in the map, but the own player is reached through the
        // player data, so the entry is taken out again and the map holds the others.
        world.actors.erase({Actor::TYPE_PLAYER, 1});
        world.player.actor = own;
        // Level and name exist twice, in the player data and in the actor's info. Both copies
        // start equal, so a test can tell whether a handler updated one or both.
        world.player.info.setLevel(20);
        world.player.info.setName("self");
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is.
        NetHandler::instance().setPacketSink(nullptr);
        setSocialServices(nullptr);
        SocialState::instance() = SocialState();
        MessageNotifier::instance().reset();
        world.player.actor = nullptr;
        ActorWorld::install(nullptr);
        // learnSkills fills a program-wide table, which would otherwise carry over into the next
        // test.
        clearSkillTable();
        Platform::setClockForTest(nullptr);
    }

    // The fixture keeps ownership; the returned pointer is good until the next SetUp. Reusing an
    // id points the map at the new actor while the old one stays alive in owned.
    Actor* addPlayer(int32_t id, uint8_t level, const char* name) {
        auto actor = std::make_unique<Actor>(&world);
        actor->setId(id);
        actor->setType(Actor::TYPE_PLAYER);
        actor->setActionState(Actor::STATE_IDLE);
        actor->info().setLevel(level);
        actor->info().setName(name);
        Actor* raw = actor.get();
        world.actors[{Actor::TYPE_PLAYER, id}] = raw;
        owned.push_back(std::move(actor));
        return raw;
    }
    // A monster, or with `type` an NPC or a companion (which carries its owner's id).
    Actor* addMonster(int32_t id, uint8_t type = Actor::TYPE_MONSTER) {
        auto actor = std::make_unique<Actor>(&world);
        actor->setId(id);
        actor->setType(type);
        Actor* raw = actor.get();
        // The type is part of the key, so a monster and a player may share an id.
        world.actors[{type, id}] = raw;
        owned.push_back(std::move(actor));
        return raw;
    }
    // Writes the party id to both copies of the player's info. It leaves services.leaderId alone,
    // so a test that depends on the leader's id sets that itself.
    void joinParty(int32_t partyId, bool leading) {
        world.player.info.setPartyId(partyId);
        own->info().setPartyId(partyId);
        services.leader = leading;
    }
    // The duel-start reply (kind 3) for the player: the other side's leader at 12, the opponents from 16.
    static Bytes duelStart(int32_t otherLeader, std::vector<int32_t> opponents = {}) {
        Bytes r(56, 0);
        RecordBytes::putI32(r.data(), 4, 1);
        r[8] = 1;
        r[10] = SocialState::KIND_DUEL_START;
        RecordBytes::putI32(r.data(), 12, otherLeader);
        // Opponents follow each other in four-byte steps, the third at 16 + 4 * 2 = 24; those past
        // the eighth are ignored.
        for (size_t i = 0; i < opponents.size() && i < 8; ++i)
            RecordBytes::putI32(r.data(), 16 + 4 * i, opponents[i]);
        return r;
    }
    // Goes straight to the social state, not through the packet dispatch. The temporary record
    // lives until the call returns, which is as long as the reference made by r56 is valid.
    void startDuel(int32_t otherLeader = 7, std::vector<int32_t> opponents = {}) {
        SocialState::instance().onDuelReply(r56(duelStart(otherLeader, std::move(opponents))));
    }
    // Skills of kind `kind` with a point cost, learned at the given indexes.
    void learnSkills(const std::vector<std::tuple<int, int32_t, int16_t, int16_t>>& entries) {
        // Records are joined in the order of the entries to form one table file, while each id is
        // also put in the player's skill list. The index is used as given, so it must be a slot
        // that list has.
        Bytes table;
        for (auto [index, id, kind, cost] : entries) {
            Bytes r = combattest::skillRecord(combattest::skill(id).kind(kind));
            RecordBytes::putI16(r.data(), SkillData::POINT_COST, cost);
            table.insert(table.end(), r.begin(), r.end());
            world.player.skills[index].skillId = id;
        }
        files.set("skills", table);
        clearSkillTable();
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(loadSkillTable("skills"));
    }
    // The 56-byte party or duel reply.
    static Bytes reply56(uint8_t result, uint8_t reason, uint8_t kind, int32_t first, int32_t second,
                         std::vector<int32_t> members = {}, int32_t at52 = 0, int32_t at16 = 0,
                         uint8_t at48 = 0) {
        // Writes the fields at fixed offsets and leaves the rest zero. With result 0, reason 4,
        // kind 2, first 1 and second 7, bytes 8 to 10 are 0, 4, 2, and the ids stand at 4 and 12.
        Bytes r(56, 0);
        RecordBytes::putI32(r.data(), 4, first);
        r[8] = result;
        r[9] = reason;
        r[10] = kind;
        RecordBytes::putI32(r.data(), 12, second);
        RecordBytes::putI32(r.data(), 16, at16);
        for (size_t i = 0; i < members.size() && i < 8; ++i)
            RecordBytes::putI32(r.data(), 20 + 4 * i, members[i]);
        r[48] = at48;
        RecordBytes::putI32(r.data(), 52, at52);
        return r;
    }
    template <size_t N>
    static const uint8_t (&asRecord(const Bytes& b))[N] {
        // EXPECT, because a fatal assertion needs a function returning void. The result refers
        // into the vector, so the vector must stay alive and unchanged while it is used.
        EXPECT_GE(b.size(), N);
        return *reinterpret_cast<const uint8_t(*)[N]>(b.data());
    }
    static const uint8_t (&r56(const Bytes& b))[56] { return asRecord<56>(b); }

    // Looks at group 2 alone; requests of other groups stay visible in sent. The copies keep
    // sending order, so index 1 is the second request of that type.
    std::vector<SentRequest> requestsOf(uint16_t type) const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : sent)
            if (r.group == 2 && r.type == type) out.push_back(r);
        return out;
    }

    // The order matters: services takes a reference to world when built, and members are destroyed
    // in reverse, so the actors and the services go before the world they point to.
    Platform::FakeClock clock;
    chartest::ResourceFiles files;
    combattest::FlatWorld world;
    RecordingServices services{world};
    std::vector<std::unique_ptr<Actor>> owned;
    Actor* own = nullptr;
    std::vector<SentRequest> sent;
    bool networkUp = true;
};

}  // namespace socialtest
