// The sky's files over arbitrary bytes: the first byte picks the reader (wind, star dome, fog, placed
// lamps, material table, light table).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/fog.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/stardome.h"
#include "imbrel/world/wind.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const uint8_t* text = input + 1;
    uint32_t length = static_cast<uint32_t>(size - 1);
    uint32_t lines = static_cast<uint32_t>(std::count(text, text + length, '\n'));
    Vantrel::ConfigScriptFile script;
    script.openMemory(text, length);
    switch (input[0] % 6) {
        case 4: {
            Vantrel::DiskFile file;
            file.openMemory(text, length, Vantrel::FILE_READ);
            SkyMaterialTable::loadTable(file, "material");
            SkyMaterialTable::update(86400);
            break;
        }
        case 5: {
            Vantrel::DiskFile file;
            file.openMemory(text, length, Vantrel::FILE_READ);
            LightMapManager lights;
            bool missing = false;
            lights.loadColourTables(file, "light", missing);
            lights.update(86400);
            break;
        }
        case 3: {
            LightMapManager lights;
            lights.loadPointLights(script, lines);
            if (lights.mapLights().size() > lines) std::abort();
            lights.selectLights(Vantrel::Vec3(0, 0, 0), 1000);
            lights.update(86400);
            lights.flicker();
            float angle = 0;
            lights.findNearestLight(0, 0, angle);
            break;
        }
        case 1: {
            StarDome dome;
            dome.loadFrom(script, 86400);
            break;
        }
        case 2: {
            StarDome dome;
            Fog fog;
            fog.loadFrom(script, 86400, dome);
            fog.setDistance(600);
            fog.setRainLevel(1);
            if (fog.fogStart() - fog.precipitationReduction() < -0.001f) std::abort();
            break;
        }
        default: {
            Wind wind;
            wind.loadFrom(script, lines);
            if (static_cast<uint32_t>(wind.count()) > lines) std::abort();
            wind.reset(0);
            wind.update();
            float best = 100, speed = 0;
            wind.findNearest(0, best, speed);
            break;
        }
    }
    return 0;
}
