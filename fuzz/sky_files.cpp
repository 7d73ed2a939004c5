// The sky's files over arbitrary bytes: the first byte picks the reader (wind, star dome, fog, placed
// lamps, material table, light table, cloud colours, cloud patterns, lens flare).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/clouddome.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/stardome.h"
#include "imbrel/world/wind.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"

// Loads the bytes after the first into one reader, then drives the result through updates and
// lookups, aborting where a count or a distance leaves its range. The material and light tables
// take the text through a DiskFile of their own; the other cases share the script opened at the
// top. The material table is called without an object, while the other readers are locals of their
// case and end with it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const uint8_t* text = input + 1;
    uint32_t length = static_cast<uint32_t>(size - 1);
    // The wind and lamp loaders get this as their limit, and the checks below hold them to it. It
    // counts newlines, so a last line without one adds nothing.
    uint32_t lines = static_cast<uint32_t>(std::count(text, text + length, '\n'));
    Vantrel::ConfigScriptFile script;
    script.openMemory(text, length);
    switch (input[0] % 9) {
        case 6: {
            StarDome dome;
            CloudDome clouds(nullptr, dome);
            clouds.loadColours(script);
            break;
        }
        case 7: {
            // The divisor of one of the clock speeds, from the text's length.
            static const int divisors[] = {48, 24, 16, 12, 8, 6, 4, 3, 2, 1};
            StarDome dome;
            CloudDome clouds(nullptr, dome);
            // The index stays within the ten entries whatever the length. A text of 23 bytes takes
            // entry 3, so e is 12 and the two pattern lists must hold 120 and 240.
            int e = divisors[length % 10];
            if (clouds.loadPatterns(script, e)) {
                if (clouds.patterns(0).size() != size_t(e) * 10 ||
                    clouds.patterns(1).size() != size_t(e) * 20)
                    std::abort();
                clouds.showPictures(length, length * 7);
            }
            break;
        }
        case 8: {
            LensFlare flare;
            if (flare.loadScript(script)) {
                // Written as !(x > 0) so that a NaN border aborts as well as a zero or negative
                // one.
                if (flare.spotCount() > LensFlare::MAX_SPOTS || !(flare.intensityBorder() > 0)) std::abort();
                flare.drawSpots(-100, 50);
            }
            break;
        }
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
            // The 0.001 margin absorbs float rounding; beyond it the reduction must not pull the
            // fog's start below zero.
            if (fog.fogStart() - fog.precipitationReduction() < -0.001f) std::abort();
            break;
        }
        // Only remainder 0 lands here, since 1 to 8 have their own cases: first bytes 0, 9, 18 and
        // so on.
        default: {
            Wind wind;
            wind.loadFrom(script, lines);
            // A negative count becomes a huge unsigned number in the cast and aborts too.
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
