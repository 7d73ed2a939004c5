// The main game's input handler reaches the item rules for its NPCs and ground items.
#include "imbrel/session/itemactions.h"
#include "imbrel/session/mainhandler.h"

int32_t ScreenlessMainHandlerServices::currentNpcId() {
    return ItemActionManager::instance().currentNpcActorId();
}

void ScreenlessMainHandlerServices::openNpc(const CharInfo& info, int flag, int32_t actorId) {
    // The flag is cut to its low eight bits here, so 256 would arrive as 0.
    ItemActionManager::instance().openNpc(info, static_cast<uint8_t>(flag), actorId);
}

// Sets only the slot, row and column of place; groundId and count stay as the caller left them,
// and a false return leaves place untouched.
bool ScreenlessMainHandlerServices::findBagPlace(int32_t itemId, int32_t count, PickUpRecord& place) {
    const ItemActionManager& items = ItemActionManager::instance();
    int slot = 0, row = 0, column = 0;
    // The order matters: the free-place search runs only once the stack search has failed, so an
    // existing stack wins over a new place.
    if (!items.findStackSlot(itemId, count, slot, row, column) &&
        !items.findFreeBagPlace(itemId, slot, row, column))
        return false;
    place.slot = static_cast<uint8_t>(slot);
    place.row = static_cast<uint8_t>(row);
    place.column = static_cast<uint8_t>(column);
    return true;
}

void ScreenlessMainHandlerServices::requestPickUp(const PickUpRecord& record) {
    ItemActionManager::instance().requestPickUp(record);
}
