/*
 * Drives a select screen through its own entry points and keeps what it does to the outside in
 * plain containers. A test usually fills slots with setCharacter, calls open, then feeds input
 * through mouseDown, key, pressControl or receive. Effects are read back from stage.models and
 * stage.calls, poster.posted, mainWindow and the frames in sent. The input helpers, apart from
 * receive, and shownNotice dereference the screen, so open must come first. NetHandler, GameState,
 * PlayerData and the delayed command queue are singletons that outlive a test, so they are cleared
 * both before and after it.
 */
#pragma once
// The select window over the recording display device: a stage that writes down the models it
// makes and answers picks with a given ray, a counting in-game screen, the packets the window sends
// and the session's reply handlers reaching the window through its link.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/selectwindow.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "screenfixture.h"
#include "tools/mkdata/mkdata_lib.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"

namespace selecttest {

using Bytes = std::vector<uint8_t>;

// What became of one model the stage made.
struct ModelLog {
    int type = 0;
    // Starts as the place given to createModel and follows each setPosition; ground, job and sex
    // keep their values from creation.
    Vantrel::Vec3 place;
    float ground = 0;
    int16_t job = 0;
    uint8_t sex = 0;
    // Stays -1 until setYaw is called, just as pose stays empty until one of the two select poses
    // is played.
    float yaw = -1;
    std::string pose;
    bool alive = true;
};

// Shares its log with the stage, so the entry can still be read after the window has destroyed the
// model; the destructor only clears alive.
class RecordedModel : public screentest::SceneFreeModel {
public:
    explicit RecordedModel(std::shared_ptr<ModelLog> log) : log_(std::move(log)) {}
    ~RecordedModel() override { log_->alive = false; }
    void setPosition(const Vantrel::Vec3& p) override { log_->place = p; }
    void setYaw(float yaw) override { log_->yaw = yaw; }
    void playSelectIdle() override { log_->pose = "idle"; }
    void playSelectChosen() override { log_->pose = "chosen"; }

private:
    std::shared_ptr<ModelLog> log_;
};

class RecordingStage : public screentest::SceneFreeStage {
public:
    std::unique_ptr<SelectModel> createModel(const uint8_t* record, int type, const Vantrel::Vec3& place,
                                             float ground) override {
        auto log = std::make_shared<ModelLog>();
        log->type = type;
        log->place = place;
        log->ground = ground;
        // Job and sex are read out of the record at creation, so later changes to the record bytes
        // do not alter the log.
        log->job = RecordBytes::i16(record, CharInfo::CLASS);
        log->sex = record[CharInfo::GENDER];
        models.push_back(log);
        return std::make_unique<RecordedModel>(log);
    }
    void setCameraPreset(int preset) override { calls.push_back("camera " + std::to_string(preset)); }
    // The view and the pointer coordinates are ignored: what a click picks in the scene depends on
    // the last aimAt, not on where the mouse event lies.
    bool pickRay(Vantrel::GView&, int, int, Vantrel::Ray& out) override {
        out = ray;
        return true;
    }
    void playMusic() override { calls.push_back("music"); }
    void stopMusic() override { calls.push_back("stop music"); }
    void takeScreenshot() override { calls.push_back("screenshot"); }

    // The living player model standing on slot `slot`'s place, or null.
    ModelLog* slotModel(int slot) {
        // Slot 0 gives x = 488, slot 1 gives 500 and slot 2 gives 512. These whole numbers are
        // exact in a float, so the comparison with == below is reliable.
        const float x = 2048.0f - 1560.0f + 12.0f * static_cast<float>(slot);
        // Searched from the newest, so when a slot's model has been replaced the latest living one
        // is found.
        for (auto it = models.rbegin(); it != models.rend(); ++it) {
            ModelLog& m = **it;
            if (m.alive && m.type == SelectStage::PLAYER && m.place.x == x && m.ground == 70.0f) return &m;
        }
        return nullptr;
    }
    int alivePlayers() const {
        int n = 0;
        for (const auto& m : models) n += m->alive && m->type == SelectStage::PLAYER;
        return n;
    }

    // Holds every model ever made, in order of creation, the destroyed ones included; filter on
    // alive to see what stands now.
    std::vector<std::shared_ptr<ModelLog>> models;
    // Camera, music and screenshot calls share one list, so a test can check their order against
    // each other, as in "camera 3" followed by "music".
    std::vector<std::string> calls;
    // Straight down the -z axis through (x, 85).
    Vantrel::Ray ray;
    void aimAt(float x) {
        ray.origin = Vantrel::Vec3(x, 85.0f, -9000.0f);
        ray.direction = Vantrel::Vec3(0.0f, 0.0f, -1.0f);
        // From z = -9000 the ray ends at z = -11000. To aim at slot 1, pass x = 500, the value
        // slotModel computes for it.
        ray.length = 2000.0f;
    }
};

// Counts its builds and keeps what PlayerData held at the first.
class CountingMainWindow : public MainWindowLink {
public:
    void create() override {
        // Later builds only raise the count; the copied values stay those of the first, even after
        // PlayerData is reset.
        if (++builds == 1) {
            nameSeen = std::string(PlayerData::instance().info.name());
            strSeen = PlayerData::instance().stats.str;
            pointsSeen = PlayerData::instance().stats.statPoints;
        }
    }
    void setup() override {}
    int builds = 0;
    std::string nameSeen;
    int16_t strSeen = 0, pointsSeen = 0;
};

// Hands due commands straight to the window, as the application's queue would a frame later.
class WindowPoster : public CommandPoster {
public:
    SelectWindow* window = nullptr;
    std::vector<intptr_t> posted;
    void postCommand(intptr_t command, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) override {
        // Recorded before it is delivered, so the list also keeps commands posted without a
        // window, and a command posted while another is being handled comes after it.
        posted.push_back(command);
        Vantrel::Event e(0, Vantrel::EVENT_COMMAND, command, a1, a2, a3, a4);
        if (window) window->handleEvent(&e);
    }
};

// A character record: name, sex, face, hair and job, level and the two position values.
inline Bytes characterRecord(const char* name, int16_t job = 1, uint8_t level = 12, float x = 100.75f,
                             float z = -50.5f) {
    Bytes r(CHARACTER_INFO_SIZE, 0);
    // Copies no end mark; the zero-filled buffer supplies it. The name has to stay short, as its
    // bytes would otherwise run into the fields that follow.
    std::memcpy(r.data(), name, std::strlen(name));
    // Sex follows from the job: job 2 gives 2, any other job gives 1.
    r[40] = job == 2 ? 2 : 1;
    RecordBytes::putI16(r.data(), 42, 1);
    RecordBytes::putI16(r.data(), 44, 1);
    RecordBytes::putI16(r.data(), 48, job);
    r[54] = level;
    RecordBytes::putF32(r.data(), 64, x);
    RecordBytes::putF32(r.data(), 68, z);
    return r;
}

// SetUp builds this into the errorinfo table; the ids are the ones shownNotice returns.
constexpr const char* SELECT_NOTICES =
    "[record]\nid = 1102\ntext = \"캐릭터를 선택하세요\"\n"
    "[record]\nid = 1103\ntext = \"지울 캐릭터를 선택하세요\"\n"
    "[record]\nid = 1105\ntext = \"이미 있는 이름입니다\"\n"
    "[record]\nid = 1109\ntext = \"이름을 입력하세요\"\n"
    "[record]\nid = 1110\ntext = \"이름이 너무 짧습니다\"\n"
    "[record]\nid = 1112\ntext = \"접속을 종료하는 중입니다\"\n";

class SelectTest : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        std::vector<uint8_t> table;
        std::string error;
        // A failure here leaves SetUp early, yet TearDown still runs, so TearDown has to work with
        // no screen built.
        ASSERT_TRUE(MkData::buildTable("errorinfo", SELECT_NOTICES, table, &error)) << error;
        addEntry("data/script/errorinfo.zerath", table);
        NetHandler& net = NetHandler::instance();
        // The sink owns the packet: it copies the whole frame, header included, before deleting
        // it. It captures the fixture, which is why TearDown must remove it.
        net.setPacketSink([this](Vantrel::Packet* p) {
            sent.emplace_back(p->frame(), p->frame() + p->length());
            delete p;
            return true;
        });
        net.setSessionControl(nullptr);
        net.clearCharacters();
        std::memset(net.characters().deletionMarks, 0, CHARACTER_SLOTS);
        GameState::instance().reset();
        GameState::instance().setState(STATE_GAME);  // the select screen runs
        DelayedCommandQueue::instance().clearDelayedEffects();
        PlayerData::instance().reset();
    }
    void TearDown() override {
        NetHandler& net = NetHandler::instance();
        // The handler's link is cut before the screen is destroyed, so it is not left pointing at
        // a dead window.
        net.setSelectWindow(nullptr);
        screen.reset();
        net.setPacketSink(nullptr);
        net.clearCharacters();
        GameState::instance().reset();
        DelayedCommandQueue::instance().clearDelayedEffects();
        PlayerData::instance().reset();
        Vantrel::Engine::instance().setRunning(false);
        ScreenTest::TearDown();
    }

    void setCharacter(int slot, const Bytes& record, uint8_t mark = 0, int16_t str = 10) {
        CharacterList& list = NetHandler::instance().characters();
        // Reads exactly CHARACTER_INFO_SIZE bytes, so the record must be at least that long, as
        // those from characterRecord are. The slot is not range-checked.
        std::memcpy(list.info[slot], record.data(), CHARACTER_INFO_SIZE);
        std::memset(list.stats[slot], 0, CHARACTER_STATS_SIZE);
        RecordBytes::putI16(list.stats[slot], 0, str);
        RecordBytes::putI16(list.stats[slot], 20, 3);
        list.deletionMarks[slot] = mark;
    }
    // Builds the screen as the game loop does and runs frames until the characters stand.
    SelectWindow& open() {
        screen = std::make_unique<SelectScreen>(&stage, &mainWindow);
        // The poster is connected before create, so commands posted while the screen is being
        // built already reach the window.
        window().setCommandPoster(&poster);
        poster.window = &window();
        screen->create();
        for (int i = 0; i < 6; ++i) window().frame();
        return window();
    }
    SelectWindow& window() { return screen->window(); }

    bool mouseDown(int x, int y, int button = 1) {
        Vantrel::Event e(clock.now, Vantrel::EVENT_MOUSE_DOWN, x, y, button, 0);
        return window().handleEvent(&e);
    }
    bool key(uint8_t type, int code) {
        Vantrel::Event e(clock.now, type, code, 0, 0);
        return window().handleEvent(&e);
    }
    // Clicks a control by its id at its centre, wherever its panel is.
    bool pressControl(Vantrel::GUPanel* panel, int id) {
        Vantrel::GUComponent* c = panel->findChild(id);
        EXPECT_NE(nullptr, c) << "control " << id;
        if (!c) return false;
        // The panel may have moved, so the absolute position is used: a control at (100, 50) sized
        // 40 by 20 is clicked at (120, 60).
        const Vantrel::GUPoint p = c->getAbsolutePosition();
        return mouseDown(p.x + c->getSize().x / 2, p.y + c->getSize().y / 2);
    }
    void receive(uint16_t group, uint16_t type, const Bytes& payload) {
        auto* p = new Vantrel::Packet;
        p->setGroup(group);
        p->setType(type);
        // An empty payload skips append, since an empty vector's data pointer may be null; the
        // packet then carries only its group and type.
        if (!payload.empty()) p->append(payload.data(), static_cast<uint32_t>(payload.size()));
        Vantrel::Event e(0, Vantrel::EVENT_NETWORK, Vantrel::NET_PACKET, reinterpret_cast<intptr_t>(p), 1, 0,
                         0);
        NetHandler::instance().handleEvent(&e);
    }
    // The payloads of the sent frames of one group and type.
    std::vector<Bytes> sentOf(uint16_t group, uint16_t type) const {
        std::vector<Bytes> out;
        for (const Bytes& f : sent) {
            // Group and type are little-endian 16-bit values at bytes 4 and 6 of the frame, and
            // the payload starts at byte 8; a 12-byte frame yields 4 payload bytes.
            if (Vantrel::loadLE16(f.data() + 4) == group && Vantrel::loadLE16(f.data() + 6) == type)
                out.emplace_back(f.begin() + 8, f.end());
        }
        return out;
    }
    int shownNotice() const {
        ErrorPanel* panel = screen->window().errorPanel();
        // A hidden panel gives -1 whatever id it last showed, so an old notice is not mistaken for
        // a current one.
        return panel->isVisible() ? panel->getCurrentId() : -1;
    }

    RecordingStage stage;
    CountingMainWindow mainWindow;
    WindowPoster poster;
    // Declared after the stage, main window and poster it is given pointers to, so it is destroyed
    // before them.
    std::unique_ptr<SelectScreen> screen;
    std::vector<Bytes> sent;
};

}  // namespace selecttest
