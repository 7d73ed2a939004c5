// The light editor and its value editor on their dialog models over map 3's tables: the slot shown,
// the bars' positions and values, the world re-lit and restored, the held clock, copy and paste,
// and the save that packs and loads back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../session/mapparts.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolfiles.h"
#include "imbrel/tools/toollightedit.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/skymaterial.h"
#include "platform/pclock.h"
#include "toolfixture.h"
#include "tools/mkdata/skywriter.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vtoolfile.h"

namespace {

using Platform::ToolDialog;
using ToolTest::command;
using ToolTest::hscroll;

// Slot s, light i, channel c of the sun; the character light mirrors it.
float sunOf(int s, int i, int c) {
    // Slot 25, light 0, channel 0 gives 0.25, and slot 0, light 1, channel 1 gives 0.101. The
    // values are not unique across lights: slot 10 of light 0 equals slot 0 of light 1, so a check
    // that must tell lights apart has to pick its slot with care.
    return 0.01f * static_cast<float>(s) + 0.1f * static_cast<float>(i) + 0.001f * static_cast<float>(c);
}

// Lays out the 5280 bytes by offset: 48 slots of three four-float colours from 0, a second block
// of the same shape from 2352, then one float per slot from 4704, another from 4896 and one packed
// colour per slot from 5088. The 48 bytes after each colour block, at 2304 and 4656, stay zero
// from the vector's fill.
std::vector<uint8_t> lightTable() {
    std::vector<uint8_t> t(5280, 0);
    // A slot is half an hour: 48 slots of 1800 seconds make the 86400 seconds of a day.
    for (int s = 0; s < 48; ++s) {
        for (int i = 0; i < 3; ++i) {
            for (int c = 0; c < 4; ++c) {
                // A slot takes 48 bytes and a light 16, so slot 25, light 1, channel 2 lands at
                // 1200 + 16 + 8 = 1224. The fourth channel is fixed at 1.
                RecordBytes::putF32(t.data(), 48 * s + 16 * i + 4 * c, c == 3 ? 1.0f : sunOf(s, i, c));
                // One minus the sun's value keeps the two blocks apart: in slot 0 the sun's first
                // red is 0.0 and the character's is 1.0, so an editor reading the wrong block
                // shows the wrong number.
                RecordBytes::putF32(t.data(), 2352 + 48 * s + 16 * i + 4 * c,
                                    c == 3 ? 1.0f : 1.0f - sunOf(s, i, c));
            }
        }
        // The range differs by slot, 100 for slot 0 and 125 for slot 25, which also lets the
        // failed-save test recognise the old file.
        RecordBytes::putF32(t.data(), 4704 + 4 * s, 100.0f + static_cast<float>(s));
        RecordBytes::putF32(t.data(), 4896 + 4 * s, 0.5f);
        // Red 10, green 20 and blue 30 under a full top byte. Three different values expose
        // swapped channels when the editor shows them in its own boxes.
        RecordBytes::putU32(t.data(), 5088 + 4 * s, 0xFF000000u | (10u << 16) | (20u << 8) | 30u);
    }
    return t;
}

// Fills the whole file size with floats from 0.25 to 0.266 that repeat after 17 entries, so float
// 17 is 0.25 again.
std::vector<uint8_t> materialTable() {
    std::vector<uint8_t> t(SkyMaterialTable::FILE_SIZE);
    for (size_t i = 0; i < t.size() / 4; ++i) RecordBytes::putF32(t.data(), 4 * i, 0.25f + 0.001f * (i % 17));
    return t;
}

// At namespace scope so that the capture-free lambda given to the platform clock can read it. It
// is not reset between tests, so a test may rely on how far it moves but not on its value.
uint32_t lightTestNow = 5000;

// Each test starts with map 3's tables loaded from a small archive and the light tool already
// open. Tests drive the two dialog models by messages and then look at both the dialog's text and
// the light manager behind it.
class LightEditTest : public ::testing::Test {
protected:
    // The order matters: the archive is filled before it opens, the map number is set before the
    // tables load, and services are in place before the tool opens, because the dialogs are
    // fetched from them right after.
    void SetUp() override {
        Platform::setClockForTest([] { return lightTestNow; });
        archive_.add("data/sky/map/light3.bin", lightTable());
        const std::string lamps = MkData::lightMapText({});
        archive_.add("data/sky/map/light_map3.txt", std::vector<uint8_t>(lamps.begin(), lamps.end()));
        // Left out for the derived fixture, which needs a map whose material table does not exist.
        if (withMaterial_) archive_.add("data/sky/map/material3.bin", materialTable());
        archive_.open();
        setCurrentMapNumber(3);
        ASSERT_TRUE(LightMapManager::instance().init(0, 0));
        SkyMaterialTable::init(0);
        // Day 4, second 7200, speed 16: values unlike the 0 and 48 expected after opening, so the
        // opening test proves that the tool changed them.
        gameClock.set(4, 7200, 16);
        ToolLightEdit::instance().setMapParts(&parts_);
        Tool::instance().setServices(&services_);
        Tool::instance().init(4);
        light_ = services_.dialog(ToolLightEdit::DIALOG);
        editor_ = services_.dialog(ToolLightScrollEdit::DIALOG);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use both pointers without checking them again.
        ASSERT_NE(light_, nullptr);
        ASSERT_NE(editor_, nullptr);
    }
    // The tool closes while its services and map parts are still registered, and only then are
    // those pointers cleared. They point at members of this fixture, which the singletons outlive.
    void TearDown() override {
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
        ToolLightEdit::instance().setMapParts(nullptr);
        installToolFiles("");
        setCurrentMapNumber(0);
        Platform::setClockForTest(nullptr);
    }
    LightMapManager& lights() { return LightMapManager::instance(); }
    void set(int id) { light_->send(command(id)); }
    // The position has a meaning for the thumb codes; the line and page codes are sent with the
    // default 0.
    void scroll(int bar, int code, int position = 0) { editor_->send(hscroll(bar, code, position)); }

    // Read by SetUp, so a derived fixture has to change it in its constructor.
    bool withMaterial_ = true;
    ToolTest::RecordedToolDevice device_;
    ToolTest::ToolArchive archive_;
    AcceptingMapParts parts_;  // loads nothing: the tables stay as the test loaded them
    ToolTest::ScriptedServices services_;
    // Fetched anew for each test from the services. No test uses them after it has closed the
    // tool.
    ToolDialog* light_ = nullptr;
    ToolDialog* editor_ = nullptr;
};

constexpr int BAR0 = ToolLightScrollEdit::BAR_RED;
constexpr int BAR1 = ToolLightScrollEdit::BAR_GREEN;

TEST_F(LightEditTest, OpeningShowsSlotZeroAndHoldsTheClock) {
    // The fixture left the clock at 7200, which would be slot 4; opening goes to slot 0 and moves
    // the clock there too.
    EXPECT_EQ(ToolLightEdit::instance().second_, 0u);
    EXPECT_EQ(gameClock.second_, 0u);
    EXPECT_EQ(gameClock.speed_, 48u);
    EXPECT_EQ(light_->selection(ToolLightEdit::TIME), 0);
    EXPECT_EQ(light_->find(ToolLightEdit::TIME)->items.size(), 48u);
    // Item 25 is 25 times 30 minutes, 750 minutes, which is 12:30.
    EXPECT_EQ(light_->find(ToolLightEdit::TIME)->items[25], "12:30");
    EXPECT_EQ(light_->text(1231), "0.000");  // sun ambient red of slot 0
    // Light 1, channel 1 of slot 0: 0.1 + 0.001.
    EXPECT_EQ(light_->text(1238), "0.101");  // sun diffuse green
    EXPECT_EQ(light_->text(1262), "100.000");
    EXPECT_EQ(light_->text(1246), "10");  // ambient red, green, blue
    EXPECT_EQ(light_->text(1247), "20");
    EXPECT_EQ(light_->text(1248), "30");
    EXPECT_FALSE(editor_->shown()) << "the value editor hides itself";
    // The clock stands while the editor is open.
    ASSERT_TRUE(gameClock.held_);
    // The first tick takes the current time as its start; the second comes 60000 later and would
    // move a running clock.
    gameClock.tick();
    lightTestNow += 60000;
    gameClock.tick();
    EXPECT_EQ(gameClock.second_, 0u);
    Tool::instance().init(0);
    EXPECT_FALSE(gameClock.held_);
    lightTestNow += 60000;
    // Once closing has released the hold, the same advance of 60000 moves the clock on from 0.
    gameClock.tick();
    EXPECT_GT(gameClock.second_, 0u);
}

TEST_F(LightEditTest, SelectingATimeSetsTheClockAndShowsTheSlot) {
    gameClock.set(9, 100, 24);
    light_->setSelection(ToolLightEdit::TIME, 25);
    // Setting the selection on the model sends nothing by itself, so the notification a real combo
    // box would give is sent by hand.
    light_->send(command(ToolLightEdit::TIME, Platform::COMBO_SELECTION_CHANGED));
    // 25 times 1800 seconds. Day 9 and speed 24 were set just before and must survive, so choosing
    // a time may replace only the second of the day.
    EXPECT_EQ(gameClock.second_, 45000u);
    EXPECT_EQ(gameClock.day_, 9u);
    EXPECT_EQ(gameClock.speed_, 24u);
    EXPECT_EQ(light_->text(1231), "0.250");  // slot 25
    EXPECT_FLOAT_EQ(lights().sun()->light_.ambient.r, sunOf(25, 0, 0));
    // No selection: nothing changes.
    light_->setSelection(ToolLightEdit::TIME, -1);
    light_->send(command(ToolLightEdit::TIME, Platform::COMBO_SELECTION_CHANGED));
    EXPECT_EQ(ToolLightEdit::instance().second_, 45000u);
}

TEST_F(LightEditTest, BarsStartOnTheGridAndStayInTheirRange) {
    ToolLightScrollEdit& ed = ToolLightScrollEdit::instance();
    // A range of 1234.5 in steps of 1.0.
    *lights().getCharacterRange(0) = 1234.5f;
    set(1261);
    EXPECT_TRUE(editor_->shown());
    EXPECT_FALSE(light_->enabled());
    // 1234.5 lies between two steps, and the bar takes the lower one.
    EXPECT_EQ(ed.positions_[0], 1234u);
    // Opening alone writes the value of the bar's place back into the table, so the stored number
    // and the bar agree before anything is scrolled.
    EXPECT_FLOAT_EQ(*lights().getCharacterRange(0), 1234.0f);
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::VALUE_RED), "1234.000");
    EXPECT_FALSE(editor_->find(BAR1)->shown) << "one value uses one bar";
    editor_->send(command(ToolLightScrollEdit::OK));
    EXPECT_EQ(light_->text(1262), "1234.000");
    EXPECT_TRUE(light_->enabled());

    // Ends: line left at 0 and line right at the end stay.
    *lights().getNightFactor(0) = 0.0f;
    set(1323);
    scroll(BAR0, Platform::SCROLL_LINE_LEFT);
    // Positions are unsigned, so a step below 0 that was not stopped would wrap round to a huge
    // position instead of staying at the left end.
    EXPECT_EQ(ed.positions_[0], 0u);
    // 65535 is the last place and needs the full unsigned 16 bits; read as a signed 16-bit number
    // it would be -1.
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 65535);
    scroll(BAR0, Platform::SCROLL_LINE_RIGHT);
    scroll(BAR0, Platform::SCROLL_PAGE_RIGHT);
    EXPECT_EQ(ed.positions_[0], 65535u);
    EXPECT_FLOAT_EQ(*lights().getNightFactor(0), 1.0f);
    editor_->send(command(ToolLightScrollEdit::CANCEL));

    // Colours: 1.0 shows 255, -2.0 shows -509; below the minimum starts at 0, not a wrapped position.
    lights().getSunColour(0, 1)->r = 1.0f;
    lights().getSunColour(0, 1)->g = -2.0f;
    lights().getSunColour(0, 1)->b = -3.0f;
    set(1236);
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::BYTE_RED), "255");
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::BYTE_GREEN), "-509");
    EXPECT_EQ(ed.positions_[2], 0u);
    // Blue was -3.0, below the range. Its bar starts at 0, and the value of that place, -2.0,
    // replaces it in the table.
    EXPECT_FLOAT_EQ(lights().getSunColour(0, 1)->b, -2.0f);
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::MIN_BOX), "-2.000");
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::MAX_BOX), "2.000");
}

// The function is static and needs neither a dialog nor a table, so this test runs without the
// fixture.
TEST(LightEditStart, StartPositionsAreSignedAndClamped) {
    // The range from -2 to 2 in 65535 steps, about 0.000061 each.
    const float step = 4.0f / 65535.0f;
    struct Case {
        float value;
        uint32_t expected;
    };
    // 0.0 lies 2.0 above the minimum, which is 32767.5 steps, cut to 32767. 7.0 would be far past
    // the end and stops at 65535. NaN fails every ordered comparison, and converting it or an
    // infinity to an integer is undefined in C++, so these must be settled before the conversion.
    const Case cases[] = {
        {-2.0f, 0},    {-3.0f, 0},    {std::numeric_limits<float>::quiet_NaN(), 0},
        {2.0f, 65535}, {7.0f, 65535}, {std::numeric_limits<float>::infinity(), 65535},
        {0.0f, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolLightScrollEdit::startPosition(c.value, -2.0f, step, 65535), c.expected) << c.value;
}

TEST_F(LightEditTest, EachBarRemembersItsOwnLastThumb) {
    ToolLightScrollEdit& ed = ToolLightScrollEdit::instance();
    set(1249);  // character ambient
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 40000);
    EXPECT_EQ(ed.positions_[0], 40000u);
    // The second bar dragged to where the first one stopped still moves.
    scroll(BAR1, Platform::SCROLL_THUMB_TRACK, 40000);
    // With one remembered thumb shared by the bars, this drag would be taken for a repeat of the
    // first bar's 40000 and dropped.
    EXPECT_EQ(ed.positions_[1], 40000u);
    // A line step, then the thumb reported where it last was: a repeat of that bar's own thumb.
    scroll(BAR0, Platform::SCROLL_LINE_RIGHT);
    scroll(BAR0, Platform::SCROLL_THUMB_POSITION, 40000);
    // The line step moved the bar to 40001 without changing the remembered thumb. The report of
    // 40000 therefore counts as a repeat and must not pull the bar back.
    EXPECT_EQ(ed.positions_[0], 40001u);
    editor_->send(command(ToolLightScrollEdit::OK));
    // A fresh opening forgets the thumbs: the same place moves the bar again.
    set(1249);
    scroll(BAR0, Platform::SCROLL_LINE_LEFT);
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 40000);
    EXPECT_EQ(ed.positions_[0], 40000u);
}

TEST_F(LightEditTest, ScrollingRelightsAndCancelOrClosingRestores) {
    const float before = lights().getCharacterColour(0, 0)->r;
    // The table and the lit light agree before the edit, so the later checks can tell a changed
    // table from a light that was really set again.
    ASSERT_FLOAT_EQ(lights().characterLight()->light_.ambient.r, before);
    set(1249);
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 65535);
    // The last place is the top of the range: -2 + 65535 steps of 4/65535 = 2.0.
    EXPECT_FLOAT_EQ(lights().getCharacterColour(0, 0)->r, 2.0f);
    EXPECT_FLOAT_EQ(lights().characterLight()->light_.ambient.r, 2.0f) << "re-lit at once";
    EXPECT_EQ(editor_->text(ToolLightScrollEdit::VALUE_RED), "2.000");
    editor_->send(command(ToolLightScrollEdit::CANCEL));
    EXPECT_FALSE(editor_->shown());
    EXPECT_TRUE(light_->enabled());
    EXPECT_FLOAT_EQ(lights().getCharacterColour(0, 0)->r, before);
    // Cancel has to put back the table and also light the scene from it again; restoring the table
    // alone would leave the character lit at 2.0.
    EXPECT_FLOAT_EQ(lights().characterLight()->light_.ambient.r, before);

    // The byte colour: bar 0 is red, the third stored byte.
    set(1245);
    scroll(BAR0, Platform::SCROLL_PAGE_RIGHT);
    // The stored red was 10, so one page moves a byte colour by 20.
    EXPECT_EQ(lights().getAmbientColour(0)->r, 30);
    // This value is a byte already, so the box that shows a float colour as a byte is hidden.
    EXPECT_FALSE(editor_->find(ToolLightScrollEdit::BYTE_RED)->shown);
    editor_->send(command(ToolLightScrollEdit::OK));
    EXPECT_EQ(light_->text(1246), "30");

    // Closing the light dialog with the value editor open acts as its Cancel.
    set(1249);
    scroll(BAR0, Platform::SCROLL_PAGE_LEFT);
    // Shows that the page step took effect; otherwise the restore checks below would pass without
    // any restore.
    EXPECT_NE(lights().getCharacterColour(0, 0)->r, before);
    Tool::instance().init(0);
    EXPECT_FLOAT_EQ(lights().getCharacterColour(0, 0)->r, before);
    EXPECT_FLOAT_EQ(lights().characterLight()->light_.ambient.r, before);
    EXPECT_TRUE(services_.attached.empty()) << "both dialogs are gone";
}

// The title bar's close on the light dialog closes the tool: the value editor's edit is undone,
// both dialogs go and the clock runs again.
TEST_F(LightEditTest, TheTitleBarCloseClosesTheTool) {
    const float before = lights().getCharacterColour(0, 0)->r;
    set(1249);
    scroll(BAR0, Platform::SCROLL_PAGE_LEFT);
    // Fatal, because with an unchanged value the restore check at the end would prove nothing.
    ASSERT_NE(lights().getCharacterColour(0, 0)->r, before);
    Platform::ToolMessage close;
    close.kind = Platform::TOOL_CLOSE;
    light_->send(close);
    EXPECT_EQ(Tool::instance().kind(), 0);
    EXPECT_EQ(Tool::instance().dialog(), nullptr);
    EXPECT_TRUE(services_.attached.empty()) << "both dialogs are gone";
    EXPECT_FLOAT_EQ(lights().getCharacterColour(0, 0)->r, before);
    EXPECT_FALSE(gameClock.held_);
}

TEST_F(LightEditTest, PasteNeedsACopyAndCopiesWholeSlots) {
    light_->setSelection(ToolLightEdit::TIME, 3);
    light_->send(command(ToolLightEdit::TIME, Platform::COMBO_SELECTION_CHANGED));
    // A copy of the slot's bytes, not a view into the table. Slots are addressed by second of the
    // day, so slot 3 is 5400.
    const auto slot3 = lights().copySlot(3 * 1800);
    set(ToolLightEdit::PASTE);
    EXPECT_EQ(lights().copySlot(3 * 1800), slot3) << "no copy yet";
    set(ToolLightEdit::COPY);
    light_->setSelection(ToolLightEdit::TIME, 40);
    light_->send(command(ToolLightEdit::TIME, Platform::COMBO_SELECTION_CHANGED));
    // Any notification pastes.
    light_->send(command(ToolLightEdit::PASTE, Platform::EDIT_SET_FOCUS));
    EXPECT_EQ(lights().copySlot(40 * 1800), slot3);
    // One copy carries both tables: the slot's lights and its sky material go together.
    EXPECT_EQ(SkyMaterialTable::copySlot(40 * 1800), SkyMaterialTable::copySlot(3 * 1800));
    // Slot 3's red, 0.01 times 3. Slot 40 held 0.400 before the paste, so the dialog was filled
    // again from the pasted data.
    EXPECT_EQ(light_->text(1231), "0.030");
    // The check boxes write the flag of the shown slot.
    light_->setChecked(ToolLightEdit::SUN_OFF, true);
    set(ToolLightEdit::SUN_OFF);
    // The flag goes to slot 40, the one shown, and the next check sees the sun switched off at
    // once, without choosing the time again.
    EXPECT_EQ(*lights().getSunOffFlag(40 * 1800), 1);
    EXPECT_FALSE(lights().sun()->isEnabled());
}

TEST_F(LightEditTest, SaveWritesTablesThatPackAndLoadBackEqual) {
    const std::string root = ToolTest::scratchFolder("tool_root_");
    // Saves now go below this scratch folder. TearDown sets the empty root again.
    installToolFiles(root);
    set(1263);  // building ambient
    // These two edits make the tables differ from those in the fixture's archive, so loading the
    // old data again could not pass for loading the save.
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 50000);
    editor_->send(command(ToolLightScrollEdit::OK));
    set(1261);  // character range
    scroll(BAR0, Platform::SCROLL_THUMB_TRACK, 321);
    editor_->send(command(ToolLightScrollEdit::OK));
    // Raw bytes of each slot, taken before the save, so that the comparison also catches a save
    // that alters the tables in memory.
    std::vector<std::array<uint8_t, LightMapManager::SLOT_RECORD>> lightSlots;
    std::vector<std::array<uint8_t, SkyMaterialTable::SLOT_RECORD>> materialSlots;
    for (uint32_t s = 0; s < 48; ++s) {
        lightSlots.push_back(lights().copySlot(s * 1800));
        materialSlots.push_back(SkyMaterialTable::copySlot(s * 1800));
    }
    set(ToolLightEdit::SAVE);
    ASSERT_TRUE(std::filesystem::exists(root + "/data/sky/map/light3.bin"));
    ASSERT_TRUE(std::filesystem::exists(root + "/data/sky/map/material3.bin"));

    // Packed as the README says (the saves beside the rest of the map's sources), the new archive
    // loads back what was saved.
    std::ofstream(root + "/data/sky/map/light_map3.txt") << MkData::lightMapText({});
    // The lamp text above was written through a temporary stream, which closes at the end of its
    // statement, so the file is complete before packing starts.
    const std::string packed = ToolTest::scratchFolder("tool_packed_");
    std::string error;
    ASSERT_TRUE(VfsTool::pack(root, packed, &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(packed));
    // A separate manager holds nothing from the edited singleton, so what it returns came from the
    // packed archive. The material table is static and is loaded again by its own init.
    LightMapManager loaded;
    ASSERT_TRUE(loaded.init(0, 0));
    SkyMaterialTable::init(0);
    for (uint32_t s = 0; s < 48; ++s) {
        EXPECT_EQ(loaded.copySlot(s * 1800), lightSlots[s]) << s;
        EXPECT_EQ(SkyMaterialTable::copySlot(s * 1800), materialSlots[s]) << s;
    }
    // Place 321 in steps of 1.0.
    EXPECT_FLOAT_EQ(*loaded.getCharacterRange(0), 321.0f);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(packed);
}

class LightEditWithoutMaterialTest : public LightEditTest {
protected:
    // The flag is cleared here and not in SetUp, because the base SetUp already reads it while it
    // builds the archive.
    LightEditWithoutMaterialTest() { withMaterial_ = false; }
};

TEST_F(LightEditWithoutMaterialTest, AMissingTableIsCreatedAndAFailedWriteKeepsTheOldFile) {
    const std::string root = ToolTest::scratchFolder("tool_root_");
    installToolFiles(root);
    set(ToolLightEdit::SAVE);
    // No material table was loaded, yet the save writes one of full size.
    EXPECT_EQ(std::filesystem::file_size(root + "/data/sky/map/material3.bin"), SkyMaterialTable::FILE_SIZE);
    const auto firstSave = std::filesystem::file_size(root + "/data/sky/map/light3.bin");
    EXPECT_EQ(firstSave, 5280u);

    // A disk that fills up half-way: the save reports its table part and the old file stays.
    ToolTest::ToolErrorLog log;
    // The root is captured by value because the manager keeps the opener for later saves, beyond
    // this statement.
    lights().setSaveFileOpener([root](const char* path) -> std::unique_ptr<Vantrel::File> {
        auto f = std::make_unique<Vantrel::ToolFile>(root, path, Vantrel::FILE_WRITE);
        // 100 bytes end inside the sun colours, which fill the first 2304 bytes of the table; that
        // is why the message names the sun colour part.
        f->failWritesPast(100);
        return f;
    });
    *lights().getCharacterRange(0) = 999.0f;
    set(ToolLightEdit::SAVE);
    EXPECT_NE(log.text().find("file(data/sky/map/light3.bin) write error - sun color"), std::string::npos)
        << log.text();
    // Opened under its usual name: after the failed save this must still be the complete first
    // file, neither cut to 100 bytes nor half replaced.
    Vantrel::ToolFile back(root, "data/sky/map/light3.bin", Vantrel::FILE_READ);
    ASSERT_TRUE(back.isOpen());
    EXPECT_EQ(back.size(), 5280u);
    std::vector<uint8_t> bytes(5280);
    back.read(bytes.data(), 5280);
    // Offset 4704 is the range of slot 0. The table in memory already holds 999 at this point, so
    // 100 can only come from the first save.
    EXPECT_FLOAT_EQ(RecordBytes::f32(bytes.data(), 4704), 100.0f) << "the first save's range, not 999";
    std::filesystem::remove_all(root);
}

}  // namespace
