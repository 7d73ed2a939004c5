#pragma once
// Several real client programs in one shared world: the loopback login and game peers serve every
// demo account (MkData::demoAccounts(): "usera", "userb" and "userc" stand in view of each other)
// with the world open, and each client, a ProgramRun in a window of its own on this program's
// private X server (the windows overlap: each action raises its window first), logs into its own
// account and enters the main game. What each client holds is
// read from its state report (imbrel/screen/statereport.h), so a test can wait for "B sees A".
//
// Use (a test folder of its own keeps the long run apart from quicker programs):
//   multiclient::SharedWorld world;                  // in a fixture; SetUp skips without a display
//   ASSERT_TRUE(world.start());                      // before the clients; world.game() to set up
//   programrun::ProgramRun a("two_a"), b("two_b");   // a tag each: their folders under /tmp
//   const int ca = world.enter(a, "userb", "userb1234");      // the peer's connection, 0 on failure
//   const int cb = world.enter(b, "userc", "userc1234", {a.window()});  // the windows started before
//   waitFor([&] { return readState(b).actor(readState(a).player->id) != nullptr; }, 60000);
// "usera" (level 14) meets the level help window on its first entry, which takes Enter: a client
// that types chat lines is better "userb" or "userc".
// Clients enter one after the other (each login types into its own window). Input goes to one window at a
// time: ProgramRun raises and focuses it before each action; a window just raised shows what covered it until
// it draws again, so picture checks wait for a settled picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pcodepage.h"
#include "privatedisplay.h"
#include "programrun.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"

namespace multiclient {

using programrun::ProgramRun;
using programrun::waitFor;

// One character as a client's state report lists it; texts are CP949 bytes.
struct SeenActor {
    int32_t id = 0;
    int type = 0;
    float x = 0, y = 0, z = 0;
    int screenX = -1, screenY = -1;  // -1: behind the camera
    std::string balloon, partyBalloon, name;
    bool dead = false;
    // From the actor's vitals line.
    int outer = 0, inner = 0, actionState = 0;
};

struct SeenLine {
    int channel = 0;
    uint32_t colour = 0;
    std::string text;
};

// A bag or storage slot holding an item, and an item lying on the ground.
struct SeenSlot {
    int row = 0, column = 0;
    int32_t itemId = 0, count = 0;
    bool operator==(const SeenSlot&) const = default;
};
struct SeenGround {
    int32_t itemId = 0, count = 0;
    float x = 0, z = 0;
};

struct ClientState {
    std::optional<SeenActor> player;
    std::vector<SeenActor> actors;
    std::vector<SeenLine> lines;      // oldest first
    std::vector<std::string> banner;  // the notice banner, newest first
    std::vector<std::string> ticker;  // the ticker's running rows

    // The chat line's text while it takes the keys.
    std::optional<std::string> input;
    // The player's items: money (-1 before the first report), the slots holding items by index, the
    // occupancy grids (a cell's slot + 1, 0 free, row by row), the request in flight, the mouse.
    int32_t money = -1;
    std::map<int, SeenSlot> bag, storage;
    std::vector<int> bagCells, storageCells;
    bool pending = false;
    int32_t heldItem = 0, heldCount = 0;
    std::map<int32_t, SeenGround> ground;  // by ground id
    bool revivalShown = false;             // the revival question, and its kind
    int revivalKind = 0;

    const SeenActor* actor(int32_t id, int type = 1) const {
        for (const SeenActor& a : actors)
            if (a.id == id && a.type == type) return &a;
        return nullptr;
    }
    // The newest line holding `text`, or null.
    const SeenLine* lineWith(const std::string& text) const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->text.find(text) != std::string::npos) return &*it;
        return nullptr;
    }
};

inline std::string fromHex(const std::string& hex) {
    if (hex == "-") return {};
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The report's text read back; lines it does not know are skipped.
inline ClientState parseState(const std::string& text) {
    ClientState state;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "player" || kind == "actor") {
            SeenActor a;
            std::string balloon, party, name;
            int dead = 0;
            fields >> a.id >> a.type >> a.x >> a.y >> a.z >> a.screenX >> a.screenY >> balloon >> party >>
                name;
            if (kind == "actor") fields >> dead;
            if (fields.fail()) continue;
            a.balloon = fromHex(balloon);
            a.partyBalloon = fromHex(party);
            a.name = fromHex(name);
            a.dead = dead != 0;
            if (kind == "player")
                state.player = a;
            else
                state.actors.push_back(a);
        } else if (kind == "vitals") {
            int32_t id = 0;
            int type = 0, outer = 0, inner = 0, actionState = 0, dead = 0;
            fields >> id >> type >> outer >> inner >> actionState >> dead;
            if (fields.fail()) continue;
            SeenActor* a = state.player && state.player->id == id && state.player->type == type
                               ? &*state.player
                               : nullptr;
            for (SeenActor& other : state.actors)
                if (!a && other.id == id && other.type == type) a = &other;
            if (!a) continue;
            a->outer = outer;
            a->inner = inner;
            a->actionState = actionState;
            a->dead = dead != 0;
        } else if (kind == "revival") {
            int shown = 0;
            fields >> shown >> state.revivalKind;
            state.revivalShown = shown != 0;
        } else if (kind == "banner" || kind == "ticker") {
            std::string hex;
            fields >> hex;
            if (fields.fail()) continue;
            (kind == "banner" ? state.banner : state.ticker).push_back(fromHex(hex));
        } else if (kind == "money") {
            fields >> state.money;
        } else if (kind == "bag" || kind == "storage") {
            int index = 0;
            SeenSlot slot;
            fields >> index >> slot.row >> slot.column >> slot.itemId >> slot.count;
            if (fields.fail()) continue;
            (kind == "bag" ? state.bag : state.storage)[index] = slot;
        } else if (kind == "bagcells" || kind == "storagecells") {
            std::string hex;
            fields >> hex;
            std::vector<int>& cells = kind == "bagcells" ? state.bagCells : state.storageCells;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                cells.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
        } else if (kind == "items") {
            int pending = 0;
            fields >> pending >> state.heldItem >> state.heldCount;
            state.pending = pending != 0;
        } else if (kind == "ground") {
            int32_t id = 0;
            SeenGround g;
            fields >> id >> g.itemId >> g.count >> g.x >> g.z;
            if (fields.fail()) continue;
            state.ground[id] = g;
        } else if (kind == "input") {
            std::string hex;
            fields >> hex;
            if (fields.fail()) continue;
            state.input = fromHex(hex);
        } else if (kind == "line") {
            SeenLine l;
            std::string colour, hex;
            fields >> l.channel >> colour >> hex;
            if (fields.fail()) continue;
            l.colour = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
            l.text = fromHex(hex);
            state.lines.push_back(l);
        }
    }
    return state;
}

inline ClientState readState(const ProgramRun& run) {
    return parseState(run.stateText());
}

// A UTF-8 text (a test's Korean line) as the client holds it.
inline std::string cp949(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Platform::utf8ToCp949Whole(utf8, out)) << utf8;
    return out;
}

// The login and game peers of every demo account in this process, the world open.
class SharedWorld {
public:
    SharedWorld() {
        std::string error;
        if (!script_.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
            ADD_FAILURE() << error;
        game_ = std::make_unique<TestServer::GamePeer>(script_);
    }
    // Whether this machine can run the clients at all (the program built, an X display).
    static std::string unavailable() {
        if (!std::filesystem::exists(programrun::programPath())) return "the program is not built here";
        if (!XProbe::available()) return "no X display";
        return {};
    }
    // Opens the world (with `populate`, the demo NPCs, of the function kinds given by row, and
    // monsters around the start) and starts both peers.
    bool start(bool populate = false, const std::map<int32_t, uint8_t>& npcKinds = {}) {
        if (populate) game_->world().populateDemo(520.0f, -9650.0f, npcKinds);
        game_->openWorld();
        if (!game_->start()) return false;
        std::vector<TestServer::DemoServer> servers = script_.servers;
        if (servers.empty()) return false;
        servers[0].port = game_->port();
        login_ = std::make_unique<TestServer::LoginServerPeer>(servers, 0);
        return login_->start();
    }
    TestServer::GamePeer& game() { return *game_; }
    TestServer::LoginServerPeer& login() { return *login_; }
    const TestServer::DemoScript& script() const { return script_; }

    // Starts the program (its window told apart from `others`), logs in, starts the account's first
    // character and waits until the main game reports its player. The game connection, 0 on failure.
    // (A client stopped with SIGSTOP while the next one started left that one without a first
    // frame: the clients in the world keep running.)
    int enter(ProgramRun& run, const std::string& id, const std::string& password,
              const std::vector<unsigned long>& others = {}) {
        // Nothing here looks at shadows: the cheapest setting keeps several software-drawn clients going.
        run.setShadowOption(3);
        if (!run.start(login_->basePort(), others)) {
            ADD_FAILURE() << id << ": the window never came\n" << run.errText();
            return 0;
        }
        int connection = 0;
        const ::testing::AssertionResult loggedIn =
            programrun::logIn(run, *login_, *game_, id, password, &connection);
        if (!loggedIn) {
            ADD_FAILURE() << loggedIn.message();
            return 0;
        }
        const ::testing::AssertionResult started = programrun::startFirstCharacter(run, *game_, connection);
        if (!started) {
            ADD_FAILURE() << id << ": " << started.message();
            return 0;
        }
        if (!waitFor([&] { return readState(run).player.has_value(); }, 90000, 200)) {
            ADD_FAILURE() << id << ": the main game never reported its player\n" << run.errText();
            return 0;
        }
        return connection;
    }

    // Types a chat line: Return opens the chat input, Shift+Space switches the Korean entry on when
    // `korean` (the keys then spell jamo on the two-set layout: "dkssud" is "안녕") and off again
    // before Return sends, so the next line (a console command) is typed in letters.
    static void say(ProgramRun& run, const std::string& keys, bool korean) {
        run.press("Return");
        if (korean) run.pressWith("Shift_L", "space");
        run.type(keys);
        if (korean) run.pressWith("Shift_L", "space");
        run.press("Return");
    }

private:
    TestServer::DemoScript script_;
    std::unique_ptr<TestServer::GamePeer> game_;
    std::unique_ptr<TestServer::LoginServerPeer> login_;
};

}  // namespace multiclient
