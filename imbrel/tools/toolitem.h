#pragma once
// The item graphics editor (dialog 120 "Graphic Item"): for each item id a display record (default
// scale, the hand that holds it, the offset, per-axis scale and Euler angles its model is placed
// with in the item windows), read from the working folder's "data/item/items_extra.zerath". The
// developer walks, adds, deletes and regroups the records by item kind; the current item is shown in
// the inventory's first bag slot. Nothing is written: "Save" has no action.
//
// The preview overwrites bag slot 0 of the player's data: the slot is kept when the dialog opens and
// put back when it closes (a server change to that slot meanwhile is lost; a developer tool).
#include <memory>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/tools/itemrecords.h"
#include "platform/tooldialog/tooldialog.h"

class ToolServices;

class GraphicItemEditor {
public:
    enum : int {
        DIALOG = 120,
        INDEX = 1092,
        ITEM_ID = 1093,
        FIND = 1111,
        NAME = 1112,
        SKIN = 1113,
        TEXTURE = 1114,
        WIDTH = 1115,
        HEIGHT = 1116,
        GRAB_SITE = 1117,
        DEFAULT_SCALE = 1118,
        SCALE_X_DOWN = 1119,
        SCALE_X_UP = 1120,
        SCALE_Y_DOWN = 1121,
        SCALE_Y_UP = 1122,
        SCALE_Z_DOWN = 1123,
        SCALE_Z_UP = 1124,
        SCALE_X = 1125,
        SCALE_Y = 1126,
        SCALE_Z = 1127,
        OFFSET_X_DOWN = 1128,
        OFFSET_X_UP = 1129,
        OFFSET_Y_DOWN = 1130,
        OFFSET_Y_UP = 1131,
        OFFSET_X = 1132,
        OFFSET_Y = 1133,
        EULER_X_DOWN = 1134,
        EULER_X_UP = 1135,
        EULER_Y_DOWN = 1136,
        EULER_Y_UP = 1137,
        EULER_Z_DOWN = 1138,
        EULER_Z_UP = 1139,
        EULER_X = 1140,
        EULER_Y = 1141,
        EULER_Z = 1142,
        NEW = 1143,
        DELETE = 1144,
        PREVIOUS = 1145,
        NEXT = 1146,
        HOME = 1147,
        END = 1148,
        FIND_2 = 1149,
        COMBO = 1150,
        COMBO_EDIT = 1151,
        SAVE = 1152,
        CLOSE = 2,
    };
    static constexpr const char* FILE_NAME = "data/item/items_extra.zerath";
    static constexpr uint32_t BEEP_SOUND = 862010101;

    // A kind button: its control, its text (UTF-8) and the item kind it groups.
    struct KindButton {
        int id;
        const char* text;
        int kind;
    };
    static const std::vector<KindButton>& kindButtons();

    static GraphicItemEditor& instance();

    // The folder the file is read from and the skin folders searched in ("." the working folder).
    void setRoot(std::string root) { root_ = std::move(root); }

    // Dialog 120's opening: keeps bag slot 0, scans the files, loads the records (a missing file gives
    // one empty record), opens the inventory and drops the item held on the mouse.
    void open(Platform::ToolDialog& dialog, ToolServices* services);
    // Its destruction: bag slot 0 as it was at the opening.
    void close();
    // A command of the dialog's control `id`, whatever its notification.
    void command(int id);

    bool loadFile();
    void goTo(int index);
    void store(int index);
    void newRecord();
    void deleteRecord();
    void next();
    void previous();
    void first();
    void last();
    void groupByKind(int kind);
    void showRecord();
    void applyDefaultScale();
    void refreshPreview();
    bool registerStaticSkin();
    void scanFiles();
    void resetFields();

    const std::vector<ItemDisplayRecord>& records() const { return records_; }
    // What is being edited: the index, the item id and the ten values, in the record's form.
    const ItemDisplayRecord& current() const { return current_; }
    const std::string& itemName() const { return itemName_; }
    int32_t skinNumber() const { return skinNumber_; }
    int32_t textureNumber() const { return textureNumber_; }
    const ItemSkinFiles& skinFiles() const { return skinFiles_; }

private:
    GraphicItemEditor() = default;
    const ItemDisplayRecord* findRecord(int index) const;
    ItemDisplayRecord* findRecord(int index);
    const ItemDisplayRecord* findByItem(int32_t itemId) const;
    void takeValues(const ItemDisplayRecord& from);
    // A refusal: the interface beep (when asked) and a message box captioned "알림".
    void refuse(const char* utf8, bool beep);
    void showIndex();
    void refreshInventory();

    std::string root_ = ".";
    std::vector<ItemDisplayRecord> records_;
    ItemDisplayRecord current_;
    std::string itemName_;  // CP949
    int32_t skinNumber_ = 0, textureNumber_ = 0, cellWidth_ = 1, cellHeight_ = 1;
    Platform::ToolDialog* dialog_ = nullptr;
    ToolServices* services_ = nullptr;
    ItemSkinFiles skinFiles_;
    ItemSlot keptSlot_{};
    bool slotKept_ = false;
};

// The dispatcher's kind 1.
class ToolItem {
public:
    static ToolItem& instance();
    virtual ~ToolItem() = default;

    // Builds dialog 120, attaches it and sends it TOOL_INIT.
    std::unique_ptr<Platform::ToolDialog> createDialog(ToolServices& services);
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);
    Platform::ToolDialog* dialog() const { return dialog_; }

private:
    ToolItem() = default;

    Platform::ToolDialog* dialog_ = nullptr;
    ToolServices* services_ = nullptr;
};
