#pragma once
// Particle buffers and particle emitters.
//
// A GParticleBuffer draws many small camera-facing sprites: lock once per frame, append positions (or
// coloured records with a size) in runs, unlock, draw. Each particle becomes a point sprite, or a
// camera-facing quad of two triangles when the device's sprites cannot be as large as needed (or
// quads are forced). Every buffer of one vertex layout draws from one shared dynamic vertex buffer of
// the device, and all quad buffers share one 16-bit index buffer; each only grows, to the largest
// capacity ever asked for, so earlier buffers of a layout draw from the newest one. A shared buffer
// that a larger one replaced lives on until no particle buffer holds it.
//
// ParticleEmitter is a fixed set of coloured particles, each driven by a 52-byte description record
// as effect files store it, stepped by its owner and drawn in runs of living particles. Every emitter
// in existence is on one process-wide list in creation order.
#include "vantrel/scene/vmath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {
class GfxVertexBuffer;
class GfxIndexBuffer;
}  // namespace Platform

namespace Vantrel {

class GHTex;

// The coloured point-sprite vertex: position, point size, colour (bytes blue, green, red, alpha).
struct GParticleVertex {
    Vec3 position;
    float size;
    std::uint32_t color;
};
static_assert(sizeof(GParticleVertex) == 20);

class GParticleBuffer {
public:
    enum Layout : int { PLAIN_POINTS = 0, PLAIN_QUADS = 1, COLORED_POINTS = 2, COLORED_QUADS = 3 };
    // 16-bit indices address at most 65536 vertices: four per quad.
    static constexpr std::uint32_t MAX_QUAD_CAPACITY = 16384;

    // The plain variant (positions only). `particles` is not used. Callers pass a positive point
    // scale; 0 leaves the size unbounded (the maximum size).
    GParticleBuffer(const Vec3* particles, std::uint32_t capacity, float maxSize, float minSize,
                    GHTex* texture, float pointScale, bool forceQuads);
    // The coloured variant (GParticleVertex records).
    GParticleBuffer(const GParticleVertex* particles, std::uint32_t capacity, float maxSize, float minSize,
                    GHTex* texture, float pointScale, bool forceQuads);
    virtual ~GParticleBuffer();
    GParticleBuffer(const GParticleBuffer&) = delete;
    GParticleBuffer& operator=(const GParticleBuffer&) = delete;

    // Quads when the device's largest point sprite is below the maximum; the minimum is kept in
    // [1, maximum].
    void setSizeLimits(float maxSize, float minSize);
    // Lowered to the maximum; in quad mode the corner offsets follow.
    void setSize(float size);
    // Negative values as 0.
    void setPointScale(float c);

    // Locks the shared vertex buffer with discard; in quad mode turns the corners to face the camera
    // the device holds. A failed lock is logged and leaves the buffer unable to take particles until
    // the next lock.
    void drawLock();
    void add(const Vec3* positions, std::uint32_t n);
    void addColored(GParticleVertex* records, std::uint32_t n);
    void drawUnlock();
    // Draws what was added since the lock; nothing added draws nothing and sets nothing.
    void draw();

    bool isQuadMode() const { return quadMode_; }
    bool isColored() const { return colored_; }
    // False when the buffer was refused (quad capacity above MAX_QUAD_CAPACITY) or its shared
    // buffers could not be made: it then takes and draws nothing.
    bool isUsable() const;
    std::uint32_t getCapacity() const { return capacity_; }
    std::uint32_t getVertexFormat() const { return vertexFormat_; }
    std::uint32_t getVertexSize() const { return vertexSize_; }
    std::uint32_t getAdded() const { return added_; }
    float getSize() const { return size_; }
    float getMinSize() const { return minSize_; }
    float getMaxSize() const { return maxSize_; }
    float getPointScale() const { return pointScale_; }
    GHTex* getTexture() const { return texture_; }
    void setTexture(GHTex* texture) { texture_ = texture; }
    // The corner offsets (before the camera turn): 0 (-h, h), 1 (h, h), 2 (-h, -h), 3 (h, -h).
    const Vec3& getCorner(int k) const { return corners_[k]; }

    // The process-wide buffers: current capacity (in particles) of a layout's vertex buffer and of
    // the index buffer, and the device buffers themselves (null when none or creation failed).
    static std::uint32_t sharedCapacity(Layout layout);
    static std::uint32_t sharedIndexCapacity();
    static Platform::GfxVertexBuffer* sharedVertexBuffer(Layout layout);
    static Platform::GfxIndexBuffer* sharedIndexBuffer();
    // Releases every shared buffer (the device they came from is going away for good).
    static void releaseSharedBuffers();

private:
    void construct(std::uint32_t capacity, float maxSize, float minSize, GHTex* texture, float pointScale,
                   bool forceQuads);
    Layout layout() const;
    // Room left in this lock, clamping n with a log line when it would pass the capacity.
    std::uint32_t room(std::uint32_t n, const char* who);

    std::uint32_t vertexFormat_ = 0;
    std::uint32_t vertexSize_ = 0;
    bool quadMode_ = false;
    bool colored_ = false;
    bool refused_ = false;
    std::uint32_t capacity_ = 0;
    GHTex* texture_ = nullptr;
    std::vector<std::uint8_t> quadScratch_;
    Vec3 corners_[4];
    Vec3 facingCorners_[4];
    Matrix4 cameraRotation_;
    float size_ = 1.0f;
    float minSize_ = 1.0f;
    float maxSize_ = 1.0f;
    float pointScale_ = 0.0f;
    std::uint32_t added_ = 0;
    std::uint8_t* locked_ = nullptr;
    // The buffer the lock came from, unlocked by drawUnlock; this buffer holds a reference on it from
    // the lock until the draw (or the next lock), so replacing the shared buffer cannot free it.
    Platform::GfxVertexBuffer* lockedBuffer_ = nullptr;
};

// One particle description as effect files store it: 52 bytes, little-endian.
struct ParticleDescription {
    static constexpr std::size_t RECORD_SIZE = 52;

    std::uint16_t firstDelay;
    std::uint16_t wait;
    std::uint16_t lifetime;
    std::int16_t startSize;
    std::uint8_t startColor[4];  // blue, green, red, alpha
    float startOffset[3];
    float sizeChange;
    std::uint16_t colorChange[4];  // the low byte of each is added to colour byte 0..3
    float startVelocity[3];
    float velocityFactor;  // 0: constant velocity

    // Reads one record from `bytes`; false when fewer than RECORD_SIZE bytes are given.
    static bool read(const std::uint8_t* bytes, std::size_t length, ParticleDescription* out);
};
static_assert(sizeof(ParticleDescription) == ParticleDescription::RECORD_SIZE);

class ParticleEmitter {
public:
    struct Particle {
        const ParticleDescription* description = nullptr;
        GParticleVertex* vertex = nullptr;
        bool alive = false;
        std::uint16_t wait = 0;
        std::uint16_t life = 0;
        Vec3 velocity;
        ParticleEmitter* emitter = nullptr;
    };

    // `descriptions` (count records) belong to the caller and must outlive the emitter. With a null
    // `position` the emitter uses its own (setPosition). Joins the global list.
    ParticleEmitter(GHTex* texture, float maxSize, float minSize, int blendMode, int count,
                    const ParticleDescription* descriptions, const Vec3* position);
    // Leaves the global list when release() has not.
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // One step of every particle, in order (takes no time argument).
    void update();
    // Every maximal run of living particles is added with one call; one draw.
    void draw();
    void setPosition(const Vec3& position) { ownPosition_ = position; }
    // Frees the particles and the buffer and leaves the global list; the owner deletes the emitter.
    void release();

    int getCount() const { return count_; }
    int getBlendMode() const { return blendMode_; }
    GHTex* getTexture() const { return texture_; }
    const Particle& particle(int i) const { return particles_[i]; }
    const GParticleVertex& vertex(int i) const { return vertices_[i]; }
    GParticleBuffer* buffer() const { return buffer_; }

    // Every emitter between its constructor and release, in creation order.
    static const std::vector<ParticleEmitter*>& all();

private:
    void respawn(Particle& p);
    void step(Particle& p);

    GHTex* texture_;
    std::vector<GParticleVertex> vertices_;
    GParticleBuffer* buffer_ = nullptr;
    std::vector<Particle> particles_;
    const ParticleDescription* descriptions_;
    int count_;
    const Vec3* position_;
    Vec3 ownPosition_;
    int blendMode_;
    bool listed_ = false;
};

}  // namespace Vantrel
