#pragma once
// The main game of `zerath --local-test`: the player put on a map by the local test's map list in
// place of the server's world entry, no connection, and the program's end when the game ends.
#include <optional>

#include "imbrel/data/charinfo.h"
#include "imbrel/screen/mainscreen.h"

class KeySettings;
class MainWindowLink;
class PlayerData;
class TestLocalData;

// The local test's way into the main game: the player data's record takes the test's four values and
// its battle mode is loaded for it; the in-game windows are built once, then the scene (as after the
// select screen's start button); then the player's actor, which needs the scene, on the start map, and
// on `mapId`'s when one is given. False (with a line on standard error) when the player could not be
// made or put on the map; the game still runs.
bool enterLocalTest(MainWindowLink& windows, TestLocalData& maps, KeySettings& keys, PlayerData& player,
                    std::optional<int> mapId);

class LocalTestGameScreen : public MainGameScreen {
public:
    explicit LocalTestGameScreen(std::optional<int> mapId) : mapId_(mapId) {}
    void create() override;
    // The battle mode saved for the record it was loaded for (the windows' teardown clears the player
    // data), then a quit: there is no select screen to go back to.
    void finish() override;

private:
    std::optional<int> mapId_;
    CharInfo record_;
    InGameWindowsStart windows_;
};
