#pragma once
// What the skill window tests share: skill records and skill-button records written at their literal
// byte positions, the in-game screen built over the player's own data with the program's links (the
// skill window, its confirmation and the social rules reached as the running client reaches them),
// the files the windows read served from memory (and which were asked for), and what leaves for the
// server written as "group/type byte byte ...".
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skilldialogs.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/skilltrees.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vinput.h"
#include "windowfixture.h"

namespace skilltest {

using windowtest::Bytes;
using windowtest::put16;
using windowtest::put32;
using windowtest::put8;

// A skill of a class at its literal offsets: id 0, group 4, class 518, form 520, next form 1296,
// kind 1302, point cost 1318, weapon class 1320, follow-ups 1468 (five), passive entries after 1492.
struct Skill {
    Skill(int32_t skillId, int32_t groupKey, uint8_t formNumber, int16_t skillKind)
        : id(skillId), group(groupKey), form(formNumber), kind(skillKind) {}
    int32_t id = 0, group = 0;
    uint8_t form = 1;
    int16_t kind = 1, skillClass = 1, pointCost = 0, weaponClass = 0;
    int32_t next = 0;
    std::array<int32_t, 5> followers{};
    std::vector<std::pair<int16_t, uint16_t>> passives;
    const char* name = "";
    const char* description = "";
    std::array<int16_t, 5> requiredStats{};  // STR, DEX, VITAL, INTE, AGIL
    int32_t requiredValue = 0;

    Bytes bytes() const {
        Bytes b(1492, 0);
        put32(b, 0, id);
        put32(b, 4, group);
        std::memcpy(b.data() + 8, name, std::strlen(name));
        put16(b, 518, skillClass);
        put8(b, 520, form);
        std::memcpy(b.data() + 521, description, std::strlen(description));
        put32(b, 1292, requiredValue);
        put32(b, 1296, next);
        put16(b, 1302, kind);
        put16(b, 1318, pointCost);
        put16(b, 1320, weaponClass);
        for (size_t s = 0; s < 5; ++s) put16(b, 1408 + 2 * s, requiredStats[s]);
        for (size_t i = 0; i < 5; ++i) put32(b, 1468 + 4 * i, followers[i]);
        put8(b, 1488, static_cast<uint8_t>(passives.size()));
        for (const auto& [index, value] : passives) {
            Bytes entry(8, 0);
            put16(entry, 0, index);
            put16(entry, 4, static_cast<int16_t>(value));
            b.insert(b.end(), entry.begin(), entry.end());
        }
        return b;
    }
};

// A skill-button record: skill 0, tab 4, button 8, learned icon texture 12, place 16/20 (sheet y),
// icon atlas 24/28, name atlas 32/36, link flags 40-42, their offsets 44-52, atlas 56-76, sizes 80-100.
struct Button {
    Button() = default;
    Button(int32_t skillId, uint8_t tabByte, int32_t buttonId, int32_t learned, int32_t atX, int32_t atY,
           int32_t atlasX = 0, int32_t atlasY = 0, int32_t nameAtlasX = 0, int32_t nameAtlasY = 0)
        : skill(skillId),
          tab(tabByte),
          button(buttonId),
          learnedTexture(learned),
          x(atX),
          y(atY),
          iconX(atlasX),
          iconY(atlasY),
          nameX(nameAtlasX),
          nameY(nameAtlasY) {}
    int32_t skill = 0;
    uint8_t tab = 0;
    int32_t button = 0;
    int32_t learnedTexture = 0;
    int32_t x = 0, y = 0;
    int32_t iconX = 0, iconY = 0, nameX = 0, nameY = 0;
    std::array<uint8_t, 3> links{};
    std::array<int32_t, 3> linkOffsets{};

    Bytes bytes() const {
        Bytes b(104, 0);
        put32(b, 0, skill);
        put8(b, 4, tab);
        put32(b, 8, button);
        put32(b, 12, learnedTexture);
        put32(b, 16, x);
        put32(b, 20, y);
        put32(b, 24, iconX);
        put32(b, 28, iconY);
        put32(b, 32, nameX);
        put32(b, 36, nameY);
        for (size_t i = 0; i < 3; ++i) {
            put8(b, 40 + i, links[i]);
            put32(b, 44 + 4 * i, linkOffsets[i]);
            put32(b, 56 + 8 * i, 10 * static_cast<int32_t>(i));
            put32(b, 60 + 8 * i, 20);
            put32(b, 80 + 8 * i, 8 + static_cast<int32_t>(i));
            put32(b, 84 + 8 * i, 6);
        }
        return b;
    }
};

inline Bytes joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// The heads-up services as the program has them, over the player's own data, with the status refresh
// and the help written down.
struct SkillHud : WindowHudServices {
    std::vector<std::string> calls;
    void refreshStatus() override { calls.push_back("refresh status"); }
    void openHelp(int column, const char* topic) override {
        calls.push_back("help " + std::to_string(column) + " " + (topic ? topic : ""));
    }
};

class SkillWindowTest : public windowtest::ItemWindowTest {
protected:
    static constexpr int CLASS_ATLAS = 601;

    void SetUp() override {
        ItemWindowTest::SetUp();
        loadUiTable({1, 2, 3, 8, 10, 14, 500});
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            tableReads.push_back(path);
            auto it = entries.find(path);
            if (it == entries.end()) return false;
            bytes = it->second;
            return true;
        });
        HudServices::install(&hud);
        hudLinks().errorPanel = &ruleNotices;
        MessageNotifier::instance().reset();
        windowtest::recordSentFrames(sent);
        PlayerData::instance().reset();
        addEntry("data/ui/skillicon/a601.bmp");
        serveIconList("SKILL\n{\n601 1 1 \"data/ui/skillicon/a601.bmp\"\n}\n");
        screen.create();
        skills = screen.skillPanel();
        confirm = screen.skillConfirmPanel();
        ASSERT_NE(skills, nullptr);
        ASSERT_NE(confirm, nullptr);
    }
    void TearDown() override {
        screen.teardown();
        NetHandler::instance().setPacketSink(nullptr);
        hudLinks() = HudLinks{};
        MessageNotifier::instance().reset();
        Vantrel::KeyboardState::instance().clear();
        Vantrel::MouseState::instance().clear();
        PlayerData::instance().reset();
        clearSkillAssistTable();
        clearNpcSkillAssistTable();
        SkillTrees::clearIconAtlases();
        HudServices::install(nullptr);
        ItemWindowTest::TearDown();
    }

    void serveIconList(const std::string& text) {
        entries[SkillTrees::ICON_LIST] = Bytes(text.begin(), text.end());
        ASSERT_TRUE(SkillPanel::loadSkillIcons());
    }
    // The skill table and the class's skill-button file ("musajung" for a class-1 player without a
    // faction).
    void serveSkills(const std::vector<Skill>& list, const std::vector<Button>& buttons,
                     const std::string& file = "data/script/musajung.zerath") {
        std::vector<Bytes> records;
        for (const Skill& s : list) records.push_back(s.bytes());
        std::vector<Bytes> items = {windowtest::item(SWORD, 7, 1, 1, 1)};
        loadTables(items, records);
        std::vector<Bytes> b;
        for (const Button& button : buttons) b.push_back(button.bytes());
        entries[file] = joined(b);
    }
    void setPlayer(int16_t skillClass, uint8_t faction, float karma) {
        CharInfo& info = PlayerData::instance().info;
        info.setCharacterClass(skillClass);
        info.setAlignment(faction);
        info.setKarma(karma);
    }
    void learn(int index, int32_t skillId, int16_t value) {
        PlayerData::instance().skills[index] = LearnedSkill{skillId, value, {0, 0}};
    }
    // Opens the window and lets it slide to its place.
    void openWindow() {
        skills->setOpen(true);
        for (int frame = 0; frame < 20 && skills->getPosition().y != SkillPanel::OPEN_Y; ++frame)
            skills->slideStep();
        ASSERT_EQ(skills->getPosition().y, SkillPanel::OPEN_Y);
    }
    // An event at the middle of a component, through the in-game screen.
    bool send(uint8_t type, const Vantrel::GUComponent* c, int button) {
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return false;
        const Vantrel::GUPoint at = c->getAbsolutePosition();
        const int x = at.x + c->getSize().x / 2, y = at.y + c->getSize().y / 2;
        Vantrel::MouseState::instance().move(x, y);
        Vantrel::Event e(clock.now, type, x, y, button, 0);
        return screen.handleEvent(&e);
    }
    // A left (or right) button press and release over a component: the window acts on the release.
    bool release(const Vantrel::GUComponent* c, int button = 1) {
        send(Vantrel::EVENT_MOUSE_MOVE, c, 0);
        send(Vantrel::EVENT_MOUSE_DOWN, c, button);
        const bool taken = send(Vantrel::EVENT_MOUSE_UP, c, button);
        send(Vantrel::EVENT_MOUSE_CLICK, c, button);
        return taken;
    }
    bool keyUp(int code) {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, code, code, 0);
        return screen.handleEvent(&e);
    }
    std::vector<std::string> takeSent() {
        std::vector<std::string> s;
        s.swap(sent);
        return s;
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = services.take();
        for (const std::string& c : hud.calls) calls.push_back(c);
        hud.calls.clear();
        return calls;
    }
    static bool shown(const Vantrel::GUComponent* c) { return c != nullptr && c->isVisible(); }

    static constexpr int32_t SWORD = 4101;
    SkillHud hud;
    itemtest::RecordingNotices ruleNotices;
    std::vector<std::string> sent, tableReads;
    MainWindow& screen = MainWindow::instance();
    SkillPanel* skills = nullptr;
    SkillConfirmPanel* confirm = nullptr;
};

}  // namespace skilltest
