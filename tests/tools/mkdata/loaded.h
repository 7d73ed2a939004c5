#pragma once
// The demo set loaded once through the client's own readers from its packed archive, with every
// debug-trace line, data-log line and error.log line the loaders wrote on the way.
#include <cstdint>
#include <string>
#include <vector>

namespace demoset {

// The select block's window of map 0 as the terrain loaded it.
struct MapZeroWindow {
    int blocks = 0;  // of 25
    float slotGround = 0.0f;
    int texturesInUse = 0;
    int texturesLoaded = 0;
};

// The effect data after the effect step.
struct LoadedEffects {
    size_t meshes = 0;
    size_t templates = 0;
    std::vector<std::string> problems;  // a main-road id without its template, texture or mesh
};

struct Loaded {
    std::vector<std::string> trace;    // debug trace
    std::vector<std::string> dataLog;  // lines of the "data" log source
    std::string errorLog;              // what the loaders appended to error.log
    MapZeroWindow mapZero;
    LoadedEffects effects;
};

// Every template the main road spawns: appearing, spawning, dying, levelling, markers, potions, the
// select scene, the recall and the set auras.
const std::vector<int32_t>& mainRoadEffectIds();

// Tables, item meshes and character lists, as the loading screen's thread fills them.
const Loaded& loaded();

// Trace lines that report a failure (missing file, refused resource).
std::vector<std::string> failureLines(const std::vector<std::string>& trace);

}  // namespace demoset
