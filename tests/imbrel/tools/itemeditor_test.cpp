// The item graphics editor on its dialog model over a generated items_extra.zerath in a scratch
// working folder and an item table packed in an archive: the walk, the stores and refusals, the
// grouping, the preview in bag slot 0 and the slot put back, the search of the skin folders, and
// the record writer and text readers beside the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "imbrel/character/coreskin.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/item.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/tools/itemrecords.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolitem.h"
#include "imbrel/world/interfacesound.h"
#include "platform/pcodepage.h"
#include "toolfixture.h"
#include "tools/mkdata/mkchar.h"
#include "tovask/tlog.h"
#include "vantrel/io/vtoolfile.h"

namespace {

using Item = GraphicItemEditor;
using Platform::ToolDialog;
using ToolTest::command;

// Korean literals here are UTF-8, while the editor's captions and notices are compared in code
// page 949, so expected text goes through this before any comparison.
std::string cp949(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

struct ItemSpec {
    int32_t id;
    const char* name;
    int16_t kind;
    int32_t skin, texture;
    uint8_t width, height;
};

// The item table's records at their own offsets (name 0, id 256, skin 776, texture 780, kind 784,
// width 807, height 808).
std::vector<uint8_t> itemTable(const std::vector<ItemSpec>& items) {
    std::vector<uint8_t> table;
    for (const ItemSpec& s : items) {
        // Each record is 1016 bytes and starts zeroed, so fields the spec does not name read as 0
        // and record i begins at 1016 * i.
        std::vector<uint8_t> r(1016, 0);
        // The name is copied without its terminator; the zeroed bytes behind it end the string. It
        // has to stay shorter than 256 bytes, because the id is written at offset 256 next.
        std::memcpy(r.data(), s.name, std::strlen(s.name));
        RecordBytes::putI32(r.data(), 256, s.id);
        RecordBytes::putI32(r.data(), 776, s.skin);
        RecordBytes::putI32(r.data(), 780, s.texture);
        RecordBytes::putI16(r.data(), 784, s.kind);
        r[807] = s.width;
        r[808] = s.height;
        table.insert(table.end(), r.begin(), r.end());
    }
    return table;
}

// One 44-byte record of the file: item id, default scale, grab site, offsets, scales, angles.
struct FileRecord {
    int32_t item;
    float scale;
    int32_t grab, ox, oy, sx, sy, sz, ex, ey, ez;
};

// Packs the records back to back with no header, count or index: the number of records follows
// from the length (three records are 132 bytes), and a record's index is its place in the file.
std::vector<uint8_t> extraFile(const std::vector<FileRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const FileRecord& f : records) {
        uint8_t r[44] = {};
        RecordBytes::putI32(r, 0, f.item);
        RecordBytes::putF32(r, 4, f.scale);
        const int32_t rest[9] = {f.grab, f.ox, f.oy, f.sx, f.sy, f.sz, f.ex, f.ey, f.ez};
        // The nine integers follow the id and the scale, so k = 0 puts the grab site at offset 8
        // and k = 8 puts the last angle at offset 40, which fills the 44 bytes exactly. The order
        // in rest is therefore the file's order.
        for (int k = 0; k < 9; ++k) RecordBytes::putI32(r, 8 + 4 * k, rest[k]);
        bytes.insert(bytes.end(), r, r + 44);
    }
    return bytes;
}

// An ofstream does not create folders, so the parents are made first. The stream is a temporary
// that closes at the end of the statement, so the bytes can be read back as soon as this returns.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keeps each sound request in order instead of playing it, which lets the tests count beeps
// without any audio.
class RecordedSound : public InterfaceSound {
public:
    void play2D(int soundClass, uint32_t id) override { played.push_back({soundClass, id}); }
    std::vector<std::pair<int, uint32_t>> played;
};

// Items: swords 101 and 103 (kind 9), a blade 102 (kind 1) without a texture, a coat 104 (kind 13)
// without a mesh, 105 a sword again. 999 is no item.
const std::vector<ItemSpec> ITEMS = {
    {101, "Blue Sword", 9, 7, 3, 1, 3}, {102, "Plain Blade", 1, 8, 0, 1, 3},
    {103, "Long Sword", 9, 7, 4, 1, 4}, {104, "Coat", 13, 0, 0, 2, 3},
    {105, "Old Sword", 9, 7, 5, 1, 3},
};

// The values differ from each other, and two are negative, so a swapped field or a lost sign shows
// up in the comparisons.
const FileRecord SWORD{101, 1.5f, 2, 3, -4, 10, 11, 12, 90, 0, -45};

// Runs the editor through process-wide singletons that point at this fixture's members. SetUp
// fills them and TearDown must undo each one, or the next test would start with this test's table,
// meshes, sound or bag slot. Tests write a working file, open the tool, then drive it with press
// and type and look at both the records and the dialog's text.
class ItemEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = ToolTest::scratchFolder("item_editor_");
        archive_.add("data/script/items.scr", itemTable(ITEMS));
        archive_.add(MkData::staticSkinPath(7), MkData::writeStaticSkin(7, MkData::squareMesh()));
        archive_.add(MkData::staticSkinPath(8), MkData::writeStaticSkin(8, MkData::squareMesh()));
        // This copy holds a single record for item 103, which no missing-file result could be
        // mistaken for: if the editor fell back to the archive, that test would see 103 instead of
        // an empty record.
        archive_.add("data/item/items_extra.zerath", extraFile({{103, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
        archive_.open();
        clearItemTable();
        ASSERT_TRUE(loadItemTable("data/script/items.scr"));
        StaticSkinDataManager::instance().clear();
        setInterfaceSound(&sound_);
        // Values the preview does not produce (item 555 is not in the table, row 4, column 5,
        // count 9), so a slot that was put back can be told from a previewed one.
        PlayerData::instance().bag.bag[0] = ItemSlot{{0, 0}, 4, 5, 555, 9};
        Item::instance().setRoot(root_);
        Tool::instance().setServices(&services_);
    }
    void TearDown() override {
        // Closing comes first, while the services, root and tables are still in place. It also
        // writes the kept bag slot back, so clearing slot 0 before this would be undone.
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
        Item::instance().setRoot(".");
        setInterfaceSound(nullptr);
        StaticSkinDataManager::instance().clear();
        clearItemTable();
        PlayerData::instance().bag.bag[0] = ItemSlot{};
        // With an error code, remove_all reports a failed cleanup there instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // The file has to be written before the tool opens, since opening is when the editor reads it.
    void open(const std::vector<FileRecord>& records) {
        writeFile(root_ + "/data/item/items_extra.zerath", extraFile(records));
        openTool();
    }
    // The dialog belongs to the scripted services, so the pointer is fetched again on each
    // opening. ASSERT_NE needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    void openTool() {
        Tool::instance().init(1);
        dialog_ = services_.dialog(Item::DIALOG);
        ASSERT_NE(dialog_, nullptr);
    }
    void press(int id) { dialog_->send(command(id)); }
    // Setting the text alone tells the editor nothing; the change notification makes it read the
    // box. The whole text arrives as one change, not one for each key.
    void type(int id, const std::string& text) {
        dialog_->setText(id, text);
        dialog_->send(command(id, Platform::EDIT_CHANGE));
    }
    // Gives the ids in list order, which need not be index order: a record stored again after a
    // deletion goes to the end of the list although its index is low.
    std::vector<int32_t> itemsInOrder() const {
        std::vector<int32_t> ids;
        for (const ItemDisplayRecord& r : Item::instance().records()) ids.push_back(r.itemId);
        return ids;
    }
    std::vector<int32_t> indexes() const {
        std::vector<int32_t> ids;
        for (const ItemDisplayRecord& r : Item::instance().records()) ids.push_back(r.index);
        return ids;
    }
    // Looks a record up by its index, not its place in the list, and gives null when no record has
    // that index. The pointer leads into the editor's list, so the tests use it at once and ask
    // again after each command.
    const ItemDisplayRecord* record(int index) const {
        for (const ItemDisplayRecord& r : Item::instance().records())
            if (r.index == index) return &r;
        return nullptr;
    }
    // Counts only the refusal sound, for which both class 1 and this id must match; other
    // interface sounds are left out.
    size_t beeps() const {
        size_t n = 0;
        for (auto [soundClass, id] : sound_.played) n += soundClass == 1 && id == 862010101u;
        return n;
    }
    // What the scripted services record of a notice: its caption and text.
    static std::string notice(const char* utf8) { return cp949("알림") + ": " + cp949(utf8); }

    std::string root_;
    ToolTest::ToolArchive archive_;
    ToolTest::ScriptedServices services_;
    RecordedSound sound_;
    ToolDialog* dialog_ = nullptr;
};

TEST_F(ItemEditorTest, OpensOnTheFirstOfTheFileRecordsAndShowsIt) {
    open({SWORD, {104, 1.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0}, {102, 2.0f, 1, 5, 6, 7, 8, 9, 1, 2, 3}});
    EXPECT_EQ(services_.titles, std::vector<std::string>{"ITEM"});
    EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(itemsInOrder(), (std::vector<int32_t>{101, 104, 102}));
    // The name, skin, texture, width and height come from the item table by the record's item id;
    // the index is the record's place and the rest comes from the file. Floats are shown with six
    // decimals.
    const std::vector<std::pair<int, std::string>> shown = {
        {Item::INDEX, "0"},    {Item::ITEM_ID, "101"}, {Item::NAME, "Blue Sword"},
        {Item::SKIN, "7"},     {Item::TEXTURE, "3"},   {Item::WIDTH, "1"},
        {Item::HEIGHT, "3"},   {Item::GRAB_SITE, "2"}, {Item::DEFAULT_SCALE, "1.500000"},
        {Item::OFFSET_X, "3"}, {Item::OFFSET_Y, "-4"}, {Item::SCALE_X, "10"},
        {Item::SCALE_Y, "11"}, {Item::SCALE_Z, "12"},  {Item::EULER_X, "90"},
        {Item::EULER_Y, "0"},  {Item::EULER_Z, "-45"},
    };
    for (const auto& [id, text] : shown) EXPECT_EQ(dialog_->text(id), text) << id;
    EXPECT_TRUE(services_.notices.empty());
}

TEST_F(ItemEditorTest, AMissingFileGivesOneEmptyRecordAndAnErrorLogLine) {
    ToolTest::ToolErrorLog log;
    open({SWORD, {104, 1.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0}, {102, 2.0f, 1, 5, 6, 7, 8, 9, 1, 2, 3}});
    // Moves to index 2 so that the index left behind can be recognised after reopening; from index
    // 0 the later check would prove nothing.
    press(Item::END);
    EXPECT_EQ(log.text(), "");
    // The tool is closed before the file goes, so the next opening has to read it afresh.
    Tool::instance().init(0);
    // The archive holds the file too, but only the working folder's copy is read.
    std::filesystem::remove(root_ + "/data/item/items_extra.zerath");
    openTool();
    ASSERT_EQ(Item::instance().records().size(), 1u);
    EXPECT_EQ(Item::instance().records()[0], ItemDisplayRecord{});
    EXPECT_NE(log.text().find("data/item/items_extra.zerath cannot open file!\n"), std::string::npos)
        << log.text();
    // The reset values (no item, cells 1 x 1, scale 15 on every axis); the index stays where the last
    // opening left it.
    const std::vector<std::pair<int, std::string>> shown = {
        {Item::INDEX, "2"},  {Item::ITEM_ID, "0"},  {Item::NAME, ""},      {Item::WIDTH, "1"},
        {Item::HEIGHT, "1"}, {Item::SCALE_X, "15"}, {Item::SCALE_Z, "15"}, {Item::DEFAULT_SCALE, "1.000000"},
    };
    for (const auto& [id, text] : shown) EXPECT_EQ(dialog_->text(id), text) << id;
}

TEST_F(ItemEditorTest, NextAndPreviousStoreTheFieldsFirstAndRefuseAtTheEnds) {
    open({SWORD, {104, 1.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0}, {102, 2.0f, 1, 5, 6, 7, 8, 9, 1, 2, 3}});
    // A typed item id goes into the current record before the move.
    type(Item::ITEM_ID, "105");
    press(Item::NEXT);
    // 105 has no other record in this file, so the store is accepted; an id already held elsewhere
    // would be refused with error -6.
    EXPECT_EQ(record(0)->itemId, 105);
    EXPECT_EQ(record(0)->scaleX, 10) << "the other values stay";
    EXPECT_EQ(dialog_->text(Item::INDEX), "1");
    EXPECT_EQ(dialog_->text(Item::ITEM_ID), "104");
    press(Item::NEXT);
    // On the last index: the edit is stored, then the beep and the refusal.
    type(Item::SCALE_X, "77");
    // The up button adds one to the box and the record: 8 becomes 9. Together with the typed 77
    // this leaves two edits for the refused Next to keep.
    press(Item::SCALE_Y_UP);
    press(Item::NEXT);
    EXPECT_EQ(record(2)->scaleX, 77);
    EXPECT_EQ(record(2)->scaleY, 9);
    EXPECT_EQ(dialog_->text(Item::SCALE_Y), "9");
    // The whole list is compared, so this also proves that the earlier moves raised no notice.
    EXPECT_EQ(services_.notices, std::vector<std::string>{notice("error -3 더 이상 없습니다.")});
    EXPECT_EQ(beeps(), 1u);
    EXPECT_EQ(dialog_->text(Item::INDEX), "2");
    // Home goes to index 0, where Previous has nowhere to go and gives its own error number, -4
    // instead of -3.
    press(Item::HOME);
    press(Item::PREVIOUS);
    EXPECT_EQ(services_.notices.back(), notice("error -4 더 이상 없습니다."));
    EXPECT_EQ(beeps(), 2u);
    press(Item::END);
    EXPECT_EQ(dialog_->text(Item::INDEX), "2");
}

TEST_F(ItemEditorTest, NewStoresTheCurrentRecordAndTakesTheNextFreeIndex) {
    std::vector<FileRecord> seven;
    // All seven records have item id 0, which does not count as a duplicate: the edit below lands
    // in record 4 itself and no notice appears.
    for (int32_t i = 0; i < 7; ++i) seven.push_back({0, 1.0f, 0, i, 0, 15, 15, 15, 0, 0, 0});
    open(seven);
    // Stops in the middle, so that New can be seen to take 7, the first index not in use, and not
    // 5, the one after the current record.
    for (int i = 0; i < 4; ++i) press(Item::NEXT);
    ASSERT_EQ(dialog_->text(Item::INDEX), "4");
    type(Item::EULER_Z, "33");
    press(Item::NEW);
    EXPECT_EQ(record(4)->eulerZ, 33);
    EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(dialog_->text(Item::INDEX), "7");
    // The new record starts from the reset values and does not inherit the 33 just typed.
    EXPECT_EQ(dialog_->text(Item::EULER_Z), "0");
    EXPECT_EQ(dialog_->text(Item::SCALE_X), "15");
    EXPECT_TRUE(services_.notices.empty());
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(ItemEditorTest, DeleteTakesTheItemsFirstRecordAndASecondRecordIsRefused) {
    // Item 101 twice: the later copy shows (and takes) the values of the first.
    open({SWORD,
          {104, 1.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0},
          {102, 2.0f, 1, 5, 6, 7, 8, 9, 1, 2, 3},
          {101, 3.0f, 0, 1, 1, 1, 1, 1, 1, 1, 1}});
    press(Item::END);
    // The file gave this copy a scale of 1 on each axis and a default scale of 3.0; opening
    // replaced them with the 10 and 1.5 of the item's first record at index 0.
    EXPECT_EQ(record(3)->scaleX, 10);
    EXPECT_EQ(dialog_->text(Item::DEFAULT_SCALE), "1.500000");
    // Delete on index 3 removes index 0, the item's first record, and goes to index 2.
    press(Item::DELETE);
    EXPECT_EQ(indexes(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(dialog_->text(Item::INDEX), "2");
    // Index 1 (104), its record deleted: index 1 is free and 104's record gone, stored again.
    press(Item::PREVIOUS);
    press(Item::DELETE);
    EXPECT_EQ(indexes(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(dialog_->text(Item::INDEX), "1") << "nothing below 1: the place stays";
    // The boxes still hold 104, so leaving index 1 stores them as a new record there. It is
    // appended, which is why index 1 now stands last in the list, behind 2 and 3.
    press(Item::NEXT);
    EXPECT_EQ(itemsInOrder(), (std::vector<int32_t>{102, 101, 104}));
    // Index 1 again, its record deleted, and the id of an item with a record elsewhere: refused,
    // nothing added, the walk goes on.
    press(Item::HOME);
    press(Item::DELETE);
    // Item 101 still has its second record at index 3; only the one at index 0 was deleted above.
    type(Item::ITEM_ID, "101");
    press(Item::NEXT);
    EXPECT_EQ(services_.notices, std::vector<std::string>{notice("error -6 이미 등록된 아이템입니다.")});
    // The duplicate refusal shows a notice without the beep, unlike the refusals at the ends of
    // the walk.
    EXPECT_EQ(beeps(), 0u);
    EXPECT_EQ(itemsInOrder(), (std::vector<int32_t>{102, 101}));
    EXPECT_EQ(dialog_->text(Item::INDEX), "2");
    // Deleting the last records: the beep and "no information".
    services_.notices.clear();
    press(Item::DELETE);
    // Only item 101's record at index 3 is left now. End moves there, so the second Delete takes
    // the last record and empties the list.
    press(Item::END);
    press(Item::DELETE);
    EXPECT_TRUE(Item::instance().records().empty());
    EXPECT_EQ(services_.notices, std::vector<std::string>{notice("error -5 정보가 없습니다.")});
    EXPECT_EQ(beeps(), 1u);
}

TEST_F(ItemEditorTest, GroupingByKindPutsThatKindLastAndDropsUnknownItems) {
    open({{101, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {104, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {999, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {105, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {102, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {103, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    press(1155);  // "검", kind 9
    // The grouping is stable: 104 and 102 keep their order in front, then the swords follow as
    // 101, 105, 103, as in the file. 999 has no entry in the item table and is gone for good, so
    // the indexes are renumbered from 0 to 4.
    EXPECT_EQ(itemsInOrder(), (std::vector<int32_t>{104, 102, 101, 105, 103}));
    EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The editor ends on the last record, which belongs to the kind just grouped.
    EXPECT_EQ(dialog_->text(Item::INDEX), "4");
    EXPECT_EQ(dialog_->text(Item::NAME), "Long Sword");
    press(1154);  // "도", kind 1
    // This works on the list as the first grouping left it: 102 moves from second place to the end
    // and the other four keep their order.
    EXPECT_EQ(itemsInOrder(), (std::vector<int32_t>{104, 101, 105, 103, 102}));
    const ToolDialog* d = dialog_;
    EXPECT_EQ(d->find(1155)->text, cp949("검"));
    EXPECT_EQ(d->find(1205)->text, cp949("포획먹이"));
}

TEST_F(ItemEditorTest, ThePreviewRegistersTheItemMeshIntoBagSlotZeroAndTheSlotComesBack) {
    open({SWORD, {102, 2.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0}, {104, 1.0f, 0, 0, 0, 15, 15, 15, 0, 0, 0}});
    // The entry is keyed by item id. Its skin 7 and texture 3 come from the item table, while its
    // scale of 1.5 is the record's default scale.
    const StaticSkinData* entry = StaticSkinDataManager::instance().find(101);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->staticSkinId, 7);
    EXPECT_EQ(entry->textureId, 3);
    EXPECT_FLOAT_EQ(entry->scale, 1.5f);
    EXPECT_NE(CoreStaticSkinManager::instance().get(7), nullptr);
    // The preview overwrites the whole slot, position and count included, so all four values
    // differ from the 4, 5, 555, 9 that SetUp put there.
    const ItemSlot& slot = PlayerData::instance().bag.bag[0];
    EXPECT_EQ(slot.row, 1);
    EXPECT_EQ(slot.column, 2);
    EXPECT_EQ(slot.itemId, 101);
    EXPECT_EQ(slot.count, 1);

    // A new default scale reaches the item's first record and its mesh entry.
    type(Item::DEFAULT_SCALE, "2.25");
    EXPECT_FLOAT_EQ(StaticSkinDataManager::instance().find(101)->scale, 2.25f);
    EXPECT_FLOAT_EQ(record(0)->defaultScale, 2.25f);
    // The grab site is read without a preview; the other boxes show it again.
    PlayerData::instance().bag.bag[0].itemId = 0;
    type(Item::GRAB_SITE, "3");
    EXPECT_EQ(PlayerData::instance().bag.bag[0].itemId, 0);
    press(Item::OFFSET_X_UP);
    EXPECT_EQ(PlayerData::instance().bag.bag[0].itemId, 101);
    EXPECT_EQ(dialog_->text(Item::OFFSET_X), "4");

    // 102 has no texture and 104 no mesh: no preview, the slot keeps the sword.
    press(Item::NEXT);
    EXPECT_EQ(StaticSkinDataManager::instance().find(102), nullptr);
    press(Item::NEXT);
    EXPECT_EQ(StaticSkinDataManager::instance().find(104), nullptr);
    EXPECT_EQ(PlayerData::instance().bag.bag[0].itemId, 101);

    Tool::instance().init(0);
    const ItemSlot& back = PlayerData::instance().bag.bag[0];
    EXPECT_EQ(back.row, 4);
    EXPECT_EQ(back.column, 5);
    EXPECT_EQ(back.itemId, 555);
    EXPECT_EQ(back.count, 9);
    // Reopened: kept and put back again, not the preview's item.
    openTool();
    // Closing had put 555 back, so 101 can only come from a new preview of the first record; the
    // last one visited, 104, has no mesh to show.
    EXPECT_EQ(PlayerData::instance().bag.bag[0].itemId, 101);
    // Opening again while open must not keep the previewed 101 as the slot to restore. The close
    // that follows still gives 555, the item from before the first preview.
    Tool::instance().init(1);
    Tool::instance().init(0);
    EXPECT_EQ(PlayerData::instance().bag.bag[0].itemId, 555);
}

// The skin folders searched into every folder below them, links not followed.
TEST(ItemSkinScan, PairsTexturesWithTheMeshesOfTheirNumber) {
    const std::string root = ToolTest::scratchFolder("item_scan_");
    namespace fs = std::filesystem;
    // Each file holds one byte, as only the names matter. 123.tga.bak pairs with gi123.skn, so the
    // number ends at the first dot and the extension plays no part. The expected list gives
    // textures only to the meshes directly in the skin folder: gi8.skn, one folder down, stays
    // without one although 8.tga exists.
    for (const char* f :
         {"data/item/skin/gi7.skn", "data/item/skin/gi123.skn", "data/item/skin/a/gi8.skn",
          "data/item/skin/a/b/c/gi9.skn", "data/item/texture/7.dds", "data/item/texture/deep/er/123.tga.bak",
          "data/item/texture/a/8.tga", "data/item/texture/noext", "data/item/texture/55.bmp"})
        writeFile(root + "/" + f, {1});
    // A link back up the tree: followed, the search would never end.
    fs::create_directory_symlink("../..", root + "/data/item/skin/a/b/up");
    ItemSkinFiles files = scanItemSkinFiles(root);
    // Folder iteration has no fixed order, so the result is sorted to match the list below. The
    // order is by characters, which puts gi123 before gi7.
    std::sort(files.begin(), files.end());
    // The link is listed as an entry of its own but not entered. Textures that match no mesh, such
    // as 55.bmp and noext, leave no trace.
    const ItemSkinFiles expected = {
        {"data/item/skin/a/b/c/gi9.skn", ""},
        {"data/item/skin/a/b/up", ""},
        {"data/item/skin/a/gi8.skn", ""},
        {"data/item/skin/gi123.skn", "data/item/texture/deep/er/123.tga.bak"},
        {"data/item/skin/gi7.skn", "data/item/texture/7.dds"},
    };
    EXPECT_EQ(files, expected);
    // A root that does not exist gives an empty list and no exception.
    EXPECT_TRUE(scanItemSkinFiles(root + "/nothing").empty());
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Log lines of the editor's readers while alive.
class ReaderLog : public Tovask::LogSink {
public:
    // Lines from other sources are dropped so that the counts cover the readers alone. A negative
    // length means the text is zero-terminated; otherwise exactly that many characters are taken.
    void write(const char* source, int, const char* text, int length) override {
        if (std::string(source) == "GraphicItemEditor")
            lines.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    }
    std::vector<std::string> lines;
};

TEST(ItemTextReaders, KeyedRecordsFillOnlyTheirOwnFields) {
    const std::string longWord(300, 'A');
    // The expected record is checked for failures too, because fields read before the failure keep
    // their new values.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        ItemDisplayRecord expected;
        size_t logLines;
    };
    // The nine keyed fields start at -1, so one the reader skipped is visible. The grab site has
    // no key in this text, and its 6 must come through each case unchanged.
    ItemDisplayRecord start;
    start.itemId = -1;
    start.offsetX = start.offsetY = start.scaleX = start.scaleY = start.scaleZ = -1;
    start.eulerX = start.eulerY = start.eulerZ = -1;
    start.grabSite = 6;
    auto with = [&](std::initializer_list<std::pair<int32_t ItemDisplayRecord::*, int32_t>> set) {
        ItemDisplayRecord r = start;
        for (auto [field, v] : set) r.*field = v;
        return r;
    };
    using R = ItemDisplayRecord;
    // Keys are matched by position, in a fixed order of nine. In "a word out of place" the second
    // key should be POSOFF_X; POSOFF_Y stands there, so its 9 is read and dropped, offsetX stays
    // -1, and the next pair sets offsetY to 8. That still succeeds, and so does an over-long word,
    // at the price of one log line. Numbers outside the int range are clamped to its ends. Text
    // that stops before the ninth pair fails.
    const Case cases[] = {
        {"all nine",
         "ID 101 POSOFF_X 3 POSOFF_Y -4\nSCALE_X 10 SCALE_Y 11 SCALE_Z 12 EULER_X 90 EULER_Y 0 EULER_Z -45",
         true,
         with({{&R::itemId, 101},
               {&R::offsetX, 3},
               {&R::offsetY, -4},
               {&R::scaleX, 10},
               {&R::scaleY, 11},
               {&R::scaleZ, 12},
               {&R::eulerX, 90},
               {&R::eulerY, 0},
               {&R::eulerZ, -45}}),
         0},
        {"a word out of place",
         "ID 5 POSOFF_Y 9 POSOFF_Y 8 SCALE_X 1 SCALE_Y 2 SCALE_Z 3 EULER_X 4 EULER_Y 5 EULER_Z 6", true,
         with({{&R::itemId, 5},
               {&R::offsetY, 8},
               {&R::scaleX, 1},
               {&R::scaleY, 2},
               {&R::scaleZ, 3},
               {&R::eulerX, 4},
               {&R::eulerY, 5},
               {&R::eulerZ, 6}}),
         0},
        {"an over-long word",
         "ID 7 " + longWord + " 9 POSOFF_Y 1 SCALE_X 1 SCALE_Y 1 SCALE_Z 1 EULER_X 1 EULER_Y 1 EULER_Z 1",
         true,
         with({{&R::itemId, 7},
               {&R::offsetY, 1},
               {&R::scaleX, 1},
               {&R::scaleY, 1},
               {&R::scaleZ, 1},
               {&R::eulerX, 1},
               {&R::eulerY, 1},
               {&R::eulerZ, 1}}),
         1},
        {"a key with a long tail", "ID 7 POSOFF_X" + std::string(40, 'X') + " 9", false,
         with({{&R::itemId, 7}}), 2},
        {"no number", "ID x POSOFF_X 3", false, start, 1},
        {"numbers past the int range", "ID 99999999999 POSOFF_X -99999999999", false,
         with({{&R::itemId, INT32_MAX}, {&R::offsetX, INT32_MIN}}), 1},
        {"empty", "", false, start, 1},
    };
    for (const Case& c : cases) {
        // A fresh sink for each case starts its line count at zero.
        ReaderLog log;
        ItemTextCursor in{c.text};
        ItemDisplayRecord r = start;
        EXPECT_EQ(readKeyedRecord(in, r), c.ok) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(log.lines.size(), c.logLines) << c.name;
    }
}

TEST(ItemTextReaders, QuotedStringsStayInTheirBuffer) {
    struct Case {
        const char* name;
        std::string text;
        // The capacity counts the terminator, so 8 has room for seven characters.
        size_t capacity;
        bool ok;
        std::string out;
        std::string rest;  // where the next read starts
    };
    // An N ahead of any quote stands for an empty string and succeeds, with the cursor left on the
    // N; inside quotes it is an ordinary letter. Text that does not fit is cut and reported as a
    // failure, yet the cursor still passes the closing quote, so the next string is read from its
    // proper start. Without a closing quote the rest of the text is used up. With no buffer the
    // cursor does not move.
    const Case cases[] = {
        {"plain", "  \"gi7.skn\" next", 16, true, "gi7.skn", " next"},
        {"N before the quote", " NULL \"x\"", 16, true, "", "NULL \"x\""},
        {"N inside the quotes", "\"No.1\"", 16, true, "No.1", ""},
        {"exactly fits", "\"1234567\"", 8, true, "1234567", ""},
        {"one too long", "\"12345678\" \"b\"", 8, false, "1234567", " \"b\""},
        {"far too long", "\"" + std::string(5000, 'q') + "\"z", 8, false, "qqqqqqq", "z"},
        {"no closing quote", "\"open", 16, false, "open", ""},
        {"no quote", "plain words", 16, false, "", ""},
        {"no buffer", "\"x\"", 0, false, "", "\"x\""},
    };
    for (const Case& c : cases) {
        ReaderLog log;
        ItemTextCursor in{c.text};
        std::vector<char> buffer(c.capacity + 1, '#');  // one guard byte past the buffer
        EXPECT_EQ(readQuotedString(in, c.capacity ? buffer.data() : nullptr, c.capacity), c.ok) << c.name;
        // With no capacity nothing was written, so the buffer holds only the guard byte and has no
        // terminator to build a string from.
        if (c.capacity) {
            EXPECT_EQ(std::string(buffer.data()), c.out) << c.name;
        }
        EXPECT_EQ(buffer[c.capacity], '#') << c.name << ": written past the buffer";
        EXPECT_EQ(std::string(in.text.substr(in.position)), c.rest) << c.name;
        // A failed read logs exactly one line and a successful one logs none, even for 5000
        // characters too many.
        EXPECT_EQ(log.lines.size(), c.ok ? 0u : 1u) << c.name;
    }
}

TEST(ItemRecordWriter, WritesTheIndexedRecordThroughAToolFile) {
    const std::string root = ToolTest::scratchFolder("item_writer_");
    ItemDisplayRecord r{3, 101, 1.5f, 2, 3, -4, 10, 11, 12, 90, 0, -45};
    {
        // The inner scope ends the tool file's life before the path is read back and later opened
        // for writing again.
        Vantrel::ToolFile f(root, "tool/item/records.bin", Vantrel::FILE_WRITE);
        ASSERT_TRUE(f.isOpen());
        EXPECT_TRUE(writeIndexedRecord(f, r));
        EXPECT_TRUE(f.close());
    }
    std::ifstream in(root + "/tool/item/records.bin", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The record is 48 bytes: the index, then the 44 bytes of the file layout, each value
    // little-endian. 1.5f is 0x3FC00000 and so appears as 00 00 C0 3F; -4 is FC FF FF FF and -45
    // is D3 FF FF FF.
    const std::vector<uint8_t> expected = {
        3,  0, 0, 0, 101, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 2,  0, 0, 0, 3, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF,
        10, 0, 0, 0, 11,  0, 0, 0, 12,   0,    0,    0,    90, 0, 0, 0, 0, 0, 0, 0, 0xD3, 0xFF, 0xFF, 0xFF,
    };
    EXPECT_EQ(bytes, expected);
    // A failed write leaves the file that was there.
    {
        Vantrel::ToolFile f(root, "tool/item/records.bin", Vantrel::FILE_WRITE);
        // The record needs 48 bytes, so a limit of 20 makes the write fail partway. Both the
        // writer and close have to report it.
        f.failWritesPast(20);
        EXPECT_FALSE(writeIndexedRecord(f, ItemDisplayRecord{}));
        EXPECT_FALSE(f.close());
    }
    std::ifstream again(root + "/tool/item/records.bin", std::ios::binary);
    EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()}),
              expected);
    // The file reader takes whole records only: 88 bytes are two, 100 bytes too.
    const std::vector<uint8_t> file = extraFile({SWORD, {104, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    std::vector<uint8_t> longer = file;
    // Adds 12 bytes of filler behind the 88, less than the 44 a third record would need.
    longer.resize(100, 0xEE);
    // The cast gives both pointers the same type, without which the element type of the braced
    // list could not be deduced.
    for (const std::vector<uint8_t>* b : {&file, static_cast<const std::vector<uint8_t>*>(&longer)}) {
        const std::vector<ItemDisplayRecord> read = readItemDisplayRecords(b->data(), b->size());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].index, 1);
        EXPECT_EQ(read[1].itemId, 104);
    }
    // The third argument caps the number of records: two are present and one is returned.
    EXPECT_EQ(readItemDisplayRecords(file.data(), file.size(), 1).size(), 1u);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace
