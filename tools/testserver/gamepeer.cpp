/*
 * Plays the game server for a client under test: it answers logins from a demo script and turns
 * each frame into a checked Request that the item, social, fighting, walking and world rules
 * answer. The Peer owns the connections and calls onLogin and onFrame, which return the steps for
 * the asking connection, while frames for others go out through performOn. A ticker thread adds
 * what happens without a request, such as wandering, respawns and the clock. One mutex, lock_,
 * guards the sessions and the rule models; the private helpers expect it to be held. After each
 * frame keepProgress copies the live state into the records.
 */
#include "tools/testserver/gamepeer.h"

#include "tools/testserver/peerbytes.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerrecords.h"
#include "tools/testserver/peerreplies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace TestServer {

namespace {

uint32_t peerLe32(const uint8_t* p) {
    // The top byte is widened before its shift, because shifting it as an int could reach the sign
    // bit. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t peerLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Reads hex of either case: "0aFF" gives 0A FF. `expected` counts bytes, and 0 accepts any even
// length, the empty string included. On a bad digit `out` keeps the bytes read before it, so
// callers must use it only after true.
bool parseHexBytes(const std::string& hex, size_t expected, Bytes& out) {
    if (hex.size() % 2 != 0 || (expected != 0 && hex.size() != expected * 2)) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

struct RequestLayout {
    uint16_t group, type;
    const char* name;
    uint32_t size;  // exact payload size; variable layouts are checked by their own rule
};

// The fixed request layouts, from the protocol's tables.
constexpr RequestLayout REQUEST_LAYOUTS[] = {
    {1, 0, "logout", 0},
    {1, 6, "create character", 38},
    {1, 7, "character command", 2},
    {1, 9, "select character", 1},
    {2, 0, "leave world", 0},
    {2, 2, "map point", 4},
    {2, 3, "revive", 2},
    {2, 5, "move", 20},
    {2, 6, "action", 8},
    {2, 8, "passive skills", 51},
    {2, 12, "equip", 3},
    {2, 13, "use item", 8},
    {2, 14, "drop", 8},
    {2, 15, "pick up", 12},
    {2, 16, "move item", 12},
    {2, 17, "quick slot", 3},
    {2, 19, "buy", 12},
    {2, 20, "sell", 12},
    {2, 21, "destroy", 2},
    {2, 23, "trade request", 8},
    {2, 24, "trade put", 16},
    {2, 28, "npc request", 12},
    {2, 29, "stat points", 10},
    {2, 30, "player info", 8},
    {2, 35, "party invite", 8},
    {2, 36, "party leave", 8},
    {2, 37, "party leader", 8},
    {2, 39, "gather", 12},
    {2, 40, "produce", 12},
    {2, 41, "skill learn", 1},
    {2, 42, "duel request", 44},
    {2, 44, "storage deposit", 5},
    {2, 45, "storage withdraw", 4},
    {2, 46, "storage move", 6},
    {2, 47, "community options", 5},
    {2, 48, "duel info", 4},
    {2, 49, "friend edit", 19},
    {2, 50, "upgrade", 12},
    {2, 54, "friend status", 1},
    {2, 55, "open stall", 32},
    {2, 56, "visit stall", 4},
    {2, 57, "stall register", 12},
    {2, 58, "stall buy", 12},
    {2, 60, "pet command", 8},
    {2, 10000, "keep-alive", 0},
};

// The requests the social and progress rules answer.
bool peerSocialRequest(uint16_t type) {
    // Only group 2 types belong here. answer() comes to this test after the item rules, so a type
    // listed here still goes to the items first and reaches the social rules when they gave no
    // reply.
    switch (type) {
        case 28:
        case 29:
        case 30:
        case 35:
        case 36:
        case 37:
        case 41:
        case 42:
        case 47:
        case 48:
        case 49:
        case 54:
        case 60:
            return true;
        default:
            return false;
    }
}

constexpr size_t PEER_RECORD_CLASS = 48, PEER_RECORD_LEVEL = 54;
// The free skill points in the character's stats record.
constexpr size_t PEER_STATS_SKILL_POINTS = 22;

// The name of a 336-byte record or of the creation request: up to the first NUL of 17 bytes.
std::string peerRecordName(const Bytes& record) {
    // A name that fills all 17 bytes needs no NUL, and a shorter record is read only to its own
    // end, so an empty one gives an empty name.
    const size_t n = std::min<size_t>(17, record.size());
    size_t end = 0;
    while (end < n && record[end] != 0) ++end;
    return std::string(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(end));
}

// Marks the request as refused. The name has to be set before the call, since the error text
// starts with it.
void sizeError(Request& r, const std::string& what) {
    r.valid = false;
    r.error = r.name + ": " + what + " (" + std::to_string(r.payload.size()) + " bytes)";
}

}  // namespace

// Sorts a frame by group and type: first through the fixed-size table, then through the four
// layouts whose size depends on their content. The rest of the peer reads payload bytes without
// checking sizes again, so a new request type needs its size rule here before answer() may index
// into it.
Request readRequest(const Frame& frame) {
    Request r;
    r.group = frame.group;
    r.type = frame.type;
    r.payload = frame.payload;
    r.at = std::chrono::steady_clock::now();
    const size_t size = frame.payload.size();
    const uint8_t* p = frame.payload.data();
    for (const RequestLayout& l : REQUEST_LAYOUTS) {
        if (l.group != frame.group || l.type != frame.type) continue;
        r.name = l.name;
        r.valid = size == l.size;
        if (!r.valid) sizeError(r, "expected " + std::to_string(l.size));
        // The first byte counts the skills and at most 50 fit behind it. It is read only after the
        // size passed, so it is there to read.
        if (r.valid && l.group == 2 && l.type == 8 && p[0] > 50) sizeError(r, "more than 50 passive skills");
        return r;
    }
    if (frame.group == 1 && frame.type == 3) {
        r.name = "log";
        if (size < 4) return sizeError(r, "no count"), r;
        const uint32_t count = peerLe32(p);
        // The limit comes with the exact size: a count of 10 needs a payload of 14 bytes, no more
        // and no fewer.
        if (count > 1024 || size != 4 + static_cast<size_t>(count))
            return sizeError(r, "count does not match"), r;
        r.valid = true;
        return r;
    }
    if (frame.group == 2 && frame.type == 7) {
        r.name = "chat";
        r.valid = size >= 22;
        if (!r.valid) sizeError(r, "shorter than 22");
        return r;
    }
    if (frame.group == 2 && frame.type == 25) {
        r.name = "trade confirm";
        if (size < 2) return sizeError(r, "no head"), r;
        // Two head bytes, then four bytes for each entry counted in the second: 3 entries make 14
        // bytes, and the most is 2 + 160 = 162.
        if (p[1] > 40 || size != 2 + 4 * static_cast<size_t>(p[1]))
            return sizeError(r, "count does not match"), r;
        r.valid = true;
        return r;
    }
    if (frame.group == 2 && frame.type == 52) {
        r.name = "use skill";
        if (size < 20) return sizeError(r, "shorter than its 20-byte head"), r;
        // A bare head with 200 or 201 in its second byte is a switch and has no target counts to
        // check. Other bare heads go on below and pass when both counts are 0.
        if (size == 20 && (p[1] == 200 || p[1] == 201)) {
            r.name = "skill toggle";
            r.valid = true;
            return r;
        }
        // Two 16-bit counts share one list of four-byte ids: counts of 2 and 1 need 20 + 4 x 3 =
        // 32 bytes. They are added as size_t, so the sum cannot wrap.
        const size_t ids = static_cast<size_t>(peerLe16(p + 16)) + peerLe16(p + 18);
        if (size != 20 + 4 * ids) return sizeError(r, "target counts do not match"), r;
        r.valid = true;
        return r;
    }
    r.name = "unknown";
    r.error = "no reader for " + std::to_string(frame.group) + "/" + std::to_string(frame.type);
    return r;
}

// Reads the script line by line, with the current section deciding what a key means. Each
// [account] opens a new account that the lines after it fill, and [world N] adds blocks to
// character N of the latest account. On failure the lists hold what was read up to the bad line,
// so the script should not be used then.
bool DemoScript::parse(const std::string& text, std::string* error) {
    accounts.clear();
    servers.clear();
    std::istringstream in(text);
    std::string line, section;
    int lineNumber = 0;
    // The character that the world lines belong to. It is checked against the last account at each
    // [world N] header, so the lines below that header can index with it directly.
    int worldSlot = -1;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key.front() == '[') {
            // Takes what stands between the brackets; text after the closing bracket is ignored.
            std::string name = line.substr(line.find('[') + 1);
            const size_t close = name.find(']');
            if (close == std::string::npos) return fail("section without ']'");
            name.erase(close);
            std::istringstream parts(name);
            parts >> section;
            if (section == "account") {
                accounts.emplace_back();
            } else if (section == "world") {
                if (!(parts >> worldSlot) || accounts.empty() || worldSlot < 0 ||
                    worldSlot >= static_cast<int>(accounts.back().characters.size())) {
                    return fail("world section names no character of the last account");
                }
            } else if (section != "login_server") {
                return fail("unknown section '" + section + "'");
            }
            continue;
        }
        std::string value;
        if (section == "account") {
            DemoAccount& a = accounts.back();
            if (!(words >> value)) return fail("'" + key + "' without a value");
            if (key == "id") {
                a.id = value;
            } else if (key == "password") {
                a.password = value;
            } else if (key == "character") {
                // The character list holds five at most, the same limit that createCharacter
                // keeps.
                if (a.characters.size() == 5) return fail("more than 5 characters");
                DemoCharacter c;
                if (!parseHexBytes(value, CHAR_INFO_BYTES, c.info))
                    return fail("character is not 336 hex bytes");
                // Zeros stand in until a stats line comes, because the login and list frames copy
                // the stats of every character and the records after it must stay in place.
                c.stats.assign(CHAR_STATS_BYTES, 0);
                a.characters.push_back(std::move(c));
            } else if (key == "stats") {
                if (a.characters.empty()) return fail("stats before a character");
                if (!parseHexBytes(value, CHAR_STATS_BYTES, a.characters.back().stats)) {
                    return fail("stats are not 44 hex bytes");
                }
            } else if (key == "mark") {
                if (a.characters.empty() || (value != "0" && value != "1")) return fail("mark is not 0 or 1");
                a.characters.back().deletionMark = value == "1" ? 1 : 0;
            } else {
                return fail("unknown account line '" + key + "'");
            }
        } else if (section == "login_server") {
            int number = 0;
            if (!(words >> number) || number < 1 || number > 32767) {
                return fail("'" + key + "' without a server number 1 to 32767");
            }
            // Finds the server by number or adds it, so the server and address lines of one number
            // can come in either order. The reference is good only until the next server is added.
            auto server = [&]() -> DemoServer& {
                for (DemoServer& s : servers) {
                    if (s.number == number) return s;
                }
                servers.push_back(DemoServer{number, "", 0, 0, 0, "", 0});
                return servers.back();
            };
            if (key == "server") {
                DemoServer& s = server();
                if (!(words >> s.name >> s.status)) return fail("server needs a name and a status");
                // The line may end after the status. Once a load or hour is given, the minute has
                // to follow.
                if (words >> s.loadOrHour) {
                    if (!(words >> s.minute)) return fail("server load or hour without a minute");
                }
            } else if (key == "address") {
                DemoServer& s = server();
                if (!(words >> s.host >> s.port) || s.port < 1 || s.port > 65535) {
                    return fail("address needs a host and a port 1 to 65535");
                }
                // Counts the address as host, one separator and port in digits: a five-digit port
                // leaves 24 bytes for the host.
                if (s.host.size() + 1 + std::to_string(s.port).size() > 30) {
                    return fail("address longer than 30 bytes");
                }
            } else {
                return fail("unknown login server line '" + key + "'");
            }
        } else if (section == "world") {
            Bytes block;
            const WorldBlockPlace* place = worldBlockPlace(key);
            if (place == nullptr) return fail("unknown world block '" + key + "'");
            // The place's size is an upper limit here, not an exact one: worldEntryFrame writes
            // the given bytes and leaves the rest of the place as it was.
            if (!(words >> value) || !parseHexBytes(value, 0, block) || block.empty() ||
                block.size() > place->size) {
                return fail("world block '" + key + "' is not hex of 1 to " + std::to_string(place->size) +
                            " bytes");
            }
            accounts.back().characters[static_cast<size_t>(worldSlot)].worldBlocks.push_back({key, block});
        } else {
            return fail("line outside any section");
        }
    }
    // Checked after the whole text, since id and password may stand anywhere in their section. The
    // error therefore names the last line, not the account's own.
    for (const DemoAccount& a : accounts) {
        if (a.id.empty() || a.password.empty()) return fail("an account without id or password");
    }
    return true;
}

bool DemoScript::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

const DemoAccount* DemoScript::find(const std::string& id) const {
    // With two accounts of the same id the first one wins.
    for (const DemoAccount& a : accounts) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

// The pointer goes into `accounts`, so it holds only while no account is added or removed.
// Sessions keep such a pointer for as long as they are logged in.
DemoAccount* DemoScript::find(const std::string& id) {
    for (DemoAccount& a : accounts) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

// A three-byte head with the number of characters, then 336 + 44 + 1 = 381 bytes for each: two
// characters make a payload of 765 bytes. Removed characters still count, as records of zeros, so
// the slot numbers stay as they are.
Bytes loginResultFrame(const DemoAccount& account) {
    Bytes payload = {1, 0, static_cast<uint8_t>(account.characters.size())};
    for (const DemoCharacter& c : account.characters) {
        payload.insert(payload.end(), c.info.begin(), c.info.end());
        payload.insert(payload.end(), c.stats.begin(), c.stats.end());
        payload.push_back(c.deletionMark);
    }
    return frameBytes(3, 4, payload);
}

// The first byte is 0 where an accepted login has 1, and the code follows it. The connection stays
// open after this frame, unlike after disconnectFrame in onLogin.
Bytes loginRefusalFrame(uint8_t code) {
    return frameBytes(3, 4, {0, code, 0});
}

// The same records as at login but without the deletion mark, so each takes 380 bytes and not 381.
Bytes characterListFrame(const DemoAccount& account) {
    Bytes payload = {0, 0, static_cast<uint8_t>(account.characters.size())};
    for (const DemoCharacter& c : account.characters) {
        payload.insert(payload.end(), c.info.begin(), c.info.end());
        payload.insert(payload.end(), c.stats.begin(), c.stats.end());
    }
    return frameBytes(3, 1, payload);
}

Bytes disconnectFrame(uint8_t reason) {
    return frameBytes(3, 100, {reason});
}

Bytes creationResultFrame(uint8_t result, uint8_t code, float x, float z) {
    Bytes payload = {result, code, 0, 0};
    for (float v : {x, z}) {
        uint32_t bits;
        // Copies the float's bits and writes them lowest byte first, whatever the host's byte
        // order: 1.0 becomes 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return frameBytes(3, 6, payload);
}

Bytes characterCommandResultFrame(uint8_t result, uint8_t outcome) {
    return frameBytes(3, 7, {result, 0, outcome, 0, 0, 0, 0, 0});
}

Bytes noticeFrame(const std::string& text) {
    // The text follows its own length as a 32-bit little-endian number, without a closing NUL.
    const uint32_t n = static_cast<uint32_t>(text.size());
    Bytes payload = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 24)};
    for (char c : text) payload.push_back(static_cast<uint8_t>(c));
    return frameBytes(3, 50000, payload);
}

// Gives a named block's offset and size within the world entry payload, or null for an unknown
// name. The stored block ends at 24 + 1604 = 1628, right where the bag begins, so a block longer
// than its place would overwrite its neighbour.
const WorldBlockPlace* worldBlockPlace(const std::string& name) {
    // The bag block's money sits after its 120 slots of 12 bytes, its 21 quick-slot links (a kind and
    // a value each) a byte after the money.
    static constexpr WorldBlockPlace PLACES[] = {
        {"map", 12, 4},     {"date", 16, 8},     {"stored", 24, 1604},  {"bag", 1628, 1440},
        {"money", 3068, 4}, {"quick", 3073, 42}, {"skills", 3128, 400},
    };
    for (const WorldBlockPlace& p : PLACES) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// Starts from zeros and lays the character's blocks over them. A null character gives the refusal:
// result 0, with the rest at its defaults.
Bytes worldEntryFrame(const DemoCharacter* character, int32_t actorId) {
    Bytes payload(WORLD_ENTRY_BYTES, 0);
    payload[0] = character != nullptr ? 1 : 0;
    const uint32_t id = static_cast<uint32_t>(actorId);
    for (int i = 0; i < 4; ++i) payload[4 + i] = static_cast<uint8_t>(id >> (8 * i));
    // A year of 0 is refused by the client's calendar, so the default date is a valid one.
    const uint8_t defaultDate[8] = {1, 0, 0, 0, 1, 1, 12, 0};
    // Written before the blocks, so that a "date" block of the character replaces it.
    std::memcpy(payload.data() + 16, defaultDate, sizeof defaultDate);
    if (character != nullptr) {
        for (const auto& [name, block] : character->worldBlocks) {
            const WorldBlockPlace* place = worldBlockPlace(name);
            // Skips a block that does not fit its place, since records can also reach here by ways
            // other than the script's parser.
            if (place == nullptr || block.size() > place->size) continue;
            std::memcpy(payload.data() + place->offset, block.data(), block.size());
        }
    }
    return frameBytes(4, 1, payload);
}

namespace {

// The entered players' item models by actor id; the game peer's lock is held while it is asked.
class SessionItemsDirectory : public PeerItemsDirectory {
public:
    explicit SessionItemsDirectory(std::function<PeerItems*(int32_t)> find) : find_(std::move(find)) {}
    PeerItems* itemsOf(int32_t actorId) override { return find_(actorId); }

private:
    std::function<PeerItems*(int32_t)> find_;
};

}  // namespace

GamePeer::GamePeer(DemoScript script, Options options)
    : script_(std::move(script)), items_(std::make_unique<PeerItems>()) {
    // Looks the player up at each call, so the item rules find those who are in the world now. A
    // session that left keeps its item model but is not found, because inWorld is tested first.
    directory_ = std::make_unique<SessionItemsDirectory>([this](int32_t actorId) -> PeerItems* {
        for (auto& [connection, session] : sessions_) {
            if (session.inWorld && session.items && session.items->actorId() == actorId)
                return session.items.get();
        }
        return nullptr;
    });
    // Both rules are set here, over whatever the caller's options held, and before the options
    // move into the peer.
    options.loginRule = [this](const Login& login) { return onLogin(login); };
    options.frameRule = [this](const Frame& frame) { return onFrame(frame); };
    peer_ = std::make_unique<Peer>(std::move(options));
}

GamePeer::~GamePeer() {
    // The ticker uses the members, so it has to be joined before they go.
    stop();
}

bool GamePeer::start() {
    // The connections come first: when the peer cannot start, no ticker is left running. The new
    // thread waits for lock_ until this function returns, and a second call while it runs makes no
    // second one.
    if (!peer_->start()) return false;
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = false;
    if (!ticker_.joinable()) ticker_ = std::thread([this] { tick(); });
    return true;
}

void GamePeer::stop() {
    {
        // The flag is set under the lock, so the ticker sees it before it waits or is woken by the
        // notice. The lock must be free again before the join, because the ticker needs it to
        // leave its wait.
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    tickerWake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    peer_->stop();
}

uint16_t GamePeer::port() const {
    return peer_->port();
}

// Holds for one login: onLogin clears the code when it uses it. A code of 0 takes the order back.
void GamePeer::refuseNextLogin(uint8_t code) {
    std::lock_guard<std::mutex> hold(lock_);
    refuseCode_ = code;
}

// Turns the world rules on and fills the monsters' pools from their creature rows. Players are
// placed in the world when they select a character, so one who entered before this call is not
// placed by it.
void GamePeer::openWorld() {
    std::lock_guard<std::mutex> hold(lock_);
    worldOpen_ = true;
    for (const auto& [id, c] : world_.creatures()) {
        // The NPCs' quest requests name the NPC by actor id; the quest rules read its table row.
        if (c.type == 3) social_.setNpcRow(id, c.number);
        if (c.type != 2) continue;
        PeerFighter& m = combat_.monster(id);
        m.outer = m.maxOuter = c.outer;
    }
}

// Adds a creature, or brings one with the same id back whole, and shows it to the players in view.
// The frames are gathered under the lock and sent after it is released.
void GamePeer::spawn(const PeerCreature& creature) {
    Deliveries out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        world_.addCreature(creature);
        if (creature.type == 3) social_.setNpcRow(creature.id, creature.number);
        if (creature.type == 2) {
            PeerFighter& m = combat_.monster(creature.id);
            m.outer = m.maxOuter = creature.outer;
            // A monster that fell earlier under this id has to count as alive again, or useSkill
            // would mark it dead in the world at the next blow.
            m.dead = false;
        }
        out = world_.respawn(creature.id);
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
}

int GamePeer::falls(int32_t monsterId) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = combat_.monsters().find(monsterId);
    // A monster the fighting rules have not met has not fallen, so the answer is 0 and not an
    // error.
    return it == combat_.monsters().end() ? 0 : it->second.falls;
}

std::optional<PeerCreature> GamePeer::creature(int32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    const PeerCreature* c = world_.creature(id);
    // Returns a copy, since the pointer may go stale once the lock is released.
    return c ? std::optional<PeerCreature>(*c) : std::nullopt;
}

void GamePeer::setWorldTiming(uint32_t wanderMs, uint32_t hourMs) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        world_.setWanderRest(wanderMs);
        // 0 stops the hourly clock frames. The wake-up lets the ticker read the new times at once.
        hourMs_ = hourMs;
    }
    tickerWake_.notify_all();
}

// Reaches the sessions that exist now and is kept for later ones, which onLogin sets up from
// regions_.
void GamePeer::setRegions(const std::vector<PeerRegion>& regions) {
    std::lock_guard<std::mutex> hold(lock_);
    regions_ = regions;
    for (auto& [connection, session] : sessions_) session.walk.setRegions(regions);
}

// Names are looked up through the world's players, so the answer is 0 while the world is closed or
// the player has left it.
int GamePeer::connectionOf(const std::string& characterName) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [connection, session] : sessions_) {
        const PeerPlayer* p = world_.player(connection);
        if (session.inWorld && p && p->name == characterName) return connection;
    }
    return 0;
}

void GamePeer::sendVigorSpent(int connection) {
    Bytes frame;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = sessions_.find(connection);
        if (it != sessions_.end()) frame = it->second.walk.vigorSpent();
    }
    if (!frame.empty()) sendTo(connection, {frame});
}

void GamePeer::setFlood(const Flood& flood) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        flood_ = flood;
        // At least one monster per burst: with 0 a session's count would never move and floodStep
        // would report work forever.
        flood_.perBurst = std::max(1, flood_.perBurst);
    }
    tickerWake_.notify_all();
}

int GamePeer::floodSent(int connection) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = sessions_.find(connection);
    return it == sessions_.end() ? 0 : it->second.floodSent;
}

// Sends each player in the world its next burst of flood monsters, and returns true while any of
// them still has some to come, even if nothing could go out this time. The ticker uses that answer
// to choose its pace.
bool GamePeer::floodStep(Deliveries& out) {
    if (!worldOpen_ || flood_.count <= 0) return false;
    bool going = false;
    for (auto& [connection, session] : sessions_) {
        if (!session.inWorld || session.floodSent >= flood_.count) continue;
        going = true;
        const PeerPlayer* player = world_.player(connection);
        // One burst in flight at a time: what the client has not read waits here, not in the peer's
        // queue, and its requests are read between bursts.
        if (!player || !peer_->drained(connection)) continue;
        // The last burst is cut to what is left: with a count of 250 and 100 per burst the sizes
        // are 100, 100 and 50. The ids run on from floodSent, so no monster is announced twice to
        // the same player.
        const int burst = std::min(flood_.perBurst, flood_.count - session.floodSent);
        out.push_back(
            {connection, monsterFloodFrames(FLOOD_FIRST_ID + session.floodSent, burst, flood_.number,
                                            player->x, player->z, flood_.radius, session.floodSeed)});
        session.floodSent += burst;
    }
    return going;
}

void GamePeer::setEntryNotice(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    entryNotice_ = text;
}

void GamePeer::sendAboutPlayer(int connection, const Bytes& frame) {
    Deliveries out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        out = world_.aboutPlayer(connection, frame);
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
}

void GamePeer::announce(uint8_t kind, const std::string& text) {
    Deliveries out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        out = world_.announce(kind, text);
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
}

// Ties the peer to a record file and loads it if it is there. False after the lock was taken still
// leaves recordFile_ set, so later progress is written to that path; false because the lock could
// not be taken leaves records off.
bool GamePeer::keepRecords(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!recordLock_) recordLock_ = std::make_unique<RecordLock>();
    // Taken before the file is touched, so that two peers do not read and write the same records.
    if (!recordLock_->take(path, error)) return false;
    recordFile_ = path;
    std::error_code failed;
    // A path with no file yet is a normal first start: the script's characters stand, and the
    // first keepProgress writes the file.
    if (!std::filesystem::exists(path, failed)) return true;
    if (!std::filesystem::is_regular_file(path, failed)) {
        // Nothing is moved that is not a file the peer wrote; every write will say it fails.
        if (error) *error = path + ": not a file; the characters start as the demo made them";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before a possible rename below, which some platforms refuse for an open file.
    in.close();
    std::string why;
    if (decodeRecords(file, script_, &why)) {
        // Remembers the loaded state as written, so that nothing is saved until something changes.
        recordsWritten_ = script_.accounts;
        return true;
    }
    const std::string aside = asidePath(path);
    // A file that cannot be read is moved aside, because the next write would otherwise replace
    // it.
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    if (error)
        *error = path + ": " + why + "; the characters start as the demo made them" +
                 (moved ? " (the file is kept as " + aside + ")" : "");
    return false;
}

// Copies the live state of the players in the world into their character records, then writes the
// file if any record changed. The caller holds lock_. It runs after each frame and before a
// session leaves the world, so the copying must stay cheap and must come while inWorld and
// characterSlot are still set.
void GamePeer::keepProgress() {
    for (auto& [connection, session] : sessions_) {
        if (!session.inWorld || !session.account ||
            session.characterSlot >= session.account->characters.size())
            continue;
        DemoCharacter& character = session.account->characters[session.characterSlot];
        // Every later answer carries the pools the fighting rules keep: a correction never takes
        // back what a potion, an art, a revival or a level gave.
        if (session.combat) {
            // The fighting rules have the last word on the pools: walking and social rules are
            // brought in line first, so that progressToRecord works from the current values.
            const PeerFighter& me = session.combat->player();
            session.walk.setPools(me.outer, me.inner);
            social_.setPools(session.actorId, me.outer, me.inner, me.maxOuter, me.maxInner);
            poolsToRecord(me, character);
        }
        if (const SocialPlayer* player = social_.player(session.actorId))
            progressToRecord(*player, social_, character);
        if (session.items) itemsToRecord(*session.items, character);
    }
    // Compares all accounts with the last written state, so a frame that changed nothing, such as
    // a keep-alive, costs no write. After a failed write that state is not updated, and the next
    // call tries again.
    if (recordFile_.empty() || recordsWritten_ == script_.accounts) return;
    std::string why;
    if (!writeRecordFile(recordFile_, encodeRecords(script_), &why)) {
        // Said once a cause; the play goes on with the records in memory.
        if (why != recordFault_)
            std::fprintf(stderr, "testserver: the characters are not kept: %s\n", why.c_str());
        recordFault_ = why;
        return;
    }
    recordFault_.clear();
    recordsWritten_ = script_.accounts;
}

// Null before the first login. The pointer is for use under the lock.
GamePeer::Session* GamePeer::newestSession() {
    auto it = sessions_.find(newest_);
    return it == sessions_.end() ? nullptr : &it->second;
}

// Decides a login and resets the connection's session. Until the login is accepted the session has
// no account, and onFrame then records the requests but does not answer them.
std::vector<Step> GamePeer::onLogin(const Login& login) {
    std::lock_guard<std::mutex> hold(lock_);
    Session& session = sessions_[login.connection];
    // A connection number can come back, so what its former session left must not carry over.
    session = Session();
    newest_ = login.connection;
    auto seen = [&](LoginOutcome outcome) { logins_.push_back({login.connection, login.id, outcome}); };
    if (!login.valid) {
        seen(LoginOutcome::MALFORMED);
        return {Step::close()};
    }
    DemoAccount* account = script_.find(login.id);
    // An unknown id or a wrong password ends the connection with its reason.
    if (account == nullptr) {
        seen(LoginOutcome::UNKNOWN_ID);
        return {Step::send(disconnectFrame(202)), Step::close()};
    }
    if (account->password != login.password) {
        seen(LoginOutcome::WRONG_PASSWORD);
        return {Step::send(disconnectFrame(203)), Step::close()};
    }
    // Tested after id and password, so that a mistyped login does not use up the one refusal that
    // was ordered.
    if (refuseCode_ != 0) {
        const uint8_t code = refuseCode_;
        refuseCode_ = 0;
        seen(LoginOutcome::REFUSED);
        return {Step::send(loginRefusalFrame(code))};
    }
    seen(LoginOutcome::ACCEPTED);
    session.account = account;
    // The account's place in the list, which the actor ids are made from at character selection.
    session.accountIndex = static_cast<size_t>(account - script_.accounts.data());
    session.walk.setRegions(regions_);
    return {Step::send(loginResultFrame(*account))};
}

// Splits the frames by receiver: the asking connection's own are added behind the steps it already
// has, so that the reply comes first, and the others go straight to their connections.
std::vector<Step> GamePeer::deliver(int connection, const Deliveries& deliveries, std::vector<Step> steps) {
    for (const Delivery& d : deliveries) {
        if (d.connection == connection) {
            steps.push_back(Step::send(d.frame));
        } else {
            peer_->performOn(d.connection, {Step::send(d.frame)});
        }
    }
    return steps;
}

std::vector<Step> GamePeer::onFrame(const Frame& frame) {
    Request request = readRequest(frame);
    Deliveries others;
    std::vector<Step> steps;
    {
        std::lock_guard<std::mutex> hold(lock_);
        Session& session = sessions_[frame.connection];
        // Recorded before it is judged, so that await() and requests() also show frames that were
        // refused or came before a login.
        session.requests.push_back(request);
        if (request.valid && session.account != nullptr)
            steps = answer(frame.connection, session, request, others);
        keepProgress();
    }
    return deliver(frame.connection, others, std::move(steps));
}

// Routes a valid request to the rules that own it and returns the asker's steps; frames for
// others, and some for the asker too, go into `others`, which deliver() sorts out. Group 2 goes to
// the item rules first, and a reply from them ends the matter. Fixed payload offsets are read
// without size checks here, because readRequest has made them.
std::vector<Step> GamePeer::answer(int connection, Session& session, const Request& request,
                                   Deliveries& others) {
    DemoAccount& account = *session.account;
    const uint16_t group = request.group, type = request.type;
    const Bytes& p = request.payload;
    if (group == 2 && session.items) {
        const bool refused = !session.items->check(request).empty();
        if (const PeerPlayer* placed = world_.player(connection))
            session.items->setPlace(placed->x, placed->z);
        // A buy from the NPC whose shop chooses a held quest's rewards is one of the choices.
        const int32_t seller = type == 19 && p.size() >= 4 ? peerGetI32(p, 0) : -1;
        const bool rewardChoice = seller >= 0 && social_.choosesReward(session.actorId, seller);
        // Holds for this one answer and is taken back right after it, so that a later buy from the
        // same NPC is judged afresh.
        session.items->setRewardBuy(rewardChoice);
        std::vector<Step> replies;
        for (Bytes& frame : session.items->answer(request, refused))
            replies.push_back(Step::send(std::move(frame)));
        session.items->setRewardBuy(false);
        // A quick slot's link goes straight into the character's record, and only when the request
        // was not refused.
        if (type == 17 && !refused && session.characterSlot < account.characters.size())
            quickSlotToRecord(p[0], p[1], p[2], account.characters[session.characterSlot]);
        for (const Step& reply : replies) {
            const Bytes& f = reply.bytes;
            // A frame has eight bytes of head before its payload, so payload offsets are moved by
            // 8. Only a reply long enough to hold a result, and with result 1, counts as a choice
            // made.
            if (!rewardChoice || f.size() <= 8 + PeerReply::RESULT || f[8 + PeerReply::RESULT] != 1) continue;
            const Deliveries chosen = socialDeliveries(social_.rewardChosen(session.actorId, seller));
            others.insert(others.end(), chosen.begin(), chosen.end());
        }
        itemNews(connection, *session.items, others);
        if (const auto [outer, inner] = session.items->takeRestored(); session.combat && (outer || inner))
            session.combat->restore(outer, inner);
        // A book's skill is learned in every rule that reads the learned list.
        if (const PeerLesson lesson = session.items->takeLesson(); lesson.index >= 0) {
            social_.learnFromBook(session.actorId, lesson.index, lesson.skillId);
            if (session.combat) session.combat->setLearned(lesson.index, lesson.skillId);
        }
        // A pick-up counts for a quest step that asks for the item (the reply's record).
        for (const Step& reply : replies) {
            const Bytes& f = reply.bytes;
            constexpr size_t AT = 8 + PeerReply::PICK_UP_RECORD;
            if (type != 15 || f.size() < AT + PeerReply::SLOT_RECORD_SIZE || f[8 + PeerReply::RESULT] != 1)
                continue;
            // The social rules keep their own copy of the money, so it is brought up to date
            // before a quest step is counted.
            social_.setMoney(session.actorId, session.items->money());
            const Deliveries counted = socialDeliveries(social_.onPickUp(
                session.actorId, static_cast<int32_t>(peerLe32(f.data() + AT + PeerReply::SLOT_ITEM)),
                static_cast<int32_t>(peerLe32(f.data() + AT + PeerReply::SLOT_COUNT))));
            others.insert(others.end(), counted.begin(), counted.end());
        }
        // No reply means the item rules do not own this request, and it goes on to the rules
        // below.
        if (!replies.empty()) return replies;
    }
    if (group == 2 && type == 0) {
        others = leaveWorld(connection, session);
        return {Step::send(characterListFrame(account))};
    }
    if (group == 1 && type == 9) {
        // An empty or missing slot is refused with result 0. Ids stay apart between accounts.
        const size_t slot = p[0];
        const DemoCharacter* c = slot < account.characters.size() ? &account.characters[slot] : nullptr;
        // Ten ids per account leave room for its five slots: the account at index 2 with slot 3
        // gets 1000 + 20 + 3 = 1023.
        const int32_t actorId =
            1000 + 10 * static_cast<int32_t>(session.accountIndex) + static_cast<int32_t>(slot);
        std::vector<Step> steps;
        if (!entryNotice_.empty()) steps.push_back(Step::send(noticeFrame(entryNotice_)));
        steps.push_back(Step::send(worldEntryFrame(c, actorId)));
        // The entry frame made from a null character already says no; nothing of the session may
        // change then.
        if (!c) return steps;
        enterCombat(session, *c, actorId);
        // Each player gets an item model of its own, copied from the shared one with its tables,
        // then filled from the character.
        session.items = std::make_unique<PeerItems>(*items_);
        session.items->load(*c);
        session.items->setActorId(actorId);
        session.items->setDirectory(directory_.get());
        session.inWorld = true;
        session.actorId = actorId;
        session.characterSlot = slot;
        // Each entry is flooded anew, placed the same way.
        session.floodSent = 0;
        session.floodSeed = 12345u;
        // A stats record too short for the field counts as having no free points.
        const int16_t skillPoints = c->stats.size() >= PEER_STATS_SKILL_POINTS + 2
                                        ? peerGetI16(c->stats, PEER_STATS_SKILL_POINTS)
                                        : 0;
        social_.enter(actorId, peerRecordName(c->info), c->info[PEER_RECORD_LEVEL],
                      static_cast<int16_t>(c->info[PEER_RECORD_CLASS] | c->info[PEER_RECORD_CLASS + 1] << 8),
                      skillPoints, session.items->learned().ids.data());
        // A player known from an earlier entry goes on from the records, which the play since kept.
        SocialPlayer entered = *social_.player(actorId);
        // Entered first with the values of the character record, then overlaid on a copy with the
        // kept progress, and put back as a whole.
        progressFromRecord(*c, social_, entered);
        social_.addPlayer(entered);
        if (worldOpen_) others = world_.enter(connection, actorId, c->info);
        return steps;
    }
    if (group == 1 && type == 6) return {Step::send(createCharacter(account, p))};
    if (group == 1 && type == 7) return {Step::send(characterCommand(account, p[0], p[1]))};
    if (group == 2 && session.inWorld && peerSocialRequest(type)) {
        // Quest rewards and losses change the money the item model keeps.
        if (session.items) social_.setMoney(session.actorId, session.items->money());
        const std::vector<SocialDelivery> answers = social_.onRequest(session.actorId, type, p);
        // A learning completes its entry for the books' rules too (4/41: result at 8, index at 10);
        // the character's records take it with the points left after the answer.
        for (const SocialDelivery& d : answers) {
            if (type != 41 || d.to != session.actorId || d.frame.size() < 8 + 14 || d.frame[8 + 8] != 1)
                continue;
            const uint8_t index = d.frame[8 + 10];
            if (session.items) session.items->setLearnedValue(index, 1);
        }
        others = socialDeliveries(answers);
        if (const SocialPlayer* me = social_.player(session.actorId); me && session.items)
            session.items->setMoney(me->money);
        // A finished step's items leave the bag after the record that finished it.
        for (int32_t item : social_.takeStepItems(session.actorId))
            for (Bytes& frame : session.items ? session.items->takeAway(item) : std::vector<Bytes>{})
                others.push_back({connection, std::move(frame)});
        // The asker's own frames are in `others` as well, and deliver() turns them into its steps.
        return {};
    }
    if (group == 2 && type == 52) {
        std::vector<Step> steps = useSkill(connection, session, p);
        // Each monster death the blow caused is worth the monster's level in experience to the player;
        // a player's fall may end the duel it fought.
        for (const Step& step : steps) {
            // Scans the steps for 5/10 frames, which report a death: group and type stand at bytes
            // 4 and 6, byte 8 tells a player (1) from a monster (2), and the id follows at 12.
            const Bytes& f = step.bytes;
            if (step.kind != Step::SEND || f.size() < 16 || peerLe16(f.data() + 4) != 5 ||
                peerLe16(f.data() + 6) != 10)
                continue;
            if (f[8] == 1) {
                const Deliveries ended =
                    socialDeliveries(social_.onDefeat(static_cast<int32_t>(peerLe32(f.data() + 12))));
                others.insert(others.end(), ended.begin(), ended.end());
                continue;
            }
            if (f[8] != 2) continue;
            const PeerCreature* c = world_.creature(static_cast<int32_t>(peerLe32(f.data() + 12)));
            // A monster the world does not know counts as level 1 and drops nothing.
            const int32_t level = c ? c->level : 1;
            // What the monster carried falls where it fell, side by side.
            for (size_t i = 0; c && i < c->loot.size(); ++i) {
                // Items lie 4 units apart along x: the third one falls 8 units from where the
                // monster stood.
                const Deliveries dropped =
                    lootAt(c->type, c->id, c->loot[i], 1, c->x + 4.0f * static_cast<float>(i), c->z);
                others.insert(others.end(), dropped.begin(), dropped.end());
            }
            if (session.items) social_.setMoney(session.actorId, session.items->money());
            const Deliveries gained = socialDeliveries(social_.onKill(
                session.actorId, level * PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL, c ? c->number : 0));
            others.insert(others.end(), gained.begin(), gained.end());
        }
        return steps;
    }
    if (group == 2 && type == 3 && session.combat) {
        std::vector<Step> steps = session.combat->onRevive();
        // Back at the revival point: the walking rules start there, and those in view see it arrive.
        const PeerFighter& player = session.combat->player();
        // No steps means no revival took place, so walking and world keep the old place.
        if (!steps.empty()) {
            session.walk.setPlayer(player.id, player.outer, player.inner, session.combat->reviveX(),
                                   session.combat->reviveZ(), std::chrono::steady_clock::now());
            if (worldOpen_ && session.inWorld) {
                others = world_.revive(connection, session.combat->reviveX(), session.combat->reviveZ());
                // The fallen figure on the others' screens stands up where its record now puts it.
                const PeerPlayer* me = world_.player(connection);
                // Asked after world_.revive, so that the viewers are those around the revival
                // point and not those around the place of the fall.
                for (int viewer : viewersOf(connection))
                    others.push_back({viewer, actorRecordFrame(1, player.type, me->id, me->record)});
            }
        }
        return steps;
    }
    if (group == 2 && type == 5) {
        // The walking rules judge each move, even with the world closed; only the showing to
        // others depends on the world.
        std::vector<Step> steps = session.walk.onMove(p, std::chrono::steady_clock::now());
        if (!worldOpen_ || !session.inWorld) return steps;
        float x, z;
        // The first byte tells the kind of move: 2 is a walk towards the x and z at 8 and 12, 1 a
        // stop. The payload has exactly 20 bytes, so these reads and the flag at 16 stay inside
        // it.
        std::memcpy(&x, p.data() + 8, 4);
        std::memcpy(&z, p.data() + 12, 4);
        if (p[0] == 2) others = world_.walk(connection, x, z, p[16] == 1);
        // A stop stands where the walking rules kept the player, accepted or pulled back.
        if (p[0] == 1) others = world_.place(connection, session.walk.keptX(), session.walk.keptZ());
        return steps;
    }
    if (worldOpen_ && session.inWorld && group == 2 && type == 6) others = world_.action(connection, p[0]);
    if (worldOpen_ && session.inWorld && group == 2 && type == 7) {
        // The chat rules ask for the visitors of a seller's stall by actor id; an unknown seller
        // or a closed stall has none.
        others = world_.chat(connection, p, [this](int32_t sellerId) {
            PeerItems* seller = directory_->itemsOf(sellerId);
            return seller != nullptr && seller->stallOpen() ? seller->stallVisitors() : std::set<int32_t>();
        });
    }
    return {};
}

std::vector<std::string> GamePeer::clientFaults() {
    std::lock_guard<std::mutex> hold(lock_);
    // Faults noted on the shared model come first, then those of each session that has an item
    // model, whether or not its player is still in the world.
    std::vector<std::string> faults = items_->faults();
    for (const auto& [connection, session] : sessions_) {
        if (!session.items) continue;
        faults.insert(faults.end(), session.items->faults().begin(), session.items->faults().end());
    }
    return faults;
}

// Passes on what the item rules have to tell others, to three circles: named players, those who
// see the player, and its party. Called with the lock held, and before the player leaves the
// world, since the second circle is found from its place there.
void GamePeer::itemNews(int connection, PeerItems& items, Deliveries& others) {
    const PeerItemNews news = items.takeNews();
    for (const auto& [actorId, frame] : news.toPlayers) {
        for (const auto& [other, session] : sessions_) {
            if (session.inWorld && session.items && session.items->actorId() == actorId)
                others.push_back({other, frame});
        }
    }
    const PeerPlayer* self = worldOpen_ ? world_.player(connection) : nullptr;
    // Who already got a frame by being in view. Party members among them are passed over below, so
    // that nobody hears the news twice.
    std::vector<int> reached;
    for (const Bytes& frame : news.inView) {
        if (self == nullptr) break;
        for (const Delivery& d : world_.toViewers(self->x, self->z, connection, frame)) {
            others.push_back(d);
            reached.push_back(d.connection);
        }
    }
    if (news.toParty.empty()) return;
    // Without a lookup of the test's own, the parties are the social rules'.
    std::vector<int32_t> members;
    // A lookup set by a test replaces the social rules' parties altogether, even when it returns
    // nobody.
    if (partyLookup_) {
        members = partyLookup_(items.actorId());
    } else if (const SocialParty* party = social_.partyOf(items.actorId())) {
        members = party->members;
    }
    for (int32_t member : members) {
        for (const auto& [other, session] : sessions_) {
            if (other == connection || !session.inWorld || !session.items ||
                session.items->actorId() != member ||
                std::find(reached.begin(), reached.end(), other) != reached.end())
                continue;
            for (const Bytes& frame : news.toParty) others.push_back({other, frame});
        }
    }
}

// Runs `use` with the lock held, so it must not call back into a GamePeer method that takes the
// lock: the mutex is not recursive and the call would hang. Nothing happens for a connection
// without an item model.
void GamePeer::withItems(int connection, const std::function<void(PeerItems&)>& use) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = sessions_.find(connection);
    if (it != sessions_.end() && it->second.items) use(*it->second.items);
}

void GamePeer::setPartyLookup(std::function<std::vector<int32_t>(int32_t)> lookup) {
    std::lock_guard<std::mutex> hold(lock_);
    // itemNews calls the lookup under the lock, so it must not call the peer's public methods.
    partyLookup_ = std::move(lookup);
}

int32_t GamePeer::dropLoot(uint8_t dropperType, int32_t dropperId, int32_t itemId, int32_t count, float x,
                           float z) {
    Deliveries out;
    int32_t groundId = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Reads the id that lootAt is about to give out; both happen under one lock, so no other
        // drop can take it in between.
        groundId = items_->ground()->nextId;
        out = lootAt(dropperType, dropperId, itemId, count, x, z);
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
    return groundId;
}

Deliveries GamePeer::lootAt(uint8_t dropperType, int32_t dropperId, int32_t itemId, int32_t count, float x,
                            float z) {
    PeerGround& ground = *items_->ground();
    const int32_t groundId = ground.nextId++;
    // Entered on the ground before the frame goes out, so that a pick-up sent in answer finds the
    // item there. Money is told apart by source 255, other items by 1.
    ground.items[groundId] = {itemId, count, dropperId};
    const uint8_t source = itemId == PeerItems::MONEY_ITEM ? 255 : 1;
    return world_.toViewers(
        x, z, 0, groundItemFrame(dropperType, dropperId, source, 0, itemId, count, groundId, x, z));
}

// Turns the social rules' answers, which are addressed to actor ids, into frames for connections.
// An answer to an actor who is not in the world is dropped. Called with the lock held.
Deliveries GamePeer::socialDeliveries(const std::vector<SocialDelivery>& answers) {
    Deliveries out;
    for (const SocialDelivery& a : answers) {
        const Bytes& f = a.frame;
        // A 5/32 frame carries an actor's new pools: the id at payload offset 4, the pools at 14
        // and 16. The fighting rules take them over, so that the next blow counts from what the
        // client was shown; the maxima stay.
        if (f.size() >= 8 + 18 && peerLe16(f.data() + 4) == 5 && peerLe16(f.data() + 6) == 32)
            for (auto& [connection, session] : sessions_)
                if (session.inWorld && session.combat &&
                    session.actorId == static_cast<int32_t>(peerLe32(f.data() + 8 + 4))) {
                    const PeerFighter& me = session.combat->player();
                    session.combat->setPools(peerGetI16(f, 8 + 14), peerGetI16(f, 8 + 16), me.maxOuter,
                                             me.maxInner);
                }
        for (const auto& [connection, session] : sessions_) {
            if (session.inWorld && session.actorId == a.to) out.push_back({connection, a.frame});
        }
    }
    return out;
}

// Takes a player out of the world and returns what the others should see. The order matters:
// progress is kept while the session still counts as in the world, the item news goes out while
// the player still has a place, and only then do world and social rules let go. A second call does
// nothing, so a leave request and a lost connection can both end here.
Deliveries GamePeer::leaveWorld(int connection, Session& session) {
    if (!session.inWorld) return {};
    keepProgress();
    // Its trade partner and the player it asked for a trade hear the trade called off.
    Deliveries out;
    if (session.items) {
        session.items->leaveTrades();
        itemNews(connection, *session.items, out);
    }
    session.inWorld = false;
    // Points at no character, so that a bounds test on the slot fails until the next selection.
    session.characterSlot = SIZE_MAX;
    if (worldOpen_) {
        const Deliveries left = world_.leave(connection);
        out.insert(out.end(), left.begin(), left.end());
    }
    const Deliveries social = socialDeliveries(social_.leaveWorld(session.actorId));
    out.insert(out.end(), social.begin(), social.end());
    return out;
}

std::optional<SocialPlayer> GamePeer::socialPlayer(int32_t actorId) {
    std::lock_guard<std::mutex> hold(lock_);
    const SocialPlayer* p = social_.player(actorId);
    return p ? std::optional<SocialPlayer>(*p) : std::nullopt;
}

std::optional<SocialParty> GamePeer::partyOf(int32_t actorId) {
    std::lock_guard<std::mutex> hold(lock_);
    const SocialParty* p = social_.partyOf(actorId);
    return p ? std::optional<SocialParty>(*p) : std::nullopt;
}

bool GamePeer::inDuel(int32_t actorId) {
    std::lock_guard<std::mutex> hold(lock_);
    return social_.inDuel(actorId);
}

void GamePeer::defeat(int32_t actorId) {
    Deliveries out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Reports a fall that no blow here caused, for example to end a duel, and keeps the result
        // before the lock is released.
        out = socialDeliveries(social_.onDefeat(actorId));
        keepProgress();
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
}

// Tries a skill that uses up an item. An empty result means it is not such a use, and useSkill
// then plays the skill in the ordinary way. The caller has made sure that session.combat is set.
std::vector<Step> GamePeer::itemSkill(Session& session, const Bytes& payload, std::vector<Step>& seen) {
    // A use (not a switch) of a learned skill whose first asked-for item in the bag is taken.
    if (!session.items || payload.size() < 20 || payload[1] >= 200) return {};
    const uint8_t index = payload[0];
    // The request names a place in the learned list, not a skill, so the place is checked before
    // the id is looked up.
    if (index >= PeerLearned::COUNT) return {};
    const int32_t skillId = session.items->learned().ids[index];
    auto facts = items_->skills().find(skillId);
    if (skillId == 0 || facts == items_->skills().end()) return {};
    const PeerSkillItem& needed = facts->second.items[0];
    // Only the skill's first item counts, and only if it is used up and comes from location 0.
    // Type 0 with id 0 asks for no item at all.
    if (!needed.consumed || needed.location != 0 || (needed.type == 0 && needed.id == 0)) return {};
    int32_t heal = 0;
    const int slot = session.items->takeForSkill(needed.type, needed.id, &heal);
    return session.combat->onItemSkill(skillId, facts->second.costOuter, facts->second.costInner, slot, heal,
                                       &seen);
}

std::vector<Step> GamePeer::useSkill(int connection, Session& session, const Bytes& payload) {
    if (!session.combat) return {};
    // A duel opponent takes the blow on its own rules; anyone else sees it as an effect only.
    session.combat->setPlayerBlows([this, attacker = session.actorId](int32_t target, int32_t damage) {
        std::optional<PlayerBlow> blow;
        if (!social_.duelOpponents(attacker, target)) return blow;
        for (auto& [other, victim] : sessions_)
            if (victim.inWorld && victim.actorId == target && victim.combat &&
                !victim.combat->player().dead) {
                blow = victim.combat->takeBlow(damage);
                victim.walk.setPools(victim.combat->player().outer, victim.combat->player().inner);
                break;
            }
        return blow;
    });
    std::vector<Step> seen;
    std::vector<Step> steps = itemSkill(session, payload, seen);
    // `seen` collects the same fight as the onlookers should see it, and is sent to them further
    // down.
    if (steps.empty()) steps = session.combat->onUseSkill(payload, &seen);
    // A later stop's correction carries the pools the fight left, not those of the entry.
    session.walk.setPools(session.combat->player().outer, session.combat->player().inner);
    // The struck stand to fight where they are; a walk under way stops on every screen before the
    // blow shows, so that the blow lands on the figure where it stands.
    if (worldOpen_ && session.inWorld) {
        std::vector<Step> stopsHere;
        for (int32_t id : session.combat->struck())
            for (Delivery& d : world_.engage(id, session.actorId, std::chrono::steady_clock::now())) {
                if (d.connection == connection)
                    stopsHere.push_back(Step::send(std::move(d.frame)));
                else
                    peer_->performOn(d.connection, {Step::send(std::move(d.frame))});
            }
        // Put in front of the blow's steps for the striker. The other connections got their stops
        // just above, before `seen` is sent to them.
        steps.insert(steps.begin(), stopsHere.begin(), stopsHere.end());
    }
    // The fallen stop wandering until they come back.
    for (const auto& [id, m] : combat_.monsters()) {
        // Goes over all monsters, not only those struck now; marking one again that is already
        // dead is harmless to this loop and keeps the world in step with the shared fighting
        // rules.
        if (m.dead) world_.setDead(id, true);
    }
    // Each player in view plays the fight on its own connection, at the attacker's pace.
    if (!seen.empty() && session.inWorld) {
        for (int viewer : viewersOf(connection)) peer_->performOn(viewer, seen);
    }
    return steps;
}

// The connections of other players who can see this one from where they stand. Nobody sees anyone
// while the world is closed. Called with the lock held.
std::vector<int> GamePeer::viewersOf(int connection) {
    std::vector<int> viewers;
    const PeerPlayer* me = worldOpen_ ? world_.player(connection) : nullptr;
    if (!me) return viewers;
    for (const auto& [other, session] : sessions_) {
        const PeerPlayer* viewer = world_.player(other);
        if (other != connection && session.inWorld && viewer && world_.sees(*viewer, me->x, me->z))
            viewers.push_back(other);
    }
    return viewers;
}

void GamePeer::editLists(int32_t actorId, const std::vector<std::pair<uint8_t, std::string>>& edits) {
    // Groups the frames by connection, so that each receiver gets its frames in one call and in
    // their order.
    std::map<int, std::vector<Step>> bursts;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (Delivery& d : socialDeliveries(social_.editLists(actorId, edits)))
            bursts[d.connection].push_back(Step::send(std::move(d.frame)));
    }
    for (auto& [connection, steps] : bursts) peer_->performOn(connection, std::move(steps));
}

void GamePeer::creditKill(int32_t actorId, uint8_t monsterLevel) {
    Deliveries out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Gives the experience of a kill as useSkill does for a fallen monster, but without naming
        // the creature and without loot.
        out = socialDeliveries(
            social_.onKill(actorId, monsterLevel * PeerSocial::EXPERIENCE_PER_MONSTER_LEVEL));
        keepProgress();
    }
    for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
}

void GamePeer::enterCombat(Session& session, const DemoCharacter& c, int32_t actorId) {
    // Both readers index into the record without a check; the size test below comes before their
    // first use.
    auto le16 = [&c](size_t at) { return static_cast<int16_t>(c.info[at] | c.info[at + 1] << 8); };
    auto lef = [&c](size_t at) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(c.info[at + i]) << (8 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    // The record's pools (56, 58) and place (64, 68): where the player returns after a death.
    if (c.info.size() < CHAR_INFO_BYTES) return;
    // The connection's own rules: the skills set up so far, the monsters shared with everyone.
    session.combat = std::make_unique<PeerCombat>(combat_);
    session.combat->setPlayer(actorId, le16(56), le16(58), lef(64), lef(68));
    // Recorded maxima are used only when there are any. Without them the pools of the record stand
    // as setPlayer took them.
    if (c.fullOuter > 0) session.combat->setPools(le16(56), le16(58), c.fullOuter, c.fullInner);
    std::map<int32_t, int16_t> kinds;
    for (const auto& [id, facts] : items_->skills()) kinds[id] = facts.kind;
    session.combat->setSkillKinds(std::move(kinds));
    // The walking rules start from the pools the fighting rules settled on, not from the raw
    // record, so that both agree from the first step.
    session.walk.setPlayer(actorId, session.combat->player().outer, session.combat->player().inner, lef(64),
                           lef(68), std::chrono::steady_clock::now());
    for (const auto& [name, block] : c.worldBlocks)
        if (name == "skills") session.combat->setLearnedSkills(block);
}

// The ticker's loop. It holds lock_ while it works and gives it up only in the wait at the end, so
// a round must stay short or logins and frames have to wait for it.
void GamePeer::tick() {
    using Clock = std::chrono::steady_clock;
    // The largest time stands for "not set": the first hour begins once the world is open and an
    // hour length is given.
    Clock::time_point nextHour = Clock::time_point::max();
    // The demo script's entries are at noon; each game hour after the ticker starts is announced.
    int hour = 12;
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        Deliveries out;
        // The fallen come back whole at home, shown to those who see the place.
        for (int32_t id : combat_.respawnDue(now)) {
            // With the world closed the monsters still come back in the fighting rules; there is
            // just nobody to show it to.
            const Deliveries back = worldOpen_ ? world_.respawn(id, now) : Deliveries();
            out.insert(out.end(), back.begin(), back.end());
        }
        // Players whose connection went leave the world and their parties for the others.
        const std::vector<int> open = peer_->openConnections();
        for (auto& [connection, session] : sessions_) {
            if (!session.inWorld || std::find(open.begin(), open.end(), connection) != open.end()) continue;
            const Deliveries gone = leaveWorld(connection, session);
            out.insert(out.end(), gone.begin(), gone.end());
        }
        if (worldOpen_) {
            const Deliveries moves = world_.wanderStep(now);
            out.insert(out.end(), moves.begin(), moves.end());
            if (hourMs_ > 0 && nextHour == Clock::time_point::max())
                nextHour = now + std::chrono::milliseconds(hourMs_);
            if (hourMs_ > 0 && now >= nextHour) {
                // The first hour announced is 13, and after 23 comes 0.
                hour = (hour + 1) % 24;
                for (const auto& [connection, session] : sessions_) {
                    if (session.inWorld)
                        out.push_back({connection, clockFrame(1, 3, 1, static_cast<uint8_t>(hour), 0)});
                }
                nextHour = now + std::chrono::milliseconds(hourMs_);
            }
        }
        const bool flooding = floodStep(out);
        for (const Delivery& d : out) peer_->performOn(d.connection, {Step::send(d.frame)});
        // A flood goes at the pace the client reads it.
        tickerWake_.wait_for(hold, std::chrono::milliseconds(flooding ? 2 : 50));
    }
}

namespace {

// A slot counts as empty when the two bytes at 42, the face, are zero or the record is too short
// to have them. Removing a character leaves zeros, so its slot becomes free by this test.
bool peerSlotFree(const DemoCharacter& c) {
    return c.info.size() < 44 || (c.info[42] == 0 && c.info[43] == 0);
}

void peerPut16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Checks the name against every account, then its characters, then looks for room; each refusal
// returns before the account is touched. Payload offsets rely on the 38 bytes that readRequest
// demands.
Bytes GamePeer::createCharacter(DemoAccount& account, const Bytes& record) {
    const std::string name = peerRecordName(record);
    for (const DemoAccount& a : script_.accounts) {
        for (const DemoCharacter& c : a.characters) {
            if (!peerSlotFree(c) && peerRecordName(c.info) == name) {
                return creationResultFrame(0, CREATION_NAME_TAKEN, 0, 0);
            }
        }
    }
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        // Refuses blanks, control characters and the listed signs. Bytes from 0x80 up pass, which
        // names in a multi-byte encoding need.
        if (u <= 0x20 || u == 0x7F || std::strchr("'\"%;\\`,", ch) != nullptr) {
            return creationResultFrame(0, CREATION_NAME_UNKNOWN_CHARACTER, 0, 0);
        }
    }
    DemoCharacter* slot = nullptr;
    // An empty slot is used before the list grows, so slots left by removed characters are filled
    // again and the list stays at five or fewer.
    for (DemoCharacter& c : account.characters) {
        if (peerSlotFree(c)) {
            slot = &c;
            break;
        }
    }
    if (slot == nullptr) {
        if (account.characters.size() >= 5) return creationResultFrame(0, CREATION_LIST_FULL, 0, 0);
        account.characters.emplace_back();
        slot = &account.characters.back();
    }
    // The request: name (17), a zero, then face, hair, hair colour, job, five stats, points.
    auto field = [&record](int i) { return peerLe16(record.data() + 18 + 2 * i); };
    DemoCharacter made;
    made.info.assign(CHAR_INFO_BYTES, 0);
    made.stats.assign(CHAR_STATS_BYTES, 0);
    std::memcpy(made.info.data(), name.data(), name.size());
    made.info[40] = field(3) == 2 ? 2 : 1;
    peerPut16(made.info, 42, field(0));
    peerPut16(made.info, 44, field(1));
    peerPut16(made.info, 48, field(3));
    // Byte 54 is the level, so a new character starts at 1.
    made.info[54] = 1;
    const float start[2] = {CREATION_START_X, CREATION_START_Z};
    std::memcpy(made.info.data() + 64, start, sizeof start);
    for (int i = 0; i < 5; ++i) peerPut16(made.stats, static_cast<size_t>(2 * i), field(4 + i));
    peerPut16(made.stats, 20, field(9));
    // The free skill points, at the offset PEER_STATS_SKILL_POINTS names.
    peerPut16(made.stats, 22, 2);
    *slot = std::move(made);
    return creationResultFrame(1, 0, CREATION_START_X, CREATION_START_Z);
}

// Deletion takes two steps. Command 0 first sets the mark (outcome 1) and on a marked character
// removes it (outcome 2); command 1 takes the mark back. An empty slot, another command or a
// restore without a mark is refused with result 0.
Bytes GamePeer::characterCommand(DemoAccount& account, uint8_t slot, uint8_t command) {
    if (slot >= account.characters.size() || peerSlotFree(account.characters[slot])) {
        return characterCommandResultFrame(0, 0);
    }
    DemoCharacter& c = account.characters[slot];
    if (command == 1) {
        if (c.deletionMark != 1) return characterCommandResultFrame(0, 0);
        c.deletionMark = 0;
        return characterCommandResultFrame(1, 0);
    }
    if (command != 0) return characterCommandResultFrame(0, 0);
    if (c.deletionMark == 0) {
        c.deletionMark = 1;
        return characterCommandResultFrame(1, 1);
    }
    // A second delete of a marked character removes it; its slot stays, empty, as the client keeps it.
    c = DemoCharacter();
    c.info.assign(CHAR_INFO_BYTES, 0);
    c.stats.assign(CHAR_STATS_BYTES, 0);
    return characterCommandResultFrame(1, 2);
}

// One line for the log. The numbers in brackets are the reasons that onLogin sends in its
// disconnect frame, so they have to change together.
std::string GamePeer::loginLine(const LoginSeen& login) {
    std::string outcome;
    switch (login.outcome) {
        case LoginOutcome::ACCEPTED:
            outcome = "accepted";
            break;
        case LoginOutcome::MALFORMED:
            outcome = "unreadable login packet";
            break;
        case LoginOutcome::UNKNOWN_ID:
            outcome = "unknown id (202)";
            break;
        case LoginOutcome::WRONG_PASSWORD:
            outcome = "wrong password (203)";
            break;
        case LoginOutcome::REFUSED:
            outcome = "refused";
            break;
    }
    return "login \"" + login.id + "\" on connection " + std::to_string(login.connection) + ": " + outcome;
}

std::vector<GamePeer::LoginSeen> GamePeer::logins() {
    std::lock_guard<std::mutex> hold(lock_);
    return logins_;
}

std::vector<Request> GamePeer::requests() {
    std::lock_guard<std::mutex> hold(lock_);
    // The newest login counts, even a failed one, because onLogin sets newest_ before it judges.
    const Session* session = newestSession();
    return session ? session->requests : std::vector<Request>();
}

std::vector<Request> GamePeer::requests(int connection) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = sessions_.find(connection);
    return it == sessions_.end() ? std::vector<Request>() : it->second.requests;
}

std::map<int, std::vector<Request>> GamePeer::requestsByConnection() {
    std::lock_guard<std::mutex> hold(lock_);
    std::map<int, std::vector<Request>> all;
    for (const auto& [connection, session] : sessions_)
        if (!session.requests.empty()) all.emplace(connection, session.requests);
    return all;
}

// Returns a line for each request not printed before, and moves the counts in `printed` on. With 5
// printed and 7 in the list, the requests at 5 and 6 come out. The caller keeps `printed` from
// call to call.
std::vector<std::string> GamePeer::newRequestLines(const std::map<int, std::vector<Request>>& requests,
                                                   std::map<int, size_t>& printed) {
    struct Fresh {
        std::chrono::steady_clock::time_point at;
        int connection;
        size_t index;
        // Points into the caller's map, which stays unchanged while the lines are made.
        const Request* request;
    };
    std::vector<Fresh> fresh;
    for (const auto& [connection, list] : requests) {
        size_t& done = printed[connection];
        if (done > list.size()) done = 0;  // a connection number used again
        for (size_t i = done; i < list.size(); ++i) fresh.push_back({list[i].at, connection, i, &list[i]});
        done = list.size();
    }
    // Merges the connections by arrival time. Equal times fall back to connection and place in the
    // list, so the order is the same on each run over the same data.
    std::stable_sort(fresh.begin(), fresh.end(), [](const Fresh& a, const Fresh& b) {
        if (a.at != b.at) return a.at < b.at;
        return a.connection != b.connection ? a.connection < b.connection : a.index < b.index;
    });
    std::vector<std::string> lines;
    for (const Fresh& f : fresh) {
        const Request& r = *f.request;
        lines.push_back("connection " + std::to_string(f.connection) + ": " + std::to_string(r.group) + "/" +
                        std::to_string(r.type) + " " + r.name + (r.valid ? "" : ": " + r.error));
    }
    return lines;
}

std::optional<Request> GamePeer::await(uint16_t group, uint16_t type, uint32_t timeoutMs) {
    // Connection 0 stands for the newest login.
    return await(0, group, type, timeoutMs);
}

// Looks through the kept requests every 2 ms until one matches or the time is up. It returns the
// first match from the connection's whole list, so a request that came before the call counts too,
// and a second call with the same arguments gives the same one again.
std::optional<Request> GamePeer::await(int connection, uint16_t group, uint16_t type, uint32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // newest_ is read anew in each round, so a login that happens during the wait is
            // followed. The lock is released before the sleep, or no frame could come in.
            auto it = sessions_.find(connection != 0 ? connection : newest_);
            if (it != sessions_.end()) {
                for (const Request& r : it->second.requests) {
                    if (r.group == group && r.type == type) return r;
                }
            }
        }
        // Tested after the look, so even a timeout of 0 checks the list once.
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void GamePeer::sendTo(int connection, const std::vector<Bytes>& frames) {
    std::vector<Step> steps;
    for (const Bytes& f : frames) steps.push_back(Step::send(f));
    // All frames go in as one list of steps, in the order given.
    peer_->performOn(connection, steps);
}

void GamePeer::send(const std::vector<Bytes>& frames) {
    std::vector<Step> steps;
    for (const Bytes& f : frames) steps.push_back(Step::send(f));
    peer_->perform(steps);
}

void GamePeer::close() {
    peer_->perform({Step::close()});
}

std::vector<std::chrono::steady_clock::time_point> GamePeer::keepAlives() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::chrono::steady_clock::time_point> times;
    const Session* session = newestSession();
    if (session == nullptr) return times;
    for (const Request& r : session->requests) {
        // The arrival times of the 2/10000 frames, in the order they came, so a test can measure
        // the gaps between them.
        if (r.group == 2 && r.type == 10000) times.push_back(r.at);
    }
    return times;
}

}  // namespace TestServer
