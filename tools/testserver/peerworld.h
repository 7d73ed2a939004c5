#pragma once
// The peer's small world, apart from any socket: the players of the connections that entered it, NPCs
// and wandering monsters, and for each player a view window of the 3 x 3 cells of 256 units around
// its own cell. Each call returns the frames it causes, addressed to connections: the area snapshot
// (4/4) for a player who enters or crosses into another cell; an actor coming into view (5/1),
// spawning (5/3), walking (5/5) and leaving the view or the world (5/0), never about the player
// itself; actions (5/6) and chat lines (5/7) routed by kind. The game peer plays them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace TestServer {

struct Delivery {
    int connection = 0;
    Bytes frame;
};
using Deliveries = std::vector<Delivery>;
using WorldClock = std::chrono::steady_clock;

// What a wandering monster does: stands a while, walks to a point near home at its pace, or stands
// to fight the player who struck it.
enum class WanderPhase : uint8_t { RESTING, WALKING, FIGHTING };

struct PeerCreature {
    uint8_t type = 2;  // 2 monster, 3 NPC
    int32_t id = 0;
    int32_t number = 0;  // the monster or NPC row
    uint8_t level = 1;
    int16_t outer = 100;
    float x = 0.0f, z = 0.0f;
    // Monsters wander within `wander` units of home; 0 keeps them standing.
    float homeX = 0.0f, homeZ = 0.0f, wander = 0.0f;
    // Where the wandering stands: a resting or fighting monster stands at (x, z) until `until` (a
    // rest not yet begun, at the zero time, begins at the next step); a walking one left (fromX,
    // fromZ) at `since` for (toX, toZ), and (x, z) is where the last step found it on the way.
    WanderPhase phase = WanderPhase::RESTING;
    float fromX = 0.0f, fromZ = 0.0f, toX = 0.0f, toZ = 0.0f;
    WorldClock::time_point since{}, until{};
    int32_t foe = 0;  // the player it fights
    bool dead = false;
    // An NPC's function kind, its record's byte 34 (5 a shop, 9 a storage keeper): the client opens
    // the NPC's windows by it.
    uint8_t kind = 0;
    // The name its record carries (CP949, at most 16 bytes kept), shown over its head.
    std::string name;
    // The items a monster leaves on the ground when it falls, one of each.
    std::vector<int32_t> loot;
};

struct PeerPlayer {
    int connection = 0;
    int32_t id = 0;
    std::string name;
    Bytes record;  // 336 bytes, its position kept up to date
    float x = 0.0f, z = 0.0f;
};

// The frames, written apart from the client.
constexpr size_t PEER_RECORD_BYTES = 336;
// 4/4: a 9-byte head, the centre, then entries of a kind byte and its body, closed by kind 0. Actor
// bodies: id, state (5 dead), 3 bytes, the 336-byte record.
struct SnapshotEntry {
    uint8_t kind = 0;  // 1 player, 2 monster, 3 NPC
    int32_t id = 0;
    bool dead = false;
    Bytes record;
};
// The area around (x, z) in as many 4/4 frames as its entries need (at least one), each within the
// largest frame a client takes: each names the same centre, so the client keeps the earlier frames'
// entries as it takes the next one's.
std::vector<Bytes> surroundingsFrames(float x, float z, const std::vector<SnapshotEntry>& entries);
// 5/1 (appear) and 5/3 (spawn): type, id, record.
Bytes actorRecordFrame(uint16_t packetType, uint8_t actorType, int32_t id, const Bytes& record);
// 5/0: type, id, the recall flag.
Bytes actorLeaveFrame(uint8_t actorType, int32_t id, bool recalled = false);
// 5/5: type, id, facing, start, target, run, mode (5 updates only block and cell).
Bytes actorMoveFrame(uint8_t actorType, int32_t id, float facing, float startX, float startZ, float x,
                     float z, bool run, uint8_t mode = 0);
// 5/6: type, id, action (0/1 the battle stance, others an emote).
Bytes actorActionFrame(uint8_t actorType, int32_t id, uint8_t action);
// 5/7: speaker type and id, result (1 a line, 0 a whisper nobody took), kind, the counted text.
Bytes chatFrame(uint8_t speakerType, int32_t speakerId, uint8_t result, uint8_t kind,
                const std::string& text);
// 5/12: type, id, item, part (an equipment part shown); 5/16: type, id, result 1, part (removed).
Bytes equipmentShownFrame(uint8_t actorType, int32_t id, int32_t item, uint8_t part);
Bytes equipmentRemovedFrame(uint8_t actorType, int32_t id, uint8_t part);
// 5/28: a player made anew from its record (a changed look); 5/39: a gathering ended. Type and id.
Bytes playerRebuiltFrame(int32_t id);
Bytes gatherEndFrame(uint8_t actorType, int32_t id);
// 5/55: type, id, kind (0 closed, 1 opened, 2 retitled), the title in 31 bytes (cut, NUL-padded).
enum StallSignKind : uint8_t { STALL_SIGN_CLOSED = 0, STALL_SIGN_OPENED = 1, STALL_SIGN_RETITLED = 2 };
Bytes stallSignFrame(int32_t playerId, uint8_t kind, const std::string& title);
// 4/100: a numbered warning; 4/50000: a counted text the client reads and shows nowhere.
Bytes serverWarningFrame(uint8_t warning);
Bytes ignoredTextFrame(const std::string& text);
// A creature's 336-byte record: the row number (byte 48), level, outer, position.
Bytes creatureRecord(const PeerCreature& creature);
// What a hostile server floods a client with: `count` 5/1 frames, one after the other, of monsters of
// row `number` with the ids `firstId` on, each placed within `radius` units of (x, z) by a plain
// linear congruential step of `seed` (the same seed places them the same way in every run).
Bytes monsterFloodFrames(int32_t firstId, int count, int32_t number, float x, float z, float radius,
                         uint32_t& seed);

// Where a monster stands at `now` by its wandering, and whether what it does is over: resting and
// fighting ones stand where they are until their time is up; a walking one has gone WALK_PACE units a
// second from where it set out, and is over once it is there.
struct WanderPlace {
    float x = 0.0f, z = 0.0f;
    bool over = false;
};
WanderPlace wanderPlace(const PeerCreature& creature, WorldClock::time_point now);

class PeerWorld {
public:
    static constexpr float CELL = 256.0f;
    static constexpr size_t CHAT_TEXT_LIMIT = 100;
    enum ChatKind : uint8_t {
        TALK = 0,
        WHISPER = 1,
        PARTY = 2,
        CHANNEL3 = 3,
        STALL_OWNER = 4,
        STALL_VISITOR = 5,
        TICKER = 6
    };
    // The visitors (actor ids) of the stall of the player `sellerId`; empty when it keeps none.
    using StallVisitors = std::function<std::set<int32_t>(int32_t sellerId)>;

    void addCreature(const PeerCreature& creature);
    // The demo map's NPCs (ids 0-7, rows 1-8 at the facing table's first eight ids, each with its row's
    // function kind from `npcKinds`, 0 for a row not there) and six wandering monsters, three of each
    // of its two monster rows (ids 5001-5006), around (x, z). The bandits carry the quests' items: a
    // piece of ore and one of wood each.
    static constexpr int32_t DEMO_ORE = 30001, DEMO_WOOD = 30002;
    static constexpr int DEMO_NPCS = 8;
    void populateDemo(float x, float z, const std::map<int32_t, uint8_t>& npcKinds = {});
    // Gives each NPC the name of its row in `names` (peerNpcNames); an NPC of a row not there keeps its own.
    void nameNpcs(const std::map<int32_t, std::string>& names);

    // A player enters with its record (336 bytes; shorter ones are refused): the snapshot to it, its
    // appearance to those who see it. A second entry of the connection first leaves.
    Deliveries enter(int connection, int32_t id, const Bytes& record);
    Deliveries leave(int connection);
    // A walk (2/5 kind 2) starts from the kept place towards (x, z): the move to those who see it.
    Deliveries walk(int connection, float x, float z, bool run);
    // The player stands at (x, z) (an accepted stop): the move there, the view's changes, and a
    // snapshot when it crossed into another cell.
    Deliveries place(int connection, float x, float z);
    // The player comes back to life at (x, z): as `place`, but the player's own client gets a whole
    // snapshot wherever the point lies, since a revived client has emptied its view of everyone.
    Deliveries revive(int connection, float x, float z);
    Deliveries action(int connection, uint8_t action);
    // A frame about the connection's player (its equipment, look, gathering or stall) to every other
    // player who sees it; nothing for a connection that has not entered.
    Deliveries aboutPlayer(int connection, const Bytes& frame) const;
    // 2/7: kind, 17-byte target, counted text. Talk to the other players in view, a whisper to the
    // named player (to the speaker with result 0 when nobody has the name). Stall talk: the owner's
    // (kind 4) to the visitors of its stall, a visitor's (kind 5) to the stall's owner, named as the
    // target, and to its other visitors, wherever they stand. Malformed requests, stall talk without
    // `visitors` or to nobody, and other kinds give nothing.
    Deliveries chat(int connection, const Bytes& request, const StallVisitors& visitors = {});
    // A line of kind 3 or 6 from nobody in particular, to every player.
    Deliveries announce(uint8_t kind, const std::string& text);

    // The monsters wander as the creatures of a game world do: each living one with room to wander
    // rests between `restMs` and twice that, then walks at WALK_PACE (the walk the client plays for
    // the demo's creature bodies, so that the figure it shows is where the world holds it) to a point
    // within its range, and rests again once there. One step brings every monster to where it is at
    // `now`: the start of a walk is a move (5/5) to those who see it, and one walking into a player's
    // view comes with its walk on. `seed` drives the points and rests (a plain generator: tests
    // repeat it). A point nearer an NPC than NPC_CLEARANCE gives way to the point across home, then
    // to home. A rest of 0 starts no walk (those under way end theirs).
    static constexpr float NPC_CLEARANCE = 16.0f;
    static constexpr float WALK_PACE = 6.0f;
    static constexpr uint32_t DEFAULT_REST_MS = 4000;
    // A struck monster stands with its attacker until this long after the last blow.
    static constexpr uint32_t FIGHT_HOLD_MS = 8000;
    void setWanderRest(uint32_t restMs) { restMs_ = restMs; }
    Deliveries wanderStep(WorldClock::time_point now);
    // The player `foeId` struck the monster: it stops where it is at `now` and stands to fight until
    // FIGHT_HOLD_MS after this blow; one that was walking is stopped there on the screens that see it
    // (a move to its own place, turned to the attacker).
    Deliveries engage(int32_t monsterId, int32_t foeId, WorldClock::time_point now);
    // A monster falls (it stops wandering) or comes back whole at home (5/3 to those who see it),
    // resting there before it wanders again.
    void setDead(int32_t monsterId, bool dead);
    Deliveries respawn(int32_t monsterId, WorldClock::time_point now = WorldClock::now());

    const PeerPlayer* player(int connection) const;
    const PeerCreature* creature(int32_t id) const;
    const std::map<int32_t, PeerCreature>& creatures() const { return creatures_; }
    // Whether `viewer` sees a thing at (x, z).
    bool sees(const PeerPlayer& viewer, float x, float z) const;

    // The frame to every player who sees (x, z) but the connection `except`.
    Deliveries toViewers(float x, float z, int except, const Bytes& frame) const;

private:
    // `place` and `revive`: with `viewEmptied` the mover's snapshot comes in the same cell too.
    Deliveries standAt(int connection, float x, float z, bool viewEmptied);
    std::vector<SnapshotEntry> snapshotFor(const PeerPlayer& viewer) const;
    std::optional<int> connectionNamed(const std::string& name) const;
    const PeerPlayer* playerWithId(int32_t id) const;
    bool nearNpc(float x, float z) const;
    // The next number of the plain generator.
    uint32_t nextRandom();
    // The rest a monster takes from `now`: restMs_ and a share of it again.
    WorldClock::time_point restEnd(WorldClock::time_point now);
    // A walking monster's walk on from where it stands, for a screen that has just been told where it
    // stands (5/1 or a snapshot place it standing).
    static Bytes walkOnFrame(const PeerCreature& c);
    Deliveries walkOnInView(const PeerPlayer& viewer) const;

    std::map<int, PeerPlayer> players_;
    std::map<int32_t, PeerCreature> creatures_;
    uint32_t seed_ = 12345;
    uint32_t restMs_ = DEFAULT_REST_MS;
};

}  // namespace TestServer
