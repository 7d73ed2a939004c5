#pragma once
// The effects a map places in the world (a waterfall's mist, torches, a shrine's glow). The current
// map's list is read whenever the map changes; every frame each placed effect is switched on while the
// player is within range of it and the game clock is inside its daily window, and off otherwise. A
// switched-on effect is a looping instance this manager owns; switched off and on again it starts
// over. Main thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/effect/effectlists.h"
#include "imbrel/effect/xeffect.h"

namespace Platform {
class GfxDevice;
}

// What the map effects read of the world: the current map, the game clock and the terrain's view
// distance. The default reads the world's globals; tests install their own.
class MapEffectWorld {
public:
    virtual ~MapEffectWorld() = default;
    virtual int mapNumber();
    // The three-digit code the map's files are named with.
    virtual std::string mapCode();
    virtual uint32_t secondOfDay();
    virtual float viewDistance();

    static MapEffectWorld& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(MapEffectWorld* world);
};

struct MapEffectRecord : EffectLists::MapEffectLine {
    // Whether the record is switched on (its effect spawned, or tried when its template is unknown).
    bool active = false;
};

class MapXEffectManager {
public:
    static constexpr float MAX_RANGE_DISTANCE = 1000.0f;
    static constexpr float RANGE_FACTOR = 0.8f;

    static MapXEffectManager& instance();
    virtual ~MapXEffectManager() = default;

    // No map loaded, nothing placed: the next update reads the current map's list.
    void reset();
    void clear();
    // The current map's list; false (logged) when the map has none.
    bool load();
    void update(uint32_t now);
    void draw(Platform::GfxDevice* device) const;

    int mapNumber() const { return mapNumber_; }
    const std::vector<MapEffectRecord>& records() const { return records_; }
    const std::list<std::unique_ptr<MapXEffect>>& effects() const { return effects_; }
    // The switching range for a terrain view distance.
    static float switchRange(float viewDistance);

private:
    int mapNumber_ = -1;
    std::list<std::unique_ptr<MapXEffect>> effects_;
    std::vector<MapEffectRecord> records_;
};
