/*
 * Blends neighbouring entries of 48-slot day tables into the scene's light and ambient colours,
 * and shares five point lights among the map's lamps. init fills the tables and the lamp list,
 * selectLights gives nearby lamps a point light, update colours and switches them by the night
 * factor, and flicker varies their radius. slotLights_ ties these together: per point light it
 * holds an index into mapLights_, or -1 when unused. selectLights leaves the switching on to
 * update and sets forced_ to request it, so an update has to follow. Slot editing and saving work
 * on the tables, not on the blended values.
 */
#include "imbrel/world/lightmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/stardome.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vgroup.h"

using Vantrel::GColor;
using Vantrel::GColor32;

namespace {

// Half heights of the flicker waves, in the order flicker() plays them. Entry 10 moves
// flickerValue_ through 10, 20, 10, 0 in four calls before the next entry starts.
constexpr float LAMP_FLICKER_STEPS[20] = {5, 2, 10, 8, 15, 5, 3, 4, 10, 5, 10, 8, 6, 7, 4, 2, 4, 15, 5, 8};

// The table's blocks in file order, with the message a short read of each writes.
struct LightTableBlock {
    uint32_t offset, size;
    const char* readMessage;
    const char* writeMessage;
};
// The blocks adjoin and add up to TABLE_SIZE: 2304 bytes are 48 slots of three 16-byte colours, 48
// bytes are one flag per slot, and 192 bytes are one 4-byte value per slot. Loading and saving
// both walk this list, so a changed offset must also change in the loops that use the table
// buffer.
constexpr LightTableBlock LIGHT_TABLE_BLOCKS[7] = {
    {0, 2304, "file(%s) read error - sun color\n", "file(%s) write error - sun color\n"},
    {2304, 48, "file(%s) read error - sun color off\n", "file(%s) write error - sun color off\n"},
    {2352, 2304, "file(%s) read error - charactor color\n", "file(%s) write error - charactor color\n"},
    {4656, 48, "file(%s) read error - charactor color off\n", "file(%s) write error - charactor color off\n"},
    {4704, 192, "file(%s) read error - ambient color\n", "file(%s) write error - ambient color\n"},
    {4896, 192, "file(%s) read error - ambient color\n", "file(%s) write error - ambient color\n"},
    {5088, 192, "file(%s) read error - ambient color\n", "file(%s) write error - ambient color\n"},
};

// Without a device the state is dropped silently; nothing here sends it again later.
void setLightRenderState(uint32_t state, uint32_t value) {
    if (Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice())
        device->setRenderState(state, value);
}

// A colour takes 16 bytes, four floats in the order r, g, b, a; putLightColour writes the same
// layout.
GColor readLightColour(const uint8_t* p, size_t offset) {
    return GColor(RecordBytes::f32(p, offset), RecordBytes::f32(p, offset + 4),
                  RecordBytes::f32(p, offset + 8), RecordBytes::f32(p, offset + 12));
}

void putLightColour(uint8_t* p, size_t offset, const GColor& c) {
    RecordBytes::putF32(p, offset, c.r);
    RecordBytes::putF32(p, offset + 4, c.g);
    RecordBytes::putF32(p, offset + 8, c.b);
    RecordBytes::putF32(p, offset + 12, c.a);
}

// Alpha is not blended: out keeps the one it already had.
void blendLightColour(GColor& out, const GColor& a, const GColor& b, float t) {
    out.r = blendSlots(a.r, b.r, t);
    out.g = blendSlots(a.g, b.g, t);
    out.b = blendSlots(a.b, b.b, t);
}

// The factor dims the three colour parts while alpha stays 1, so a factor of 0 turns the lamp
// black without disabling it.
void setLampColours(Vantrel::GLight* light, const MapLight& m, float f) {
    light->light_.ambient.set(m.ambient[0] * f, m.ambient[1] * f, m.ambient[2] * f, 1.0f);
    light->light_.diffuse.set(m.diffuse[0] * f, m.diffuse[1] * f, m.diffuse[2] * f, 1.0f);
    light->light_.specular.set(m.specular[0] * f, m.specular[1] * f, m.specular[2] * f, 1.0f);
}

}  // namespace

LightMapManager& LightMapManager::instance() {
    static LightMapManager manager;
    return manager;
}

// The manager takes its own reference on the group, which the destructor gives back. Every light
// starts disabled and waits for update to switch it on.
LightMapManager::LightMapManager() {
    group_ = new Vantrel::GGroup();
    group_->ref();
    sun_ = new Vantrel::GDirectionalLight();
    character_ = new Vantrel::GPositionalLight();
    character_->setFalloff(1.0f);
    group_->addChild(sun_);
    group_->addChild(character_);
    sun_->setEnabled(false);
    character_->setEnabled(false);
    for (auto*& p : points_) {
        p = new Vantrel::GPositionalLight();
        p->setFalloff(1.0f);
        p->setEnabled(false);
        group_->addChild(p);
    }
    // Puts the last selection so far away that the first selectLights call cannot pass for a small
    // move.
    for (float& v : lastSelect_) v = -FLT_MAX;
    for (GColor32& a : ambient_) a = GColor32(0xFF000000u);
}

LightMapManager::~LightMapManager() {
    // A scene that still holds the group keeps it (and the lights) alive; otherwise it goes, and
    // takes the lights with it.
    group_->unref();
    // Relies on unref not deleting the group itself, as the count is read from the group
    // afterwards.
    if (group_->getRefCount() == 0) delete group_;
}

// Drops the next slot and the fraction, so the editor functions touch the slot being blended from.
int LightMapManager::slotIndex(uint32_t second) {
    return daySlotOf(second).slot;
}

// Reports an absent file through `missing`, apart from a short one, because init replaces the
// first with a plain day and fails on the second. The whole file goes into a local buffer before a
// member is written, so a short read leaves the earlier tables intact.
bool LightMapManager::loadColourTables(Vantrel::File& file, const char* path, bool& missing) {
    missing = !file.isOpen();
    if (missing) {
        Tovask::writeErrorLog("cannot find file %s\n", path);
        return false;
    }
    uint8_t table[TABLE_SIZE];
    for (const LightTableBlock& block : LIGHT_TABLE_BLOCKS) {
        if (!file.read(table + block.offset, block.size)) {
            Tovask::writeErrorLog(block.readMessage, path);
            return false;
        }
    }
    // Colour i of slot s lies at 48 * s + 16 * i within its block: slot 2, colour 1 is at 112 for
    // the sun and at 2352 + 112 = 2464 for the character. Colours 0, 1 and 2 are ambient, diffuse
    // and specular, as update assigns them.
    for (int s = 0; s < SLOTS; ++s) {
        for (int i = 0; i < 3; ++i) {
            sunColours_[s][i] = readLightColour(table, 0 + 48 * s + 16 * i);
            characterColours_[s][i] = readLightColour(table, 2352 + 48 * s + 16 * i);
        }
        sunOff_[s] = table[2304 + s];
        characterOff_[s] = table[4656 + s];
        characterRange_[s] = RecordBytes::f32(table, 4704 + 4 * s);
        nightFactor_[s] = RecordBytes::f32(table, 4896 + 4 * s);
        ambient_[s] = GColor32(RecordBytes::u32(table, 5088 + 4 * s));
    }
    return true;
}

bool LightMapManager::init(uint32_t second, uint8_t brightness) {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/light%d.bin", currentMapId);
    Vantrel::DiskFile table(path, Vantrel::FILE_READ);
    bool missing = false;
    if (!loadColourTables(table, path, missing)) {
        if (!missing) return false;
        // A map without its table gets a plain day: dark at midnight, 0.96 at noon.
        for (int s = 0; s < SLOTS; ++s) {
            // Rises by 0.04 a slot up to slot 24 and falls again after it: slots 12 and 36 both
            // give 0.48, slot 47 gives 0.04. The night factor is the complement, so at slots 23 to
            // 25 it is below the 0.1 at which update lights the lamps.
            float v = s <= 24 ? 0.04f * static_cast<float>(s) : 0.04f * static_cast<float>(48 - s);
            for (int i = 0; i < 3; ++i) {
                sunColours_[s][i].set(v, v, v, sunColours_[s][i].a);
                characterColours_[s][i].set(1 - v, 1 - v, 1 - v, characterColours_[s][i].a);
            }
            nightFactor_[s] = 1 - v;
            characterRange_[s] = 80.0f;
            ambient_[s].set(0, 0, 0, ambient_[s].a);
            sunOff_[s] = 0;
            characterOff_[s] = 0;
        }
        return true;
    }
    char mapPath[64];
    std::snprintf(mapPath, sizeof mapPath, "data/sky/map/light_map%d.txt", currentMapId);
    Vantrel::DiskFile lamps(mapPath, Vantrel::FILE_READ);
    Vantrel::ConfigScriptFile script;
    if (!lamps.isOpen() || !script.openMemory(lamps.data(), lamps.size())) {
        Tovask::writeErrorLog("map light file(%s) error\n", mapPath);
        return false;
    }
    // Each lamp record takes at least one line, so the number of line breaks caps the lamp count
    // that loadPointLights accepts.
    uint32_t lines = static_cast<uint32_t>(std::count(lamps.data(), lamps.data() + lamps.size(), '\n'));
    if (!loadPointLights(script, lines)) return false;
    update(second);
    // Forgets where the previous map's lamps were picked. Otherwise a viewer entering at nearly
    // the same coordinates would seem not to have moved and would get none of the new lamps.
    for (float& v : lastSelect_) v = -FLT_MAX;
    // The update above has just cleared this flag; setting it again makes the next one go over the
    // lamps even if the night factor stands still.
    forced_ = true;
    setBrightness(brightness);
    return true;
}

// List and slot indices must go together: update and flicker index mapLights_ with slotLights_
// unchecked, so a leftover index would reach past the emptied list.
void LightMapManager::dropMapLights() {
    mapLights_.clear();
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        slotLights_[i] = -1;
        points_[i]->setEnabled(false);
    }
}

// A refused count leaves the previous lamps in place, while a failure inside a record leaves no
// lamps, since the old list is dropped between the two.
bool LightMapManager::loadPointLights(Vantrel::ConfigScriptFile& script, uint32_t lineCount) {
    int32_t count = 0;
    // A negative count, or one past the file's lines, is a broken header: refused before allocating.
    if (!script.readInt("LIGHT_COUNT", &count, sizeof count) || count < 0 ||
        static_cast<uint32_t>(count) > lineCount) {
        Tovask::writeErrorLog("light max load error\n");
        return false;
    }
    dropMapLights();
    mapLights_.assign(static_cast<size_t>(count), MapLight{});
    for (MapLight& m : mapLights_) {
        const char* failure = nullptr;
        // The fields are read in this fixed order and the chain stops at the first failure, so the
        // message names the first field that could not be read.
        if (!script.readLine(nullptr, 0))
            failure = "light data load error\n";
        else if (!script.readFloats("Ambient", m.ambient, sizeof(float), 3))
            failure = "light Ambient load error\n";
        else if (!script.readFloats("Diffuse", m.diffuse, sizeof(float), 3))
            failure = "light Diffuse load error\n";
        else if (!script.readFloats("Specular", m.specular, sizeof(float), 3))
            failure = "light Specular load error\n";
        else if (!script.readFloats("Position", m.position, sizeof(float), 3))
            failure = "light Position load error\n";
        else if (!script.readFloat("Range", &m.range, sizeof m.range))
            failure = "light dRange load error\n";
        else if (!script.readInt("Always", &m.always, sizeof m.always))
            failure = "light Always load error\n";
        else if (!script.readInt("Swing", &m.swing, sizeof m.swing))
            failure = "light Swing load error\n";
        if (failure) {
            Tovask::writeErrorLog("%s", failure);
            // A half-read list would light lamps from records never read.
            dropMapLights();
            return false;
        }
        // The result is ignored, so a missing line after the last lamp is no error; before a
        // further lamp the checked read at the top of the loop catches it.
        script.readLine(nullptr, 0);
    }
    return true;
}

// Brightness is added only on the way to the device. currentAmbient_ stays the plain blended
// colour, so a new brightness never builds on the old one.
void LightMapManager::applyAmbient() {
    uint8_t b = brightness_;
    // Summed in 8 bits, as the device takes them.
    GColor32 shown(static_cast<uint8_t>(currentAmbient_.r + b), static_cast<uint8_t>(currentAmbient_.g + b),
                   static_cast<uint8_t>(currentAmbient_.b + b), 0xFF);
    setLightRenderState(Platform::RS_AMBIENT, shown.argb());
}

// Blends from the slot of `second` towards the next one. Sun, character light and ambient are
// worked out on each call, whereas the lamps and the stars are touched only when the night factor
// moves or forced_ is set.
void LightMapManager::update(uint32_t second) {
    DaySlot d = daySlotOf(second);
    int s = d.slot, n = d.next;
    float t = d.fraction;
    // The current slot's flag alone decides; the next slot's flag counts only once that slot
    // begins, so the sun switches at slot borders and does not fade out.
    if (sunOff_[s] == 0) {
        if (!sun_->isEnabled()) sun_->setEnabled(true);
        for (int i = 0; i < 3; ++i) blendLightColour(currentSun_[i], sunColours_[s][i], sunColours_[n][i], t);
        sun_->light_.ambient = currentSun_[0];
        sun_->light_.diffuse = currentSun_[1];
        sun_->light_.specular = currentSun_[2];
    } else if (sun_->isEnabled()) {
        sun_->setEnabled(false);
    }
    if (characterOff_[s] == 0) {
        if (!character_->isEnabled()) character_->setEnabled(true);
        for (int i = 0; i < 3; ++i)
            blendLightColour(currentCharacter_[i], characterColours_[s][i], characterColours_[n][i], t);
        character_->light_.ambient = currentCharacter_[0];
        character_->light_.diffuse = currentCharacter_[1];
        character_->light_.specular = currentCharacter_[2];
        float r = blendSlots(characterRange_[s], characterRange_[n], t);
        // appliedRange_ starts at -1, so the first ordinary range counts as a change and reaches
        // the light.
        if (r != appliedRange_) {
            character_->setRadius(r);
            appliedRange_ = r;
        }
    } else if (character_->isEnabled()) {
        character_->setEnabled(false);
    }
    GColor32 a(static_cast<uint8_t>(blendChannel(ambient_[s].r, ambient_[n].r, t)),
               static_cast<uint8_t>(blendChannel(ambient_[s].g, ambient_[n].g, t)),
               static_cast<uint8_t>(blendChannel(ambient_[s].b, ambient_[n].b, t)), 0xFF);
    currentAmbient_ = a;
    // Compares the colours without brightness, so a change of brightness alone is not noticed
    // here; setBrightness sends that itself.
    if (a.argb() != appliedAmbient_.argb()) {
        applyAmbient();
        appliedAmbient_ = a;
    }
    float f = blendSlots(nightFactor_[s], nightFactor_[n], t);
    if (f != currentNight_ || forced_) {
        for (int i = 0; i < POINT_LIGHTS; ++i) {
            int k = slotLights_[i];
            if (k >= 0 && mapLights_[static_cast<size_t>(k)].always == 0)
                setLampColours(points_[i], mapLights_[static_cast<size_t>(k)], f);
        }
        currentNight_ = f;
        for (int i = 0; i < POINT_LIGHTS; ++i) {
            int k = slotLights_[i];
            // From 0.1 up, a point light that holds a lamp is switched on. Below it, the unused
            // ones and those whose lamp has `always` at zero are switched off.
            if (f >= 0.1f) {
                if (k >= 0) points_[i]->setEnabled(true);
            } else if (k < 0 || mapLights_[static_cast<size_t>(k)].always == 0) {
                points_[i]->setEnabled(false);
            }
        }
        // The factor comes from the table file: clamp before converting (NaN gives 0).
        float stars = f * 255.0f;
        starDome().setBrightness(stars >= 0.0f ? static_cast<uint32_t>(std::min(stars, 255.0f)) : 0u);
        forced_ = false;
    }
}

// Moves the character light on every call, but picks lamps anew only after a large enough move.
void LightMapManager::selectLights(const Vantrel::Vec3& p, float viewDistance) {
    character_->setPosition(p);
    // Lamps are sought within R and picked again after a move of a tenth of it: a view distance of
    // 600 gives 600 and 60, one of 3000 gives 1000 and 100. Both tests are made per axis on x and
    // z, so the area is a square and height plays no part.
    float R = std::min(viewDistance, 1000.0f), T = 0.1f * R;
    if (std::fabs(p.x - lastSelect_[0]) <= T && std::fabs(p.z - lastSelect_[2]) <= T) return;
    // Newly assigned lamps stay dark until an update enables them, and without this flag update
    // would skip them while the night factor is unchanged.
    forced_ = true;
    if (mapLights_.empty()) return;
    lastSelect_[0] = p.x;
    lastSelect_[1] = p.y;
    lastSelect_[2] = p.z;
    std::vector<int> candidates;
    for (size_t k = 0; k < mapLights_.size(); ++k) {
        const MapLight& m = mapLights_[k];
        if (std::fabs(m.position[0] - p.x) < R && std::fabs(m.position[2] - p.z) < R) {
            // Lamps are taken in list order, not by distance: with more than five in the square,
            // the later ones are left out.
            if (candidates.size() == POINT_LIGHTS) {
                Tovask::debugTrace("light over count\n");
                break;
            }
            candidates.push_back(static_cast<int>(k));
        }
    }
    // Lamps still in reach keep their point light, and the others free theirs before any is given
    // out. With slots 2, 4, 7, 9, 11 and candidates 4, 7, 9, 11, 15, the first slot is freed and
    // then takes lamp 15. As there are at most five candidates, each new one finds a free slot.
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        if (slotLights_[i] >= 0 &&
            std::find(candidates.begin(), candidates.end(), slotLights_[i]) == candidates.end()) {
            slotLights_[i] = -1;
            points_[i]->setEnabled(false);
        }
    }
    for (int k : candidates) {
        if (std::find(std::begin(slotLights_), std::end(slotLights_), k) != std::end(slotLights_)) continue;
        for (int i = 0; i < POINT_LIGHTS; ++i) {
            if (slotLights_[i] != -1) continue;
            const MapLight& m = mapLights_[static_cast<size_t>(k)];
            slotLights_[i] = k;
            // Uses the last blended night factor, so the lamp has a matching colour before the
            // next update.
            setLampColours(points_[i], m, currentNight_);
            points_[i]->setPosition(Vantrel::Vec3(m.position[0], m.position[1], m.position[2]));
            points_[i]->setRadius(m.range);
            // Without this break one lamp would fill every free slot.
            break;
        }
    }
}

// Each call moves one shared value, so all swinging lamps shrink and grow in step. The value
// climbs by the table entry until it exceeds it, then falls back to 0, where the next entry
// begins. The direction starts at 0, so the very first call leaves the value at 0 and moves
// straight on to entry 1.
void LightMapManager::flicker() {
    if (flickerIndex_ > 19) flickerIndex_ = 0;
    float step = LAMP_FLICKER_STEPS[flickerIndex_];
    flickerValue_ += flickerDirection_ * step;
    if (flickerValue_ > step) {
        flickerDirection_ = -1;
    } else if (flickerValue_ < 0.1f) {
        ++flickerIndex_;
        flickerDirection_ = 1;
    }
    // The value only ever shortens the range: with a range of 50 and an entry of 10, the radius
    // runs 47, 44, 47, 50.
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        int k = slotLights_[i];
        if (k >= 0 && mapLights_[static_cast<size_t>(k)].swing == 1)
            points_[i]->setRadius(mapLights_[static_cast<size_t>(k)].range - 0.3f * flickerValue_);
    }
}

// Light travels from the sun towards the origin, hence the negated position; the length is passed
// on as it is.
void LightMapManager::setSunDirection(const Vantrel::Vec3& sunPosition) {
    sun_->setDirection(Vantrel::Vec3(-sunPosition.x, -sunPosition.y, -sunPosition.z));
}

// Sends the ambient at once, since update would wait for the blended colour to change.
void LightMapManager::setBrightness(uint8_t b) {
    brightness_ = b;
    applyAmbient();
}

// Searches only lamps that hold a point light, enabled or not. `angle` is the direction from the
// lamp to the given point, and is left untouched when the result is false.
bool LightMapManager::findNearestLight(float x, float z, float& angle) const {
    int best = -1;
    // A squared distance, 256 * 256: offsets of 150 and 200 give 62500 and are found, while a lamp
    // exactly 256 away is not.
    float bestDistance = 65536.0f;
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        if (slotLights_[i] < 0) continue;
        const Vantrel::Vec3& p = points_[i]->getPosition();
        float dx = x - p.x, dz = z - p.z, d = dx * dx + dz * dz;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (best < 0) return false;
    const Vantrel::Vec3& p = points_[best]->getPosition();
    angle = std::atan2(z - p.z, x - p.x);
    // atan2 gives -pi to pi; negative angles move up by about a full turn, so -1.57 becomes 4.71.
    if (angle < 0) angle += 6.28f;
    return true;
}

// Packs one slot as sun colours from 0, sun flag at 48, character colours from 52, character flag
// at 100, then range, night factor and ambient at 104, 108 and 112. The three bytes after each
// flag stay zero and pasteSlot ignores them.
std::array<uint8_t, LightMapManager::SLOT_RECORD> LightMapManager::copySlot(uint32_t second) const {
    int s = slotIndex(second);
    std::array<uint8_t, SLOT_RECORD> r{};
    for (int i = 0; i < 3; ++i) {
        putLightColour(r.data(), 16 * static_cast<size_t>(i), sunColours_[s][i]);
        putLightColour(r.data(), 52 + 16 * static_cast<size_t>(i), characterColours_[s][i]);
    }
    r[48] = sunOff_[s];
    r[100] = characterOff_[s];
    RecordBytes::putF32(r.data(), 104, characterRange_[s]);
    RecordBytes::putF32(r.data(), 108, nightFactor_[s]);
    RecordBytes::putU32(r.data(), 112, ambient_[s].argb());
    return r;
}

// `r` must hold SLOT_RECORD bytes in copySlot's layout. Only the tables change; the lights follow
// at the next update.
void LightMapManager::pasteSlot(uint32_t second, const uint8_t* r) {
    int s = slotIndex(second);
    for (int i = 0; i < 3; ++i) {
        sunColours_[s][i] = readLightColour(r, 16 * static_cast<size_t>(i));
        characterColours_[s][i] = readLightColour(r, 52 + 16 * static_cast<size_t>(i));
    }
    sunOff_[s] = r[48];
    characterOff_[s] = r[100];
    characterRange_[s] = RecordBytes::f32(r, 104);
    nightFactor_[s] = RecordBytes::f32(r, 108);
    ambient_[s] = GColor32(RecordBytes::u32(r, 112));
}

bool LightMapManager::saveColourTables() {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/light%d.bin", currentMapId);
    std::unique_ptr<Vantrel::File> file;
    if (saveOpener_)
        file = saveOpener_(path);
    else
        file = std::make_unique<Vantrel::DiskFile>(path, Vantrel::FILE_WRITE);
    // A null file from the opener counts as a failed open.
    if (!file || !file->isOpen()) {
        Tovask::writeErrorLog("cannot find file %s\n", path);
        return false;
    }
    // The loop below fills every byte of the buffer, at the offsets loadColourTables reads.
    uint8_t table[TABLE_SIZE];
    for (int s = 0; s < SLOTS; ++s) {
        for (int i = 0; i < 3; ++i) {
            putLightColour(table, 48 * static_cast<size_t>(s) + 16 * static_cast<size_t>(i),
                           sunColours_[s][i]);
            putLightColour(table, 2352 + 48 * static_cast<size_t>(s) + 16 * static_cast<size_t>(i),
                           characterColours_[s][i]);
        }
        table[2304 + s] = sunOff_[s];
        table[4656 + s] = characterOff_[s];
        RecordBytes::putF32(table, 4704 + 4 * static_cast<size_t>(s), characterRange_[s]);
        RecordBytes::putF32(table, 4896 + 4 * static_cast<size_t>(s), nightFactor_[s]);
        RecordBytes::putU32(table, 5088 + 4 * static_cast<size_t>(s), ambient_[s].argb());
    }
    // Stops at the first failed block; the blocks before it have already been handed to the file.
    for (const LightTableBlock& block : LIGHT_TABLE_BLOCKS) {
        if (!file->write(table + block.offset, block.size)) {
            Tovask::writeErrorLog(block.writeMessage, path);
            return false;
        }
    }
    return true;
}
