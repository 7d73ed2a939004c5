/*
 * Holds the process-wide hooks through which the tables reach other parts of the game; the two
 * pointers are not owned, so an installed object must outlive its installation.
 */
#include "imbrel/data/tablehooks.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<ItemSkinRegistry*> skinRegistry{nullptr};
std::atomic<const TextCommandRecords*> textCommands{nullptr};

struct ServerSource {
    std::mutex lock;
    std::function<int32_t()> source;
};

ServerSource& serverSource() {
    static ServerSource s;
    return s;
}

}  // namespace

void setItemSkinRegistry(ItemSkinRegistry* registry) {
    skinRegistry.store(registry);
}
ItemSkinRegistry* itemSkinRegistry() {
    return skinRegistry.load();
}

void setGameServerNumberSource(std::function<int32_t()> source) {
    std::lock_guard<std::mutex> hold(serverSource().lock);
    serverSource().source = std::move(source);
}

int32_t gameServerNumber() {
    // Copied under the lock and called outside it, so a slow source holds up nobody and may safely
    // replace itself.
    std::function<int32_t()> source;
    {
        std::lock_guard<std::mutex> hold(serverSource().lock);
        source = serverSource().source;
    }
    return source ? source() : 0;
}

void setTextCommandRecords(const TextCommandRecords* records) {
    textCommands.store(records);
}
const TextCommandRecords* textCommandRecords() {
    return textCommands.load();
}
