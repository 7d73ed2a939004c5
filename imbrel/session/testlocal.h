#pragma once
// The local test mode: a default player character on a map without a server. The maps it knows, with
// their calendar day, second of the day, clock speed and start place, come from the archive's
// "data/test_local.txt":
//
//   MAP_START_ID     0
//   MAP_LOCAL_COUNT  1
//   # one skipped line before each entry
//   MAP_ID           0
//   MAP_DAY          1
//   MAP_SEC          43200
//   MAP_SPEED        16
//   LOCATION         1200.0, 1500.0
//   # and one after it
//
// `zerath --local-test [map id]` enters the main game this way (the game loop's local test).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CharInfo;

namespace Vantrel {
class ConfigScriptFile;
}

// What the local test does to the world; the game's own by default (tests give fakes).
class LocalTestWorld {
public:
    virtual ~LocalTestWorld() = default;
    virtual bool setMapAndTime(int mapId, uint32_t day, uint32_t second, uint32_t speed);
    // Makes the local player's actor from `record` (id 1, type 1, parts built), links it in the player
    // data and shows it; false when the record makes no actor.
    virtual bool createPlayer(const CharInfo& record);
    virtual bool hasPlayer() const;
    // The player at (x, 0, z) with its cell index, the terrain around it loaded on `mapId`, then the
    // player on the ground there.
    virtual void placePlayer(float x, float z, int mapId);
};

class TestLocalData {
public:
    static constexpr const char* FILE_NAME = "data/test_local.txt";
    // A count past this is taken for a broken file, not an allocation to make.
    static constexpr int MAX_ENTRIES = 1000;
    // The character's name and the four values (gender, the two looks, the class) the record carries.
    static constexpr const char* PLAYER_NAME = "wibbo";

    struct Entry {
        int32_t mapId = 0;
        int32_t day = 0;
        int32_t second = 0;
        int32_t speed = 0;
        float x = 0.0f;
        float z = 0.0f;
    };

    // The program's, loaded from the archive on first use.
    static TestLocalData& testlocal();
    TestLocalData(const TestLocalData&) = delete;
    TestLocalData& operator=(const TestLocalData&) = delete;
    // Empty; nothing loaded (tests build their own).
    explicit TestLocalData(LocalTestWorld* world = nullptr);

    // Reads the archive's file. False, with its line in the error log or the debug trace, on the first
    // missing key; the entries read whole until then stay and are the only ones searched.
    bool load();
    // The same over an open script (tests).
    bool load(Vantrel::ConfigScriptFile& script);
    // The default record: a player named "wibbo" with gender, both looks and the class 1; the player
    // data's own copy gets the four values (not the name). Then the actor, then the start map.
    bool createPlayer();
    // The entry's map, day and clock current, and the player (when there is one) on its start place.
    bool enterMap(int mapId);

    static CharInfo defaultRecord();
    // Gender, both looks and the class set to 1.
    static void putPlayerValues(CharInfo& record);
    int32_t startMapId() const { return startMapId_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // The entry enterMap made current; null before.
    const Entry* current() const { return current_; }

private:
    LocalTestWorld& world();

    LocalTestWorld* world_;
    int32_t startMapId_ = 0;
    std::vector<Entry> entries_;
    const Entry* current_ = nullptr;
};

// "--local-test", with a map id when the next argument is a whole number, taken off the program's
// arguments before the rest is compared with the developer pass phrase.
struct LocalTestOption {
    bool on = false;
    std::optional<int> mapId;
};
LocalTestOption takeLocalTestOption(std::vector<std::string>& args);
