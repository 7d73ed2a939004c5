#pragma once
// The world's shared render states: the day materials that the sky recolours with the time of day,
// and the set of single states (lighting, culling, depth, blending, materials) that character skins,
// item models and weapon trails put into their state groups, with the groups published for them.
//
// The table holds one reference to every state it creates and to each group entry, for the whole run,
// so a geometry that drops its groups never deletes a shared state.
#include <vector>

#include "vantrel/render/vrenderstate.h"

class SkyMaterialTable {
public:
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
