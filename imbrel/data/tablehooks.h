#pragma once
// Narrow interfaces to the parts of the game the tables feed or depend on and that are built
// elsewhere. Each has a do-nothing default until its owner installs the real one; tests install fakes.
#include <cstdint>
#include <functional>

// The character data table: the item table tells it which armour skin and texture each wearable
// item has. Default: nothing is registered.
class ItemSkinRegistry {
public:
    virtual ~ItemSkinRegistry() = default;
    virtual bool registerItemSkin(int32_t itemId, int32_t skin, int32_t texture, int speciesBase,
                                  int slotKind) = 0;
};
void setItemSkinRegistry(ItemSkinRegistry* registry);
ItemSkinRegistry* itemSkinRegistry();

// The game server the player chose (the session state); the chivalry table keeps only its records.
// Default: server 0.
void setGameServerNumberSource(std::function<int32_t()> source);
int32_t gameServerNumber();

// The text-command table: walks its 52-byte records in command-number order until the visitor
// returns false. Default: no table.
class TextCommandRecords {
public:
    virtual ~TextCommandRecords() = default;
    // False when the table does not exist.
    virtual bool forEachInIdOrder(const std::function<bool(const uint8_t* record)>& visit) const = 0;
};
void setTextCommandRecords(const TextCommandRecords* records);
const TextCommandRecords* textCommandRecords();
