/*
 * Runs the local test mode: it reads map entries from a script file, makes a default player and
 * puts that player on a map with no server involved. TestLocalData holds the entries and decides
 * what happens, while changes to the game go through LocalTestWorld, so another world can stand
 * in. The entries must be loaded before createPlayer() or enterMap() can succeed, and
 * createPlayer() finishes by entering the start map. takeLocalTestOption() separately pulls the
 * mode's switch out of the program's arguments.
 */
#include "imbrel/session/testlocal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actormap.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/terrainmanager.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"

namespace {

constexpr int32_t LOCAL_PLAYER_ID = 1;

LocalTestWorld& gameLocalTestWorld() {
    static LocalTestWorld world;
    return world;
}

}  // namespace

bool LocalTestWorld::setMapAndTime(int mapId, uint32_t day, uint32_t second, uint32_t speed) {
    // The leading :: picks the global function; without it the member would call itself without
    // end.
    return ::setMapAndTime(mapId, day, second, speed);
}

bool LocalTestWorld::createPlayer(const CharInfo& record) {
    Actor* made =
        CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, record.data(), &registryActorWorld());
    // The old player is still untouched here, so a record that makes no actor leaves the current
    // one in place.
    if (!made) return false;
    made->rebuildParts();
    made->setId(LOCAL_PLAYER_ID);
    made->setType(Actor::TYPE_PLAYER);
    PlayerData& data = PlayerData::instance();
    if (Actor* old = localActor(data)) {
        // Detach comes before delete because the map must not be left holding a freed actor.
        ActorMap::detach(old);
        delete old;
    }
    data.actor = made;
    ActorManager::instance().showActor(made);
    return true;
}

bool LocalTestWorld::hasPlayer() const {
    return localActor(PlayerData::instance()) != nullptr;
}

void LocalTestWorld::placePlayer(float x, float z, int mapId) {
    Actor* own = localActor(PlayerData::instance());
    if (!own) return;
    own->setPosition(Vantrel::Vec3(x, 0.0f, z));
    own->info().setPosition(x, z);
    // Block key and cell index both derive from x and z, so they have to change together with the
    // position.
    own->setBlockKey(ActorMap::blockKey(x, z));
    own->setCellIndex(ActorMap::cellIndex(x, z));
    // The terrain has to be loaded before ground(), which replaces the provisional height of 0.
    TerrainManager::instance().firstInit(x, z, mapId);
    own->ground();
}

TestLocalData& TestLocalData::testlocal() {
    static TestLocalData data;
    // A static initializer runs once, so a failed load is not retried, and later calls do not
    // clear the entries again.
    static const bool loaded = data.load();
    (void)loaded;
    return data;
}

TestLocalData::TestLocalData(LocalTestWorld* world) : world_(world) {}

LocalTestWorld& TestLocalData::world() {
    return world_ ? *world_ : gameLocalTestWorld();
}

bool TestLocalData::load() {
    Vantrel::ConfigScriptFile script;
    if (!script.open(FILE_NAME)) {
        Tovask::debugTrace("testlocal data file error\n");
        return false;
    }
    return load(script);
}

bool TestLocalData::load(Vantrel::ConfigScriptFile& script) {
    entries_.clear();
    // current_ points into entries_, so it cannot outlive the clearing above.
    current_ = nullptr;
    if (!script.readInt("MAP_START_ID", &startMapId_, sizeof startMapId_)) {
        Tovask::writeErrorLog("MAP_START_ID data load error\n");
        return false;
    }
    int32_t count = 0;
    // The count only sizes what is read: a count no file of maps would hold is a broken file.
    if (!script.readInt("MAP_LOCAL_COUNT", &count, sizeof count) || count < 0 || count > MAX_ENTRIES) {
        Tovask::debugTrace("MAP_LOCAL_COUNT data load error\n");
        return false;
    }
    entries_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Skips the line in front of the entry. With the one skipped after each entry, two lines
        // separate neighbouring entries.
        if (!script.readLine(nullptr, 0)) return false;
        Entry entry;
        if (!script.readInt("MAP_ID", &entry.mapId, sizeof entry.mapId)) {
            Tovask::writeErrorLog("testlocal data load error\n");
            return false;
        }
        if (!script.readInt("MAP_DAY", &entry.day, sizeof entry.day)) {
            Tovask::writeErrorLog("MAP_DAY data load error\n");
            return false;
        }
        if (!script.readInt("MAP_SEC", &entry.second, sizeof entry.second)) {
            Tovask::writeErrorLog("MAP_SEC data load error\n");
            return false;
        }
        if (!script.readInt("MAP_SPEED", &entry.speed, sizeof entry.speed)) {
            Tovask::writeErrorLog("MAP_SPEED data load error\n");
            return false;
        }
        float place[2] = {0.0f, 0.0f};
        if (!script.readFloats("LOCATION", place, sizeof(float), 2)) {
            Tovask::writeErrorLog("LOCATION data load error\n");
            return false;
        }
        entry.x = place[0];
        entry.z = place[1];
        entries_.push_back(entry);
        // The closing line of the last entry may be the file's end.
        script.readLine(nullptr, 0);
    }
    return true;
}

void TestLocalData::putPlayerValues(CharInfo& record) {
    record.setGender(1);
    RecordBytes::putI16(record.data(), CharInfo::APPEARANCE_1, 1);
    RecordBytes::putI16(record.data(), CharInfo::APPEARANCE_2, 1);
    record.setCharacterClass(1);
}

CharInfo TestLocalData::defaultRecord() {
    CharInfo record;
    record.setName(PLAYER_NAME);
    putPlayerValues(record);
    return record;
}

bool TestLocalData::createPlayer() {
    const CharInfo record = defaultRecord();
    // This happens before the actor is made, so these values stay in the player data even when
    // creation fails.
    putPlayerValues(PlayerData::instance().info);
    if (!world().createPlayer(record)) {
        // Without an actor the map would be entered with nobody to place on it.
        Tovask::writeErrorLog("testlocal no actor for the default player\n");
        return false;
    }
    return enterMap(startMapId_);
}

// With the entry 0, 1, 43200, 16, (1200, 1500), enterMap(0) sets map 0 at day 1, second 43200 and
// speed 16, then places any player at x 1200, z 1500.
bool TestLocalData::enterMap(int mapId) {
    if (entries_.empty()) {
        Tovask::writeErrorLog("init local map data error\n");
        return false;
    }
    const Entry* found = nullptr;
    // When a map id is listed twice, the first entry wins.
    for (const Entry& e : entries_) {
        if (e.mapId == mapId) {
            found = &e;
            break;
        }
    }
    if (!found) {
        Tovask::writeErrorLog("init local map_local_now data error\n");
        return false;
    }
    current_ = found;
    if (!world().setMapAndTime(found->mapId, static_cast<uint32_t>(found->day),
                               static_cast<uint32_t>(found->second), static_cast<uint32_t>(found->speed)))
        return false;
    if (world().hasPlayer()) world().placePlayer(found->x, found->z, found->mapId);
    return true;
}

LocalTestOption takeLocalTestOption(std::vector<std::string>& args) {
    LocalTestOption option;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--local-test") continue;
        option.on = true;
        size_t taken = 1;
        // An empty word is ruled out first, since strtol would stop at its terminator and it would
        // pass as map 0.
        if (i + 1 < args.size() && !args[i + 1].empty()) {
            const std::string& word = args[i + 1];
            char* end = nullptr;
            // strtol sets errno on overflow but does not reset it on success, so an older error
            // would reject a good number.
            errno = 0;
            const long id = std::strtol(word.c_str(), &end, 10);
            // The whole word must be a number: "7" is taken as map 7, while "7b" stops at the b
            // and stays in the arguments.
            if (*end == '\0' && errno == 0 && id >= INT_MIN && id <= INT_MAX) {
                option.mapId = static_cast<int>(id);
                taken = 2;
            }
        }
        // From "zerath --local-test 7 x", i is 1 and taken is 2, which leaves "zerath x".
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + taken));
        // The erase shifted the later arguments, and only the first switch is handled; a second
        // one stays in the list.
        break;
    }
    return option;
}
