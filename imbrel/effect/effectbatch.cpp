/*
 * Gathers posed effect layers into runs by texture and blend, then draws each run with one indexed
 * call. add() copies a layer's vertices and shifted indices into a run, and draw() submits the
 * runs and empties them. The runs below used_ are the filled ones; those above it are kept for
 * their storage. A texture is held by bare pointer from add() to draw(), so it must stay alive
 * between the two.
 */
#include "imbrel/effect/effectbatch.h"

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"

namespace {

// Must match EffectVertex field for field: 12 bytes of position, 4 of colour and 8 of texture
// coordinate make the 24-byte stride.
constexpr uint32_t BATCH_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;
constexpr uint32_t BATCH_STRIDE = sizeof(EffectFiles::EffectVertex);

}  // namespace

void EffectLayerBatch::add(Vantrel::GHTex* texture, int blend,
                           const std::vector<EffectFiles::EffectVertex>& vertices,
                           const std::vector<uint16_t>& indices) {
    // Whole triangles only.
    const size_t count = indices.size() - indices.size() % 3;
    if (vertices.empty() || count == 0 || vertices.size() > MAX_RUN_VERTICES) return;
    // A layer naming a vertex it lacks would draw another layer's: it is left out.
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertices.size()) return;
    const bool alphaBlend = blend == 1;
    // The last run of this texture and blend takes the layer while it has room.
    Run* run = nullptr;
    // Searched from the newest run back, stopping at the first match even when it is full. A run
    // of 1,048,000 vertices still takes a layer of 576, while one of 577 opens a new run.
    for (size_t i = used_; i-- > 0;) {
        if (runs_[i].texture == texture && runs_[i].alphaBlend == alphaBlend) {
            if (runs_[i].vertices.size() + vertices.size() <= MAX_RUN_VERTICES) run = &runs_[i];
            break;
        }
    }
    if (!run) {
        // The pointer is taken only after the growth, since emplace_back may move the runs.
        if (used_ == runs_.size()) runs_.emplace_back();
        run = &runs_[used_++];
        run->texture = texture;
        run->alphaBlend = alphaBlend;
    }
    // With 100 vertices already in the run, the layer's index 2 becomes 102. The sum can pass
    // 65,535, which is why runs hold 32-bit indices.
    const uint32_t base = static_cast<uint32_t>(run->vertices.size());
    run->vertices.insert(run->vertices.end(), vertices.begin(), vertices.end());
    for (size_t i = 0; i < count; ++i) run->indices.push_back(base + indices[i]);
}

void EffectLayerBatch::draw(Platform::GfxDevice* device) {
    for (size_t i = 0; i < used_; ++i) {
        Run& run = runs_[i];
        // Without a device nothing is drawn, but the runs are still emptied, so layers don't pile
        // up.
        if (device) {
            // Only the blend factors, texture and vertex format are set here; other render states
            // stay as the caller left them.
            device->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
            device->setRenderState(Platform::RS_DESTBLEND,
                                   run.alphaBlend ? Platform::BLEND_INVSRCALPHA : Platform::BLEND_ONE);
            device->setTexture(0, run.texture ? run.texture->getTexture() : nullptr);
            device->setVertexShader(BATCH_VERTEX_FORMAT);
            device->drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0,
                                           static_cast<uint32_t>(run.vertices.size()),
                                           static_cast<uint32_t>(run.indices.size() / 3), run.indices.data(),
                                           Platform::FMT_INDEX32, run.vertices.data(), BATCH_STRIDE);
        }
        // clear() keeps the capacity, so the next frame fills the same storage.
        run.vertices.clear();
        run.indices.clear();
        run.texture = nullptr;
    }
    used_ = 0;
}
