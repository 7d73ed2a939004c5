/*
 * Keeps the players and creatures of one shared map and works out which connection must get which
 * frame when somebody appears, moves, speaks or leaves. The free functions only build bytes; the
 * PeerWorld methods change the state and return Deliveries, pairs of connection and frame whose
 * order matters, as a record has to come before the moves of its actor. Who hears of what is
 * decided by grid cells around each player's stored place. Monsters move only when wanderStep,
 * engage or respawn stores a new place, and snapshots and view tests read that stored place.
 */
#include "tools/testserver/peerworld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TestServer {

namespace {

constexpr uint8_t WORLD_PLAYER = 1;
constexpr uint8_t SNAPSHOT_DEAD = 5;
constexpr size_t RECORD_NAME_BYTES = 17;
// Offsets into an actor record. creatureRecord writes at them, and enter and standAt read or write
// a player's place at the last two, so a change here touches both kinds of actor.
constexpr size_t RECORD_KIND = 34;
constexpr size_t RECORD_CLASS = 48, RECORD_LEVEL = 54, RECORD_OUTER = 56, RECORD_X = 64, RECORD_Z = 68;
// The chat head ends with the 4-byte text length at 18, so the text itself starts at 22.
constexpr size_t CHAT_HEAD_BYTES = 22;
constexpr size_t CHAT_COUNT_AT = 18;

// Writes the low byte first. The buffer must already reach at + 4 bytes; nothing is grown here.
void worldPut32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void worldPutF(Bytes& b, size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    worldPut32(b, at, bits);
}
uint32_t worldGet32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}
float worldGetF(const Bytes& b, size_t at) {
    const uint32_t bits = worldGet32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The length counts the text alone, with no closing NUL: "ab" becomes 02 00 00 00 61 62.
void appendCounted(Bytes& b, const std::string& text) {
    const size_t at = b.size();
    b.resize(at + 4);
    worldPut32(b, at, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

// The view grid: cells of 256 units counted from -20480, as the client's actor map counts them.
int64_t worldCell(float v) {
    // Half of the smallest value puts a non-finite place far from every real cell, while the
    // subtraction in sees still cannot overflow.
    if (!std::isfinite(v)) return INT64_MIN / 2;
    // Converting a float outside the integer's range is undefined, so the value is clamped before
    // the cast.
    const double clamped = std::fmax(-1.0e9, std::fmin(1.0e9, static_cast<double>(v)));
    const int64_t shifted = static_cast<int64_t>(std::trunc(clamped)) + 20480;
    const int64_t q = shifted / 256;
    // Division rounds toward zero, so a negative remainder needs one cell less: 0 gives 20480 /
    // 256 = cell 80, while -20481 gives -1 / 256 = 0 and is corrected to cell -1.
    return (shifted % 256 != 0 && shifted < 0) ? q - 1 : q;
}

// At most `limit` bytes without splitting a two-byte CP949 character (lead bytes 0x81-0xFE).
std::string worldCutText(const std::string& text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1;
        // Stops before a character that would pass the limit, and also before a lead byte whose
        // second byte is absent. One single-byte and two two-byte characters with a limit of 4
        // keep 3 bytes.
        if (at + step > limit || at + step > text.size()) break;
        at += step;
    }
    return text.substr(0, at);
}

std::string worldRecordName(const Bytes& record) {
    // A name that fills all 17 bytes without a NUL is taken whole.
    size_t end = 0;
    while (end < RECORD_NAME_BYTES && end < record.size() && record[end] != 0) ++end;
    return std::string(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

// Spreads the entries over as many frames as their size demands. Each frame repeats the head with
// the place and closes its own list, so it can be read without the others.
std::vector<Bytes> surroundingsFrames(float x, float z, const std::vector<SnapshotEntry>& entries) {
    // An entry is its kind byte, 8 bytes of id and state, and the record; the division below
    // rounds down, so a full frame stays within the limit.
    constexpr size_t HEAD_BYTES = 17, END_BYTES = 1, ENTRY_BYTES = 1 + 8 + PEER_RECORD_BYTES;
    constexpr size_t PER_FRAME =
        (MAX_FRAME_BYTES - FRAME_HEADER_BYTES - HEAD_BYTES - END_BYTES) / ENTRY_BYTES;
    std::vector<Bytes> frames;
    size_t next = 0;
    // The body runs once even for an empty list: a player alone on the map still gets a frame with
    // its place and the end byte.
    do {
        Bytes b(HEAD_BYTES, 0);
        worldPutF(b, 9, x);
        worldPutF(b, 13, z);
        for (size_t end = std::min(entries.size(), next + PER_FRAME); next < end; ++next) {
            const SnapshotEntry& e = entries[next];
            b.push_back(e.kind);
            const size_t at = b.size();
            b.resize(at + 8 + PEER_RECORD_BYTES, 0);
            worldPut32(b, at, static_cast<uint32_t>(e.id));
            b[at + 4] = e.dead ? SNAPSHOT_DEAD : 1;
            // A shorter record leaves zeros behind it and a longer one is cut, so the entry size
            // stays fixed.
            std::memcpy(b.data() + at + 8, e.record.data(), std::min(e.record.size(), PEER_RECORD_BYTES));
        }
        // This 0 stands where the next entry's kind would be and ends the list.
        b.push_back(0);
        frames.push_back(frameBytes(4, 4, b));
    } while (next < entries.size());
    return frames;
}

// The packet type tells why the record is sent: enter, standAt and wanderStep use 1 for an actor
// coming into view, respawn uses 3.
Bytes actorRecordFrame(uint16_t packetType, uint8_t actorType, int32_t id, const Bytes& record) {
    Bytes b(8 + PEER_RECORD_BYTES, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    std::memcpy(b.data() + 8, record.data(), std::min(record.size(), PEER_RECORD_BYTES));
    return frameBytes(5, packetType, b);
}

Bytes actorLeaveFrame(uint8_t actorType, int32_t id, bool recalled) {
    Bytes b(12, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    b[8] = recalled ? 1 : 0;
    return frameBytes(5, 0, b);
}

// Carries both ends of the move, so one frame describes a whole walk. Equal start and end places
// describe an actor standing still, which is how engage halts a monster.
Bytes actorMoveFrame(uint8_t actorType, int32_t id, float facing, float startX, float startZ, float x,
                     float z, bool run, uint8_t mode) {
    Bytes b(40, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    worldPutF(b, 8, facing);
    worldPutF(b, 12, startX);
    worldPutF(b, 16, startZ);
    worldPutF(b, 20, x);
    worldPutF(b, 24, z);
    b[28] = run ? 1 : 0;
    b[36] = mode;
    return frameBytes(5, 5, b);
}

Bytes equipmentShownFrame(uint8_t actorType, int32_t id, int32_t item, uint8_t part) {
    Bytes b(16, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    worldPut32(b, 8, static_cast<uint32_t>(item));
    b[12] = part;
    return frameBytes(5, 12, b);
}

Bytes equipmentRemovedFrame(uint8_t actorType, int32_t id, uint8_t part) {
    Bytes b(16, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    b[8] = 1;
    b[9] = part;
    return frameBytes(5, 16, b);
}

Bytes playerRebuiltFrame(int32_t id) {
    Bytes b(12, 0);
    worldPut32(b, 0, 1);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    return frameBytes(5, 28, b);
}

Bytes gatherEndFrame(uint8_t actorType, int32_t id) {
    Bytes b(12, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    return frameBytes(5, 39, b);
}

Bytes stallSignFrame(int32_t playerId, uint8_t kind, const std::string& title) {
    // From offset 9, 31 bytes reach exactly to the end of the 40.
    constexpr size_t TITLE_BYTES = 31;
    Bytes b(40, 0);
    worldPut32(b, 0, 1);
    worldPut32(b, 4, static_cast<uint32_t>(playerId));
    b[8] = kind;
    std::memcpy(b.data() + 9, title.data(), std::min(title.size(), TITLE_BYTES));
    return frameBytes(5, 55, b);
}

Bytes actorActionFrame(uint8_t actorType, int32_t id, uint8_t action) {
    Bytes b(16, 0);
    worldPut32(b, 0, actorType);
    worldPut32(b, 4, static_cast<uint32_t>(id));
    b[8] = action;
    return frameBytes(5, 6, b);
}

Bytes chatFrame(uint8_t speakerType, int32_t speakerId, uint8_t result, uint8_t kind,
                const std::string& text) {
    Bytes b(12, 0);
    worldPut32(b, 0, speakerType);
    worldPut32(b, 4, static_cast<uint32_t>(speakerId));
    b[8] = result;
    b[9] = kind;
    // Any other result sends the 12-byte head alone, without even a zero length.
    if (result == 1) appendCounted(b, text);
    return frameBytes(5, 7, b);
}

Bytes serverWarningFrame(uint8_t warning) {
    return frameBytes(4, 100, {warning});
}

Bytes ignoredTextFrame(const std::string& text) {
    Bytes b;
    appendCounted(b, text);
    return frameBytes(4, 50000, b);
}

// Builds the record anew from the creature's present fields on each call, so a snapshot or a new
// appearance shows the place stored last and not the one it began with.
Bytes creatureRecord(const PeerCreature& c) {
    Bytes r(PEER_RECORD_BYTES, 0);
    // The last of the name's bytes stays 0: the client reads the name up to it.
    std::memcpy(r.data(), c.name.data(), std::min(c.name.size(), RECORD_NAME_BYTES - 1));
    worldPut32(r, RECORD_CLASS, static_cast<uint32_t>(c.number));
    r[RECORD_KIND] = c.kind;
    r[RECORD_LEVEL] = c.level;
    r[RECORD_OUTER] = static_cast<uint8_t>(c.outer);
    r[RECORD_OUTER + 1] = static_cast<uint8_t>(static_cast<uint16_t>(c.outer) >> 8);
    worldPutF(r, RECORD_X, c.x);
    worldPutF(r, RECORD_Z, c.z);
    return r;
}

// Returns the frames joined in one buffer, for monsters with consecutive ids from firstId. The
// caller's seed moves on two steps per monster, so the same starting seed repeats the same crowd
// and a further call continues with new places. A count of 0 gives an empty buffer.
Bytes monsterFloodFrames(int32_t firstId, int count, int32_t number, float x, float z, float radius,
                         uint32_t& seed) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        PeerCreature c;
        c.id = firstId + i;
        c.number = number;
        seed = seed * 1103515245u + 12345u;
        // A direction in tenths of a degree, 0 to 359.9, turned into radians.
        const float angle = static_cast<float>((seed >> 8) % 3600) * 0.1f * 3.14159265f / 180.0f;
        seed = seed * 1103515245u + 12345u;
        // Even over the disc: the square root of an even share is the share of the radius.
        const float reach = radius * std::sqrt(static_cast<float>((seed >> 8) % 1000) / 1000.0f);
        c.x = x + reach * std::sin(angle);
        c.z = z + reach * std::cos(angle);
        const Bytes frame = actorRecordFrame(1, c.type, c.id, creatureRecord(c));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Works out where a creature is at a given moment without changing it. A walk is a straight line
// at WALK_PACE from its start time; in the other phases the stored place holds, and the last field
// tells whether the rest or the fight has run out.
WanderPlace wanderPlace(const PeerCreature& c, WorldClock::time_point now) {
    if (c.phase != WanderPhase::WALKING) return {c.x, c.z, now >= c.until};
    const float dx = c.toX - c.fromX, dz = c.toZ - c.fromZ;
    const float length = std::sqrt(dx * dx + dz * dz);
    const float seconds = std::chrono::duration<float>(now - c.since).count();
    // A moment before the walk's start counts as no distance gone, which keeps the creature from
    // being placed behind its start.
    const float gone = PeerWorld::WALK_PACE * std::max(0.0f, seconds);
    // This also catches a walk of length 0, which would otherwise divide by zero below. For a walk
    // from (0, 0) to (30, 40) the length is 50, and after 25 units the place is (15, 20).
    if (gone >= length) return {c.toX, c.toZ, true};
    return {c.fromX + dx * gone / length, c.fromZ + dz * gone / length, false};
}

// A creature already stored under the same id is replaced, wander state and all.
void PeerWorld::addCreature(const PeerCreature& creature) {
    creatures_[creature.id] = creature;
}

void PeerWorld::populateDemo(float x, float z, const std::map<int32_t, uint8_t>& npcKinds) {
    // The demo NPC rows 1-6 in a row ahead of the start, near enough to walk to and talk with. The
    // camera behind the player looks along -z, tilted down: ground some 50 ahead shows at the top of
    // the picture, about 54 to either side of the middle; the middle four stand in view. The two
    // quests' step NPCs (rows 7 and 8, the herald and the woodcutter) stand a little further on,
    // behind the middle of the row.
    for (int i = 0; i < DEMO_NPCS; ++i) {
        PeerCreature npc;
        npc.type = 3;
        npc.id = i;
        npc.number = i + 1;
        // An NPC whose number is not in the table keeps the default kind.
        if (auto kind = npcKinds.find(npc.number); kind != npcKinds.end()) npc.kind = kind->second;
        // Sideways from x the first six stand at -60, -36, -12, 12, 36 and 60, and the last two at
        // -12 and 12, 24 units behind them.
        const bool further = i >= 6;
        npc.x = npc.homeX = further ? x - 12.0f + 24.0f * static_cast<float>(i - 6)
                                    : x - 60.0f + 24.0f * static_cast<float>(i);
        npc.z = npc.homeZ = z - (further ? 74.0f : 50.0f);
        addCreature(npc);
    }
    // Three of each demo monster row between the player and the NPCs, within a blow's reach of 40
    // and clear of the player's own figure: the bandits (row 1, level 5, 90 outer in the table) on
    // the left, the wolves (row 2, level 8, 140 outer) on the right, a few strides apart. A monster's
    // outer energy is its table maximum and the 10 every reader of the table adds to it, so a gauge
    // at full life reads 100 %. The bandits carry the ore of the wolf hunt and the wood of the
    // woodcutter's errand.
    constexpr int16_t TABLE_OUTER_BONUS = 10;
    // Each pair is the distance to the side and the offset along z. The side is mirrored by kind:
    // the first bandit stands at x - 14 and the first wolf at x + 14, both at z - 16. The farthest
    // spot is about 35 units from the start.
    constexpr float SPOTS[3][2] = {{14.0f, -16.0f}, {24.0f, -26.0f}, {10.0f, -34.0f}};
    for (int i = 0; i < 6; ++i) {
        const bool wolf = i >= 3;
        PeerCreature m;
        m.type = 2;
        m.id = 5001 + i;
        m.number = wolf ? 2 : 1;
        m.level = wolf ? 8 : 5;
        // Gives 100 for a bandit and 150 for a wolf.
        m.outer = static_cast<int16_t>((wolf ? 140 : 90) + TABLE_OUTER_BONUS);
        m.x = m.homeX = x + (wolf ? 1.0f : -1.0f) * SPOTS[i % 3][0];
        m.z = m.homeZ = z + SPOTS[i % 3][1];
        m.wander = 10.0f;
        if (!wolf) m.loot = {DEMO_ORE, DEMO_WOOD};
        addCreature(m);
    }
}

// Names only the NPCs already stored, so it has to run after they are added. Frames built earlier
// keep the old name.
void PeerWorld::nameNpcs(const std::map<int32_t, std::string>& names) {
    for (auto& [id, c] : creatures_) {
        if (c.type != 3) continue;
        if (auto name = names.find(c.number); name != names.end()) c.name = name->second;
    }
}

// The viewer's own cell and its eight neighbours are in view, so the distance seen depends on
// where in the cell the viewer stands: from x = 0, in cell 80, the view runs from about -256 to
// 512. Two players always see each other or neither does.
bool PeerWorld::sees(const PeerPlayer& viewer, float x, float z) const {
    const int64_t dx = worldCell(x) - worldCell(viewer.x), dz = worldCell(z) - worldCell(viewer.z);
    return dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1;
}

// The pointer leads into players_ and must not be used after that player has left. The same holds
// for playerWithId.
const PeerPlayer* PeerWorld::player(int connection) const {
    auto it = players_.find(connection);
    return it == players_.end() ? nullptr : &it->second;
}

const PeerCreature* PeerWorld::creature(int32_t id) const {
    auto it = creatures_.find(id);
    return it == creatures_.end() ? nullptr : &it->second;
}

// Lists the other players first, then the creatures. Dead creatures are listed too, marked as
// dead, so a newcomer sees the bodies. The viewer is told apart by connection, so it may be stored
// already or not.
std::vector<SnapshotEntry> PeerWorld::snapshotFor(const PeerPlayer& viewer) const {
    std::vector<SnapshotEntry> entries;
    for (const auto& [connection, p] : players_) {
        if (connection == viewer.connection || !sees(viewer, p.x, p.z)) continue;
        entries.push_back({WORLD_PLAYER, p.id, false, p.record});
    }
    for (const auto& [id, c] : creatures_) {
        if (!sees(viewer, c.x, c.z)) continue;
        entries.push_back({c.type, c.id, c.dead, creatureRecord(c)});
    }
    return entries;
}

Deliveries PeerWorld::aboutPlayer(int connection, const Bytes& frame) const {
    const PeerPlayer* p = player(connection);
    return p ? toViewers(p->x, p->z, connection, frame) : Deliveries();
}

// Picks the players whose view holds the place and leaves out one connection, normally the one
// that caused the frame. engage and respawn pass 0 for nobody, which relies on no connection
// having the number 0.
Deliveries PeerWorld::toViewers(float x, float z, int except, const Bytes& frame) const {
    Deliveries out;
    for (const auto& [connection, p] : players_) {
        if (connection != except && sees(p, x, z)) out.push_back({connection, frame});
    }
    return out;
}

// The newcomer gets its surroundings first, then the walks under way in them; the others in view
// get its record. A record that is too short changes nothing and yields no frames.
Deliveries PeerWorld::enter(int connection, int32_t id, const Bytes& record) {
    Deliveries out;
    if (record.size() < PEER_RECORD_BYTES) return out;
    // A second entry on one connection leaves first, so those who saw the old player are told it
    // went before the new record arrives.
    if (players_.count(connection)) out = leave(connection);
    PeerPlayer p;
    p.connection = connection;
    p.id = id;
    p.record.assign(record.begin(), record.begin() + PEER_RECORD_BYTES);
    p.name = worldRecordName(p.record);
    p.x = worldGetF(p.record, RECORD_X);
    p.z = worldGetF(p.record, RECORD_Z);
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) p.x = p.z = 0.0f;
    players_[connection] = p;
    for (Bytes& frame : surroundingsFrames(p.x, p.z, snapshotFor(p)))
        out.push_back({connection, std::move(frame)});
    // The snapshot gives only the place of each monster, so those in mid-walk need a move frame
    // after it, or they would stand still for this player until their next walk.
    const Deliveries walking = walkOnInView(p);
    out.insert(out.end(), walking.begin(), walking.end());
    const Deliveries seen = toViewers(p.x, p.z, connection, actorRecordFrame(1, WORLD_PLAYER, id, p.record));
    out.insert(out.end(), seen.begin(), seen.end());
    return out;
}

Deliveries PeerWorld::leave(int connection) {
    auto it = players_.find(connection);
    if (it == players_.end()) return {};
    // A copy, because erasing the entry below would leave a reference dangling while the leave
    // frame is still to be built.
    const PeerPlayer p = it->second;
    players_.erase(it);
    return toViewers(p.x, p.z, connection, actorLeaveFrame(WORLD_PLAYER, p.id));
}

// Announces where the player is heading but leaves its stored place alone. Views and snapshots go
// on using the old place until place or revive stores the new one.
Deliveries PeerWorld::walk(int connection, float x, float z, bool run) {
    auto it = players_.find(connection);
    if (it == players_.end() || !std::isfinite(x) || !std::isfinite(z)) return {};
    const PeerPlayer& p = it->second;
    // With x as the first argument, angle 0 points along +z and a quarter turn along +x: a walk
    // from (0, 0) to (10, 0) faces about 1.57.
    const float facing = std::atan2(x - p.x, z - p.z);
    return toViewers(p.x, p.z, connection, actorMoveFrame(WORLD_PLAYER, p.id, facing, p.x, p.z, x, z, run));
}

Deliveries PeerWorld::place(int connection, float x, float z) {
    return standAt(connection, x, z, false);
}

Deliveries PeerWorld::revive(int connection, float x, float z) {
    return standAt(connection, x, z, true);
}

// Stores a new place and brings the views of all concerned up to date. Other players are compared
// one by one before and after the move; the mover itself gets a full snapshot if its view is new.
Deliveries PeerWorld::standAt(int connection, float x, float z, bool viewEmptied) {
    auto it = players_.find(connection);
    if (it == players_.end() || !std::isfinite(x) || !std::isfinite(z)) return {};
    PeerPlayer& p = it->second;
    // The old place is needed after p is overwritten, both for the move frame and for telling who
    // saw whom before.
    const PeerPlayer before = p;
    // A client whose view is new (another cell, or emptied) learns its surroundings from one snapshot.
    const bool freshView = viewEmptied || worldCell(x) != worldCell(p.x) || worldCell(z) != worldCell(p.z);
    p.x = x;
    p.z = z;
    // The stored record carries the place as well and is what later snapshots send, so it has to
    // follow the move.
    worldPutF(p.record, RECORD_X, x);
    worldPutF(p.record, RECORD_Z, z);
    Deliveries out;
    const float facing = std::atan2(x - before.x, z - before.z);
    const Bytes move = actorMoveFrame(WORLD_PLAYER, p.id, facing, before.x, before.z, x, z, false);
    for (auto& [connection2, other] : players_) {
        if (connection2 == connection) continue;
        // Moving from x = 200 to x = 260 goes from cell 80 to 81: viewers in cell 79 lose the
        // player, those in 80 and 81 see it move, and those in 82 get its record.
        const bool had = sees(other, before.x, before.z), has = sees(other, x, z);
        // Each side's view: the other player appears, moves or leaves for it, and it for the mover.
        if (has && had) out.push_back({connection2, move});
        if (has && !had) out.push_back({connection2, actorRecordFrame(1, WORLD_PLAYER, p.id, p.record)});
        if (!has && had) out.push_back({connection2, actorLeaveFrame(WORLD_PLAYER, p.id)});
        const bool sawOther = sees(before, other.x, other.z), seesOther = sees(p, other.x, other.z);
        if (!freshView && seesOther && !sawOther)
            out.push_back({connection, actorRecordFrame(1, WORLD_PLAYER, other.id, other.record)});
        if (!seesOther && sawOther) out.push_back({connection, actorLeaveFrame(WORLD_PLAYER, other.id)});
    }
    // Sent after the leave frames above, so that the snapshot describes the final view.
    if (freshView) {
        for (Bytes& frame : surroundingsFrames(x, z, snapshotFor(p)))
            out.push_back({connection, std::move(frame)});
        const Deliveries walking = walkOnInView(p);
        out.insert(out.end(), walking.begin(), walking.end());
    }
    return out;
}

Deliveries PeerWorld::action(int connection, uint8_t act) {
    auto it = players_.find(connection);
    if (it == players_.end()) return {};
    const PeerPlayer& p = it->second;
    return toViewers(p.x, p.z, connection, actorActionFrame(WORLD_PLAYER, p.id, act));
}

// The comparison is exact, byte for byte. An empty name finds nobody, so a request with a blank
// target cannot reach a player without a name.
std::optional<int> PeerWorld::connectionNamed(const std::string& name) const {
    for (const auto& [connection, p] : players_) {
        if (!name.empty() && p.name == name) return connection;
    }
    return std::nullopt;
}

const PeerPlayer* PeerWorld::playerWithId(int32_t id) const {
    for (const auto& [connection, p] : players_) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// Sorts a line by its kind: talk goes to those in view, stall talk to the people at one stall
// wherever they stand, a whisper to one named player. Other kinds, malformed requests and unknown
// connections yield nothing.
Deliveries PeerWorld::chat(int connection, const Bytes& request, const StallVisitors& visitors) {
    auto it = players_.find(connection);
    if (it == players_.end() || request.size() < CHAT_HEAD_BYTES) return {};
    const uint32_t count = worldGet32(request, CHAT_COUNT_AT);
    // The size was checked against the head above, so the subtraction cannot wrap around.
    if (count == 0 || count > request.size() - CHAT_HEAD_BYTES) return {};
    const PeerPlayer& speaker = it->second;
    const uint8_t kind = request[0];
    const std::string said(request.begin() + CHAT_HEAD_BYTES,
                           request.begin() + static_cast<std::ptrdiff_t>(CHAT_HEAD_BYTES + count));
    // The limit covers the speaker's name and the separator too, so a longer name leaves less room
    // for the words.
    const std::string line = worldCutText(speaker.name + " : " + said, CHAT_TEXT_LIMIT);
    // The speaker's client has shown its own line as it sent it: nothing goes back to it but a
    // whisper nobody took.
    if (kind == TALK)
        return toViewers(speaker.x, speaker.z, connection,
                         chatFrame(WORLD_PLAYER, speaker.id, 1, TALK, line));
    Bytes target(request.begin() + 1, request.begin() + 1 + RECORD_NAME_BYTES);
    // Without a visitors callback the stall kinds fall through and are dropped by the whisper test
    // further down.
    if ((kind == STALL_OWNER || kind == STALL_VISITOR) && visitors) {
        // The owner's own line names its stall by the speaker; a visitor's by the target name.
        const PeerPlayer* seller = &speaker;
        if (kind == STALL_VISITOR) {
            const std::optional<int> owner = connectionNamed(worldRecordName(target));
            seller = owner ? player(*owner) : nullptr;
            // A visitor's line that names no present player, or the speaker itself, is dropped.
            if (seller == nullptr || seller == &speaker) return {};
        }
        const std::set<int32_t> audience = visitors(seller->id);
        // A visitor speaks only in a stall it visits.
        if (kind == STALL_VISITOR && audience.count(speaker.id) == 0) return {};
        Deliveries out;
        const Bytes frame = chatFrame(WORLD_PLAYER, speaker.id, 1, kind, line);
        // The seller gets a visitor's line through this entry of its own; when the seller speaks,
        // the line goes to the visitors alone.
        if (seller != &speaker) out.push_back({seller->connection, frame});
        for (int32_t id : audience) {
            // Skips the speaker and any visitor id that no longer belongs to a present player.
            const PeerPlayer* visitor = id != speaker.id ? playerWithId(id) : nullptr;
            if (visitor != nullptr) out.push_back({visitor->connection, frame});
        }
        return out;
    }
    if (kind != WHISPER) return {};
    const std::optional<int> to = connectionNamed(worldRecordName(target));
    // Result 0 without text tells the speaker that nobody has that name.
    if (!to) return {{connection, chatFrame(WORLD_PLAYER, speaker.id, 0, WHISPER, "")}};
    return {{*to, chatFrame(WORLD_PLAYER, speaker.id, 1, WHISPER, line)}};
}

// Reaches every player on the map regardless of view, with type and id 0 in place of a speaker.
// The text goes without a name in front, and an empty one sends nothing.
Deliveries PeerWorld::announce(uint8_t kind, const std::string& text) {
    Deliveries out;
    const std::string line = worldCutText(text, CHAT_TEXT_LIMIT);
    if (line.empty()) return out;
    for (const auto& [connection, p] : players_) out.push_back({connection, chatFrame(0, 0, 1, kind, line)});
    return out;
}

bool PeerWorld::nearNpc(float x, float z) const {
    for (const auto& [id, c] : creatures_) {
        const float dx = c.x - x, dz = c.z - z;
        // Squares are compared, which spares the root; a point exactly at the clearance counts as
        // clear.
        if (c.type == 3 && dx * dx + dz * dz < NPC_CLEARANCE * NPC_CLEARANCE) return true;
    }
    return false;
}

uint32_t PeerWorld::nextRandom() {
    // A plain linear congruential step: the same seed walks the same way in every run.
    seed_ = seed_ * 1103515245u + 12345u;
    // The low byte is dropped because the low bits of such a generator repeat quickly; the lowest
    // one merely alternates.
    return seed_ >> 8;
}

// The rest lasts from restMs_ to just under twice that, so monsters do not all set off together:
// 4000 ms with a share of 250 gives 4000 + 1000 = 5000 ms. Each call uses up one random number.
WorldClock::time_point PeerWorld::restEnd(WorldClock::time_point now) {
    const uint32_t share = nextRandom() % 1000;
    const uint64_t ms = restMs_ + static_cast<uint64_t>(restMs_) * share / 1000;
    return now + std::chrono::milliseconds(ms);
}

// Starts from the stored place and not from where the walk began, so a player who comes upon the
// monster midway is shown the remaining stretch only.
Bytes PeerWorld::walkOnFrame(const PeerCreature& c) {
    return actorMoveFrame(c.type, c.id, std::atan2(c.toX - c.x, c.toZ - c.z), c.x, c.z, c.toX, c.toZ, false);
}

Deliveries PeerWorld::walkOnInView(const PeerPlayer& viewer) const {
    Deliveries out;
    for (const auto& [id, c] : creatures_)
        if (!c.dead && c.phase == WanderPhase::WALKING && sees(viewer, c.x, c.z))
            out.push_back({viewer.connection, walkOnFrame(c)});
    return out;
}

// Advances each living monster to the given moment, then switches its phase if due, then tells the
// players. A monster rests, walks to a random point around its home and rests again; a fight ends
// in a rest as well.
Deliveries PeerWorld::wanderStep(WorldClock::time_point now) {
    Deliveries out;
    for (auto& [id, c] : creatures_) {
        if (c.type != 2 || c.dead) continue;
        // Kept to compare each player's view before and after this step.
        const float fromX = c.x, fromZ = c.z;
        const WanderPlace place = wanderPlace(c, now);
        c.x = place.x;
        c.z = place.z;
        // Filled only in the step in which a walk begins. While the walk lasts, players who
        // already see the monster get no further moves.
        std::optional<Bytes> move;
        // A monster without a rest time yet gets its first rest here. This has to be tested first,
        // since an unset time counts as run out and would send it walking at once.
        if (c.phase == WanderPhase::RESTING && c.until == WorldClock::time_point{}) {
            c.until = restEnd(now);
        } else if (place.over && c.phase != WanderPhase::RESTING) {
            // Either the walk has arrived or the hold after the last blow has passed.
            c.phase = WanderPhase::RESTING;
            c.foe = 0;
            c.until = restEnd(now);
        } else if (place.over && restMs_ > 0 && c.wander > 0.0f) {
            const float angle = static_cast<float>(nextRandom() % 3600) * 0.1f * 3.14159265f / 180.0f;
            // The share is taken straight, without a square root, so the points lie denser near
            // home.
            const float reach = c.wander * static_cast<float>(nextRandom() % 1000) / 1000.0f;
            float x = c.homeX + reach * std::sin(angle), z = c.homeZ + reach * std::cos(angle);
            // Monsters keep out of the NPCs' ground: one standing among them covered them from the
            // camera and took the clicks meant for them. The point across home comes next, then home.
            if (nearNpc(x, z)) {
                // With home at (100, 100) and an offset of (6, 8), the first choice is (106, 108)
                // and the second (94, 92). Home itself is taken without a further test.
                x = c.homeX - reach * std::sin(angle);
                z = c.homeZ - reach * std::cos(angle);
                if (nearNpc(x, z)) x = c.homeX, z = c.homeZ;
            }
            c.phase = WanderPhase::WALKING;
            c.fromX = c.x;
            c.fromZ = c.z;
            c.toX = x;
            c.toZ = z;
            c.since = now;
            move = walkOnFrame(c);
        }
        for (const auto& [connection, p] : players_) {
            const bool had = sees(p, fromX, fromZ), has = sees(p, c.x, c.z);
            if (has && !had) {
                // The record comes first and the walk after it, because the record holds a place
                // but no destination.
                out.push_back({connection, actorRecordFrame(1, c.type, c.id, creatureRecord(c))});
                if (c.phase == WanderPhase::WALKING) out.push_back({connection, walkOnFrame(c)});
            } else if (has && move) {
                out.push_back({connection, *move});
            }
            if (!has && had) out.push_back({connection, actorLeaveFrame(c.type, c.id)});
        }
    }
    return out;
}

// Stops a monster where it stands to fight the given foe. Each call sets the hold anew, so it
// stays in the fight until FIGHT_HOLD_MS after the last one, when wanderStep sends it to rest.
Deliveries PeerWorld::engage(int32_t monsterId, int32_t foeId, WorldClock::time_point now) {
    auto it = creatures_.find(monsterId);
    if (it == creatures_.end() || it->second.type != 2) return {};
    PeerCreature& c = it->second;
    // The place must be worked out before the phase changes: once the monster counts as fighting,
    // the stored place of the last step would be returned instead of the point reached on the
    // walk.
    const WanderPlace place = wanderPlace(c, now);
    const bool wasWalking = c.phase == WanderPhase::WALKING && !c.dead;
    c.x = place.x;
    c.z = place.z;
    c.phase = WanderPhase::FIGHTING;
    c.foe = foeId;
    c.until = now + std::chrono::milliseconds(FIGHT_HOLD_MS);
    // A monster that was not walking already stands still for its viewers, so there is nothing to
    // halt.
    if (!wasWalking) return {};
    // The walk's direction serves when the foe is no player on the map.
    float facing = std::atan2(c.toX - c.x, c.toZ - c.z);
    if (const PeerPlayer* foe = playerWithId(foeId)) facing = std::atan2(foe->x - c.x, foe->z - c.z);
    return toViewers(c.x, c.z, 0, actorMoveFrame(c.type, c.id, facing, c.x, c.z, c.x, c.z, false));
}

// Sets the flag alone and builds no frame. A dead monster is passed over by wanderStep and
// walkOnInView but remains in snapshots; an unknown id is ignored.
void PeerWorld::setDead(int32_t monsterId, bool dead) {
    auto it = creatures_.find(monsterId);
    if (it != creatures_.end()) it->second.dead = dead;
}

// Brings the creature back to life at its home with a fresh rest. Setting the phase to resting
// also drops any walk it died in, so the old destination is not taken up again.
Deliveries PeerWorld::respawn(int32_t monsterId, WorldClock::time_point now) {
    auto it = creatures_.find(monsterId);
    if (it == creatures_.end()) return {};
    PeerCreature& c = it->second;
    c.dead = false;
    c.x = c.homeX;
    c.z = c.homeZ;
    c.phase = WanderPhase::RESTING;
    c.foe = 0;
    c.until = restEnd(now);
    return toViewers(c.x, c.z, 0, actorRecordFrame(3, c.type, c.id, creatureRecord(c)));
}

}  // namespace TestServer
