/*
 * Draws particles as point sprites or camera-facing quads, and runs emitters that animate them.
 * Particle buffers with the same vertex layout write into one shared device vertex buffer, so a
 * buffer's lock, adds, unlock and draw should run through before another of that layout locks. An
 * emitter steps its particles in update, then draw passes each run of live ones to its particle
 * buffer. The shared buffers are guarded by a mutex and counted by references, and they grow when
 * a larger particle buffer is constructed.
 */
#include "vantrel/render/vparticle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/gfx/pgfxdevice.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Platform;

namespace Vantrel {

namespace {

struct LayoutInfo {
    std::uint32_t fvf;
    std::uint32_t size;  // bytes per vertex
    std::uint32_t verticesPerParticle;
};
// Indexed by layout(): bit 0 means quads and bit 1 means coloured. Sizes are the sums of the
// parts: 12 bytes of position, 4 each for point size and colour, 8 for a texture coordinate. The
// add methods write these sizes and offsets as plain numbers, so a change here has to be made
// there too.
constexpr LayoutInfo LAYOUTS[4] = {
    {FVF_XYZ, 12, 1},
    {FVF_XYZ | FVF_TEX1, 20, 4},
    {FVF_XYZ | FVF_PSIZE | FVF_DIFFUSE, 20, 1},
    {FVF_XYZ | FVF_DIFFUSE | FVF_TEX1, 24, 4},
};
// Same corner order as corners_ in setSize: upper left, upper right, lower left, lower right.
constexpr float CORNER_UV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};

// The shared buffers. Buffers may be made on the loader thread while the main thread draws with
// others, so the slots are guarded. A slot holds one reference; a particle buffer that locked or draws
// from a shared buffer holds one of its own, so a larger buffer replacing it in the slot does not free
// it under that particle buffer.
struct SharedBuffers {
    std::mutex lock;
    GfxVertexBuffer* vertices[4] = {};
    std::uint32_t capacity[4] = {};
    GfxIndexBuffer* indices = nullptr;
    std::uint32_t indexCapacity = 0;
};
SharedBuffers& shared() {
    static SharedBuffers s;
    return s;
}

// Capacities count particles, not vertices, and only grow here. The new capacity is recorded
// before the buffer is made, so after a failure a request of the same size or smaller does not try
// again; the empty slot is what isUsable reports.
void ensureShared(int layout, std::uint32_t capacity) {
    GfxDevice* device = GDevice::instance().getDevice();
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    const LayoutInfo& info = LAYOUTS[layout];
    if (s.capacity[layout] < capacity) {
        gfxRelease(s.vertices[layout]);
        s.capacity[layout] = capacity;
        std::uint32_t usage = USAGE_DYNAMIC | USAGE_WRITEONLY;
        if (info.verticesPerParticle == 1) usage |= USAGE_POINTS;
        GfxVertexBuffer* vb = nullptr;
        if (device && gfxSucceeded(device->createVertexBuffer(capacity * info.size * info.verticesPerParticle,
                                                              usage, info.fvf, POOL_DEFAULT, &vb)))
            s.vertices[layout] = vb;
        else
            s.vertices[layout] = nullptr;
    }
    // Both quad layouts use this one index buffer, because the index pattern does not depend on
    // the vertex format.
    if (info.verticesPerParticle == 4 && s.indexCapacity < capacity) {
        gfxRelease(s.indices);
        s.indexCapacity = capacity;
        GfxIndexBuffer* ib = nullptr;
        // Each quad takes two triangles, so six indices of two bytes make 12 bytes.
        if (!device || gfxFailed(device->createIndexBuffer(capacity * 12, USAGE_DYNAMIC | USAGE_WRITEONLY,
                                                           FMT_INDEX16, POOL_DEFAULT, &ib)))
            return;
        void* data = nullptr;
        if (gfxFailed(ib->lock(0, 0, &data, LOCK_DISCARD)) || !data) {
            Tovask::writeErrorLog("[GParticleBuffer::GParticleBuffer] prepare cannot index lock\n");
            // Indices we could not write would draw garbage: the buffer is not kept.
            ib->release();
            return;
        }
        auto* idx = static_cast<std::uint16_t*>(data);
        for (std::uint32_t j = 0; j < capacity; ++j) {
            // Quad 2 starts at vertex 8 and gets the triangles 8, 9, 11 and 8, 11, 10, which share
            // the diagonal. Quad 16383 ends at vertex 65535, the highest a 16-bit index can name,
            // which is why construct refuses larger quad buffers before coming here.
            std::uint16_t b = static_cast<std::uint16_t>(4 * j);
            idx[0] = b;
            idx[1] = static_cast<std::uint16_t>(b + 1);
            idx[2] = static_cast<std::uint16_t>(b + 3);
            idx[3] = b;
            idx[4] = static_cast<std::uint16_t>(b + 3);
            idx[5] = static_cast<std::uint16_t>(b + 2);
            idx += 6;
        }
        ib->unlock();
        s.indices = ib;
    }
}

std::vector<ParticleEmitter*>& emitterList() {
    static std::vector<ParticleEmitter*> list;
    return list;
}

// Takes no reference, so the result is fit for comparing with a held buffer but not for keeping.
GfxVertexBuffer* vertexSlot(int layout) {
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.vertices[layout];
}

// The layout's current vertex buffer with a reference for the caller (null when there is none).
GfxVertexBuffer* holdVertexSlot(int layout) {
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    GfxVertexBuffer* vb = s.vertices[layout];
    if (vb) vb->addRef();
    return vb;
}

GfxIndexBuffer* holdIndexSlot() {
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    GfxIndexBuffer* ib = s.indices;
    if (ib) ib->addRef();
    return ib;
}

}  // namespace

// The particle array is not read: its type only selects the uncoloured layout, and the data
// arrives later through add.
GParticleBuffer::GParticleBuffer(const Vec3* particles, std::uint32_t capacity, float maxSize, float minSize,
                                 GHTex* texture, float pointScale, bool forceQuads) {
    (void)particles;
    colored_ = false;
    construct(capacity, maxSize, minSize, texture, pointScale, forceQuads);
}

GParticleBuffer::GParticleBuffer(const GParticleVertex* particles, std::uint32_t capacity, float maxSize,
                                 float minSize, GHTex* texture, float pointScale, bool forceQuads) {
    (void)particles;
    colored_ = true;
    construct(capacity, maxSize, minSize, texture, pointScale, forceQuads);
}

void GParticleBuffer::construct(std::uint32_t capacity, float maxSize, float minSize, GHTex* texture,
                                float pointScale, bool forceQuads) {
    capacity_ = capacity;
    texture_ = texture;
    // Must come before anything that asks for layout(), because it decides between points and
    // quads. It overwrites quadMode_, so a forced quad mode is applied after it.
    setSizeLimits(maxSize, minSize);
    if (forceQuads) quadMode_ = true;
    const LayoutInfo& info = LAYOUTS[layout()];
    vertexFormat_ = info.fvf;
    vertexSize_ = info.size;
    if (quadMode_ && capacity_ > MAX_QUAD_CAPACITY) {
        // Quads past this count would need indices the 16-bit index buffer cannot hold.
        char text[96];
        std::snprintf(text, sizeof text, "%u quads refused (at most %u)\n", capacity_, MAX_QUAD_CAPACITY);
        Tovask::logWrite("GParticleBuffer", Tovask::LOG_WARNING, text, -1);
        refused_ = true;
    } else {
        ensureShared(layout(), capacity_);
    }
    if (quadMode_ && !refused_) {
        // Texture coordinates are written once here and stay in the scratch memory, since the add
        // methods fill in only positions and colours. Vertex 6, for example, is corner 2 of quad 1
        // and gets (0, 1).
        quadScratch_.assign(static_cast<std::size_t>(capacity_) * 4 * vertexSize_, 0);
        for (std::uint32_t i = 0; i < capacity_ * 4; ++i) {
            std::uint8_t* v = &quadScratch_[static_cast<std::size_t>(i) * vertexSize_];
            const float* uv = CORNER_UV[i % 4];
            if (colored_) {
                std::uint32_t black = 0xFF000000u;
                std::memcpy(v + 12, &black, 4);
                std::memcpy(v + 16, uv, 8);
            } else {
                std::memcpy(v + 12, uv, 8);
            }
        }
    }
    setPointScale(pointScale);
    // A point scale of 100 gives a size of 1 / 10 = 0.1, which setSize then caps at the maximum.
    // The test avoids dividing by 0, and the limits have to be known already.
    setSize(pointScale_ > 0.0f ? 1.0f / Math::fastSqrt(pointScale_) : maxSize_);
}

GParticleBuffer::~GParticleBuffer() {
    // A buffer destroyed between lock and unlock still closes its lock before it gives up its
    // reference.
    if (locked_ && lockedBuffer_) lockedBuffer_->unlock();
    gfxRelease(lockedBuffer_);
}

GParticleBuffer::Layout GParticleBuffer::layout() const {
    return static_cast<Layout>((colored_ ? 2 : 0) + (quadMode_ ? 1 : 0));
}

void GParticleBuffer::setSizeLimits(float maxSize, float minSize) {
    const GfxCaps& caps = GDevice::instance().getCaps();
    // Quads take over when the largest requested size exceeds what the device can draw as a point.
    quadMode_ = caps.maxPointSize < maxSize;
    maxSize_ = maxSize;
    // The minimum is first raised to 1 and then cut to the maximum, in that order, so it never
    // ends above the maximum: limits of 0.5 and 0.2 both become 0.5. The clamp in addColored
    // depends on this.
    if (minSize < 1.0f) minSize = 1.0f;
    if (minSize > maxSize) minSize = maxSize;
    minSize_ = minSize;
}

void GParticleBuffer::setSize(float size) {
    size_ = size > maxSize_ ? maxSize_ : size;
    // Quad corners are turned towards the camera in drawLock, so a new size shows in quads from
    // the next lock on. Point sprites read size_ when they are drawn.
    if (quadMode_) {
        float h = size_ * 0.5f;
        corners_[0].set(-h, h, 0.0f);
        corners_[1].set(h, h, 0.0f);
        corners_[2].set(-h, -h, 0.0f);
        corners_[3].set(h, -h, 0.0f);
    }
}

void GParticleBuffer::setPointScale(float c) {
    pointScale_ = c < 0.0f ? 0.0f : c;
}

bool GParticleBuffer::isUsable() const {
    if (refused_) return false;
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.vertices[layout()]) return false;
    return !quadMode_ || s.indices;
}

// On failure locked_ stays null, so the add methods ignore their input and there is nothing new to
// draw. On success the vertex buffer is held along with the pointer, since the slot may be given a
// larger buffer in the meantime.
void GParticleBuffer::drawLock() {
    if (locked_) drawUnlock();
    locked_ = nullptr;
    gfxRelease(lockedBuffer_);
    if (refused_) return;
    GfxVertexBuffer* vb = holdVertexSlot(layout());
    void* data = nullptr;
    if (!vb || gfxFailed(vb->lock(0, 0, &data, LOCK_DISCARD)) || !data) {
        gfxRelease(vb);
        Tovask::writeErrorLog("[GParticleBuffer::drawLock] prepare cannot V vertex lock\n");
        return;
    }
    locked_ = static_cast<std::uint8_t*>(data);
    lockedBuffer_ = vb;
    if (quadMode_) {
        const GfxMatrix& r = GDevice::instance().cameraRotation_;
        for (int i = 0; i < 16; ++i) cameraRotation_.m[i] = r.m[i / 4][i % 4];
        // The four corners are rotated once per lock and reused for all the quads added under it,
        // which leaves just a scale or an offset per particle.
        for (int k = 0; k < 4; ++k) transformPoint(corners_[k], cameraRotation_, facingCorners_[k]);
    }
}

// Returns how many of n still fit and logs the rest as dropped: with capacity 100 and 90 already
// added, a request for 25 returns 10 and reports 15. As added_ grows only by what this returns, it
// cannot pass the capacity and the subtraction does not wrap.
std::uint32_t GParticleBuffer::room(std::uint32_t n, const char* who) {
    std::uint32_t left = capacity_ - added_;
    if (n > left) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: %u particles past the capacity %u dropped\n", who, n - left,
                      capacity_);
        Tovask::logWrite("GParticleBuffer", Tovask::LOG_WARNING, text, -1);
        return left;
    }
    return n;
}

void GParticleBuffer::add(const Vec3* positions, std::uint32_t n) {
    if (n == 0 || !locked_ || colored_ || !positions) return;
    n = room(n, "add");
    if (n == 0) return;
    if (!quadMode_) {
        std::memcpy(locked_ + static_cast<std::size_t>(added_) * 12, positions,
                    static_cast<std::size_t>(n) * 12);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) {
                Vec3 p;
                facingCorners_[k].add(p, positions[i]);
                // The scratch memory is filled from its start on each call, while the copy below
                // goes to the position given by added_.
                std::memcpy(&quadScratch_[(static_cast<std::size_t>(i) * 4 + k) * 20], &p, 12);
            }
        }
        // Whole vertices are copied, because the discarding lock kept nothing and the texture
        // coordinates must be written again.
        std::memcpy(locked_ + static_cast<std::size_t>(added_) * 4 * 20, quadScratch_.data(),
                    static_cast<std::size_t>(n) * 4 * 20);
    }
    added_ += n;
}

void GParticleBuffer::addColored(GParticleVertex* records, std::uint32_t n) {
    if (n == 0 || !locked_ || !colored_ || !records) return;
    n = room(n, "addColored");
    if (n == 0) return;
    if (!quadMode_) {
        std::memcpy(locked_ + static_cast<std::size_t>(added_) * 20, records,
                    static_cast<std::size_t>(n) * 20);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            GParticleVertex& r = records[i];
            // Changes the caller's record. For an emitter this means the clamped size is where the
            // next step's growth starts. In point mode the records stay as they are, and the
            // limits go to the device as render states.
            r.size = std::clamp(r.size, minSize_, maxSize_);
            float h = r.size * 0.5f;
            for (int k = 0; k < 4; ++k) {
                Vec3 p;
                // The corners already carry size_ / 2 and are scaled again by half the particle's
                // own size. With size_ 0.1 and a particle size of 4, each corner lies 0.05 * 2 =
                // 0.1 from the centre along both axes.
                facingCorners_[k].scale(p, h).addAssign(r.position);
                std::uint8_t* v = &quadScratch_[(static_cast<std::size_t>(i) * 4 + k) * 24];
                std::memcpy(v, &p, 12);
                std::memcpy(v + 12, &r.color, 4);
            }
        }
        std::memcpy(locked_ + static_cast<std::size_t>(added_) * 4 * 24, quadScratch_.data(),
                    static_cast<std::size_t>(n) * 4 * 24);
    }
    added_ += n;
}

// lockedBuffer_ is kept so that draw can tell whether the slot still holds the buffer that was
// written.
void GParticleBuffer::drawUnlock() {
    if (!locked_) return;
    lockedBuffer_->unlock();
    locked_ = nullptr;
}

void GParticleBuffer::draw() {
    if (added_ == 0) return;
    GfxDevice* device = GDevice::instance().getDevice();
    // The lock's reference is handed to this draw and dropped when it returns (a buffer drawn while
    // still locked keeps its own for the unlock).
    GfxVertexBuffer* vb = lockedBuffer_;
    if (locked_) {
        if (vb) vb->addRef();
    } else {
        lockedBuffer_ = nullptr;
    }
    GfxIndexBuffer* ib = quadMode_ ? holdIndexSlot() : nullptr;
    // Its destructor drops both references on every way out, including the early return below, and
    // not before the draw call has been issued.
    struct DrawReferences {
        GfxVertexBuffer*& vb;
        GfxIndexBuffer*& ib;
        ~DrawReferences() {
            gfxRelease(vb);
            gfxRelease(ib);
        }
    } references{vb, ib};
    std::uint32_t n = added_;
    // Cleared before the early return, so the next lock starts writing at the beginning even when
    // nothing could be drawn.
    added_ = 0;
    // A buffer the particles were not written to (replaced since the lock) holds nothing of ours.
    if (!device || !vb || vb != vertexSlot(layout()) || (quadMode_ && !ib)) return;
    if (!quadMode_) {
        device->setRenderState(RS_POINTSPRITEENABLE, 1);
        device->setRenderState(RS_POINTSIZE, floatBits(size_));
        device->setRenderState(RS_POINTSIZE_MIN, floatBits(minSize_));
        device->setRenderState(RS_POINTSIZE_MAX, floatBits(maxSize_));
        device->setRenderState(RS_POINTSCALEENABLE, 1);
        // With the A and B terms at 0, only the C term scales the points with distance.
        device->setRenderState(RS_POINTSCALE_A, floatBits(0.0f));
        device->setRenderState(RS_POINTSCALE_B, floatBits(0.0f));
        device->setRenderState(RS_POINTSCALE_C, floatBits(pointScale_));
        device->setVertexShader(vertexFormat_);
        device->setStreamSource(0, vb, vertexSize_);
        GDevice::instance().setTexture(0, texture_);
        device->drawPrimitive(PT_POINTLIST, 0, n);
        // Switched off again so that later drawing does not inherit point sprite behaviour.
        device->setRenderState(RS_POINTSPRITEENABLE, 0);
        device->setRenderState(RS_POINTSCALEENABLE, 0);
    } else {
        device->setVertexShader(vertexFormat_);
        device->setStreamSource(0, vb, vertexSize_);
        device->setIndices(ib, 0);
        GDevice::instance().setTexture(0, texture_);
        // Three particles use 12 vertices and 6 triangles, taken from the first 18 indices.
        device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4 * n, 0, 2 * n);
    }
}

// This is the capacity asked for, which is recorded even when making the buffer failed.
std::uint32_t GParticleBuffer::sharedCapacity(Layout layout) {
    std::lock_guard<std::mutex> hold(shared().lock);
    return shared().capacity[layout];
}

std::uint32_t GParticleBuffer::sharedIndexCapacity() {
    std::lock_guard<std::mutex> hold(shared().lock);
    return shared().indexCapacity;
}

GfxVertexBuffer* GParticleBuffer::sharedVertexBuffer(Layout layout) {
    return vertexSlot(layout);
}

GfxIndexBuffer* GParticleBuffer::sharedIndexBuffer() {
    std::lock_guard<std::mutex> hold(shared().lock);
    return shared().indices;
}

// Zero capacities make the next ensureShared create the buffers afresh. That runs only when a
// particle buffer is constructed, so existing ones find empty slots until then. A particle buffer
// that still holds a reference keeps its old vertex buffer alive until it lets go.
void GParticleBuffer::releaseSharedBuffers() {
    SharedBuffers& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    for (int i = 0; i < 4; ++i) {
        gfxRelease(s.vertices[i]);
        s.capacity[i] = 0;
    }
    gfxRelease(s.indices);
    s.indexCapacity = 0;
}

// ---------------------------------------------------------------------------------------------

bool ParticleDescription::read(const std::uint8_t* bytes, std::size_t length, ParticleDescription* out) {
    // Only the length is checked; the field values are taken as they come.
    if (!bytes || length < RECORD_SIZE) return false;
    // Fields are put together low byte first, whatever the byte order of the machine: 0x34
    // followed by 0x12 gives 0x1234.
    auto u16 = [&](std::size_t o) { return static_cast<std::uint16_t>(bytes[o] | (bytes[o + 1] << 8)); };
    auto f32 = [&](std::size_t o) {
        std::uint32_t u = static_cast<std::uint32_t>(bytes[o]) |
                          (static_cast<std::uint32_t>(bytes[o + 1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[o + 2]) << 16) |
                          (static_cast<std::uint32_t>(bytes[o + 3]) << 24);
        return bitsFloat(u);
    };
    out->firstDelay = u16(0);
    out->wait = u16(2);
    out->lifetime = u16(4);
    out->startSize = static_cast<std::int16_t>(u16(6));
    for (int i = 0; i < 4; ++i) out->startColor[i] = bytes[8 + i];
    for (int i = 0; i < 3; ++i) out->startOffset[i] = f32(12 + 4 * i);
    out->sizeChange = f32(24);
    for (int i = 0; i < 4; ++i) out->colorChange[i] = u16(28 + 2 * i);
    for (int i = 0; i < 3; ++i) out->startVelocity[i] = f32(36 + 4 * i);
    out->velocityFactor = f32(48);
    return true;
}

// Descriptions and position are kept as pointers and read again at each respawn, so they must
// outlive the emitter's use of them. Moving the position affects particles that respawn
// afterwards, not those in flight. A negative count or missing descriptions give an emitter with
// no particles.
ParticleEmitter::ParticleEmitter(GHTex* texture, float maxSize, float minSize, int blendMode, int count,
                                 const ParticleDescription* descriptions, const Vec3* position)
    : texture_(texture),
      descriptions_(descriptions),
      count_(count < 0 || !descriptions ? 0 : count),
      position_(position ? position : &ownPosition_),
      blendMode_(blendMode) {
    vertices_.assign(static_cast<std::size_t>(count_), GParticleVertex{Vec3(), 0.0f, 0u});
    particles_.resize(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        Particle& p = particles_[i];
        p.description = &descriptions_[i];
        // Each particle points into vertices_, which was sized above and must not be resized while
        // particles exist.
        p.vertex = &vertices_[i];
        p.emitter = this;
        p.alive = false;
        respawn(p);
        // The first delay counts once: with a wait of 10 and a first delay of 30 the particle
        // waits 40 updates at first, and 10 after each later respawn.
        p.wait = static_cast<std::uint16_t>(p.wait + p.description->firstDelay);
    }
    buffer_ = new GParticleBuffer(vertices_.data(), static_cast<std::uint32_t>(count_), maxSize, minSize,
                                  texture, 100.0f, false);
    emitterList().push_back(this);
    listed_ = true;
}

ParticleEmitter::~ParticleEmitter() {
    release();
}

// Can be called again without harm, and the destructor relies on that: the buffer pointer is null
// by then and listed_ keeps the list from being searched a second time. Afterwards update and draw
// do nothing.
void ParticleEmitter::release() {
    count_ = 0;
    particles_.clear();
    particles_.shrink_to_fit();
    vertices_.clear();
    vertices_.shrink_to_fit();
    delete buffer_;
    buffer_ = nullptr;
    descriptions_ = nullptr;
    if (listed_) {
        auto& list = emitterList();
        list.erase(std::find(list.begin(), list.end(), this));
        listed_ = false;
    }
}

const std::vector<ParticleEmitter*>& ParticleEmitter::all() {
    return emitterList();
}

void ParticleEmitter::respawn(Particle& p) {
    const ParticleDescription& d = *p.description;
    GParticleVertex& v = *p.vertex;
    v.position.set(d.startOffset[0], d.startOffset[1], d.startOffset[2]);
    v.size = d.startSize;
    std::memcpy(&v.color, d.startColor, 4);
    p.life = d.lifetime;
    p.wait = d.wait;
    p.velocity.set(d.startVelocity[0], d.startVelocity[1], d.startVelocity[2]);
    // The particle stays hidden until step has used up its wait.
    p.alive = false;
    v.position.addAssign(*position_);
}

// Advances one update. With a wait of 2 and a lifetime of 3, a particle is hidden for two updates,
// shown for three, then respawned by the next call, which already counts towards the new wait.
// With a wait of 0 that same call shows it again, so there is no gap.
void ParticleEmitter::step(Particle& p) {
    if (p.life == 0) respawn(p);
    if (p.wait != 0) {
        --p.wait;
        return;
    }
    // A lifetime of 0 would otherwise count down from 65535: such a particle is never shown.
    if (p.life == 0) {
        p.alive = false;
        return;
    }
    const ParticleDescription& d = *p.description;
    GParticleVertex& v = *p.vertex;
    --p.life;
    p.alive = true;
    // A factor of 0 means the velocity is kept, not that the particle stops.
    if (d.velocityFactor != 0.0f) p.velocity.scale(p.velocity, d.velocityFactor);
    v.position.addAssign(p.velocity);
    v.size += d.sizeChange;
    std::uint8_t c[4];
    std::memcpy(c, &v.color, 4);
    // Only the low byte of the change counts and the sum wraps at 256, which is how a channel can
    // fall: adding 255 to 100 leaves 99. Nothing clamps it, so 0 goes on to 255.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<std::uint8_t>(c[i] + (d.colorChange[i] & 0xFF));
    std::memcpy(&v.color, c, 4);
}

void ParticleEmitter::update() {
    for (Particle& p : particles_) step(p);
}

void ParticleEmitter::draw() {
    if (!buffer_) return;
    buffer_->drawLock();
    int i = 0;
    while (i < count_) {
        if (!particles_[i].alive) {
            ++i;
            continue;
        }
        // Live particles that sit next to each other go over in one call, which works because
        // vertices_ has the same order as particles_. With alive, alive, dead, alive the calls
        // cover two vertices from index 0 and one from index 3.
        int start = i;
        while (i < count_ && particles_[i].alive) ++i;
        buffer_->addColored(&vertices_[start], static_cast<std::uint32_t>(i - start));
    }
    buffer_->drawUnlock();
    buffer_->draw();
}

}  // namespace Vantrel
