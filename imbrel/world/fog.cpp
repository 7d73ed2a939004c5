/*
 * Turns a map's fog file, the time of day, the view distance and the weather into the device's fog
 * states. Loading fills the table of 48 half-hour colours and sends the current one through
 * update. The distances go out separately through setDistance, which setFactors and
 * setPrecipitation also end in.
 */
#include "imbrel/world/fog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/stardome.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

void setFogRenderState(uint32_t state, uint32_t value) {
    // Without a device the state is skipped, while the object still keeps its values.
    if (Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice())
        device->setRenderState(state, value);
}

// Render states take 32-bit words, so a float travels as its bit pattern: 1.0 becomes 0x3F800000.
uint32_t fogFloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

Fog& Fog::instance() {
    static Fog fog;
    return fog;
}

bool Fog::load(uint32_t second, const StarDome& dome) {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/fog%d.txt", currentMapId);
    Vantrel::ConfigScriptFile script;
    if (!script.open(path)) {
        Tovask::writeErrorLog("fog data file error\n");
        return false;
    }
    return loadFrom(script, second, dome);
}

// The start and end factors read here reach the device only at the next setDistance; the colour is
// sent at once.
bool Fog::loadFrom(Vantrel::ConfigScriptFile& script, uint32_t second, const StarDome& dome) {
    int32_t fogData = 0;
    bool ok = script.readFloat("FOG_START", &startFactor_, sizeof startFactor_) && startFactor_ >= 0 &&
              startFactor_ <= 1;
    ok = ok && script.readFloat("FOG_END", &endFactor_, sizeof endFactor_) && endFactor_ >= 0 &&
         endFactor_ <= 1;
    ok = ok && script.readInt("FOG_DATA", &fogData, sizeof fogData);
    if (!ok) {
        Tovask::writeErrorLog("FOG_START fog data load error\n");
        return false;
    }
    if (fogData == 0) {
        // The horizon vertex at azimuth 0 and its neighbour on the ring above.
        for (int j = 0; j < 48; ++j) {
            uint32_t a = dome.colour(j, 36), b = dome.colour(j, 35), c = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                // Three parts of the first colour to one of the second, cut to a whole number: 200
                // and 100 give 175.
                float v = 0.75f * static_cast<float>((a >> shift) & 0xFF) +
                          0.25f * static_cast<float>((b >> shift) & 0xFF);
                c |= static_cast<uint32_t>(v) << shift;
            }
            colours_[j] = c;
        }
    } else {
        if (!script.readLine(nullptr, 0)) {
            Tovask::writeErrorLog("fog data load error\n");
            return false;
        }
        for (int j = 0; j < 48; ++j) {
            int hour = j / 2, minute = (j % 2) * 30;
            char key[8];
            // Slot 19 asks for the key "09:30".
            std::snprintf(key, sizeof key, "%d%d:%d%d", hour / 10, hour % 10, minute / 10, minute % 10);
            int32_t rgb[3] = {0, 0, 0};
            if (!script.readInts(key, rgb, sizeof(int32_t), 3)) {
                Tovask::writeErrorLog("fog data load error\n");
                return false;
            }
            colours_[j] = 0xFF000000u | (static_cast<uint32_t>(rgb[0] & 0xFF) << 16) |
                          (static_cast<uint32_t>(rgb[1] & 0xFF) << 8) | static_cast<uint32_t>(rgb[2] & 0xFF);
        }
    }
    update(second);
    return true;
}

void Fog::update(uint32_t second) {
    DaySlot d = daySlotOf(second);
    currentColour_ = 0xFF000000u | blendArgb(colours_[d.slot], colours_[d.next], d.fraction);
    setFogRenderState(Platform::RS_FOGCOLOR, currentColour_);
}

void Fog::setDistance(float d) {
    viewDistance_ = d;
    float s = startFactor_, e = endFactor_;
    if (d < 1000.0f) {
        // Short views pull both ends outwards so the near ground is not fogged solid.
        float k = 1.0f - d * 0.001f;
        // At distance 400, k is 0.6 and a start factor of 0.5 becomes 0.8, so fog starts at 320
        // instead of 200 (multiplier 1).
        s = startFactor_ + k * (1.0f - startFactor_);
        e = endFactor_ + k * (1.0f - endFactor_);
    }
    fogStart_ = d * startMultiplier_ * std::min(s, 1.0f);
    fogEnd_ = d * std::min(e, 1.0f);
    setFogRenderState(Platform::RS_FOGVERTEXMODE, Platform::FOG_LINEAR);
    setFogRenderState(Platform::RS_RANGEFOGENABLE, 1);
    // fogStart_ itself stays without the reduction, since setPrecipitation computes from it and
    // repeated calls would otherwise add up.
    appliedStart_ = fogStart_ - (indoorMap ? 0.0f : precipitationReduction_);
    setFogRenderState(Platform::RS_FOGSTART, fogFloatBits(appliedStart_));
    setFogRenderState(Platform::RS_FOGEND, fogFloatBits(fogEnd_));
}

void Fog::setPrecipitation(float level) {
    // Rain and snow share this one value, so the last call wins. With a start of 1000, level 0.5
    // takes off 700; from about 0.71 on the whole start is taken off and fog begins at the eye.
    precipitationReduction_ = std::min(level * fogStart_ * 1.4f, fogStart_);
    setDistance(viewDistance_);
}

void Fog::setFactors(float start, float end) {
    startFactor_ = start;
    endFactor_ = end;
    setDistance(viewDistance_);
}
