#pragma once
// The world's shared render states: the day materials that the sky recolours with the time of day,
// and the set of single states (lighting, culling, depth, blending, materials) that character skins,
// item models and weapon trails put into their state groups, with the groups published for them.
//
// The table holds one reference to every state it creates and to each group entry, for the whole run,
// so a geometry that drops its groups never deletes a shared state.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vantrel/render/vrenderstate.h"

namespace Vantrel {
class File;
}

class SkyMaterialTable {
public:
    static constexpr int SLOTS = 48;
    static constexpr int MATERIALS = 3;
    // ambient, diffuse, specular, emissive (r, g, b, a each), power.
    static constexpr size_t RECORD = 68;
    static constexpr size_t SLOT_RECORD = 3 * RECORD;
    static constexpr uint32_t FILE_SIZE = 48 * SLOT_RECORD;

    // Per map: data/sky/map/material<map>.bin. A missing or short file gives grey defaults
    // (ambient 0.3, diffuse 0.8) and still succeeds.
    static bool init(uint32_t second);
    // The table over an open file (a closed one is missing); false when defaults were taken.
    static bool loadTable(Vantrel::File& file, const char* path);
    // The three day materials for a second of the day; their alphas stay as they are.
    static void update(uint32_t second);
    // The light editor's view of the slot of `second`: colour c (0 ambient, 1 diffuse, 2 specular,
    // 3 emissive) as r, g, b, a; the power.
    static float* getColour(uint32_t second, int material, int c);
    static float* getPower(uint32_t second, int material);
    static std::array<uint8_t, SLOT_RECORD> copySlot(uint32_t second);
    static void pasteSlot(uint32_t second, const uint8_t* record);
    // Writes through the save file (by default the archive's, which refuses writes).
    static bool save();
    using SaveFileOpener = std::function<std::unique_ptr<Vantrel::File>(const char* path)>;
    // Null restores the archive's file.
    static void setSaveFileOpener(SaveFileOpener opener);
    // The overlay layers' fixed material.
    static Vantrel::GRSMaterial* overlayMaterial();

    enum DayMaterial : int { TERRAIN = 0, CHARACTER = 1, THIRD = 2 };

    struct States {
        Vantrel::GRSLighting* lightingOn;
        Vantrel::GRSLighting* lightingOff;
        Vantrel::GRSCullMode* cullClockwise;
        Vantrel::GRSCullMode* cullNone;
        Vantrel::GRSDepthMask* depthWriteOn;
        Vantrel::GRSDepthMask* depthWriteOff;
        Vantrel::GRSDepthTest* depthTestLessEqual;
        Vantrel::GRSBlending* alphaBlend;
        Vantrel::GRSBlending* trailBlend;
        Vantrel::GRSBlending* invertBlend;
        Vantrel::GRSTransparency* transparencyOn;
        Vantrel::GRSTFactor* textureFactor;
        Vantrel::GRSAlphaTest* alphaTestOff;
        Vantrel::GRSMaterial* whiteMaterial;
        Vantrel::GRSMaterial* tintMaterial;
        Vantrel::GRSMaterial* violetMaterial;
    };

    // The published groups, each in the order its consumer attaches it.
    enum Group : int {
        SKIN,
        SKIN_WHITE,
        SKIN_TINT,
        SKIN_BLEND,
        SKIN_PLAIN,
        SKIN_INVERT,
        MESH,
        TRAIL,
        GROUP_COUNT,
    };

    // Creates the shared states and groups on the first call; later calls keep them. Safe from the
    // loader thread and the main thread alike.
    static void createRenderStates();
    // Null until createRenderStates has run.
    static const States* states();
    // Empty until createRenderStates has run.
    static const std::vector<Vantrel::GRenderState*>& group(Group g);
    // The three day materials, at the engine's defaults until the sky sets them; they exist from the
    // start (0 terrain, 1 character, 2 the light editor's).
    static Vantrel::GRSMaterial* dayMaterial(int index);
};
