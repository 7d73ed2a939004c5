#pragma once
// Format arithmetic, vertex layouts and the system-memory resources both devices build on. Every
// resource keeps its bytes in memory: a device that draws uploads them on first use after a change
// (the version counter), so resources can be made and filled on any thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/pgfxdevice.h"

namespace Platform {

bool gfxIsCompressed(uint32_t format);
// Bytes of one pixel (0 for compressed and unknown formats).
uint32_t gfxBytesPerPixel(uint32_t format);
// Bytes of one row of pixels, or of one row of 4 x 4 blocks for compressed formats (0: unknown format).
uint32_t gfxPitch(uint32_t format, uint32_t width);
// Rows of the level as stored (block rows for compressed formats).
uint32_t gfxRowCount(uint32_t format, uint32_t height);
size_t gfxLevelSize(uint32_t format, uint32_t width, uint32_t height);
uint32_t gfxFullMipCount(uint32_t width, uint32_t height);
inline uint32_t gfxMipSize(uint32_t size, uint32_t level) {
    uint32_t s = level >= 32 ? 0 : size >> level;
    return s ? s : 1;
}

// Where each element of a vertex of a flexible vertex format lies. Offsets are -1 when absent.
struct GfxVertexLayout {
    uint32_t stride = 0;
    bool transformed = false;  // XYZRHW: screen position and reciprocal w
    int blendWeights = 0;
    int normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    uint32_t texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};  // floats per set
};
GfxVertexLayout gfxVertexLayout(uint32_t fvf);
// Vertices used by primitiveCount primitives of a type (0 for an unknown type).
uint32_t gfxVertexCount(uint32_t type, uint32_t primitiveCount);

// Data a drawing device attaches to a resource (its own objects). Made and used on the device's
// thread; destroyed with the resource on whatever thread drops the last reference.
class GfxBackendData {
public:
    virtual ~GfxBackendData() = default;
};

// Versions of resource contents are drawn from one counter for the whole process: a version names
// one content of one resource, never another's, so a frame's signature can take a version alone for
// what a draw reads (a resource freed and another made at its address never passes for it).
uint64_t gfxNextVersion();

class MemTexture;

// A standalone surface in memory (image surfaces, lockable render targets' copies), or level
// `level` of a texture.
class MemSurface : public GfxSurface {
public:
    MemSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool);
    MemSurface(MemTexture* texture, uint32_t level);

    void getDesc(GfxSurfaceDesc* desc) override;
    GfxResult lockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) override;
    GfxResult unlockRect() override;

    uint8_t* bits();
    uint32_t pitch() const { return gfxPitch(format_, width_); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t format() const { return format_; }
    MemTexture* texture() const { return texture_; }
    uint32_t level() const { return level_; }
    // Marks the bytes changed (the owning texture's level, when there is one).
    void touch();
    uint64_t version() const { return version_.load(std::memory_order_acquire); }

    std::unique_ptr<GfxBackendData> backend_;

protected:
    ~MemSurface() override;

private:
    uint32_t width_, height_, format_, usage_, pool_;
    MemTexture* texture_ = nullptr;
    uint32_t level_ = 0;
    std::vector<uint8_t> data_;
    std::atomic<uint64_t> version_{gfxNextVersion()};
    bool locked_ = false;
};

class MemTexture : public GfxTexture {
public:
    // levels 0: full chain. Throws nothing; check valid() (an unknown format or a zero size fails).
    MemTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
               uint32_t pool);
    bool valid() const { return !levels_.empty(); }

    uint32_t getLevelCount() override { return static_cast<uint32_t>(levels_.size()); }
    GfxResult getLevelDesc(uint32_t level, GfxSurfaceDesc* desc) override;
    GfxResult getSurfaceLevel(uint32_t level, GfxSurface** surface) override;
    GfxResult lockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) override;
    GfxResult unlockRect(uint32_t level) override;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t format() const { return format_; }
    uint32_t usage() const { return usage_; }
    uint8_t* levelBits(uint32_t level) { return levels_[level].data(); }
    uint32_t levelWidth(uint32_t level) const { return gfxMipSize(width_, level); }
    uint32_t levelHeight(uint32_t level) const { return gfxMipSize(height_, level); }
    // Bumped by every unlock: a device uploads when its copy is older.
    uint64_t version() const { return version_.load(std::memory_order_acquire); }
    void touch() { version_.store(gfxNextVersion(), std::memory_order_release); }

    std::unique_ptr<GfxBackendData> backend_;

private:
    uint32_t width_, height_, format_, usage_, pool_;
    std::vector<std::vector<uint8_t>> levels_;
    std::vector<uint8_t> lockedLevels_;
    std::atomic<uint64_t> version_{gfxNextVersion()};
    std::mutex lock_;
};

class MemBuffer {
public:
    MemBuffer(uint32_t length, uint32_t usage) : data_(length), dynamic_((usage & USAGE_DYNAMIC) != 0) {}
    GfxResult lockBytes(uint32_t offset, uint32_t size, void** data);
    void unlockBytes() { version_.store(gfxNextVersion(), std::memory_order_release); }
    const uint8_t* data() const { return data_.data(); }
    uint32_t length() const { return static_cast<uint32_t>(data_.size()); }
    uint64_t version() const { return version_.load(std::memory_order_acquire); }
    // Made to be refilled often (as often as every frame, often with the bytes it held).
    bool dynamic() const { return dynamic_; }

private:
    std::vector<uint8_t> data_;
    std::atomic<uint64_t> version_{gfxNextVersion()};
    bool dynamic_;
};

class MemVertexBuffer : public GfxVertexBuffer, public MemBuffer {
public:
    MemVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
        : MemBuffer(length, usage), usage_(usage), fvf_(fvf), pool_(pool) {}
    GfxResult lock(uint32_t offset, uint32_t size, void** data, uint32_t) override {
        return lockBytes(offset, size, data);
    }
    GfxResult unlock() override {
        unlockBytes();
        return GFX_OK;
    }
    void getDesc(GfxBufferDesc* desc) override { *desc = {FMT_UNKNOWN, usage_, pool_, length(), fvf_}; }

    std::unique_ptr<GfxBackendData> backend_;

private:
    uint32_t usage_, fvf_, pool_;
};

class MemIndexBuffer : public GfxIndexBuffer, public MemBuffer {
public:
    MemIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
        : MemBuffer(length, usage), usage_(usage), format_(format), pool_(pool) {}
    GfxResult lock(uint32_t offset, uint32_t size, void** data, uint32_t) override {
        return lockBytes(offset, size, data);
    }
    GfxResult unlock() override {
        unlockBytes();
        return GFX_OK;
    }
    void getDesc(GfxBufferDesc* desc) override { *desc = {format_, usage_, pool_, length(), 0}; }
    uint32_t format() const { return format_; }

    std::unique_ptr<GfxBackendData> backend_;

private:
    uint32_t usage_, format_, pool_;
};

// Copies one rectangle between two surfaces of one format in memory (the caller checked bounds;
// compressed formats copy whole blocks).
void gfxCopyRect(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t format,
                 const GfxRect& rect, const GfxPoint& to);

}  // namespace Platform
