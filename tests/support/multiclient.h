#pragma once
// Several real client programs in one shared world: the loopback login and game peers serve every
// demo account (MkData::demoAccounts(): "usera", "userb" and "userc" stand in view of each other)
// with the world open, and each client, a ProgramRun in a window of its own on this program's
// private X server (the windows overlap: each action raises its window first), logs into its own
// account and enters the main game. What each client holds is
// read from its state report (imbrel/screen/statereport.h), so a test can wait for "B sees A".
//
// Use (a test folder of its own keeps the long run apart from quicker programs):
//   multiclient::SharedWorld world;                  // in a fixture; SetUp: ZERATH_NEED_PROGRAM()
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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pcodepage.h"
#include "privatedisplay.h"
#include "programrun.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/testserver/peerbooks.h"
#include "tools/testserver/peeritems.h"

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
    int screenX = -1, screenY = -1;  // -1: behind the camera
};

// What the status window shows: the job title (CP949), the level, the points left and each stat
// (total + points put) in the order STR, DEX, VITAL, INTE, AGIL; -1 for a value not written.
struct SeenStatus {
    std::string job;
    int level = -1, points = -1;
    int stats[5] = {-1, -1, -1, -1, -1};
};

// A skill window entry: its tab, skill, the screen middle of its icon and its two marks as shown.
struct SeenSkill {
    int tab = 0;
    int32_t skillId = 0;
    int x = 0, y = 0;
    bool incomplete = false, notLearned = false;
};

// A held quest: its id, step value and counters 1 to 5.
struct SeenQuest {
    int32_t questId = 0;
    int step = 0;
    int counters[5] = {};
};

// A row of the party window: member, level and the screen middle of the row.
struct SeenPartyRow {
    int row = 0;
    int32_t actorId = 0;
    std::string name;
    int level = 0, x = 0, y = 0;
};
// A name of the friend window: list 0 friends, 1 blocked names; the on-line state of a friend.
struct SeenFriend {
    int list = 0, slot = 0;
    std::string name;
    bool online = false;
};

struct ClientState {
    std::optional<SeenActor> player;
    std::vector<SeenActor> actors;
    int chatMode = -1;                // the chat line's mode; -1 when not reported
    std::vector<SeenLine> lines;      // oldest first
    std::vector<std::string> banner;  // the notice banner, newest first
    std::vector<std::string> ticker;  // the ticker's running rows

    // The chat line's text while it takes the keys, and whether the Korean entry composes them.
    std::optional<std::string> input;
    bool korean = false;
    // The player's items: money (-1 before the first report), the slots holding items by index, the
    // occupancy grids (a cell's slot + 1, 0 free, row by row), the request in flight, the mouse.
    int32_t money = -1;
    // The experience's stage counter and value within it (-1 before the first report).
    int experienceStage = -1;
    int32_t experience = -1;
    std::map<int, SeenSlot> bag, storage;
    std::vector<int> bagCells, storageCells;
    // The shop's cells on the tab it shows: an entry + 1, 0 free (8 columns a row).
    std::vector<int> shopCells;
    bool pending = false;
    int32_t heldItem = 0, heldCount = 0;
    // The quick-slot links that are not empty, by link index: kind (4 a lightness art) and value.
    std::map<int, std::pair<int, int>> quickSlots;
    // The NPC whose windows were opened last (-1 none) and its function kind.
    int32_t npc = -1;
    int npcKind = 0;
    std::map<int32_t, SeenGround> ground;  // by ground id
    bool revivalShown = false;             // the revival question, and its kind
    int revivalKind = 0;
    // The in-game screen: the help window (-1 before the first report), the windows shown by their
    // number, the name under the mouse, the game camera's turn and tilt (when there is a camera).
    int help = -1;
    std::vector<int> windows;
    // Each in-game window by its member name ("itemPanel_"): shown or not.
    std::map<std::string, bool> window;
    // Where each shown window covers the screen: left, top, right, bottom (the last two just outside).
    std::map<std::string, std::array<int, 4>> area;
    std::string hover;
    // The timed notice popup while it shows: its number and text.
    std::optional<std::pair<int, std::string>> notice;
    // The player the pop-up menu and the social requests aim at (0 none, -1 before the first report).
    int32_t selected = -1;
    std::optional<std::pair<float, float>> camera;
    // The skill target and the figure lit under the pointer (id, type; 0 0 none), and the figures
    // wearing a target ring.
    std::pair<int32_t, int> target{0, 0}, glow{0, 0};
    std::vector<std::pair<int32_t, int>> rings;
    std::optional<SeenStatus> status;
    // The skill window's entries, the tab it shows and the learned index picked up (-1 none).
    std::vector<SeenSkill> skills;
    std::vector<SeenPartyRow> party;
    std::vector<SeenFriend> friends;
    int skillTab = -1, pickedSkill = -1;
    // The casting bar: whether it runs and its progress (-1 before the first report).
    bool casting = false;
    int castProgress = -1;
    // The cells of a window's grid that draw an item's model, by the window's member name
    // ("itemPanel_": its shown page; "keepPanel_").
    std::map<std::string, std::vector<int>> models;
    // The held quests by their slot, and the completed quests' ids, oldest first.
    std::map<int, SeenQuest> quests;
    std::vector<int32_t> completedQuests;
    // The karma stage reached (-1 before the line came) and the journal's karma list, as titles.
    int karmaStage = -1;
    std::vector<std::string> karmaTitles;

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
        } else if (kind == "help") {
            fields >> state.help;
        } else if (kind == "windows") {
            for (int n = 0; fields >> n;) state.windows.push_back(n);
        } else if (kind == "area") {
            std::string name;
            std::array<int, 4> edges{};
            fields >> name >> edges[0] >> edges[1] >> edges[2] >> edges[3];
            if (!fields.fail()) state.area[name] = edges;
        } else if (kind == "window") {
            std::string name;
            int shown = 0;
            fields >> name >> shown;
            if (!fields.fail()) state.window[name] = shown != 0;
        } else if (kind == "hover") {
            std::string hex;
            fields >> hex;
            if (!fields.fail()) state.hover = fromHex(hex);
        } else if (kind == "notice") {
            int id = 0;
            std::string hex;
            fields >> id >> hex;
            if (!fields.fail()) state.notice = std::make_pair(id, fromHex(hex));
        } else if (kind == "selected") {
            fields >> state.selected;
        } else if (kind == "marks") {
            fields >> state.target.first >> state.target.second >> state.glow.first >> state.glow.second;
        } else if (kind == "ring") {
            std::pair<int32_t, int> owner;
            fields >> owner.first >> owner.second;
            if (!fields.fail()) state.rings.push_back(owner);
        } else if (kind == "camera") {
            float yaw = 0, pitch = 0;
            fields >> yaw >> pitch;
            if (!fields.fail()) state.camera = std::make_pair(yaw, pitch);
        } else if (kind == "status") {
            std::string job, level;
            SeenStatus s;
            fields >> job >> level >> s.points;
            std::string stats[5];
            for (std::string& stat : stats) fields >> stat;
            if (fields.fail()) continue;
            auto number = [](const std::string& field) {
                return field == "-" ? -1 : std::atoi(field.c_str());
            };
            s.job = fromHex(job);
            s.level = number(level);
            for (int i = 0; i < 5; ++i) s.stats[i] = number(stats[i]);
            state.status = s;
        } else if (kind == "party") {
            SeenPartyRow p;
            std::string name;
            fields >> p.row >> p.actorId >> name >> p.level >> p.x >> p.y;
            if (fields.fail()) continue;
            p.name = fromHex(name);
            state.party.push_back(p);
        } else if (kind == "friend") {
            SeenFriend f;
            std::string name;
            int online = 0;
            fields >> f.list >> f.slot >> name >> online;
            if (fields.fail()) continue;
            f.name = fromHex(name);
            f.online = online != 0;
            state.friends.push_back(f);
        } else if (kind == "skill") {
            SeenSkill k;
            int incomplete = 0, notLearned = 0;
            fields >> k.tab >> k.skillId >> k.x >> k.y >> incomplete >> notLearned;
            if (fields.fail()) continue;
            k.incomplete = incomplete != 0;
            k.notLearned = notLearned != 0;
            state.skills.push_back(k);
        } else if (kind == "quest") {
            int slot = 0;
            SeenQuest q;
            fields >> slot >> q.questId >> q.step;
            for (int& c : q.counters) fields >> c;
            if (!fields.fail()) state.quests[slot] = q;
        } else if (kind == "models") {
            std::string name;
            fields >> name;
            if (fields.fail()) continue;
            std::vector<int>& cells = state.models[name];
            for (int cell = 0; fields >> cell;) cells.push_back(cell);
        } else if (kind == "questkarma") {
            fields >> state.karmaStage;
            for (std::string hex; fields >> hex;) state.karmaTitles.push_back(fromHex(hex));
        } else if (kind == "questsdone") {
            for (int32_t id = 0; fields >> id;) state.completedQuests.push_back(id);
        } else if (kind == "cast") {
            int running = 0, progress = -1;
            fields >> running >> progress;
            if (fields.fail()) continue;
            state.casting = running != 0;
            state.castProgress = progress;
        } else if (kind == "skills") {
            int tab = -1, picked = -1;
            fields >> tab >> picked;
            if (fields.fail()) continue;
            state.skillTab = tab;
            state.pickedSkill = picked;
        } else if (kind == "banner" || kind == "ticker") {
            std::string hex;
            fields >> hex;
            if (fields.fail()) continue;
            (kind == "banner" ? state.banner : state.ticker).push_back(fromHex(hex));
        } else if (kind == "experience") {
            fields >> state.experienceStage >> state.experience;
        } else if (kind == "money") {
            fields >> state.money;
        } else if (kind == "bag" || kind == "storage") {
            int index = 0;
            SeenSlot slot;
            fields >> index >> slot.row >> slot.column >> slot.itemId >> slot.count;
            if (fields.fail()) continue;
            (kind == "bag" ? state.bag : state.storage)[index] = slot;
        } else if (kind == "quickslot") {
            int link = 0, linkKind = 0, value = 0;
            fields >> link >> linkKind >> value;
            if (!fields.fail()) state.quickSlots[link] = {linkKind, value};
        } else if (kind == "bagcells" || kind == "storagecells" || kind == "shopcells") {
            std::string hex;
            fields >> hex;
            std::vector<int>& cells = kind == "bagcells"       ? state.bagCells
                                      : kind == "storagecells" ? state.storageCells
                                                               : state.shopCells;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                cells.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
        } else if (kind == "items") {
            int pending = 0;
            fields >> pending >> state.heldItem >> state.heldCount;
            state.pending = pending != 0;
        } else if (kind == "npc") {
            fields >> state.npc >> state.npcKind;
        } else if (kind == "ground") {
            int32_t id = 0;
            SeenGround g;
            fields >> id >> g.itemId >> g.count >> g.x >> g.z;
            if (fields.fail()) continue;
            if (!(fields >> g.screenX >> g.screenY)) g.screenX = g.screenY = -1;
            state.ground[id] = g;
        } else if (kind == "input") {
            std::string hex;
            fields >> hex;
            if (fields.fail()) continue;
            state.input = fromHex(hex);
        } else if (kind == "korean") {
            int korean = 0;
            fields >> korean;
            state.korean = !fields.fail() && korean != 0;
        } else if (kind == "chatmode") {
            int mode = -1;
            fields >> mode;
            if (!fields.fail()) state.chatMode = mode;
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

// Whether the report lists the window (by its member name) as shown.
inline bool windowShown(const ClientState& s, const std::string& window) {
    auto it = s.window.find(window);
    return it != s.window.end() && it->second;
}

// Does `act` (an input to `run`'s client) until `done` holds, within `limitMs`. An input without its
// effect is given again once it has plainly gone without: the client has written five state reports
// since (five of its frames or more; a window or a key shows its effect in the frame that takes it, the
// peer's answer on the loopback in a few more) and two seconds have passed, or 8 s however its frames go.
inline bool until(const ProgramRun& run, const std::function<void()>& act, const std::function<bool()>& done,
                  int limitMs) {
    return programrun::waitFor(
        [&] {
            if (done()) return true;
            act();
            const std::optional<long> before = run.reported("report");
            const auto start = std::chrono::steady_clock::now();
            programrun::waitFor(
                [&] {
                    if (done()) return true;
                    const std::optional<long> now = run.reported("report");
                    return before && now && *now - *before >= 5 &&
                           std::chrono::steady_clock::now() - start >= std::chrono::seconds(2);
                },
                8000, 200);
            return done();
        },
        limitMs, 0);
}

// The game requests (group 2) of `type` the peer read from the connection so far, in order.
inline std::vector<TestServer::Request> gameRequests(TestServer::GamePeer& game, int connection,
                                                     uint16_t type) {
    std::vector<TestServer::Request> found;
    for (const TestServer::Request& r : game.requests(connection))
        if (r.group == 2 && r.type == type) found.push_back(r);
    return found;
}

// The middle of slot `slot` (0 to 6) of the quick-slot bar: the bar at (0, 105), its slots 23 square
// from (10, 94) 32 apart.
inline int quickSlotX() {
    return 10 + 11;
}
inline int quickSlotY(int slot) {
    return 105 + 94 + 32 * slot + 11;
}

// The skill window's entry of `skillId` on tab `tab` (0 to 3) as the report shows it once the sheet
// stands still there (two looks agree on its place): S opens the window, a click on the tab turns to
// it (the window slides in at (43, 11), its tabs 71 below its top). The help window that greets an
// entry must be gone first: it takes the keys. Nothing, with the failure added, when a step never took.
inline std::optional<SeenSkill> skillEntryAtRest(ProgramRun& run, int tab, int32_t skillId, int limitMs) {
    static constexpr int TAB_X[4] = {3, 65, 127, 189};
    if (!until(
            run, [&] { run.press("s"); }, [&] { return windowShown(readState(run), "skillPanel_"); },
            limitMs)) {
        ADD_FAILURE() << "no skill window\n" << run.errText();
        return std::nullopt;
    }
    std::optional<SeenSkill> entry;
    auto atRest = [&] {
        const ClientState state = readState(run);
        if (state.skillTab != tab) return false;
        for (const SeenSkill& k : state.skills)
            if (k.tab == tab && k.skillId == skillId) {
                const bool still = entry && k.x == entry->x && k.y == entry->y;
                entry = k;
                return still;
            }
        return false;
    };
    if (!until(
            run, [&] { run.clickAt(43 + TAB_X[tab] + 31, 11 + 71 + 10); }, atRest, limitMs)) {
        ADD_FAILURE() << "skill " << skillId << " never stood on tab " << tab << "\n" << run.stateText();
        return std::nullopt;
    }
    return entry;
}

// Lays the learned skill of the skill window's `entry` on slot `slot` of the quick-slot bar's shown
// set as a player does: a click picks the entry up (until the report shows it picked), a click on the
// slot asks for the link (until `linkSent`: the peer has the request), and S closes the window.
inline bool laySkillOnQuickSlot(ProgramRun& run, const SeenSkill& entry, int learnedIndex, int slot,
                                const std::function<bool()>& linkSent, int limitMs) {
    if (!until(
            run, [&] { run.clickAt(entry.x, entry.y); },
            [&] { return readState(run).pickedSkill == learnedIndex; }, limitMs)) {
        ADD_FAILURE() << "learned skill " << learnedIndex << " never picked up\n" << run.errText();
        return false;
    }
    if (!until(
            run, [&] { run.clickAt(quickSlotX(), quickSlotY(slot)); }, linkSent, limitMs)) {
        ADD_FAILURE() << "no quick-slot link asked for\n" << run.errText();
        return false;
    }
    if (!until(
            run, [&] { run.press("s"); }, [&] { return !windowShown(readState(run), "skillPanel_"); },
            limitMs)) {
        ADD_FAILURE() << "the skill window stayed\n" << run.errText();
        return false;
    }
    return true;
}

// A UTF-8 text (a test's Korean line) as the client holds it.
inline std::string cp949(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Platform::utf8ToCp949Whole(utf8, out)) << utf8;
    return out;
}

// A rectangle of a window's picture, right and bottom edges excluded.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline Area around(int x, int y, int reach) {
    return {x - reach, y - reach, x + reach + 1, y + reach + 1};
}

// A picture drawn, as `ProgramRun::settled` asks: more than a third of it not black, not of one colour.
inline bool drawnPicture(const programrun::Frame& f) {
    return f.width > 0 &&
           std::any_of(f.pixels.begin(), f.pixels.end(), [&](uint32_t p) { return p != f.pixels[0]; }) &&
           programrun::litShare(f) > 1.0 / 3.0;
}

// A grab of the window after the client drew it since it was raised: the windows overlap, and one
// just raised shows what covered it until its next frame (two grabs of that would agree). The main
// game rewrites its state report from its frames: once the report file was replaced twice after
// the raise, a whole frame went to the window. An empty frame when no frame came in `timeoutMs`.
inline programrun::Frame grabDrawn(ProgramRun& run, int timeoutMs = 60000) {
    namespace fs = std::filesystem;
    auto written = [&] {
        std::error_code error;
        const fs::file_time_type at = fs::last_write_time(run.statePath(), error);
        return error ? fs::file_time_type() : at;
    };
    run.front();
    fs::file_time_type last = written();
    int writes = 0;
    const bool drawn = waitFor(
        [&] {
            const fs::file_time_type now = written();
            if (now != last && now != fs::file_time_type()) ++writes;
            last = now;
            return writes >= 2;
        },
        timeoutMs, 20);
    return drawn ? run.grab() : programrun::Frame();
}

// Waits until the picture is drawn and stands still inside `area` (two grabs `gapMs` apart, each of
// a frame drawn after the window came to the front, differ in under `maxShare` of its pixels); the
// last grab, or an empty frame on time-out. Only the area is judged: on a loaded machine the
// player's idle pose and the clock move between any two grabs, and a whole picture may never stand
// still.
inline programrun::Frame settledIn(ProgramRun& run, const Area& area, int timeoutMs, int gapMs = 800,
                                   double maxShare = 0.02) {
    programrun::Frame last = grabDrawn(run), now;
    const bool still = waitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            now = grabDrawn(run);
            const bool same =
                drawnPicture(now) && drawnPicture(last) &&
                programrun::changedShare(last, now, area.x0, area.y0, area.x1, area.y1) < maxShare;
            last = now;
            return same;
        },
        timeoutMs, 0);
    return still ? now : programrun::Frame();
}

// Waits until `count` grabs in a row, `gapMs` apart and each of a frame drawn after the window came
// to the front, differ from `reference` in more than `minShare` of the pixels inside `area`: something
// is drawn there that was not. Nothing asks the place to stand still: a figure's idle pose moves
// between any two grabs, and on a loaded machine a place where one stands may never settle. Several in
// a row, so that one frame caught while something passed by does not count. The last grab, or an empty
// frame on time-out.
inline programrun::Frame changedIn(ProgramRun& run, const programrun::Frame& reference, const Area& area,
                                   int timeoutMs, int count = 3, double minShare = 0.3, int gapMs = 800) {
    programrun::Frame now;
    int inARow = 0;
    const bool changed = waitFor(
        [&] {
            now = grabDrawn(run);
            const bool differs =
                drawnPicture(now) &&
                programrun::changedShare(reference, now, area.x0, area.y0, area.x1, area.y1) > minShare;
            inARow = differs ? inARow + 1 : 0;
            return inARow >= count;
        },
        timeoutMs, gapMs);
    return changed ? now : programrun::Frame();
}

// `count` grabs of the drawn picture `gapMs` apart, for a look at a place not known yet (where a
// player will appear); empty when the picture was never drawn. The whole picture is given up to
// `settleMs` to stand still first, the grabs taken then however it moves.
inline std::vector<programrun::Frame> drawnFrames(ProgramRun& run, size_t count, int timeoutMs,
                                                  int settleMs = 10000, int gapMs = 800) {
    std::vector<programrun::Frame> frames;
    if (!waitFor([&] { return drawnPicture(grabDrawn(run)); }, timeoutMs, 500)) return frames;
    run.settled(settleMs, gapMs);
    waitFor(
        [&] {
            const programrun::Frame f = grabDrawn(run);
            if (drawnPicture(f)) frames.push_back(f);
            return frames.size() >= count;
        },
        timeoutMs, gapMs);
    return frames;
}

// The later of the first two consecutive frames that agree inside `area` (as `settledIn` judges),
// or null: what stood there for a while rather than a frame caught mid-change.
inline const programrun::Frame* stillIn(const std::vector<programrun::Frame>& frames, const Area& area,
                                        double maxShare = 0.02) {
    for (size_t i = 1; i < frames.size(); ++i)
        if (programrun::changedShare(frames[i - 1], frames[i], area.x0, area.y0, area.x1, area.y1) < maxShare)
            return &frames[i];
    return nullptr;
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
    // The demo's skill table in the game peer, as the test server scripts/run starts reads it: a
    // switch is answered by its skill's kind (without it, every switch as an inner art's), a book by
    // the skill it teaches. Before the clients enter: each entry takes the kinds then.
    ::testing::AssertionResult loadDemoSkills() {
        std::string error;
        const std::vector<uint8_t> table = enginegl::demoTable("skills.txt", &error);
        TestServer::PeerSkillTable skills;
        if (table.empty() || !TestServer::loadPeerSkillTable(skills, table, &error))
            return ::testing::AssertionFailure() << "the demo skills: " << error;
        game_->items().setSkills(skills);
        return ::testing::AssertionSuccess();
    }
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

    // Types a chat line and sends it, each step waiting for the client's report to show the last
    // one took (a loaded machine draws a frame in seconds, and keys reaching a closed chat line are
    // hot keys): Return until the line opens; the Korean entry switched on when `korean` (the keys
    // then spell jamo on the two-set layout: "dkssud" is "안녕") and off again, which enters the
    // last syllable; a line other than `expected` (a slow frame made the client repeat a key it saw
    // held, which may also switch the entry twice) wiped and typed again; Return until the line
    // closes. False, with what went wrong added to the test's failures, when a step never took.
    static bool say(ProgramRun& run, const std::string& keys, bool korean, const std::string& expected) {
        return say(run, {{keys, korean}}, expected);
    }
    // Keys typed one run after the other, each with the Korean entry switched its way: switching it
    // off between two Korean runs ends a syllable where the next run would otherwise take its
    // consonant ("rnlt", off, "thrakf" is "귓속"; "rnltthrakf" would join the two ㅅ).
    struct KeyRun {
        std::string keys;
        bool korean = false;
    };
    static bool say(ProgramRun& run, const std::vector<KeyRun>& runs, const std::string& expected) {
        auto state = [&] { return readState(run); };
        const bool open = waitFor(
            [&] {
                if (state().input) return true;
                run.press("Return");
                return waitFor([&] { return state().input.has_value(); }, 10000, 100);
            },
            60000, 0);
        if (!open) {
            ADD_FAILURE() << "the chat line never opened\n" << run.stateText();
            return false;
        }
        // Shift+Space toggles the entry: pressed until the report shows the wanted way.
        auto switchKorean = [&](bool on) {
            return waitFor(
                [&] {
                    const ClientState now = state();
                    if (!now.input) return false;
                    if (now.korean == on) return true;
                    run.pressWith("Shift_L", "space");
                    return waitFor([&] { return state().korean == on; }, 5000, 100);
                },
                30000, 0);
        };
        bool typed = false;
        for (int attempt = 0; attempt < 4 && !typed; ++attempt) {
            // Switched off first, which enters any syllable still being composed, so the wipe sees it.
            if (!switchKorean(false)) continue;
            const bool wiped = waitFor(
                [&] {
                    const std::optional<std::string> now = state().input;
                    if (now && now->empty()) return true;
                    if (!now) return false;
                    run.press("BackSpace", static_cast<int>(now->size()));
                    return waitFor([&] { return state().input == std::string(); }, 5000, 100);
                },
                30000, 0);
            if (!wiped) continue;
            bool switched = true;
            for (const KeyRun& part : runs) {
                switched = switchKorean(part.korean);
                if (!switched) break;
                run.type(part.keys);
            }
            if (!switched || !switchKorean(false)) continue;
            typed = waitFor([&] { return state().input == expected; }, 20000, 100);
        }
        if (!typed) {
            ADD_FAILURE() << "the chat line never held '" << expected << "'\n" << run.stateText();
            return false;
        }
        // A line that went out closes; Return is pressed again only when the report still shows
        // the whole line long after the first press, so a slow frame never sends it twice.
        const bool sent = waitFor(
            [&] {
                run.press("Return");
                return waitFor([&] { return state().input != expected; }, 30000, 100);
            },
            90000, 0);
        if (!sent) ADD_FAILURE() << "the chat line was never sent\n" << run.stateText();
        return sent;
    }

private:
    TestServer::DemoScript script_;
    std::unique_ptr<TestServer::GamePeer> game_;
    std::unique_ptr<TestServer::LoginServerPeer> login_;
};

}  // namespace multiclient
