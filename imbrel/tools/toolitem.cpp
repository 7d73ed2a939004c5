/*
 * Edits item display records in memory and shows the current one as an item in the player's bag.
 * ToolItem::procedure takes the dialog's messages, opens and closes the single editor and hands
 * control notifications to command(). Commands change current_, a working copy; next, previous and
 * groupByKind store it in records_ before they call goTo, which loads another record, fills the
 * boxes and refreshes the preview. open() has to run before any preview, because it saves the bag
 * slot that refreshPreview overwrites, and close() puts that slot back.
 */
#include "imbrel/tools/toolitem.h"

#include <algorithm>
#include <fstream>

#include "imbrel/character/coreskin.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolservices.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/world/interfacesound.h"
#include "platform/pcodepage.h"
#include "tovask/terrorlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vtoolfile.h"

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;

namespace {

using E = GraphicItemEditor;

// The "<" and ">" buttons: the value each steps and the box that shows it.
struct Stepper {
    int down, up, box;
    int32_t ItemDisplayRecord::*field;
};
// A new row here also needs one in INTEGER_BOXES, so that typed values are read, and one in the
// ROWS table of ToolItem::createDialog, which makes the two buttons and the box.
constexpr Stepper STEPPERS[] = {
    {E::SCALE_X_DOWN, E::SCALE_X_UP, E::SCALE_X, &ItemDisplayRecord::scaleX},
    {E::SCALE_Y_DOWN, E::SCALE_Y_UP, E::SCALE_Y, &ItemDisplayRecord::scaleY},
    {E::SCALE_Z_DOWN, E::SCALE_Z_UP, E::SCALE_Z, &ItemDisplayRecord::scaleZ},
    {E::OFFSET_X_DOWN, E::OFFSET_X_UP, E::OFFSET_X, &ItemDisplayRecord::offsetX},
    {E::OFFSET_Y_DOWN, E::OFFSET_Y_UP, E::OFFSET_Y, &ItemDisplayRecord::offsetY},
    {E::EULER_X_DOWN, E::EULER_X_UP, E::EULER_X, &ItemDisplayRecord::eulerX},
    {E::EULER_Y_DOWN, E::EULER_Y_UP, E::EULER_Y, &ItemDisplayRecord::eulerY},
    {E::EULER_Z_DOWN, E::EULER_Z_UP, E::EULER_Z, &ItemDisplayRecord::eulerZ},
};

// The integer boxes the developer types into, and what each sets.
struct IntegerBox {
    int id;
    int32_t ItemDisplayRecord::*field;
};
// Serves both directions: command() reads a box into its field and showRecord() writes the field
// to the box. GRAB_SITE is listed for showRecord() alone, since command() returns before it gets
// to this table. The default scale is a float and so is handled apart.
constexpr IntegerBox INTEGER_BOXES[] = {
    {E::ITEM_ID, &ItemDisplayRecord::itemId},   {E::GRAB_SITE, &ItemDisplayRecord::grabSite},
    {E::SCALE_X, &ItemDisplayRecord::scaleX},   {E::SCALE_Y, &ItemDisplayRecord::scaleY},
    {E::SCALE_Z, &ItemDisplayRecord::scaleZ},   {E::OFFSET_X, &ItemDisplayRecord::offsetX},
    {E::OFFSET_Y, &ItemDisplayRecord::offsetY}, {E::EULER_X, &ItemDisplayRecord::eulerX},
    {E::EULER_Y, &ItemDisplayRecord::eulerY},   {E::EULER_Z, &ItemDisplayRecord::eulerZ},
};

std::string decimal(int32_t v) {
    return std::to_string(v);
}

// The result can be null, so each caller tests it before use.
ItemPanel* inventory() {
    return MainWindow::existingPart(&MainWindow::itemPanel);
}

}  // namespace

// Shared by createDialog, which makes the buttons, and command(), which finds the kind for a
// pressed id, so the two cannot drift apart. The id is the key, not the text: "비수" stands on two
// buttons, with kinds 4 and 37. The kinds are not contiguous either; 29 has no button.
const std::vector<GraphicItemEditor::KindButton>& GraphicItemEditor::kindButtons() {
    static const std::vector<KindButton> buttons = {
        {1170, "없음", 0},      {1154, "도", 1},        {1161, "도끼", 2},      {1156, "창", 3},
        {1163, "비수", 4},      {1158, "조", 5},        {1160, "궁", 6},        {1180, "장갑", 7},
        {1181, "부채화선", 8},  {1155, "검", 9},        {1157, "봉", 10},       {1182, "륜", 11},
        {1183, "추", 12},       {1167, "상의", 13},     {1184, "하의", 14},     {1166, "내갑", 15},
        {1185, "망토", 16},     {1169, "신발", 17},     {1165, "모자", 18},     {1186, "가면", 19},
        {1164, "목걸이", 20},   {1187, "반지", 21},     {1188, "팔찌", 22},     {1189, "신물", 23},
        {1159, "광물", 24},     {1190, "옷감", 25},     {1191, "종이", 26},     {1192, "화약", 27},
        {1193, "물약재료", 28}, {1194, "제작도구", 30}, {1195, "수리도구", 31}, {1172, "지도", 32},
        {1196, "고문서", 33},   {1197, "키", 34},       {1162, "화살", 35},     {1198, "표창", 36},
        {1199, "비수", 37},     {1200, "벽력탄", 38},   {1201, "연막탄", 39},   {1202, "함마갱", 40},
        {1176, "지뢰", 41},     {1175, "진식", 42},     {1168, "결계", 43},     {1173, "기타", 44},
        {1203, "기본무기", 45}, {1204, "포획", 46},     {1171, "채집도구", 47}, {1174, "물약", 1001},
        {1177, "책", 1002},     {1178, "부적", 1003},   {1179, "이벤트", 1004}, {1205, "포획먹이", 1005},
    };
    return buttons;
}

GraphicItemEditor& GraphicItemEditor::instance() {
    static GraphicItemEditor editor;
    return editor;
}

// ---- opening and closing

void GraphicItemEditor::open(ToolDialog& dialog, ToolServices* services) {
    dialog_ = &dialog;
    services_ = services;
    // Must come before loadFile(): its goTo(0) can already run the preview, which overwrites this
    // slot, and the kept copy would then be the preview item.
    keptSlot_ = PlayerData::instance().bag.bag[0];
    slotKept_ = true;
    scanFiles();
    // loadFile() empties records_ before it tries the file, so after a failure the list holds
    // nothing and this single record at index 0 becomes the whole list.
    if (!loadFile()) {
        ItemDisplayRecord empty;
        empty.index = 0;
        records_.push_back(empty);
        resetFields();
        showRecord();
    }
    showIndex();
    if (ItemPanel* panel = inventory()) panel->setOpen(true);
    ItemActionManager::instance().clearHeldBagItem();
}

void GraphicItemEditor::close() {
    // The flag makes a second close, or a close without an open, leave the bag alone instead of
    // writing an outdated slot into it.
    if (slotKept_) {
        PlayerData::instance().bag.bag[0] = keptSlot_;
        slotKept_ = false;
        refreshInventory();
    }
    // The editor is a singleton and outlives the dialog. Null pointers here turn the later text
    // updates and message boxes into no-ops.
    dialog_ = nullptr;
    services_ = nullptr;
}

void GraphicItemEditor::scanFiles() {
    // The list is only kept for skinFiles(); the preview builds its skin path from the item's skin
    // number and does not consult it.
    skinFiles_ = scanItemSkinFiles(root_);
}

bool GraphicItemEditor::loadFile() {
    records_.clear();
    // The working folder's own copy, never the archive's: the file being edited.
    const std::string path = Vantrel::ToolFile::diskPath(root_, FILE_NAME);
    // Opened at the end so that tellg() below gives the file's size; seekg(0) then goes back
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (path.empty() || !in) {
        Tovask::writeErrorLog("%s cannot open file!\n", FILE_NAME);
        return false;
    }
    // As many bytes as the file holds, up to one record more than are kept (so that the reader sees
    // and reports a longer file): not a buffer for the largest file allowed on every open.
    const std::streamoff size = std::max<std::streamoff>(in.tellg(), 0);
    std::vector<uint8_t> bytes(std::min(static_cast<size_t>(size),
                                        (ItemDisplayRecord::MAX_RECORDS + 1) * ItemDisplayRecord::FILE_SIZE));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes that were really read, so a short or failed read does not pass zero
    // filler to the record reader.
    bytes.resize(static_cast<size_t>(in.gcount()));
    records_ = readItemDisplayRecords(bytes.data(), bytes.size());
    // Looks for the record whose index is 0, which need not be the first in the list; without one,
    // the current record stays as it is.
    goTo(0);
    return true;
}

// ---- the records

const ItemDisplayRecord* GraphicItemEditor::findRecord(int index) const {
    // Matches the index stored in the record, not its position in the vector, as the two can
    // differ until groupByKind renumbers. The pointer leads into records_, so adding or erasing
    // records makes it invalid.
    for (const ItemDisplayRecord& r : records_)
        if (r.index == index) return &r;
    return nullptr;
}

ItemDisplayRecord* GraphicItemEditor::findRecord(int index) {
    for (ItemDisplayRecord& r : records_)
        if (r.index == index) return &r;
    return nullptr;
}

const ItemDisplayRecord* GraphicItemEditor::findByItem(int32_t itemId) const {
    // Item id 0 and ids absent from the item table never count as registered, so several blank
    // records can exist side by side without being taken for duplicates.
    if (itemId == 0 || !findItem(itemId)) return nullptr;
    for (const ItemDisplayRecord& r : records_)
        if (r.itemId == itemId) return &r;
    return nullptr;
}

// Copies the display values but keeps the identity: index and item id stay those of the current
// record.
void GraphicItemEditor::takeValues(const ItemDisplayRecord& from) {
    const int32_t index = current_.index, itemId = current_.itemId;
    current_ = from;
    current_.index = index;
    current_.itemId = itemId;
}

// Only the index survives. The item id returns to the record's default, so a caller that needs an
// item sets it afterwards, as goTo does. Each scale axis starts at 15.
void GraphicItemEditor::resetFields() {
    const int32_t index = current_.index;
    current_ = ItemDisplayRecord{};
    current_.index = index;
    current_.scaleX = current_.scaleY = current_.scaleZ = 15;
    itemName_.clear();
    skinNumber_ = textureNumber_ = 0;
    cellWidth_ = cellHeight_ = 1;
}

void GraphicItemEditor::goTo(int index) {
    const ItemDisplayRecord* record = findRecord(index);
    // An unknown index leaves the current record, the boxes and the preview untouched.
    if (!record) return;
    resetFields();
    current_.index = record->index;
    current_.itemId = record->itemId;
    // Name, skin, texture and cell size belong to the item table, not to the record. For an
    // unknown item they keep the blanks from resetFields().
    if (const ItemData* item = findItem(current_.itemId)) {
        itemName_ = std::string(item->name());
        skinNumber_ = item->skin();
        textureNumber_ = item->texture();
        cellWidth_ = item->width();
        cellHeight_ = item->height();
    }
    // The item's first record speaks for it: a later copy takes its values.
    if (const ItemDisplayRecord* first = findByItem(current_.itemId)) {
        // With records 3 and 7 both for one known item, goTo(7) loads the values of 3 and store()
        // writes them into 7 at once. For record 3 itself the copy changes nothing.
        takeValues(*first);
        store(current_.index);
    } else {
        takeValues(*record);
    }
    showIndex();
    showRecord();
    refreshPreview();
}

void GraphicItemEditor::store(int index) {
    // An index already in the list is overwritten without a duplicate check; the check below
    // applies only when a record would be added.
    if (ItemDisplayRecord* record = findRecord(index)) {
        *record = current_;
        // The caller's index wins over the one copied in from current_, so the record cannot
        // change its place by being stored.
        record->index = index;
        return;
    }
    if (findByItem(current_.itemId)) {
        refuse("error -6 이미 등록된 아이템입니다.", false);
        return;
    }
    ItemDisplayRecord added = current_;
    added.index = index;
    records_.push_back(added);
}

// Saves the current record if its index is in the list, then takes the next free index. With
// indexes 0, 1, 2 and the current one at 1, it stores 1, tries 2, and creates 3.
void GraphicItemEditor::newRecord() {
    int index = current_.index;
    if (findRecord(index)) {
        store(index);
        ++index;
    }
    while (findRecord(index)) ++index;
    ItemDisplayRecord added;
    added.index = index;
    records_.push_back(added);
    // Set before resetFields(), which clears everything except the index. The added record holds
    // the struct's defaults until current_, with its scales of 15, is stored over it.
    current_.index = index;
    resetFields();
    showIndex();
    showRecord();
}

void GraphicItemEditor::deleteRecord() {
    const int32_t oldIndex = current_.index;
    auto it = std::find_if(records_.begin(), records_.end(),
                           [&](const ItemDisplayRecord& r) { return r.itemId == current_.itemId; });
    if (it != records_.end()) records_.erase(it);
    if (records_.empty()) {
        refuse("error -5 정보가 없습니다.", true);
        return;
    }
    // Finds the nearest lower index that remains: with 0, 2 and 5 in the list, deleting 5 moves to
    // 2. The gap is not closed here; groupByKind is what renumbers.
    const ItemDisplayRecord* below = nullptr;
    for (const ItemDisplayRecord& r : records_)
        if (r.index < oldIndex && (!below || r.index > below->index)) below = &r;
    if (below) goTo(below->index);
}

void GraphicItemEditor::next() {
    // Stored before the move because goTo() replaces current_, and the typed values would be lost.
    store(current_.index);
    // The limit test keeps the + 1 from overflowing. The neighbour must be exactly one higher, so
    // a gap in the indexes is refused like the end of the list.
    if (current_.index < INT32_MAX && findRecord(current_.index + 1))
        goTo(current_.index + 1);
    else
        refuse("error -3 더 이상 없습니다.", true);
}

void GraphicItemEditor::previous() {
    store(current_.index);
    // The same test at the lower limit, since INT32_MIN - 1 would overflow.
    if (current_.index > INT32_MIN && findRecord(current_.index - 1))
        goTo(current_.index - 1);
    else
        refuse("error -4 더 이상 없습니다.", true);
}

void GraphicItemEditor::first() {
    const ItemDisplayRecord* lowest = nullptr;
    // Negative indexes are passed over here, while last() takes the highest index whatever its
    // sign.
    for (const ItemDisplayRecord& r : records_)
        if (r.index >= 0 && (!lowest || r.index < lowest->index)) lowest = &r;
    if (lowest) goTo(lowest->index);
}

void GraphicItemEditor::last() {
    const ItemDisplayRecord* highest = nullptr;
    for (const ItemDisplayRecord& r : records_)
        if (!highest || r.index > highest->index) highest = &r;
    if (highest) goTo(highest->index);
}

// Moves the records of one kind to the end and keeps the order inside both groups. Kinds 4, 1, 4,
// 2 grouped by 4 become 1, 2, 4, 4, are renumbered 0 to 3, and record 3 is opened. When no record
// matches, the list is still renumbered.
void GraphicItemEditor::groupByKind(int kind) {
    store(current_.index);
    if (records_.empty()) return;
    std::vector<ItemDisplayRecord> others, matching;
    for (const ItemDisplayRecord& r : records_) {
        const ItemData* item = findItem(r.itemId);
        if (!item) continue;  // an item the table does not know leaves the list
        (item->type() == kind ? matching : others).push_back(r);
    }
    records_ = std::move(others);
    records_.insert(records_.end(), matching.begin(), matching.end());
    for (size_t i = 0; i < records_.size(); ++i) records_[i].index = static_cast<int32_t>(i);
    if (!records_.empty()) goTo(static_cast<int>(records_.size()) - 1);
}

// ---- the dialog

void GraphicItemEditor::showIndex() {
    if (dialog_) dialog_->setText(INDEX, decimal(current_.index));
}

void GraphicItemEditor::showRecord() {
    if (!dialog_) return;
    showIndex();
    dialog_->setText(ITEM_ID, decimal(current_.itemId));
    dialog_->setText(NAME, itemName_);
    // The box is one line: the value without the line break the file's own format ends it with.
    dialog_->setText(DEFAULT_SCALE, Tovask::formatString("%f", static_cast<double>(current_.defaultScale)));
    dialog_->setText(SKIN, decimal(skinNumber_));
    dialog_->setText(TEXTURE, decimal(textureNumber_));
    dialog_->setText(WIDTH, decimal(cellWidth_));
    dialog_->setText(HEIGHT, decimal(cellHeight_));
    for (const IntegerBox& box : INTEGER_BOXES)
        if (box.id != ITEM_ID) dialog_->setText(box.id, decimal(current_.*box.field));
}

void GraphicItemEditor::refuse(const char* utf8, bool beep) {
    if (beep) interfaceSound().play2D(1, BEEP_SOUND);
    // The texts are written in UTF-8 in this source and converted to CP949 for the message box.
    // Without services the refusal is silent apart from the beep.
    if (services_)
        services_->tell(Platform::utf8ToCp949("알림").c_str(), Platform::utf8ToCp949(utf8).c_str());
}

// Ids with an action of their own return from the switch; the rest are looked up in the three
// tables below. An id found in none of them, such as a label's, changes nothing.
void GraphicItemEditor::command(int id) {
    switch (id) {
        case NEW:
            newRecord();
            return;
        case DELETE:
            deleteRecord();
            return;
        case PREVIOUS:
            previous();
            return;
        case NEXT:
            next();
            return;
        case HOME:
            first();
            return;
        case END:
            last();
            return;
        case FIND:
        case FIND_2:
        case COMBO:
        case COMBO_EDIT:
        case SAVE:
        case CLOSE:
            return;
        case GRAB_SITE:
            // Read, and the preview left as it is.
            if (dialog_) current_.grabSite = Tovask::StringBuffer(dialog_->text(GRAB_SITE)).toInt();
            return;
        case DEFAULT_SCALE:
            // The order matters: the typed scale goes into current_, then applyDefaultScale()
            // copies it to the record and the skin entry, and only then is the preview redrawn.
            if (dialog_) current_.defaultScale = Tovask::StringBuffer(dialog_->text(DEFAULT_SCALE)).toFloat();
            applyDefaultScale();
            refreshPreview();
            return;
        default:
            break;
    }
    bool known = false;
    for (const IntegerBox& box : INTEGER_BOXES) {
        if (box.id == id) {
            if (dialog_) current_.*box.field = Tovask::StringBuffer(dialog_->text(id)).toInt();
            known = true;
        }
    }
    for (const Stepper& s : STEPPERS) {
        if (s.down != id && s.up != id) continue;
        int32_t& v = current_.*s.field;
        // The box holds a signed 32-bit value: a step past its end stays there.
        if (s.up == id && v < INT32_MAX) ++v;
        if (s.down == id && v > INT32_MIN) --v;
        // Writes the stepped value back so that the box and the field agree.
        if (dialog_) dialog_->setText(s.box, decimal(v));
        known = true;
    }
    for (const KindButton& k : kindButtons()) {
        if (k.id == id) {
            groupByKind(k.kind);
            known = true;
        }
    }
    // Skipped for unknown ids, so that a stray notification does not rewrite the bag slot.
    if (known) refreshPreview();
}

// ---- the preview

void GraphicItemEditor::applyDefaultScale() {
    // Stops at the first record of the item, the one goTo() takes the values from for later
    // copies.
    for (ItemDisplayRecord& r : records_) {
        if (r.itemId == current_.itemId) {
            r.defaultScale = current_.defaultScale;
            break;
        }
    }
    StaticSkinDataManager& skins = StaticSkinDataManager::instance();
    if (const StaticSkinData* entry = skins.find(current_.itemId)) {
        // The lookup gives a const entry, so a changed copy is handed to add().
        // registerStaticSkin() leaves an existing entry alone, which is why a new scale has to be
        // put in here.
        StaticSkinData scaled = *entry;
        scaled.scale = current_.defaultScale;
        skins.add(scaled);
    }
}

// Returns true only when the item has a skin that loads and a texture; otherwise refreshPreview()
// leaves the bag slot as it is. Skin number 12 gives "data/item/skin/gi12.skn".
bool GraphicItemEditor::registerStaticSkin() {
    if (skinNumber_ == 0) return false;
    const std::string path = "data/item/skin/gi" + decimal(skinNumber_) + ".skn";
    if (CoreStaticSkinManager::instance().load(path) == -1 || textureNumber_ == 0) return false;
    StaticSkinDataManager& skins = StaticSkinDataManager::instance();
    // An item's entry stays once made: the first registration wins.
    if (!skins.find(current_.itemId)) {
        StaticSkinData entry;
        entry.itemId = current_.itemId;
        entry.textureId = textureNumber_;
        entry.staticSkinId = skinNumber_;
        entry.scale = current_.defaultScale;
        skins.add(entry);
    }
    return true;
}

void GraphicItemEditor::refreshPreview() {
    if (!registerStaticSkin()) return;
    ItemSlot& slot = PlayerData::instance().bag.bag[0];
    // Cleared first so that nothing from the slot's former item carries over into the preview.
    slot = ItemSlot{};
    slot.row = 1;
    slot.column = 2;
    slot.itemId = current_.itemId;
    slot.count = 1;
    refreshInventory();
}

void GraphicItemEditor::refreshInventory() {
    if (ItemPanel* panel = inventory()) panel->refreshBag();
}

// ---- the tool

ToolItem& ToolItem::instance() {
    static ToolItem tool;
    return tool;
}

std::unique_ptr<ToolDialog> ToolItem::createDialog(ToolServices& services) {
    using E = GraphicItemEditor;
    // Set before services.start(), because the handler for TOOL_INIT passes this pointer on to the
    // editor.
    services_ = &services;
    auto d = std::make_unique<ToolDialog>(E::DIALOG, "Graphic Item");
    auto label = [&](int id, const char* text, bool sameRow) -> Platform::ToolControl& {
        Platform::ToolControl& c = d->add(id, ControlKind::LABEL, Platform::utf8ToCp949(text));
        c.sameRow = sameRow;
        return c;
    };
    // A box that is not enabled is made read-only as well; these show values from the item table,
    // which the editor does not change.
    auto edit = [&](int id, bool enabled, float width) -> Platform::ToolControl& {
        Platform::ToolControl& c = d->add(id, ControlKind::EDIT);
        c.sameRow = true;
        c.enabled = enabled;
        c.readOnly = !enabled;
        c.width = width;
        return c;
    };
    auto button = [&](int id, const char* text, bool sameRow) -> Platform::ToolControl& {
        Platform::ToolControl& c = d->add(id, ControlKind::BUTTON, Platform::utf8ToCp949(text));
        c.sameRow = sameRow;
        return c;
    };
    // Labels take the negative of the id they name.
    label(-E::INDEX, "Index", false);
    label(E::INDEX, "0", true);
    label(-E::ITEM_ID, "Item ID", true);
    edit(E::ITEM_ID, true, 90);
    button(E::FIND, "Find", true);
    label(-E::NAME, "Name", false);
    edit(E::NAME, false, 260);
    label(-E::SKIN, "Skin Path", false);
    edit(E::SKIN, false, 70);
    label(-E::TEXTURE, "Bmp Path", true);
    edit(E::TEXTURE, false, 70);
    label(-E::WIDTH, "Size", true);
    edit(E::WIDTH, false, 40);
    edit(E::HEIGHT, false, 40);
    label(-E::GRAB_SITE, "Grab Site", false);
    edit(E::GRAB_SITE, true, 50);
    // The extra 10000 keeps this hint's id apart from the "Grab Site" label, which already uses
    // -E::GRAB_SITE.
    label(-E::GRAB_SITE - 10000, "0-없음  1-왼손  2-오른손  3-양손", true);
    label(-E::DEFAULT_SCALE, "Default Scale", false);
    edit(E::DEFAULT_SCALE, true, 100);
    struct Row {
        const char* group;
        const char* axis;
        int down, box, up;
    };
    // The order is the layout order from top to bottom. A row with a group name opens a new group
    // box, and rows with null continue it.
    static constexpr Row ROWS[] = {
        {"Scale", "X", E::SCALE_X_DOWN, E::SCALE_X, E::SCALE_X_UP},
        {nullptr, "Y", E::SCALE_Y_DOWN, E::SCALE_Y, E::SCALE_Y_UP},
        {nullptr, "Z", E::SCALE_Z_DOWN, E::SCALE_Z, E::SCALE_Z_UP},
        {"Position Offset", "X", E::OFFSET_X_DOWN, E::OFFSET_X, E::OFFSET_X_UP},
        {nullptr, "Y", E::OFFSET_Y_DOWN, E::OFFSET_Y, E::OFFSET_Y_UP},
        {"Euler", "X", E::EULER_X_DOWN, E::EULER_X, E::EULER_X_UP},
        {nullptr, "Y", E::EULER_Y_DOWN, E::EULER_Y, E::EULER_Y_UP},
        {nullptr, "Z", E::EULER_Z_DOWN, E::EULER_Z, E::EULER_Z_UP},
    };
    for (const Row& r : ROWS) {
        // The box's negative id goes to the axis label, so the group takes a further 10000 off:
        // -11125 beside -1125 for the first row.
        if (r.group) d->add(-r.box - 10000, ControlKind::GROUP_BOX, r.group);
        label(-r.box, r.axis, false);
        button(r.down, "<", true).width = 24;
        edit(r.box, true, 70);
        button(r.up, ">", true).width = 24;
    }
    button(E::NEW, "New", false);
    button(E::DELETE, "Delete", true);
    button(E::PREVIOUS, "Prev", true);
    button(E::NEXT, "Next", true);
    button(E::HOME, "Home", true);
    button(E::END, "End", true);
    button(E::FIND_2, "Find", true);
    d->add(E::COMBO, ControlKind::COMBO).width = 120;
    edit(E::COMBO_EDIT, true, 100);
    button(E::SAVE, "Save", true);
    button(E::CLOSE, "Close", true);
    int column = 0;
    for (const E::KindButton& k : E::kindButtons()) {
        button(k.id, k.text, column != 0).width = 70;
        // Six buttons to a line: column 0 is the one that starts a new line, so buttons 0, 6, 12
        // and so on do.
        column = (column + 1) % 6;
    }
    // The handler captures this, which holds because ToolItem is a static singleton that lives
    // longer than the dialog. The caller owns the returned dialog; dialog_ is a plain pointer to
    // it.
    services.start(*d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
    return d;
}

void ToolItem::procedure(ToolDialog& dialog, const ToolMessage& m) {
    GraphicItemEditor& editor = GraphicItemEditor::instance();
    switch (m.kind) {
        case Platform::TOOL_INIT:
            dialog_ = &dialog;
            editor.open(dialog, services_);
            return;
        case Platform::TOOL_DESTROY:
            // Restores the bag slot and drops the editor's own pointer to the dialog while that is
            // being destroyed.
            editor.close();
            dialog_ = nullptr;
            return;
        case Platform::TOOL_CLOSE:
            // The title bar's close is the dispatcher's close.
            Tool::instance().init(0);
            return;
        case Platform::TOOL_COMMAND:
            // Every notification counts: an edit box is read again on each one it sends.
            editor.command(m.id);
            return;
        default:
            return;
    }
}
