/*
 * Builds one running game client inside the test process, drives it with input and server packets,
 * and shares it between tests. Starting goes from links to window, archive, tables and game, and
 * records each undoable step in Parts, so that stopping also works after a start that failed
 * halfway. Input is posted to the mouse and keyboard states and reaches the handlers when the
 * application's events are drained, while server packets go straight to the network handler.
 * Outgoing packets are collected in sent_ until a test takes them. The fixture tries the start
 * once and keeps its failure text for later tests.
 */
#include "assembledclient.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "../../../support/demoarchive.h"
#include "../../../support/engineglwindow.h"
#include "../../../support/testneeds.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/screen/clientlinks.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/localtestscreen.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/registry.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vinput.h"

namespace assembly {

namespace {

// The loading screen's steps without its closing pause, which is only there for the eye.
class AssembledLoadSteps : public WindowLoadSteps {
public:
    void pause(uint32_t) override {}
};

constexpr int MOUSE_LEFT = 1, MOUSE_RIGHT = 2;
constexpr int WHEEL_NOTCH = 120;

}  // namespace

struct AssembledClient::Parts {
    std::filesystem::path folder;
    std::string savedRegistry;
    enginegl::Window window;
    enginegl::DemoArchive demo;
    std::unique_ptr<LocalTestGameScreen> game;
    // Not owned: the network handler and the game's own handlers, kept so that stop() removes
    // exactly what start() added.
    std::vector<Vantrel::EventHandler*> handlers;
    // Each flag marks a step that stop() has to undo, and stop() clears it again, so a second call
    // does not undo the step twice.
    bool linked = false, fonts = false, tables = false;
};

AssembledClient::AssembledClient() : parts_(std::make_unique<Parts>()) {}

AssembledClient::~AssembledClient() {
    stop();
}

bool AssembledClient::start(std::string* error) {
    Parts& p = *parts_;
    // The settings the options and the battle mode write go to a folder of this run.
    p.folder = std::filesystem::temp_directory_path() / ("zerath_assembled_" + std::to_string(::getpid()));
    // The name holds only the process id, so a folder left by an earlier process with the same id
    // is emptied first.
    std::filesystem::remove_all(p.folder);
    std::filesystem::create_directories(p.folder);
    // Read before setPath replaces it; stop() puts this path back.
    p.savedRegistry = Platform::Registry::instance().path();
    Platform::Registry::instance().setPath((p.folder / "settings.reg").string());

    // The start-up's order: the links before the device.
    installClientLinks();
    installGameWindows();
    // Set before the first early return, so that a start that finds no display still has its links
    // uninstalled.
    p.linked = true;
    // No display is the machine's want (the tests end as testneeds.h says); a display that gives no
    // window is a failure.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = NO_DISPLAY;
        return false;
    }
    if (!p.window.open("assembled client", WIDTH, HEIGHT)) {
        *error = std::string("the display answered but gave no window: ") + SDL_GetError();
        return false;
    }
    if (!p.demo.open("assembled_client", error)) return false;
    p.fonts = Vantrel::FontManager::instance().createFonts();
    AssembledLoadSteps steps;
    loadGameTables(LoadHandler::dataSteps(steps));
    p.tables = true;

    NetHandler& net = NetHandler::instance();
    net.setPacketSink([this](Vantrel::Packet* packet) {
        SentPacket s;
        s.group = packet->group();
        s.type = packet->type();
        // length() counts from the frame's start, header included, so the payload is what follows
        // the header; a packet without a body gives an empty one.
        s.payload.assign(packet->frame() + Vantrel::NET_PACKET_HEADER_SIZE,
                         packet->frame() + packet->length());
        sent_.push_back(std::move(s));
        // The sink disposes of the packet, which is why the payload was copied out first.
        delete packet;
        return true;
    });

    p.game = std::make_unique<LocalTestGameScreen>(std::nullopt);
    p.game->create();
    // The game loop's order: the network handler first, then the screen's handlers.
    p.handlers.push_back(&net);
    for (Vantrel::EventHandler* h : p.game->handlers()) p.handlers.push_back(h);
    for (Vantrel::EventHandler* h : p.handlers) Vantrel::Application::instance().eventManager().add(h);
    if (PlayerData::instance().actor == nullptr) {
        *error = "the local test put no player on its start map";
        return false;
    }
    frames(3);
    return true;
}

void AssembledClient::stop() {
    Parts& p = *parts_;
    Vantrel::Application& app = Vantrel::Application::instance();
    // Events still queued are delivered while the handlers and the game exist; the handlers must
    // then be off the event manager before the game is destroyed.
    app.drainEvents();
    for (Vantrel::EventHandler* h : p.handlers) app.eventManager().remove(h);
    p.handlers.clear();
    if (p.game) {
        p.game->finish();
        p.game.reset();
    }
    // The sink captured this client, so it must not stay installed after the client is gone.
    NetHandler::instance().setPacketSink(nullptr);
    Vantrel::MouseState::instance().clear();
    Vantrel::KeyboardState::instance().clear();
    if (p.linked) {
        uninstallGameWindows();
        uninstallClientLinks();
    }
    p.linked = false;
    if (p.tables) clearGameTables();
    p.tables = false;
    // What the game made on the device goes while the device exists, as at the program's end.
    EffectManager::instance().release();
    if (ShadowManager* shadows = ShadowManager::existing()) shadows->release();
    Vantrel::GParticleBuffer::releaseSharedBuffers();
    releaseTextureCaches();
    releaseTerrain();
    if (p.fonts) Vantrel::FontManager::instance().releaseFonts();
    p.fonts = false;
    p.demo.close();
    p.window.close();
    // An empty folder name means that start() never ran or stop() already did; restoring then
    // would set a registry path that was not saved by a current run.
    if (!p.folder.empty()) {
        Platform::Registry::instance().setPath(p.savedRegistry);
        std::filesystem::remove_all(p.folder);
        p.folder.clear();
    }
}

MainWindow& AssembledClient::screen() {
    // Valid only between a successful start() and stop(); outside that there is no game to
    // dereference.
    return parts_->game->window();
}

MainHandler& AssembledClient::handler() {
    return *screen().mainHandler();
}

void AssembledClient::frames(int count) {
    for (int i = 0; i < count; ++i) {
        bool running = true;
        Vantrel::Application::instance().pumpMessages(running);
        Vantrel::Engine::instance().frame();
    }
    // Delivers what the last frame posted, so the caller sees its effects; with a count of 0 this
    // is all that happens.
    Vantrel::Application::instance().drainEvents();
}

void AssembledClient::key(int code, int character) {
    Vantrel::KeyboardState& keys = Vantrel::KeyboardState::instance();
    // Press and release are drained separately, so the handlers finish with the press before the
    // release is posted. Only the press carries the character.
    keys.postKey(code, character, true);
    Vantrel::Application::instance().drainEvents();
    keys.postKey(code, 0, false);
    Vantrel::Application::instance().drainEvents();
}

void AssembledClient::click(int x, int y) {
    Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    mouse.move(x, y);
    mouse.button(MOUSE_LEFT, true, x, y);
    mouse.button(MOUSE_LEFT, false, x, y);
    Vantrel::Application::instance().drainEvents();
}

void AssembledClient::rightDrag(int x0, int y0, int x1, int y1) {
    Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    mouse.move(x0, y0);
    mouse.button(MOUSE_RIGHT, true, x0, y0);
    Vantrel::Application::instance().drainEvents();
    mouse.move(x1, y1);
    Vantrel::Application::instance().drainEvents();
    // The camera turns while the button is held: a frame sees the drag before the release.
    frames(2);
    mouse.button(MOUSE_RIGHT, false, x1, y1);
    Vantrel::Application::instance().drainEvents();
}

void AssembledClient::wheel(int notches, int x, int y) {
    // The wheel's delta sits above the low 16 bits: one notch gives 120 << 16 = 7864320.
    Vantrel::MouseState::instance().wheel(static_cast<int32_t>(notches * WHEEL_NOTCH) << 16, x, y);
    Vantrel::Application::instance().drainEvents();
}

void AssembledClient::receive(uint16_t group, uint16_t type, const Bytes& payload) {
    auto* packet = new Vantrel::Packet;
    packet->setGroup(group);
    packet->setType(type);
    if (!payload.empty()) packet->append(payload.data(), static_cast<uint32_t>(payload.size()));
    Vantrel::Event e(0, Vantrel::EVENT_NETWORK, Vantrel::NET_PACKET, reinterpret_cast<intptr_t>(packet), 1, 0,
                     0);
    // Handled at once rather than queued, so the handler has run when this returns.
    NetHandler::instance().handleEvent(&e);
}

void AssembledClient::appearPlayer(int32_t id, const std::string& name, float x, float z) {
    // Starting from the local player's record fills every field not set below; the edits stay in
    // this local record.
    CharInfo record = PlayerData::instance().info;
    record.setName(name);
    record.setPosition(x, z);
    // Without this the newcomer would carry the local player's party id.
    record.setPartyId(0);
    Bytes payload(8 + CharInfo::SIZE, 0);
    payload[0] = 1;  // a player
    // The id fills bytes 4 to 7 and the record starts at 8; bytes 1 to 3 stay zero.
    std::memcpy(payload.data() + 4, &id, 4);
    std::memcpy(payload.data() + 8, record.data(), CharInfo::SIZE);
    receive(5, 1, payload);
}

std::vector<SentPacket> AssembledClient::takeSent() {
    std::vector<SentPacket> out;
    // The swap leaves sent_ empty, so each packet is handed out once.
    out.swap(sent_);
    return out;
}

int32_t AssembledClient::ownId() const {
    const Actor* own = localActor(PlayerData::instance());
    // 0 stands for no local actor.
    return own ? own->getId() : 0;
}

namespace {

struct SharedClient {
    std::unique_ptr<AssembledClient> client;
    std::string failure;
    bool tried = false;
};

SharedClient& sharedClient() {
    // Built on first use, so it does not depend on the order in which other files' statics are
    // initialised.
    static SharedClient shared;
    return shared;
}

// The client goes at the program's end, before the statics it uses.
class SharedClientEnvironment : public ::testing::Environment {
public:
    void TearDown() override { sharedClient().client.reset(); }
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment.
const ::testing::Environment* const sharedClientEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedClientEnvironment);

}  // namespace

AssembledClient& AssembledClientTest::client() {
    return *sharedClient().client;
}

void AssembledClientTest::SetUp() {
    SharedClient& shared = sharedClient();
    if (!shared.tried) {
        // Set before the attempt, so a failed start is not repeated by every later test.
        shared.tried = true;
        shared.client = std::make_unique<AssembledClient>();
        // An empty failure text means success from here on, so a failed start must always leave
        // some text.
        if (!shared.client->start(&shared.failure) && shared.failure.empty())
            shared.failure = "the client did not start";
    }
    ZERATH_NEED(shared.failure != AssembledClient::NO_DISPLAY, shared.failure);
    ASSERT_TRUE(shared.failure.empty()) << shared.failure;
    // Drops packets sent by the start or by earlier tests, so a test sees only its own.
    shared.client->takeSent();
}

void AssembledClientTest::TearDown() {
    // The client object exists after a failed start too, so the failure text is checked before
    // running a frame on it.
    if (sharedClient().client && sharedClient().failure.empty()) sharedClient().client->frames(1);
}

}  // namespace assembly
