// The loopback game-server stand-in as a program: greets, checks the login and echoes every frame the
// client sends, or misbehaves in one chosen way after the login.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/testserver.h"

using namespace TestServer;

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: testserver [--port N] [--word HEX] [--misbehave MODE |\n"
        "                  --demo SCRIPT [--login-port N] [--flood COUNT] [--records FILE]]\n"
        "modes: bytewise short long garbage silence midframe close reset\n"
        "--demo: the game protocol for the accounts of SCRIPT (mkdata demo-script writes one), and the\n"
        "        login server's list and addresses on --login-port (10000) and above\n"
        "--flood: after each world entry, COUNT monsters with ids of their own appear around the player\n"
        "        as fast as the client reads them\n"
        "--records: every character's progress and items are kept in FILE, read at the start and\n"
        "        written after each change; without it they last as long as the server runs\n");
    return 2;
}

// The demo content's item facts, NPC goods, quests, the skills of its books and its production
// recipes, built from the sources its archive is built from; a missing or bad source leaves the peer's
// items unknown (1 x 1, no goods, no recipes) with a line on stderr. The NPC rows' function kinds, for
// the world's NPCs, and their names into `npcNames`.
std::map<int32_t, uint8_t> loadDemoItems(GamePeer& peer, std::map<int32_t, std::string>& npcNames) {
    const std::string folder = ZERATH_DEMO_SOURCES;
    std::vector<uint8_t> tables[5];
    const char* names[5] = {"items.txt", "npcs.txt", "quests.txt", "skills.txt", "product.txt"};
    std::string error;
    for (int i = 0; i < 5; ++i) {
        std::ifstream in(folder + "/" + names[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !MkData::buildTable(text.str(), tables[i], &error)) {
            std::fprintf(stderr, "testserver: %s/%s: %s\n", folder.c_str(), names[i],
                         in ? error.c_str() : "cannot read");
            return {};
        }
    }
    if (!loadPeerItemTables(peer.items(), tables[0], tables[1], &error))
        std::fprintf(stderr, "testserver: demo tables: %s\n", error.c_str());
    // The skills the demo's books teach, judged against each player's learned list.
    PeerSkillTable skills;
    if (loadPeerSkillTable(skills, tables[3], &error))
        peer.items().setSkills(skills);
    else
        std::fprintf(stderr, "testserver: demo skills: %s\n", error.c_str());
    if (!peer.social().loadQuestTables(tables[2], tables[1], &error))
        std::fprintf(stderr, "testserver: demo quests: %s\n", error.c_str());
    if (!loadPeerProducts(peer.items(), tables[4], tables[0], &error))
        std::fprintf(stderr, "testserver: demo products: %s\n", error.c_str());
    npcNames = peerNpcNames(tables[1]);
    return peerNpcKinds(tables[1]);
}

// Serves the script's accounts and prints each request as its reader understood it.
int runDemo(const Options& options, const std::string& path, uint16_t loginPort, int flood,
            const std::string& records) {
    DemoScript script;
    std::string error;
    if (!script.load(path, &error)) {
        std::fprintf(stderr, "testserver: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    GamePeer peer(script, options);
    if (!records.empty()) {
        // A file that cannot be trusted is said with its reason; the characters start afresh. A file
        // another server keeps is not shared: the two would undo each other's saves.
        if (!peer.keepRecords(records, &error)) {
            if (!peer.keepsRecords()) {
                std::fprintf(stderr, "testserver: %s\n", error.c_str());
                return 1;
            }
            std::printf("testserver: %s\n", error.c_str());
        }
        std::printf("testserver: the characters are kept in %s\n", records.c_str());
    }
    std::map<int32_t, std::string> npcNames;
    const std::map<int32_t, uint8_t> npcKinds = loadDemoItems(peer, npcNames);
    // The demo characters stand around the start of map 0; its NPCs and monsters stand with them.
    peer.world().populateDemo(520.0f, -9650.0f, npcKinds);
    peer.world().nameNpcs(npcNames);
    peer.openWorld();
    GamePeer::Flood floodSetting;
    floodSetting.count = flood;
    peer.setFlood(floodSetting);
    if (!peer.start()) {
        std::perror("testserver: listen");
        return 1;
    }
    LoginServerPeer loginServer(script.servers, loginPort);
    if (!loginServer.start()) {
        std::fprintf(stderr, "testserver: cannot listen on login port %u and its server ports\n", loginPort);
        return 1;
    }
    std::printf("testserver: game protocol for %zu account(s) on 127.0.0.1:%u\n", script.accounts.size(),
                peer.port());
    std::printf("testserver: login server for %zu server(s) on 127.0.0.1:%u\n", script.servers.size(),
                loginServer.basePort());
    if (flood > 0) std::printf("testserver: %d monsters flood each world entry\n", flood);
    std::fflush(stdout);
    std::map<int, size_t> printed;
    size_t loginsShown = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Every login request, refused ones too: they never become a connection whose requests show.
        const std::vector<GamePeer::LoginSeen> logins = peer.logins();
        for (; loginsShown < logins.size(); ++loginsShown)
            std::printf("%s\n", GamePeer::loginLine(logins[loginsShown]).c_str());
        for (const std::string& line : GamePeer::newRequestLines(peer.requestsByConnection(), printed))
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string mode, demo, records;
    uint16_t loginPort = LOGIN_SERVER_PORT;
    int flood = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--port") {
            options.port = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--word") {
            options.greetingWord = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (arg == "--login-port") {
            loginPort = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--demo") {
            demo = argv[++i];
        } else if (arg == "--records") {
            records = argv[++i];
        } else if (arg == "--flood") {
            flood = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
            if (flood < 0) return usage();
        } else if (arg == "--misbehave") {
            mode = argv[++i];
        } else {
            return usage();
        }
    }
    if (!demo.empty()) return runDemo(options, demo, loginPort, flood, records);
    if (flood != 0 || !records.empty()) return usage();
    Bytes hello = frameBytes(3, 50000, {'h', 'i', 0});
    if (mode == "bytewise") {
        options.afterLogin = {Step::sendBytewise(concat({hello, hello}))};
    } else if (mode == "short") {
        options.afterLogin = {Step::send(rawLengthBytes(7, 8))};
    } else if (mode == "long") {
        options.afterLogin = {Step::send(rawLengthBytes(4097, 16))};
    } else if (mode == "garbage") {
        options.afterLogin = {Step::send({0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8})};
    } else if (mode == "silence") {
        options.onAccept = {Step::pause(0)};
        options.defaultGreeting = false;
    } else if (mode == "midframe") {
        options.afterLogin = {Step::send(Bytes(hello.begin(), hello.begin() + 5))};
    } else if (mode == "close") {
        options.afterLogin = {Step::close()};
    } else if (mode == "reset") {
        options.afterLogin = {Step::reset()};
    } else if (!mode.empty()) {
        return usage();
    }
    Peer peer(options);
    if (!peer.start()) {
        std::perror("testserver: listen");
        return 1;
    }
    std::printf("testserver: listening on 127.0.0.1:%u\n", peer.port());
    std::fflush(stdout);
    size_t echoed = 0;
    for (;;) {
        if (!peer.waitForFrames(echoed + 1, 1000)) {
            auto frames = peer.frames();
            if (frames.size() < echoed) echoed = 0;  // a new connection
            continue;
        }
        auto frames = peer.frames();
        std::vector<Step> steps;
        for (; echoed < frames.size(); ++echoed) {
            steps.push_back(
                Step::send(frameBytes(frames[echoed].group, frames[echoed].type, frames[echoed].payload)));
        }
        peer.perform(steps);
    }
}
