/*
 * Collects the meshes of seven effect layers into one vertex and one index buffer and draws them
 * in as few calls as the buffers allow. draw walks the texture buckets and hands each list to
 * gather, which copies or animates the meshes and calls flush when the buffers are full or the
 * list ends. Layers 1 to 5 draw four lists per bucket under different blend states; 6 and 7 draw
 * one list, culled by distance. Layer 6 also sets shadowed meshes aside for drawShadowPass, which
 * has to run after draw.
 */
#include "imbrel/world/fxbatch.h"

#include <cmath>
#include <cstring>

#include "tovask/terrorlog.h"

namespace {

// Milliseconds to the animation step.
constexpr float FX_TIME_FACTOR = 1.0000001e-6f;

int& fxSevenCounter() {
    static int counter = 0;
    return counter;
}

// Swing between the turning points, which count as reached (Fx5, Fx6); true at a turn.
template <typename Mesh>
bool fxSwingInclusive(Mesh& m) {
    bool low = m.swing_ <= m.swingmin_;
    bool high = !low && m.swing_ >= m.swingmax_;
    if (low || high) {
        if (m.swingtype_ == 0) {
            m.swingstep_ = low ? 100.0f : -100.0f;
            m.swing_ = low ? m.swingmin_ : m.swingmax_;
        } else {
            m.swing_ = 0.0f;
        }
    }
    return low || high;
}

}  // namespace

int fx7SwingCounter() {
    return fxSevenCounter();
}

void fx7ResetSwingCounter() {
    fxSevenCounter() = 0;
}

template <int N>
void FxMesh<N>::copyIndices(uint16_t* dst, uint16_t base) const {
    // Mesh indices count from 0, so each is shifted by the number of vertices already in the
    // batch.
    for (uint32_t i = 0; i < indexcount_; ++i) dst[i] = static_cast<uint16_t>(indices_[i] + base);
}

template <int N>
void FxMesh<N>::copyVertices(Vertex* dst) const {
    if (vertexbytes_ > 0) std::memcpy(dst, drawvertices_.data(), static_cast<size_t>(vertexbytes_));
}

// Works out the drawn vertices as the unchanged base vertices plus an offset, so errors do not
// build up, and copies them to dst. Between animated frames copyVertices repeats this last result.
template <int N>
void FxMesh<N>::animate(Vertex* dst, float t, MassWind* wind) {
    if constexpr (N <= 5) {
        if (N != 1 || scrollspeed_ != 0) {
            scroll_ += static_cast<float>(scrollspeed_) * t;
            // Keeps the scroll small enough for a float to stay exact: 1030 becomes 6, while 2100
            // is still too large after one subtraction and becomes 0.
            if (scroll_ > 1024.0f) {
                scroll_ -= 1024.0f;
                if (scroll_ > 1024.0f) scroll_ = 0.0f;
            }
            for (size_t v = 0; v < vertices_.size(); ++v) {
                drawvertices_[v].uv[0] = vertices_[v].uv[0] + scroll_;
                if constexpr (N == 2 || N == 4) drawvertices_[v].uv2[1] = vertices_[v].uv2[1] + scroll_;
            }
        }
    }
    float offset[3] = {0.0f, 0.0f, 0.0f};
    if constexpr (N >= 3 && N <= 6) {
        swing_ += static_cast<float>(swingspeed_) * swingstep_ * t;
        // With a fade speed of 5, 100 ms give t = 0.0001 and add 5, so an alpha of 255 is drawn as
        // 250.
        if constexpr (N == 5) fade_ += static_cast<float>(fadespeed_) * t * 10000.0f;
        if constexpr (N == 5 || N == 6) {
            bool turned = fxSwingInclusive(*this);
            if (N == 5 && turned) fade_ = 0.0f;
        } else if (swing_ < swingmin_) {
            if (swingtype_ == 0) {
                swingstep_ = 100.0f;
                swing_ = swingmin_;
            } else {
                swing_ = 0.0f;
            }
        } else if (swing_ > swingmax_) {
            if (swingtype_ == 0) {
                swingstep_ = -100.0f;
                swing_ = swingmax_;
            } else {
                swing_ = 0.0f;
            }
        }
        for (int a = 0; a < 3; ++a) offset[a] = swingdirection_[a] * swing_;
    }
    if constexpr (N == 7) {
        // The counter is shared by all meshes of this layer and moves on with each one animated,
        // so successive meshes take steps of different size, from 1 to 7.
        int& counter = fxSevenCounter();
        if (++counter > 6) counter = 0;
        // The step uses the value before it was set back.
        int c = counter == 0 ? 7 : counter;
        swing_ += windstrength_ * swingstep_ * static_cast<float>(c) * t * sizefactor_ * 0.8f;
        if (swing_ <= swingmin_) {
            swingstep_ = 100.0f;
            // Only the limit just reached is set anew, from the current c, so the width of the
            // sway varies: c = 4 and a size factor of 1 give -0.2.
            swingmin_ = -(static_cast<float>(c) * sizefactor_ * 0.05f);
        } else if (swing_ >= swingmax_) {
            swingstep_ = -100.0f;
            swingmax_ = static_cast<float>(c) * sizefactor_ * 0.05f;
        }
        for (int a = 0; a < 3; ++a) offset[a] = swingdirection_[a] * swing_;
        offset[2] *= 2.0f;
        // A mesh of fewer than four vertices asks at its last vertex; one without vertices finds no front.
        float range = 32.0f, speed = 0.0f;
        bool found = false;
        if (wind && !vertices_.empty()) {
            size_t at = vertices_.size() > 3 ? 3 : vertices_.size() - 1;
            found = wind->findNearest(vertices_[at].position[2], range, speed);
        }
        if (found) {
            // A stronger wind takes hold at once but acts from the next step, as the swing above
            // is already done. A weaker one leaves the strength alone; only when none is found
            // does it sink, by 0.05 a step, to about 2.
            if (speed > windstrength_) windstrength_ = speed;
        } else if (windstrength_ > 2.0f) {
            windstrength_ -= 0.05f;
        }
    }
    if constexpr (N >= 3) {
        for (size_t v = 0; v < vertices_.size(); ++v) {
            for (int a = 0; a < 3; ++a) drawvertices_[v].position[a] = vertices_[v].position[a] + offset[a];
            if constexpr (N == 5) {
                // In float: the fade of a broken file's speed may be out of an int's range (NaN reads 0).
                float alpha = static_cast<float>(vertices_[v].diffuse >> 24) - std::trunc(fade_);
                alpha = alpha > 255.0f ? 255.0f : alpha >= 0.0f ? alpha : 0.0f;
                drawvertices_[v].diffuse =
                    (vertices_[v].diffuse & 0x00ffffffu) | (static_cast<uint32_t>(alpha) << 24);
            }
        }
    }
    copyVertices(dst);
}

template <int N>
FxBatch<N>::FxBatch() : vbuffer_(new Vertex[MAX_VERTICES]), ibuffer_(new uint16_t[MAX_INDICES]()) {
    if constexpr (N <= 5) {
        for (uint32_t v = 0; v < MAX_VERTICES; ++v) vbuffer_[v].diffuse = 0xff000000u;
    }
}

template <int N>
void FxBatch<N>::draw(const TerrainDrawFrame& frame, FxNeighbours& neighbours) {
    using namespace Platform;
    GfxDevice* d = frame.device;
    if (!d) return;
    if constexpr (N >= 6) {
        drawDistanceCulled(frame, neighbours);
        return;
    }
    d->setVertexShader(FxLayerTraits<N>::FVF);
    // Time adds up over frames until a step is due, and t then covers all of it. It is cleared
    // only after the last bucket, so every mesh gets the same t.
    scrolltime_ += neighbours.lastElapsedMs();
    bool animated = scrolltime_ >= ANIMATE_MS;
    float t = static_cast<float>(scrolltime_) * FX_TIME_FACTOR;
    auto list = [&](FxTextureBucket<N>* b, int l) {
        if (animated)
            drawListAnimated(frame, b->head_[l], t);
        else
            drawList(frame, b->head_[l]);
    };
    for (FxTextureBucket<N>* b = FxTextureBuckets<N>::first(); b; b = b->next_) {
        // The order 0, 2, 3, 1 matters: lists 2 and 3 are drawn unlit with the plain texture, and
        // list 1 brings lighting and modulation back, which list 0 of the next bucket relies on.
        // Only the destination blend has to be set again here.
        d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        list(b, 0);
        d->setRenderState(RS_LIGHTING, 0);
        d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        d->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        list(b, 2);
        d->setRenderState(RS_DESTBLEND, BLEND_ONE);
        list(b, 3);
        d->setRenderState(RS_LIGHTING, 1);
        d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        d->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        d->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        list(b, 1);
    }
    if (animated) scrolltime_ = 0;
}

template <int N>
void FxBatch<N>::drawDistanceCulled(const TerrainDrawFrame& frame, FxNeighbours& neighbours) {
    frame.device->setVertexShader(FxLayerTraits<N>::FVF);
    // Cleared before the early return, so that drawShadowPass does not draw meshes of an earlier
    // frame.
    shadowlist_.clear();
    if (!neighbours.cameraManipulatorSet()) return;
    // With another ground option the time of layer 7 stands still, so no step falls due and its
    // meshes keep their last shape.
    if (N == 6 || neighbours.groundOption() == 1) scrolltime_ += neighbours.lastElapsedMs();
    bool animated = scrolltime_ >= ANIMATE_MS;
    // An animated frame that follows a still one reuses the previous distances, so the two costs
    // do not meet in one frame.
    if (!animated || lastAnimated_) refreshFar(frame.eye);
    float t = static_cast<float>(scrolltime_) * FX_TIME_FACTOR;
    // Lent for the loop only and taken back below, so no pointer to the caller's object is left
    // behind.
    wind_ = &neighbours;
    for (FxTextureBucket<N>* b = FxTextureBuckets<N>::first(); b; b = b->next_) {
        if (animated)
            drawListAnimated(frame, b->head_[0], t);
        else
            drawList(frame, b->head_[0]);
    }
    wind_ = nullptr;
    if (animated) scrolltime_ = 0;
    lastAnimated_ = animated;
}

template <int N>
void FxBatch<N>::refreshFar(const Vantrel::Vec3& eye) {
    for (FxTextureBucket<N>* b = FxTextureBuckets<N>::first(); b; b = b->next_) {
        for (FxMeshNode<N>* n = b->head_[0]; n; n = n->next) {
            FxMesh<N>& m = *n->mesh;
            float dx = 0.5f * (m.bound_.min.x + m.bound_.max.x) - eye.x;
            float dz = 0.5f * (m.bound_.min.z + m.bound_.max.z) - eye.z;
            // A squared distance on the ground plane, so viewrange_ has to be squared as well:
            // 10000 hides a mesh beyond 100 units.
            m.distance_ = dx * dx + dz * dz;
            m.far_ = static_cast<float>(m.viewrange_) < m.distance_;
        }
    }
}

template <int N>
void FxBatch<N>::drawShadowPass(const TerrainDrawFrame& frame) {
    if (!frame.device) return;
    frame.device->setVertexShader(FxLayerTraits<N>::FVF);
    // Each mesh gets its own draw call, as the list can mix textures. The nodes are borrowed from
    // the buckets and must still exist at this point.
    for (FxMeshNode<N>* n : shadowlist_) {
        FxMesh<N>& m = *n->mesh;
        if (m.indexcount_ >= MAX_INDICES || m.vertexcount_ >= MAX_VERTICES) continue;
        textureid_ = m.texture_;
        texturedirty_ = true;
        m.copyIndices(ibuffer_.get(), 0);
        icount_ = m.indexcount_;
        m.copyVertices(vbuffer_.get());
        vcount_ = m.vertexcount_;
        flush(frame);
    }
}

template <int N>
void FxBatch<N>::drawList(const TerrainDrawFrame& frame, FxMeshNode<N>* first) {
    gather(frame, first, false, 0.0f);
}

template <int N>
void FxBatch<N>::drawListAnimated(const TerrainDrawFrame& frame, FxMeshNode<N>* first, float t) {
    gather(frame, first, true, t);
}

template <int N>
void FxBatch<N>::gather(const TerrainDrawFrame& frame, FxMeshNode<N>* first, bool animated, float t) {
    if (!first) return;
    // The whole list is drawn with the texture of its first mesh, so a list must hold meshes of
    // one texture only.
    textureid_ = first->mesh->texture_;
    vcount_ = icount_ = 0;
    texturedirty_ = true;
    for (FxMeshNode<N>* n = first; n; n = n->next) {
        FxMesh<N>& m = *n->mesh;
        if constexpr (N >= 6) {
            // A mesh skipped here is not animated either, so it goes on later from where it
            // stopped.
            if (m.far_) continue;
            if (N == 6 && m.shadow_) {
                // The mark holds for one draw and has to be set again for the next.
                m.shadow_ = false;
                shadowlist_.push_back(n);
                continue;
            }
        }
        if (!(icount_ + m.indexcount_ < MAX_INDICES && vcount_ + m.vertexcount_ < MAX_VERTICES)) {
            // A mesh that reaches a limit by itself would not fit even into empty buffers, so it
            // is left out; any other gets room from the flush below.
            if (m.indexcount_ >= MAX_INDICES || m.vertexcount_ >= MAX_VERTICES) {
                const float* p = m.vertices_.empty() ? nullptr : m.vertices_[0].position;
                if (N == 6 && animated) continue;
                Tovask::debugTrace("FX%d FX_VERTEX_BUFFER over %d (%f,%f,%f)\n", N,
                                   static_cast<int>(m.vertexcount_), p ? p[0] : 0.0, p ? p[1] : 0.0,
                                   p ? p[2] : 0.0);
                continue;
            }
            flush(frame);
        }
        // The base is the vertex count before this mesh is added, so vcount_ may grow only after
        // both copies.
        m.copyIndices(ibuffer_.get() + icount_, static_cast<uint16_t>(vcount_));
        icount_ += m.indexcount_;
        if (animated)
            m.animate(vbuffer_.get() + vcount_, t, wind_);
        else
            m.copyVertices(vbuffer_.get() + vcount_);
        vcount_ += m.vertexcount_;
    }
    if (vcount_ > 0) flush(frame);
}

template <int N>
void FxBatch<N>::flush(const TerrainDrawFrame& frame) {
    if (vcount_ == 0) return;
    // Set once per list, so further flushes of a long list do not bind the texture again.
    if (texturedirty_) {
        Platform::GfxBaseTexture* tex = frame.textures ? frame.textures->drawTexture(textureid_) : nullptr;
        if (!tex) tex = frame.defaultTexture;
        frame.device->setTexture(0, tex);
        if constexpr (N == 2 || N == 4) frame.device->setTexture(1, tex);
        texturedirty_ = false;
    }
    frame.device->drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0, vcount_, icount_ / 3, ibuffer_.get(),
                                         Platform::FMT_INDEX16, vbuffer_.get(), sizeof(Vertex));
    // Emptying the counts lets gather go on filling from the start of both buffers.
    vcount_ = icount_ = 0;
}

// The template bodies stand in this source file, so each layer number has to be instantiated here
// for other sources to link against it.
#define ZERATH_FX_BATCH_INSTANTIATE(n)                               \
    template void FxMesh<n>::copyIndices(uint16_t*, uint16_t) const; \
    template void FxMesh<n>::copyVertices(FxMesh<n>::Vertex*) const; \
    template void FxMesh<n>::animate(FxMesh<n>::Vertex*, float, MassWind*);
ZERATH_FX_BATCH_INSTANTIATE(1)
ZERATH_FX_BATCH_INSTANTIATE(2)
ZERATH_FX_BATCH_INSTANTIATE(3)
ZERATH_FX_BATCH_INSTANTIATE(4)
ZERATH_FX_BATCH_INSTANTIATE(5)
ZERATH_FX_BATCH_INSTANTIATE(6)
ZERATH_FX_BATCH_INSTANTIATE(7)
#undef ZERATH_FX_BATCH_INSTANTIATE
template class FxBatch<1>;
template class FxBatch<2>;
template class FxBatch<3>;
template class FxBatch<4>;
template class FxBatch<5>;
template class FxBatch<6>;
template class FxBatch<7>;
