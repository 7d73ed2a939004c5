/*
 * Keeps the current map's placed effects and a live instance for those switched on. update drives
 * it all: it reloads the list on a map change, switches records by distance and hour, then steps
 * the instances and erases the ended ones. An instance knows its record only by index, so records
 * and instances are cleared together.
 */
#include "imbrel/effect/mapeffects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/terrainmanager.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"

namespace {

MapEffectWorld* installedMapEffectWorld = nullptr;

}  // namespace

int MapEffectWorld::mapNumber() {
    return currentMapId;
}

std::string MapEffectWorld::mapCode() {
    // The length is bounded by the array, so a code that fills it without a terminator is not read
    // past the end.
    return std::string(currentMapCode, strnlen(currentMapCode, sizeof(currentMapCode)));
}

uint32_t MapEffectWorld::secondOfDay() {
    return gameClock.second_;
}

float MapEffectWorld::viewDistance() {
    return TerrainManager::instance().viewDistance();
}

MapEffectWorld& MapEffectWorld::current() {
    static MapEffectWorld fallback;
    return installedMapEffectWorld ? *installedMapEffectWorld : fallback;
}

// Only the pointer is kept, so a replacement has to be uninstalled before it is destroyed.
void MapEffectWorld::install(MapEffectWorld* world) {
    installedMapEffectWorld = world;
}

MapXEffectManager& MapXEffectManager::instance() {
    static MapXEffectManager manager;
    return manager;
}

void MapXEffectManager::reset() {
    mapNumber_ = -1;
    clear();
}

void MapXEffectManager::clear() {
    effects_.clear();
    records_.clear();
}

bool MapXEffectManager::load() {
    char path[30];
    std::snprintf(path, sizeof(path), EffectLists::MAP_EFFECT_FORMAT,
                  MapEffectWorld::current().mapCode().c_str());
    std::vector<unsigned char> bytes;
    if (!Vantrel::CVFSManager::instance().readVector(path, bytes)) {
        Tovask::debugTrace("cannot find file %s\n", path);
        return false;
    }
    // Appends to the records, so the list must be cleared first, as update does; otherwise each
    // effect would be placed twice.
    for (const EffectLists::MapEffectLine& l :
         EffectLists::parseMapEffects(bytes.data(), bytes.size(), path)) {
        MapEffectRecord r;
        // Assigns the line's part alone, leaving the record switched off.
        static_cast<EffectLists::MapEffectLine&>(r) = l;
        records_.push_back(r);
    }
    return true;
}

float MapXEffectManager::switchRange(float viewDistance) {
    // A view distance of 500 gives 400; one of 5000 is capped at 1000 and gives 800.
    return std::min(viewDistance, MAX_RANGE_DISTANCE) * RANGE_FACTOR;
}

void MapXEffectManager::update(uint32_t now) {
    MapEffectWorld& world = MapEffectWorld::current();
    const int map = world.mapNumber();
    if (map != mapNumber_) {
        clear();
        // Stored before load, so a map without a list is not looked for again every frame.
        mapNumber_ = map;
        load();
    }
    Vantrel::Vec3 player;
    if (!EffectScene::current().localPlayerPosition(player)) player.set(0.0f, 0.0f, 0.0f);
    const uint32_t second = world.secondOfDay();
    // Second 45000 becomes hour 12, minute 30.
    const uint32_t hour = second / 3600, minute = (second % 3600) / 60;
    const float range = switchRange(world.viewDistance());
    const float rangeSquared = range * range;
    for (size_t i = 0; i < records_.size(); ++i) {
        MapEffectRecord& r = records_[i];
        const float dx = r.position.x - player.x, dz = r.position.z - player.z;
        // Distance is measured on the ground plane, so height does not count.
        if (dx * dx + dz * dz < rangeSquared && EffectLists::mapEffectShownAt(r, hour, minute)) {
            if (r.active) continue;
            // An unknown template keeps the record switched on without an effect, so it is not
            // tried again every frame.
            r.active = true;
            auto effect = std::make_unique<MapXEffect>();
            if (!effect->init(static_cast<uint32_t>(r.templateId), r.position, Vantrel::Quaternion(), 0, true,
                              r.scale, now))
                continue;
            // The index stays right because records are neither removed nor reordered until clear
            // empties both lists.
            effect->mapIndex = static_cast<int>(i);
            effects_.push_back(std::move(effect));
        } else if (r.active) {
            r.active = false;
            for (auto& e : effects_)
                if (e->mapIndex == static_cast<int>(i)) e->alive = false;
        }
    }
    // Runs after the switching, so an effect placed above gets its first step in this same frame.
    for (auto it = effects_.begin(); it != effects_.end();) {
        (*it)->update(now, rangeSquared);
        if ((*it)->alive)
            ++it;
        else
            it = effects_.erase(it);
    }
}

void MapXEffectManager::draw(Platform::GfxDevice* device) const {
    for (const auto& e : effects_) e->draw(device);
}
