/*
 * Fills the trail tables from list files and turns one moving joint per frame into a fading
 * triangle strip. Each parsed line becomes a definition appended under its item or species key. An
 * effect then copies one definition in setup, which fixes texture coordinates and colours by pair
 * index. After start, sample shifts only the positions towards the old end and writes the newest
 * pairs at the front, so the fade stays put while the shape moves through it. The sample count
 * links sample to draw, which submits only pairs whose positions have been filled since start.
 */
#include "imbrel/effect/swordlight.h"

#include <algorithm>
#include <string>

#include "imbrel/effect/effectlists.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/pgfxdevice.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"

using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// Appends nothing to the tables on failure, so a missing list leaves whatever was loaded before.
bool readTrailList(const char* path, std::vector<unsigned char>& bytes) {
    if (Vantrel::CVFSManager::instance().readVector(path, bytes)) return true;
    Tovask::debugTrace("cannot find file %s\n", path);
    return false;
}

// The texture stays null when the line has no name or the caller passes no lookup, and draw then
// binds no texture.
SwordLightDef trailDefOf(const EffectLists::TrailLine& l, SwordLightTable::TextureLookup textureOf) {
    SwordLightDef d;
    d.segments = l.segments;
    d.tipOffset = l.tipOffset;
    d.hand = l.hand;
    d.colorOp = l.colorOp;
    if (textureOf && !l.textureName.empty())
        d.texture = textureOf(std::string("data/effect/texture/") + l.textureName);
    return d;
}

}  // namespace

SwordLightTable& SwordLightTable::instance() {
    static SwordLightTable table;
    return table;
}

// The pointer leads into the map itself. Adding other keys leaves it valid, but clear makes it
// dangle.
const SwordLightList* SwordLightTable::getItemTrail(int32_t itemId) const {
    auto it = items_.find(itemId);
    return it == items_.end() ? nullptr : &it->second;
}

const SwordLightList* SwordLightTable::getMobTrail(int speciesIndex) const {
    auto it = mobs_.find(speciesIndex);
    return it == mobs_.end() ? nullptr : &it->second;
}

// Lines that share an item id add up in file order, so one weapon can carry several trails.
// Loading the same list twice without clear doubles them.
bool SwordLightTable::loadItemTrails(const char* path, TextureLookup textureOf) {
    std::vector<unsigned char> bytes;
    if (!readTrailList(path, bytes)) return false;
    for (const EffectLists::TrailLine& l : EffectLists::parseTrails(bytes.data(), bytes.size(), path, false))
        addItemTrail(l.key, trailDefOf(l, textureOf));
    return true;
}

// The result tells only whether the file was read: a line whose species lies outside the slots is
// dropped and the rest still load.
bool SwordLightTable::loadMonsterTrails(const char* path, TextureLookup textureOf) {
    std::vector<unsigned char> bytes;
    if (!readTrailList(path, bytes)) return false;
    for (const EffectLists::TrailLine& l : EffectLists::parseTrails(bytes.data(), bytes.size(), path, true))
        addMobTrail(l.key, trailDefOf(l, textureOf));
    return true;
}

// With 170 slots, species 0 to 169 are accepted and 170 is refused.
bool SwordLightTable::addMobTrail(int speciesIndex, const SwordLightDef& def) {
    if (speciesIndex < 0 || speciesIndex >= MOB_TRAIL_SLOTS) return false;
    mobs_[speciesIndex].push_back(def);
    return true;
}

void SwordLightTable::clear() {
    items_.clear();
    mobs_.clear();
}

void SwordLightEffect::setup(const SwordLightDef& def) {
    def_ = def;
    const std::vector<Vantrel::GRenderState*>& states = SkyMaterialTable::group(SkyMaterialTable::TRAIL);
    if (!states.empty()) addState(0, states.data(), static_cast<int>(states.size()));
    // A count of zero or less returns before any coordinate or colour is written.
    int segments = def.segments;
    if (segments <= 0) return;
    // More repeats than pairs would give each a pair count of 0 and coordinates of 0 / 0.
    if (segments > MAX_SAMPLES) {
        Tovask::debugTrace("sword light segments %d above %d, %d used\n", segments, MAX_SAMPLES, MAX_SAMPLES);
        segments = MAX_SAMPLES;
    }
    for (int g = 0; g < segments; ++g) {
        // With 2 segments each repeat spans 60 pairs and they start at pairs 0 and 60, u running
        // from 0 to 1 in each.
        const int first = g * MAX_SAMPLES / segments, count = MAX_SAMPLES / segments;
        for (int i = 0; i <= count; ++i) {
            const int pair = first + i;
            // The fade depends on the pair's place in the whole ribbon, not in its repeat: pair 0
            // gets 128, pair 30 gets 96 and pair 60 gets 64. All four channels take the value, so
            // the fade works for added colour as well as for alpha.
            const uint32_t d = static_cast<uint32_t>(((MAX_SAMPLES - first) * 128 - i * 128) / MAX_SAMPLES);
            const uint32_t colour = d << 24 | d << 16 | d << 8 | d;
            const float u = static_cast<float>(i) / static_cast<float>(count);
            EffectFiles::EffectVertex& tip = vertices_[2 * pair];
            EffectFiles::EffectVertex& base = vertices_[2 * pair + 1];
            tip.u = base.u = u;
            tip.v = 0.0f;
            base.v = 1.0f;
            tip.color = base.color = colour;
        }
    }
}

void SwordLightEffect::sample(const Vec3& joint, const Quaternion& rotation) {
    if (!active_) return;
    auto place = [](EffectFiles::EffectVertex& v, const Vec3& p) {
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
    };
    // Runs from the oldest pair down so that each source is read before it is overwritten. Last
    // frame's pair 0 ends up at pair 8, leaving 0 to 7 for this frame.
    for (int k = MAX_SAMPLES; k >= PAIRS_PER_SAMPLE; --k) {
        for (int side = 0; side < 2; ++side) {
            const EffectFiles::EffectVertex& from = vertices_[2 * (k - PAIRS_PER_SAMPLE) + side];
            place(vertices_[2 * k + side], Vec3(from.x, from.y, from.z));
        }
    }
    Vec3 turned;
    rotation.rotate(turned, def_.tipOffset);
    place(vertices_[0], Vec3(joint.x + turned.x, joint.y + turned.y, joint.z + turned.z));
    place(vertices_[1], joint);
    // Pairs 1 to 7 are filled from the third sample on; the first two write only pair 0, and
    // triangleCount leaves out the 16 oldest pairs to hide that gap.
    if (sampleCount_ > PAIRS_PER_SAMPLE) {
        const EffectFiles::EffectVertex& last = vertices_[2 * PAIRS_PER_SAMPLE + 1];
        const Vec3 lastJoint(last.x, last.y, last.z);
        for (int i = 1; i < PAIRS_PER_SAMPLE; ++i) {
            // Steps of one eighth back in time: pair 4 lies halfway to the last joint. The tip is
            // rebuilt from the blended rotation, so it sweeps an arc instead of cutting straight
            // across.
            const float x = static_cast<float>(i) * 0.125f;
            Quaternion between;
            rotation.slerp(between, previousRotation_, x);
            Vec3 at;
            joint.lerp(at, lastJoint, x);
            between.rotate(turned, def_.tipOffset);
            place(vertices_[2 * i + 1], at);
            place(vertices_[2 * i], Vec3(at.x + turned.x, at.y + turned.y, at.z + turned.z));
        }
    }
    // Stored only after the blend above has used the previous value.
    previousRotation_ = rotation;
    sampleCount_ = std::min(sampleCount_ + PAIRS_PER_SAMPLE, MAX_SAMPLES);
}

void SwordLightEffect::draw() {
    // At 16 samples or fewer the triangle count is zero or negative, and the unsigned cast would
    // make it huge. At 24 it is 16 triangles, which use pairs 0 to 8.
    if (!active_ || sampleCount_ <= 2 * PAIRS_PER_SAMPLE) return;
    Platform::GfxDevice* device = Vantrel::GRenderState::device();
    if (!device) return;
    device->setRenderState(Platform::RS_ZWRITEENABLE, 0);
    device->setRenderState(Platform::RS_ALPHATESTENABLE, 0);
    device->setTextureStageState(0, Platform::TSS_COLOROP,
                                 def_.colorOp == 1 ? Platform::TOP_ADD : Platform::TOP_MODULATE);
    device->setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_MODULATE);
    device->setTextureStageState(0, Platform::TSS_ALPHAARG1, Platform::TA_TEXTURE);
    device->setTextureStageState(0, Platform::TSS_ALPHAARG2, Platform::TA_DIFFUSE);
    device->setTexture(0, def_.texture ? def_.texture->getTexture() : nullptr);
    device->setVertexShader(VERTEX_FORMAT);
    device->drawPrimitiveUP(Platform::PT_TRIANGLESTRIP, static_cast<uint32_t>(triangleCount()), vertices_,
                            sizeof(EffectFiles::EffectVertex));
    // Sets the stage operations back to doubled modulation without alpha for whatever is drawn
    // next.
    device->setTextureStageState(0, Platform::TSS_COLOROP, Platform::TOP_MODULATE2X);
    device->setTextureStageState(0, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
}
