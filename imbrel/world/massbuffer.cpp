/*
 * Turns the per-texture object chains of MassTexture into indexed triangle draws from system
 * memory. The passes refresh the objects' distance flags and hand each bucket's list to fill,
 * which copies the objects that pass its tests into one shared vertex and index array; flush sends
 * that batch and empties it. The far pass reads flags set by draw, so draw has to come first in a
 * frame, and so does the shadow pass, whose list draw clears and refills. The chains must have
 * been built by MassTexture::buildChains beforehand.
 */
#include "imbrel/world/massbuffer.h"

#include <cstring>

#include "tovask/terrorlog.h"

namespace {

// Squared distance to the box centre, so it compares directly with viewClass, which is squared too
// and needs no square root.
float massCentreDistanceSq(const MassObject& o, const Vantrel::Vec3& eye) {
    Vantrel::Vec3 centre;
    o.box.center(centre);
    return eye.distanceSqXZ(centre);
}

}  // namespace

MassBuffer::MassBuffer()
    : vertices_(std::make_unique<MassVertex[]>(MAX_VERTICES)),
      indices_(std::make_unique<uint16_t[]>(MAX_INDICES)) {
    // Only a starting capacity; the list grows past 64 when more objects are marked.
    shadowCells_.reserve(64);
}

void MassBuffer::draw(const TerrainDrawFrame& frame) {
    frame.device->setVertexShader(MASS_VERTEX_FORMAT);
    shadowCells_.clear();
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_PLAIN); b; b = b->next_) {
        for (MassObjectNode* n = b->head; n; n = n->next) {
            MassObject& o = *n->object;
            float d = massCentreDistanceSq(o, frame.eye);
            // With a view class of 90000 an object is hidden beyond 300 units. The 0.7 applies to
            // the square, so it turns far above 63000, at about 251 units. A hidden object keeps
            // its old far flag, which does no harm because fill tests hidden first.
            o.hidden = d > static_cast<float>(o.viewClass) ? 1 : 0;
            if (!o.hidden) o.far = d > 0.7f * static_cast<float>(o.viewClass) ? 1 : 0;
        }
    }
    // A separate walk, since fill relies on the flags set above. It also moves shadow-marked
    // objects to shadowCells_ instead of drawing them here.
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_PLAIN); b; b = b->next_)
        fill(frame, b->head, Fill::PLAIN_NEAR, 0.0f, nullptr);
}

void MassBuffer::drawFar(const TerrainDrawFrame& frame) {
    if (frame.viewDistance < FAR_PASS_DISTANCE) return;
    frame.device->setVertexShader(MASS_VERTEX_FORMAT);
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_PLAIN); b; b = b->next_)
        fill(frame, b->head, Fill::PLAIN_FAR, 0.0f, nullptr);
    vertexCount_ = indexCount_ = 0;
}

void MassBuffer::drawShadowPass(const TerrainDrawFrame& frame) {
    frame.device->setVertexShader(MASS_VERTEX_FORMAT);
    if (shadowCells_.empty()) return;
    // As the tile cells': the marked objects come grouped by texture, and each run of one texture is
    // one draw of its objects in list order, as loaded.
    textureId_ = shadowCells_.front()->object->texture;
    // Forces the first flush to bind its texture, whatever an earlier pass left set.
    textureChanged_ = true;
    vertexCount_ = indexCount_ = 0;
    for (MassObjectNode* n : shadowCells_) {
        MassObject& o = *n->object;
        if (o.texture != textureId_) {
            // Must come before textureId_ changes: flush binds the current textureId_, and the
            // gathered vertices belong to the previous run.
            flush(frame);
            textureId_ = o.texture;
            textureChanged_ = true;
        }
        if (!makeRoom(frame, o)) continue;
        append(o, Fill::PLAIN_NEAR, 0.0f, nullptr);
    }
    flush(frame);
}

void MassBuffer::refreshDistances(MassTexture::Chain chain, const Vantrel::Vec3& eye) {
    for (MassTextureBucket* b = MassTexture::chain(chain); b; b = b->next_) {
        for (MassObjectNode* n = b->head; n; n = n->next) {
            MassObject& o = *n->object;
            o.distance = massCentreDistanceSq(o, eye);
            o.hidden = static_cast<float>(o.viewClass) < o.distance ? 1 : 0;
        }
    }
}

void MassBuffer::drawByDistance(const TerrainDrawFrame& frame, MassNeighbours& neighbours) {
    frame.device->setVertexShader(MASS_VERTEX_FORMAT);
    // Without a camera manipulator the pass ends before any distance or hidden flag is refreshed.
    if (!neighbours.cameraManipulatorSet()) return;
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_DISTANCE); b; b = b->next_) {
        for (MassObjectNode* n = b->head; n; n = n->next) {
            MassObject& o = *n->object;
            o.distance = massCentreDistanceSq(o, frame.eye);
            o.hidden = static_cast<float>(o.viewClass) < o.distance ? 1 : 0;
        }
        fill(frame, b->head, Fill::BY_DISTANCE, 0.0f, nullptr);
    }
    vertexCount_ = indexCount_ = 0;
}

void MassBuffer::drawAnimated(const TerrainDrawFrame& frame, MassNeighbours& neighbours) {
    frame.device->setVertexShader(MASS_VERTEX_FORMAT);
    if (!neighbours.cameraManipulatorSet()) return;
    int ground = neighbours.groundOption();
    // With ground option 3 the time stands still, so the sum stays below the step and the objects
    // are drawn in their last swayed shape.
    if (ground != 3) animationTime_ += neighbours.lastElapsedMs();
    // At 16 ms a frame the sums 16, 32 and 48 take this branch and 64 steps the sway. Between
    // steps the copies kept from the last step are drawn again.
    if (animationTime_ < SWAY_STEP_MS) {
        refreshDistances(MassTexture::CHAIN_SWAY_TOP, frame.eye);
        refreshDistances(MassTexture::CHAIN_SWAY_WHOLE, frame.eye);
        for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_SWAY_TOP); b; b = b->next_)
            fill(frame, b->head, Fill::STILL, 0.0f, nullptr);
        for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_SWAY_WHOLE); b; b = b->next_)
            fill(frame, b->head, Fill::STILL, 0.0f, nullptr);
        lastFrameSwayed_ = false;
        return;
    }
    // At 20 frames a second or fewer every frame steps the sway: without this refresh the swaying
    // objects would keep the flags of their first frame and never show or hide by distance.
    if (lastFrameSwayed_) {
        refreshDistances(MassTexture::CHAIN_SWAY_TOP, frame.eye);
        refreshDistances(MassTexture::CHAIN_SWAY_WHOLE, frame.eye);
    }
    // 64 gathered milliseconds give t = 0.000064. The whole sum goes into t, so time beyond 50 ms
    // counts in this step and is not carried over when the sum is zeroed below.
    float t = static_cast<float>(animationTime_) * 0.000001f;
    // Only option 1 consults the wind. Under other options the tops still move without it, while
    // whole-swaying objects rest in their last drawn shape.
    Fill top = ground == 1 ? Fill::SWAY_TOP : Fill::SWAY_TOP_PLAIN;
    Fill whole = ground == 1 ? Fill::SWAY_WHOLE : Fill::STILL;
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_SWAY_TOP); b; b = b->next_)
        fill(frame, b->head, top, t, &neighbours);
    for (MassTextureBucket* b = MassTexture::chain(MassTexture::CHAIN_SWAY_WHOLE); b; b = b->next_)
        fill(frame, b->head, whole, t, &neighbours);
    animationTime_ = 0;
    lastFrameSwayed_ = true;
}

// Resets the batch and forces a texture bind for each object, so neighbours in the list share
// nothing.
void MassBuffer::drawCurrentList(const TerrainDrawFrame& frame) {
    for (MassObject* o : MassTexture::currentList()) {
        textureId_ = o->texture;
        textureChanged_ = true;
        vertexCount_ = indexCount_ = 0;
        if (!makeRoom(frame, *o)) continue;
        append(*o, Fill::PLAIN_NEAR, 0.0f, nullptr);
        flush(frame);
    }
}

// Draws one bucket's list. The first object's texture stands for the whole list, because
// linkObject files objects by texture id. The batch starts empty and is flushed at the end, so
// nothing spills into the next bucket.
void MassBuffer::fill(const TerrainDrawFrame& frame, MassObjectNode* list, Fill how, float t,
                      MassWind* wind) {
    if (!list) return;
    textureId_ = list->object->texture;
    vertexCount_ = indexCount_ = 0;
    textureChanged_ = true;
    bool plain = how == Fill::PLAIN_NEAR || how == Fill::PLAIN_FAR;
    uint8_t far = how == Fill::PLAIN_FAR ? 1 : 0;
    for (MassObjectNode* n = list; n; n = n->next) {
        MassObject& o = *n->object;
        if (o.hidden) continue;
        if (plain) {
            if (o.far != far) continue;
            // The mark is used up here, so it has to be set again for the object to reach a later
            // shadow list. Because buckets are walked one after another, the collected nodes stay
            // grouped by texture.
            if (o.shadowMark) {
                o.shadowMark = 0;
                shadowCells_.push_back(n);
                continue;
            }
        }
        if (!makeRoom(frame, o)) continue;
        append(o, how, t, wind);
    }
    flush(frame);
}

bool MassBuffer::makeRoom(const TerrainDrawFrame& frame, const MassObject& o) {
    int vc = o.vertexCount(), ic = o.indexCount();
    // Strictly below the limits: with 6000 vertices gathered, an object of 143 still fits, while
    // one of 144 would make 6144 and forces a flush first.
    if (indexCount_ + ic < MAX_INDICES && vertexCount_ + vc < MAX_VERTICES) return true;
    // Reached with an oversized object even when the batch is empty, so the test stops a flush
    // that could not help. The batch gathered so far stays as it is.
    if (ic >= MAX_INDICES || vc >= MAX_VERTICES) {
        const float* p = vc > 0 ? o.vertices[0].position : nullptr;
        Tovask::debugTrace("MASS VERTEX_BUFFER over %d (%f,%f,%f)\n", vc, p ? p[0] : 0.0, p ? p[1] : 0.0,
                           p ? p[2] : 0.0);
        return false;
    }
    flush(frame);
    return true;
}

// Copies one object behind the batch's current end. The caller must have had true from makeRoom,
// as no bounds are checked here.
void MassBuffer::append(MassObject& o, Fill how, float t, MassWind* wind) {
    MassVertex* dst = vertices_.get() + vertexCount_;
    // An object set up for another kind than its bucket's has no drawn copy to sway: drawn still.
    bool swayable = o.drawn.size() == o.vertices.size();
    if (!swayable && how != Fill::PLAIN_NEAR && how != Fill::PLAIN_FAR && how != Fill::BY_DISTANCE)
        how = Fill::STILL;
    switch (how) {
        case Fill::SWAY_TOP:
            o.swayTop(dst, t, *wind);
            break;
        case Fill::SWAY_TOP_PLAIN:
            o.swayTopPlain(dst, t);
            break;
        case Fill::SWAY_WHOLE:
            o.swayWhole(dst, t, *wind);
            break;
        case Fill::STILL:
            if (o.vertexCount() > 0)
                std::memcpy(dst, o.drawnVertices(), o.vertices.size() * sizeof(MassVertex));
            break;
        default:
            if (o.vertexCount() > 0)
                std::memcpy(dst, o.vertices.data(), o.vertices.size() * sizeof(MassVertex));
            break;
    }
    // The indices count from the object's own first vertex: with 100 vertices already in the
    // batch, index 3 becomes 103. makeRoom keeps the totals under 6144, so the sums fit 16 bits.
    uint16_t base = static_cast<uint16_t>(vertexCount_);
    uint16_t* out = indices_.get() + indexCount_;
    for (size_t i = 0; i < o.indices.size(); ++i) out[i] = static_cast<uint16_t>(o.indices[i] + base);
    vertexCount_ += o.vertexCount();
    indexCount_ += o.indexCount();
}

void MassBuffer::flush(const TerrainDrawFrame& frame) {
    // An object without vertices has no indices either, since the parser refuses an index beyond
    // the vertex count, so nothing is lost by testing vertices alone.
    if (vertexCount_ == 0) return;
    // When a list needs several batches, only the first binds the texture. The flag survives an
    // empty flush, so the bind is still made with the first real draw.
    if (textureChanged_) {
        Platform::GfxBaseTexture* tex = frame.textures ? frame.textures->drawTexture(textureId_) : nullptr;
        frame.device->setTexture(0, tex ? tex : frame.defaultTexture);
        textureChanged_ = false;
    }
    frame.device->drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0, vertexCount_, indexCount_ / 3,
                                         indices_.get(), Platform::FMT_INDEX16, vertices_.get(),
                                         sizeof(MassVertex));
    vertexCount_ = indexCount_ = 0;
}
