/*
 * Publishes one process-wide GameWindows pointer through an atomic, so a swap is seen whole.
 */
#include "imbrel/screen/gamewindows.h"

#include <atomic>

namespace {
std::atomic<GameWindows*> installedGameWindows{nullptr};
}  // namespace

GameWindows* GameWindows::current() {
    return installedGameWindows.load();
}

void GameWindows::install(GameWindows* windows) {
    installedGameWindows.store(windows);
}
