#pragma once
// Gust fronts: lines of constant z that travel across the map each world tick and jump back by a
// per-front distance once past the terrain window's limit. Swaying layers ask for the nearest front.
// The table comes from data/sky/map/wind<map>.txt. Main thread only.
#include <cstdint>
#include <vector>

namespace Vantrel {
class ConfigScriptFile;
}

struct WindFront {
    float position = 0;
    float speed = 0;
    float limit = 0;
    float init = 0;
    float delay = 0;
};

class Wind {
public:
    static Wind& instance();

    // The file of `currentMapId`.
    bool load();
    // The same over an open script; `lineCount` is the number of lines in the file (a count above
    // it is refused before anything is allocated).
    bool loadFrom(Vantrel::ConfigScriptFile& script, uint32_t lineCount);
    void reset(float originZ);
    void setLimit(float originZ);
    void update();
    // The front nearest to z within |bound|: best becomes its signed distance (position - z) and
    // speed its speed. Unchanged when none is found.
    bool findNearest(float z, float& bound, float& speed) const;

    const WindFront* fronts() const { return fronts_.data(); }
    int count() const { return static_cast<int>(fronts_.size()); }

private:
    std::vector<WindFront> fronts_;
};
