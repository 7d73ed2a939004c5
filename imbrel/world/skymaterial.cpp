/*
 * Keeps the render states shared by characters, meshes and trails, and recolours some of them with
 * the time of day. The states are built once and published behind a ready flag; readers get null
 * or an empty group until then. init() reads the current map's day table, and update() blends two
 * of its slots and writes the result into three long-lived materials. Groups hold pointers to
 * those objects, so a new colour shows without rebuilding a group. The slot accessors edit the
 * table itself, which save() writes back in the layout loadTable() reads.
 */
#include "imbrel/world/skymaterial.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"

using namespace Vantrel;

namespace {

// The three day materials are made in the constructor, apart from the other states, so update()
// can write colours into them before createRenderStates() has run.
struct SharedSkyStates {
    SharedSkyStates() {
        for (GRSMaterial*& m : day) {
            m = new GRSMaterial();
            m->ref();
        }
    }
    std::once_flag created;
    SkyMaterialTable::States states{};
    std::atomic<bool> ready{false};
    std::vector<GRenderState*> groups[SkyMaterialTable::GROUP_COUNT];
    GRSMaterial* day[3];
};

SharedSkyStates& skyStates() {
    static SharedSkyStates* shared = new SharedSkyStates();  // lives for the run: geometries hold its states
    return *shared;
}

// Takes a reference that nothing here gives back, so the shared state stays alive when its other
// users drop theirs.
template <class T>
T* heldState(T* state) {
    state->ref();
    return state;
}

GRSMaterial* flatMaterial(float dr, float dg, float db, float ar, float ag, float ab, float es) {
    auto* m = new GRSMaterial();
    m->setDiffuse(dr, dg, db);
    m->setAmbient(ar, ag, ab);
    m->setEmissive(es, es, es);
    m->setSpecular(es, es, es);
    m->setPower(10.0f);
    return heldState(m);
}

void createSkyStates(SharedSkyStates& s) {
    SkyMaterialTable::States& t = s.states;
    t.lightingOn = heldState(new GRSLighting(true));
    t.lightingOff = heldState(new GRSLighting(false));
    t.cullClockwise = heldState(new GRSCullMode(GRSCullMode::CW));
    t.cullNone = heldState(new GRSCullMode(GRSCullMode::OFF));
    t.depthWriteOn = heldState(new GRSDepthMask(true));
    t.depthWriteOff = heldState(new GRSDepthMask(false));
    t.depthTestLessEqual = heldState(new GRSDepthTest(4));
    t.alphaBlend = heldState(new GRSBlending(5, 6, true));
    t.trailBlend = heldState(new GRSBlending(5, 6, true));
    t.invertBlend = heldState(new GRSBlending(10, 9, true));
    t.transparencyOn = heldState(new GRSTransparency(true));
    t.textureFactor = heldState(new GRSTFactor(GColor32{0xFF000000u}, true));
    t.alphaTestOff = heldState(new GRSAlphaTest(8, 150));
    t.whiteMaterial = flatMaterial(1, 1, 1, 1, 1, 1, 1);
    t.tintMaterial = flatMaterial(-0.413f, 0.473f, 0.186f, 0.523f, 0.397f, 1.232f, 0);
    t.violetMaterial = flatMaterial(0.6f, 0, 0.8f, 0.6f, 0, 0.8f, 0);

    GRenderState* character = s.day[SkyMaterialTable::CHARACTER];
    // Adds one reference per group entry, on top of the one from heldState(): lightingOn sits in
    // seven groups and so ends with eight. The pointers are copied, so every state must exist
    // before this is called.
    auto publish = [&](SkyMaterialTable::Group g, std::initializer_list<GRenderState*> states) {
        for (GRenderState* state : states) {
            state->ref();
            s.groups[g].push_back(state);
        }
    };
    publish(SkyMaterialTable::SKIN,
            {t.lightingOn, t.depthWriteOn, character, t.cullClockwise, t.depthTestLessEqual});
    // The white, tint and invert groups carry fixed materials, so update() does not change their
    // colours.
    publish(SkyMaterialTable::SKIN_WHITE,
            {t.lightingOn, t.depthWriteOn, t.whiteMaterial, t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_TINT,
            {t.lightingOn, t.depthWriteOn, t.tintMaterial, t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_BLEND,
            {t.lightingOn, t.depthWriteOn, character, t.cullNone, t.alphaBlend, t.depthTestLessEqual});
    // The same five states as SKIN, listed in another order.
    publish(SkyMaterialTable::SKIN_PLAIN,
            {character, t.lightingOn, t.cullClockwise, t.depthWriteOn, t.depthTestLessEqual});
    publish(SkyMaterialTable::SKIN_INVERT,
            {t.invertBlend, t.textureFactor, t.alphaTestOff, t.lightingOn, t.depthWriteOn, t.violetMaterial,
             t.cullClockwise, t.depthTestLessEqual});
    publish(SkyMaterialTable::MESH, {t.lightingOn, t.depthWriteOn, character, t.cullClockwise});
    // The only group that turns lighting and depth writes off.
    publish(SkyMaterialTable::TRAIL,
            {t.lightingOff, t.trailBlend, t.depthTestLessEqual, t.cullNone, character, t.depthWriteOff});
}

}  // namespace

void SkyMaterialTable::createRenderStates() {
    SharedSkyStates& s = skyStates();
    // Threads arriving during the first call wait for it to finish. The release store comes last
    // and pairs with the acquire loads in states() and group(), so a reader that sees the flag
    // also sees the finished states.
    std::call_once(s.created, [&s] {
        createSkyStates(s);
        s.ready.store(true, std::memory_order_release);
    });
}

const SkyMaterialTable::States* SkyMaterialTable::states() {
    SharedSkyStates& s = skyStates();
    return s.ready.load(std::memory_order_acquire) ? &s.states : nullptr;
}

// An invalid group, or a call made too early, gets a shared empty list. That list never fills, so
// a caller who came too early must ask again instead of keeping the reference.
const std::vector<GRenderState*>& SkyMaterialTable::group(Group g) {
    static const std::vector<GRenderState*> none;
    SharedSkyStates& s = skyStates();
    return s.ready.load(std::memory_order_acquire) && g >= 0 && g < GROUP_COUNT ? s.groups[g] : none;
}

GRSMaterial* SkyMaterialTable::dayMaterial(int index) {
    return index >= 0 && index < 3 ? skyStates().day[index] : nullptr;
}

namespace {

// The day table: per slot three records of 17 floats in file order. Every colour starts at 1.0 and
// every power at 0.
struct SkyDayTable {
    SkyDayTable() {
        for (auto& slot : table)
            for (auto& m : slot) fillSkyRecord(m);
        for (auto& m : current) fillSkyRecord(m);
        overlay = new GRSMaterial();
        overlay->ref();
        overlay->diffuse_ = GColor(0, 0, 0, 1);
        overlay->ambient_ = GColor(1, 1, 1, 1);
        overlay->specular_ = GColor(0, 0, 0, 1);
        overlay->emissive_ = GColor(0.3f, 0.3f, 0.3f, 1);
        overlay->power_ = 10.0f;
    }
    // Floats 0 to 15 are four RGBA colours in the order ambient, diffuse, specular, emissive;
    // float 16 is the power.
    static void fillSkyRecord(float* m) {
        for (int i = 0; i < 16; ++i) m[i] = 1.0f;
        m[16] = 0.0f;
    }
    float table[SkyMaterialTable::SLOTS][SkyMaterialTable::MATERIALS][17];
    float current[SkyMaterialTable::MATERIALS][17];
    GRSMaterial* overlay;
    SkyMaterialTable::SaveFileOpener opener;
};

SkyDayTable& skyDayTable() {
    static SkyDayTable* table = new SkyDayTable();  // lives for the run, like the shared states
    return *table;
}

int skySlotOf(uint32_t second) {
    return daySlotOf(second).slot;
}

}  // namespace

bool SkyMaterialTable::loadTable(Vantrel::File& file, const char* path) {
    SkyDayTable& d = skyDayTable();
    // The file is read whole before any of it is decoded, so a failed read cannot leave the table
    // half from the file and half from the previous map.
    std::vector<uint8_t> bytes(FILE_SIZE);
    if (!file.isOpen()) {
        Tovask::writeErrorLog("cannot find file %s\n", path);
    } else if (!file.read(bytes.data(), FILE_SIZE)) {
        Tovask::writeErrorLog("file(%s) read error - sun color\n", path);
    } else {
        for (int s = 0; s < SLOTS; ++s)
            for (int m = 0; m < MATERIALS; ++m)
                for (int i = 0; i < 17; ++i)
                    d.table[s][m][i] = RecordBytes::f32(bytes.data(), SLOT_RECORD * s + RECORD * m + 4 * i);
        return true;
    }
    // Grey defaults; alphas and the table's powers stay, so a map without a table keeps the
    // previous map's powers.
    for (auto& slot : d.table) {
        for (auto& m : slot) {
            for (int c = 0; c < 4; ++c) {
                // Ambient becomes 0.3 and diffuse 0.8; specular and emissive go to black.
                float v = c == 0 ? 0.3f : c == 1 ? 0.8f : 0.0f;
                m[4 * c] = m[4 * c + 1] = m[4 * c + 2] = v;
            }
        }
    }
    for (auto& m : d.current) m[16] = 0.0f;
    return false;
}

bool SkyMaterialTable::init(uint32_t second) {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/material%d.bin", currentMapId);
    Vantrel::DiskFile file(path, Vantrel::FILE_READ);
    // A missing or unreadable table does not count as a failure: the grey defaults stand in and
    // reach the day materials at the next update().
    if (!loadTable(file, path)) return true;
    // Runs before the states are published, so the first reader of a group already finds this
    // map's colours in its day material.
    update(second);
    createRenderStates();
    return true;
}

void SkyMaterialTable::update(uint32_t second) {
    SkyDayTable& d = skyDayTable();
    DaySlot t = daySlotOf(second);
    for (int m = 0; m < MATERIALS; ++m) {
        float* cur = d.current[m];
        const float* a = d.table[t.slot][m];
        const float* b = d.table[t.next][m];
        // Only red, green and blue are blended. The alphas in `current` keep the 1.0 from the
        // constructor, whatever the table holds.
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) cur[4 * c + k] = blendSlots(a[4 * c + k], b[4 * c + k], t.fraction);
        cur[16] = blendSlots(a[16], b[16], t.fraction);
        // Written in place: replacing the object would leave the groups pointing at the old one.
        // The record starts with ambient, not diffuse.
        GRSMaterial* day = dayMaterial(m);
        day->ambient_ = GColor(cur[0], cur[1], cur[2], cur[3]);
        day->diffuse_ = GColor(cur[4], cur[5], cur[6], cur[7]);
        day->specular_ = GColor(cur[8], cur[9], cur[10], cur[11]);
        day->emissive_ = GColor(cur[12], cur[13], cur[14], cur[15]);
        day->power_ = cur[16];
    }
}

// Points into the table, so writing through it edits the slot and shows at the next update().
// Neither index is checked: material must be 0 to 2 and c 0 to 3, where c 1 is diffuse and starts
// at float 4.
float* SkyMaterialTable::getColour(uint32_t second, int material, int c) {
    return &skyDayTable().table[skySlotOf(second)][material][4 * c];
}

float* SkyMaterialTable::getPower(uint32_t second, int material) {
    return &skyDayTable().table[skySlotOf(second)][material][16];
}

std::array<uint8_t, SkyMaterialTable::SLOT_RECORD> SkyMaterialTable::copySlot(uint32_t second) {
    std::array<uint8_t, SLOT_RECORD> r{};
    const auto& slot = skyDayTable().table[skySlotOf(second)];
    for (int m = 0; m < MATERIALS; ++m)
        for (int i = 0; i < 17; ++i) RecordBytes::putF32(r.data(), RECORD * m + 4 * i, slot[m][i]);
    return r;
}

// The record must hold a full SLOT_RECORD bytes, as copySlot() returns. Only the table changes
// here; the day materials follow at the next update().
void SkyMaterialTable::pasteSlot(uint32_t second, const uint8_t* record) {
    auto& slot = skyDayTable().table[skySlotOf(second)];
    for (int m = 0; m < MATERIALS; ++m)
        for (int i = 0; i < 17; ++i) slot[m][i] = RecordBytes::f32(record, RECORD * m + 4 * i);
}

void SkyMaterialTable::setSaveFileOpener(SaveFileOpener opener) {
    skyDayTable().opener = std::move(opener);
}

bool SkyMaterialTable::save() {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/material%d.bin", currentMapId);
    SkyDayTable& d = skyDayTable();
    // An installed opener replaces the disk file and may return null, which the check below treats
    // like a file that did not open.
    std::unique_ptr<Vantrel::File> file =
        d.opener ? d.opener(path) : std::make_unique<Vantrel::DiskFile>(path, Vantrel::FILE_WRITE);
    if (!file || !file->isOpen()) {
        Tovask::writeErrorLog("cannot find file %s\n", path);
        return false;
    }
    std::vector<uint8_t> bytes(FILE_SIZE);
    for (int s = 0; s < SLOTS; ++s) {
        // Slots are 1800 seconds apart, so slot 3 is fetched with second 5400.
        std::array<uint8_t, SLOT_RECORD> r = copySlot(static_cast<uint32_t>(s) * 1800);
        std::copy(r.begin(), r.end(), bytes.begin() + static_cast<long>(SLOT_RECORD * s));
    }
    if (!file->write(bytes.data(), FILE_SIZE)) {
        // The same line as a failed load: the editor's users look for one message per table.
        Tovask::writeErrorLog("file(%s) read error - sun color\n", path);
        return false;
    }
    return true;
}

// One object shared by all callers and kept for the run; update() never touches it, so a change
// made by one caller stays for the others.
GRSMaterial* SkyMaterialTable::overlayMaterial() {
    return skyDayTable().overlay;
}
