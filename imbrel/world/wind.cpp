/*
 * Keeps the current map's wind fronts in one table and moves them along z. A load empties the
 * table, reads a count and then one block of three numbers per front. Loading leaves position and
 * limit at zero, so reset must follow it to place the fronts before update moves them. Speed is
 * distance per update call, since no elapsed time enters the sum, and findNearest reads the
 * positions that the last update left.
 */
#include "imbrel/world/wind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imbrel/world/maptables.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"

Wind& Wind::instance() {
    static Wind wind;
    return wind;
}

bool Wind::load() {
    fronts_.clear();
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/wind%d.txt", currentMapId);
    Vantrel::DiskFile file(path, Vantrel::FILE_READ);
    Vantrel::ConfigScriptFile script;
    if (!file.isOpen() || !script.openMemory(file.data(), file.size())) {
        Tovask::writeErrorLog("map wind file(%s) error\n", path);
        return false;
    }
    uint32_t lines = static_cast<uint32_t>(std::count(file.data(), file.data() + file.size(), '\n'));
    return loadFrom(script, lines);
}

bool Wind::loadFrom(Vantrel::ConfigScriptFile& script, uint32_t lineCount) {
    fronts_.clear();
    int32_t count = 0;
    if (!script.readInt("WIND_COUNT", &count, sizeof count)) {
        Tovask::writeErrorLog("wind max load error\n");
        return false;
    }
    // A zero or negative count is a valid map without wind, and from here on the cast to unsigned
    // sees positive numbers only.
    if (count <= 0) return true;
    // Every front takes at least four lines, so a count past the file's lines is a broken header,
    // not a table worth allocating.
    if (static_cast<uint32_t>(count) > lineCount) {
        Tovask::writeErrorLog("wind max load error\n");
        return false;
    }
    fronts_.assign(static_cast<size_t>(count), WindFront{});
    for (WindFront& f : fronts_) {
        if (!script.readLine(nullptr, 0)) {
            Tovask::writeErrorLog("wind data load error\n");
            return false;
        }
        if (!script.readFloat("Speed", &f.speed, sizeof f.speed)) {
            Tovask::writeErrorLog("wind Speed load error\n");
            return false;
        }
        if (!script.readFloat("Init", &f.init, sizeof f.init)) {
            Tovask::writeErrorLog("wind Init load error\n");
            return false;
        }
        if (!script.readFloat("Delay", &f.delay, sizeof f.delay)) {
            Tovask::writeErrorLog("wind Delay load error\n");
            return false;
        }
        // The result is ignored, so a last front with no line after its fields still loads.
        script.readLine(nullptr, 0);
    }
    return true;
}

void Wind::reset(float originZ) {
    for (WindFront& f : fronts_) {
        f.position = originZ + f.init;
        f.limit = originZ + 1536.0f;
    }
}

void Wind::setLimit(float originZ) {
    for (WindFront& f : fronts_) f.limit = originZ + 1536.0f;
}

void Wind::update() {
    for (WindFront& f : fronts_) {
        f.position += f.speed;
        // With a limit of 2536, a front reaching 2540 with delay 1.5 goes back 3072, to -532.
        if (f.position > f.limit) f.position -= f.delay * 2048.0f;
    }
}

bool Wind::findNearest(float z, float& bound, float& speed) const {
    float best = bound;
    bool found = false;
    // The comparison is strict, so of two fronts equally near the earlier in the table wins.
    for (const WindFront& f : fronts_) {
        float d = f.position - z;
        if (std::fabs(d) < std::fabs(best)) {
            best = d;
            speed = f.speed;
            found = true;
        }
    }
    bound = best;
    return found;
}
