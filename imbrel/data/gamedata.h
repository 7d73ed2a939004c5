#pragma once
// Filling every game-data table during the loading screen: the loaders run on their own thread in a
// fixed order while the main thread only polls the loading flag.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "imbrel/data/textcommands.h"
#include "imbrel/data/usertable.h"
#include "tovask/tthread.h"

// Loaders of other subsystems that run between the tables, in their place of the order. Each is
// optional: an empty one is skipped. The base stats and text-command steps read their tables unless
// replaced.
struct GameDataSteps {
    std::function<bool(const std::string&)> curseFilter;                // "data/cursor/curse.txt"
    std::function<bool()> skillIcons;                                   // the skill window's icon list
    std::function<bool(const std::string&)> baseStats = loadUserTable;  // "data/script/users.scr"
    std::function<bool(const std::string&)> textCommands =
        loadTextCommandTable;           // "data/script/textcommand.zerath"
    std::function<void()> afterTables;  // effects, skins, sky, character lists
};

// Runs every table loader in load order on the calling thread; results are ignored, a missing file
// leaves its table empty.
void loadGameTables(const GameDataSteps& steps = {});

// Forgets every table loadGameTables fills, the base stats and text commands included, so a later
// load starts from nothing.
void clearGameTables();

// The loader thread of the loading screen. loading() turns false (release) once every table is
// filled, so a main thread that sees it false (acquire) also sees the filled tables.
class GameDataFill {
public:
    GameDataFill();
    ~GameDataFill();
    GameDataFill(const GameDataFill&) = delete;
    GameDataFill& operator=(const GameDataFill&) = delete;

    bool start(GameDataSteps steps = {});
    bool loading() const { return loading_.load(std::memory_order_acquire); }
    void join();
    // An exception that ended the loader early, caught there so that it does not end the process
    // unreported; read once loading() is false. The main thread rethrows it into its own handling.
    std::exception_ptr failure() const { return failure_; }

private:
    static uint32_t run(void* self);
    GameDataSteps steps_;
    std::atomic<bool> loading_{false};
    std::exception_ptr failure_;
    Tovask::Thread thread_;
};
