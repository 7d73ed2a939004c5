#pragma once
// The game-protocol side of the loopback peer: accounts and their characters from the demo script,
// the session rules (login result or refusal, the character list after leaving the world), a
// size-checked reader for every group-1 and group-2 request, keep-alives with their arrival times,
// and a scenario interface for in-process tests (await a request, send frames, read what came).
// Each connection has a session of its own (its account, requests, items, walk); once the world is
// opened the entered players share it (peerworld.h): they see each other and the world's creatures,
// talk, and get the game hour.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/testserver/peercombat.h"
#include "tools/testserver/peersocial.h"
#include "tools/testserver/peerwalk.h"
#include "tools/testserver/peerworld.h"
#include "tools/testserver/testserver.h"

namespace TestServer {

class PeerItems;
class PeerItemsDirectory;
class RecordLock;

constexpr size_t CHAR_INFO_BYTES = 336;
constexpr size_t CHAR_STATS_BYTES = 44;

struct DemoCharacter {
    Bytes info;   // 336 bytes
    Bytes stats;  // 44 bytes
    uint8_t deletionMark = 0;
    // World-entry blocks by name (map, date, bag, money, skills), kept for the world-entry reply.
    std::vector<std::pair<std::string, Bytes>> worldBlocks;
    // The pools' maxima the peer keeps for the character once its record's pools (56, 58) hold
    // what play left; 0 while the record's pools are its full ones.
    int16_t fullOuter = 0, fullInner = 0;

    bool operator==(const DemoCharacter&) const = default;
};

struct DemoAccount {
    std::string id, password;
    std::vector<DemoCharacter> characters;

    bool operator==(const DemoAccount&) const = default;
};

struct DemoServer {
    int number = 0;
    std::string name;
    int status = 0;
    int loadOrHour = 0;  // status 0: the load; status 3: the opening hour (24: none)
    int minute = 0;      // status 3: the opening minute
    std::string host;
    int port = 0;
};

// The demo script: named sections of lines, '#' starts a comment.
//   [account]        id <text>, password <text>, character <672 hex digits>, stats <88 hex digits>,
//                    mark <0|1> (each stats and mark line belongs to the last character line)
//   [login_server]   server <number> <name> <status> [<load or hour> <minute>],
//                    address <number> <host> <port> (numbers 1 to 32767, "host port" at most 30 bytes)
//   [world <slot>]   <block name> <hex bytes>: world-entry blocks of the account's character <slot>:
//                    map (4), date (8), stored (1604), bag (1440), money (4), quick (42), skills (400)
//                    bytes at most
struct DemoScript {
    std::vector<DemoAccount> accounts;
    std::vector<DemoServer> servers;

    // False with the line and the reason in `error`: every count and size is checked.
    bool parse(const std::string& text, std::string* error);
    bool load(const std::string& path, std::string* error);
    const DemoAccount* find(const std::string& id) const;
    DemoAccount* find(const std::string& id);
};

// A request as its reader understood it.
struct Request {
    uint16_t group = 0, type = 0;
    std::string name;    // "login", "move", ... or "unknown"
    bool valid = false;  // the size matched the layout
    std::string error;
    Bytes payload;
    std::chrono::steady_clock::time_point at;
};

// The reader of one group-1 or group-2 request; every size and count is checked against the frame.
Request readRequest(const Frame& frame);

// Replies, written apart from the client.
Bytes loginResultFrame(const DemoAccount& account);
Bytes loginRefusalFrame(uint8_t code);
Bytes characterListFrame(const DemoAccount& account);
Bytes disconnectFrame(uint8_t reason);
// 3/6: result (1 created, 0 refused), code, two bytes, the new character's two position values.
Bytes creationResultFrame(uint8_t result, uint8_t code, float x, float z);
// 3/7: result (1 done), a byte, the outcome (0 restored, 1 marked, 2 deleted), five bytes.
Bytes characterCommandResultFrame(uint8_t result, uint8_t outcome);

// Where a new character starts, as the creation answer gives it.
constexpr float CREATION_START_X = 508.5f;
constexpr float CREATION_START_Z = -9734.25f;
// The creation refusals the peer gives: a name some character already has, a name with a byte it
// does not take (a control byte, a blank or one of the quote and separator characters), no free slot.
constexpr uint8_t CREATION_NAME_TAKEN = 206;
constexpr uint8_t CREATION_NAME_UNKNOWN_CHARACTER = 212;
constexpr uint8_t CREATION_LIST_FULL = 207;
Bytes noticeFrame(const std::string& text);

constexpr size_t WORLD_ENTRY_BYTES = 3528;
// Where each named world-entry block sits in the 4/1 reply and how long it may be; a shorter block
// fills the start of its place. Null for an unknown name.
struct WorldBlockPlace {
    const char* name;
    size_t offset, size;
};
const WorldBlockPlace* worldBlockPlace(const std::string& name);
// The world-entry reply for a character: result 1, the actor id, then its blocks over a zeroed layout
// (a date of year 1, 1/1, 12:00 unless the script gives one). Null character: result 0.
Bytes worldEntryFrame(const DemoCharacter* character, int32_t actorId);

class GamePeer {
public:
    GamePeer(DemoScript script, Options options = Options());
    ~GamePeer();

    bool start();
    void stop();
    uint16_t port() const;
    Peer& peer() { return *peer_; }

    // Refuses the next valid login with 3/4 result 0 and this code (0: accept).
    void refuseNextLogin(uint8_t code);
    // Every character's records are kept in the file at `path` from now on (call it before `start`):
    // the characters a file there holds take the place of the script's, and each change of a record
    // is written to it. False with the reason when a file there cannot be trusted (damaged, or of
    // another demo): the script's characters stay, and the file is moved aside to `path`.bad (or
    // `path`.bad.1, .2, ... when that is taken), so that the first change does not write over it. No
    // file there: true, and the script's characters. While this peer lives it holds the file's lock:
    // a second peer on the same file is refused (false with the reason) and keeps no records.
    bool keepRecords(const std::string& path, std::string* error);
    // Whether the records are kept in a file: false after `keepRecords` was refused the file because
    // another server holds it.
    bool keepsRecords() {
        std::lock_guard<std::mutex> hold(lock_);
        return !recordFile_.empty();
    }
    // A server notice (3/50000) sent just before every world-entry reply: the client hears it
    // between its start and its entry into the world. Empty: none.
    void setEntryNotice(const std::string& text);

    // Every login the peer read, in order, and what became of it: a program test tells a refused
    // login (a mistyped id) from one that never came.
    enum class LoginOutcome : uint8_t { ACCEPTED, MALFORMED, UNKNOWN_ID, WRONG_PASSWORD, REFUSED };
    struct LoginSeen {
        int connection = 0;
        std::string id;
        LoginOutcome outcome = LoginOutcome::MALFORMED;
    };
    std::vector<LoginSeen> logins();
    // One line telling a login request's id and what became of it (never its password).
    static std::string loginLine(const LoginSeen& login);

    // The requests so far of the newest logged-in connection (or of `connection`), in order, with
    // their arrival times.
    std::vector<Request> requests();
    std::vector<Request> requests(int connection);
    // The requests so far of every connection that sent any, by connection number.
    std::map<int, std::vector<Request>> requestsByConnection();
    // One line a request not printed yet, each naming its connection, in the order they arrived
    // across the connections; `printed` (how many of each connection's were printed) is brought up
    // to date. With two clients connected, each one's requests show, not only the newest one's.
    static std::vector<std::string> newRequestLines(const std::map<int, std::vector<Request>>& requests,
                                                    std::map<int, size_t>& printed);
    // Waits for a request of the group and type from the newest logged-in connection (or `connection`).
    std::optional<Request> await(uint16_t group, uint16_t type, uint32_t timeoutMs);
    std::optional<Request> await(int connection, uint16_t group, uint16_t type, uint32_t timeoutMs);
    // Sends frames on the current connection, or on `connection`.
    void send(const std::vector<Bytes>& frames);
    void sendTo(int connection, const std::vector<Bytes>& frames);
    void close();
    std::vector<std::chrono::steady_clock::time_point> keepAlives();
    // The fighting rules (peercombat.h): each entering player gets a copy of these with its own
    // pools and skills; the monsters are one table for all. Set skills up before the entry.
    PeerCombat& combat() { return combat_; }
    // The item checks (peeritems.h): each connection judges its item requests against its own
    // entered character's items, on a copy of these facts taken at the entry; what the client's rules
    // should have refused is kept as a fault.
    PeerItems& items() { return *items_; }
    // The social and progress rules (peersocial.h) between the entered players: their requests are
    // answered there and each answer goes to the connection of the player it names; a monster the
    // fighting rules fell gives its killer experience. Set skill costs and level skills up before the
    // clients enter; read the model through the copies below while they run.
    PeerSocial& social() { return social_; }
    std::optional<SocialPlayer> socialPlayer(int32_t actorId);
    std::optional<SocialParty> partyOf(int32_t actorId);
    bool inDuel(int32_t actorId);
    // The player falls (a duel side with nobody left standing ends with 4/43 to both sides).
    void defeat(int32_t actorId);
    // On request: the player's friend and block lists edited from elsewhere (PeerSocial::editLists);
    // the player's connection gets every 4/49 in one burst.
    void editLists(int32_t actorId, const std::vector<std::pair<uint8_t, std::string>>& edits);
    // The player felled a monster of this level away from its own skill requests (a test's fight):
    // the experience, level-up and learned skill a kill gives.
    void creditKill(int32_t actorId, uint8_t monsterLevel);
    std::vector<std::string> clientFaults();
    // The entered connection's own item model, under the peer's lock (nothing when none entered).
    void withItems(int connection, const std::function<void(PeerItems&)>& use);
    // The members of the actor's party (empty outside one): a loot's 5/15 reaches them out of view too.
    // Unset, the social rules' parties are used.
    void setPartyLookup(std::function<std::vector<int32_t>(int32_t actorId)> lookup);
    // On request: an item a creature or player left lies on the ground at (x, z) (5/14 to the players
    // who see it); its ground id, for the pick-up.
    int32_t dropLoot(uint8_t dropperType, int32_t dropperId, int32_t itemId, int32_t count, float x, float z);

    // The shared world: set its creatures up, then open it before the clients enter (closed, a
    // world entry is answered by 4/1 alone and chat lines go nowhere). Its monsters join the
    // fighting rules with their outer energy, and those that fall come back through 5/3.
    PeerWorld& world() { return world_; }
    void openWorld();
    // The shortest rest of the wandering monsters between two walks (0: they never wander; see
    // PeerWorld::wanderStep) and how long a game hour lasts for 5/18.
    void setWorldTiming(uint32_t wanderMs, uint32_t hourMs);
    // Region rectangles every connection's 4/5 carries.
    void setRegions(const std::vector<PeerRegion>& regions);
    // A hostile server's flood, for the client's bounds: after each world entry into the open world,
    // `count` monsters of row `number` come into the player's view by 5/1 (monsterFloodFrames), each
    // id its own from FLOOD_FIRST_ID on, within `radius` units of where the player stands then;
    // `perBurst` frames a burst, the next burst as soon as the client has read the last, so the
    // client's requests are still read and answered between bursts. Count 0: none.
    struct Flood {
        int count = 0;
        int perBurst = 256;
        int32_t number = 1;
        float radius = 100.0f;
    };
    static constexpr int32_t FLOOD_FIRST_ID = 1'000'000;
    void setFlood(const Flood& flood);
    // The flood frames sent to the connection since its last world entry.
    int floodSent(int connection);
    // The connection whose player has the character name, once it entered; 0 when none.
    int connectionOf(const std::string& characterName);
    // On request: a creature appears in the open world (5/3 to the players who see it); a monster
    // joins the fighting rules with its outer energy.
    void spawn(const PeerCreature& creature);
    // How many times the fighting rules have felled the monster, and brought it back.
    int falls(int32_t monsterId);
    // The world's creature as it stands now (its wandering brought up to date by the ticker's last
    // step); none for an id the world does not hold.
    std::optional<PeerCreature> creature(int32_t id);
    // On request: a 4/5 with vigor 0 at the kept place; a chat line of kind 3 or 6 to everyone.
    void sendVigorSpent(int connection);
    // On request: a frame about the connection's player (peerworld.h: 5/12, 5/16, 5/28, 5/39, 5/55)
    // to every other player who sees it.
    void sendAboutPlayer(int connection, const Bytes& frame);
    void announce(uint8_t kind, const std::string& text);

private:
    struct Session {
        DemoAccount* account = nullptr;
        size_t accountIndex = 0;
        std::vector<Request> requests;
        std::unique_ptr<PeerItems> items;
        PeerWalk walk;
        // The fighting rules of the entered player, sharing the monsters of `combat_`.
        std::unique_ptr<PeerCombat> combat;
        bool inWorld = false;
        int32_t actorId = 0;
        // The account's character in the world (its list slot); past the list while none is.
        size_t characterSlot = SIZE_MAX;
        int floodSent = 0;
        uint32_t floodSeed = 0;
    };

    std::vector<Step> onLogin(const Login& login);
    std::vector<Step> onFrame(const Frame& frame);
    // The rules for one valid request of a logged-in session; deliveries to other connections are
    // added to `others`. The lock is held.
    std::vector<Step> answer(int connection, Session& session, const Request& request, Deliveries& others);
    // An item lies on the ground at (x, z): the 5/14 to those who see it. The lock is held.
    Deliveries lootAt(uint8_t dropperType, int32_t dropperId, int32_t itemId, int32_t count, float x,
                      float z);
    // The answers to 1/6 and 1/7 on the logged-in account's list; the lock is held.
    Bytes createCharacter(DemoAccount& account, const Bytes& record);
    Bytes characterCommand(DemoAccount& account, uint8_t slot, uint8_t command);
    // The connections whose players see the connection's player; the lock is held.
    std::vector<int> viewersOf(int connection);
    // 2/52: the caster's answers; the players in view get what they see of it. The lock is held.
    std::vector<Step> useSkill(int connection, Session& session, const Bytes& payload);
    // The fighting rules learn the entering character's pools, place and skills; the lock is held.
    void enterCombat(Session& session, const DemoCharacter& character, int32_t actorId);
    // What others see of an item answer (peeritems.h's news), as deliveries; the lock is held.
    void itemNews(int connection, PeerItems& items, Deliveries& others);
    // The social answers as deliveries to the connections of the players they name; the lock is held.
    // The use of a skill that takes a bag item, answered here with the item's slot; empty for any
    // other request of 2/52.
    std::vector<Step> itemSkill(Session& session, const Bytes& payload, std::vector<Step>& seen);
    // A level's answer (5/32) about an entered player sets the pools its fighting rules keep.
    Deliveries socialDeliveries(const std::vector<SocialDelivery>& answers);
    // The session leaves the shared world and the social rules; the lock is held.
    Deliveries leaveWorld(int connection, Session& session);
    // Deliveries to the frame's own connection become its steps, the rest go out through the peer.
    std::vector<Step> deliver(int connection, const Deliveries& deliveries, std::vector<Step> steps);
    void tick();
    // The next flood burst of every entered session whose connection read the last one; true while
    // any session's flood goes on. The lock is held.
    bool floodStep(Deliveries& out);
    Session* newestSession();
    // The entered players' progress and items into their characters' records (what the next
    // character list and world entry send), and the record file written when a record changed. The
    // lock is held.
    void keepProgress();

    DemoScript script_;
    std::unique_ptr<Peer> peer_;
    std::mutex lock_;
    std::unique_ptr<PeerItems> items_;
    std::map<int, Session> sessions_;
    // Finds another entered player's item model for trades and stalls; the lock is held.
    std::unique_ptr<PeerItemsDirectory> directory_;
    std::function<std::vector<int32_t>(int32_t)> partyLookup_;
    int newest_ = 0;
    uint8_t refuseCode_ = 0;
    std::string entryNotice_;
    std::vector<LoginSeen> logins_;
    PeerCombat combat_;
    PeerWorld world_;
    PeerSocial social_;
    bool worldOpen_ = false;
    std::vector<PeerRegion> regions_;
    std::string recordFile_;
    std::unique_ptr<RecordLock> recordLock_;
    // The accounts as the record file holds them (none before the file is read or first written):
    // a frame that changed no record costs a comparison, not the file's encoding.
    std::optional<std::vector<DemoAccount>> recordsWritten_;
    std::string recordFault_;
    uint32_t hourMs_ = 225000;
    Flood flood_;
    std::thread ticker_;
    std::condition_variable tickerWake_;
    bool stopping_ = false;
};

}  // namespace TestServer
