#pragma once
// What the item reply fuzz targets share: the item table and the product table of the run, loaded
// once from memory, and one input's run of the item rules over the target's stand-ins.
#include <cstring>
#include <utility>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/worldentry.h"
#include "world_fuzz.h"

// True when the item records load and the product text gives one recipe.
inline bool loadItemFuzzTables(std::vector<uint8_t> items, const char* products) {
    const bool loaded = loadFuzzTable("items", std::move(items), loadItemTable);
    return parseProductTable(products, std::strlen(products)) == 1 && loaded;
}

// The item services, reply windows, world entry and item world installed, the item rules and the
// player fresh for one input; everything put back, the player emptied, when it ends.
class ItemFuzzRun {
public:
    ItemFuzzRun(ItemServices& services, ItemReplyWindows& windows, WorldEntryLink& entry,
                ItemWorldLink& world) {
        PlayerData::instance().reset();
        ItemActionManager& items = ItemActionManager::instance();
        items.reset();
        items.clearHeldBagItem();
        items.setServices(&services);
        items.setReplyWindows(&windows);
        setWorldEntryLink(&entry);
        ItemWorldLink::install(&world);
    }
    ~ItemFuzzRun() {
        ItemWorldLink::install(nullptr);
        setWorldEntryLink(nullptr);
        ItemActionManager& items = ItemActionManager::instance();
        items.setServices(nullptr);
        items.setReplyWindows(nullptr);
        items.reset();
        items.clearHeldBagItem();
        PlayerData::instance().actor = nullptr;
        PlayerData::instance().reset();
        MessageNotifier::instance().reset();
    }
    ItemFuzzRun(const ItemFuzzRun&) = delete;
    ItemFuzzRun& operator=(const ItemFuzzRun&) = delete;
};
