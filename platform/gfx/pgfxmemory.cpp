/*
 * Computes the memory layout of pixels, mip levels and vertices, and keeps surfaces, textures and
 * buffers in system memory on top of those sums. Pitch, row count and level size come from the
 * format, and the constructors size their storage with them, so a lock has only to check its
 * rectangle and add an offset. A surface either owns its bytes or is a view of one texture level,
 * in which case its reads, writes and version changes go to the texture. Unlocking a surface or a
 * level calls touch(), which marks the contents as changed.
 */
#include "platform/gfx/pgfxmemory.h"

#include <cstring>

namespace Platform {

uint64_t gfxNextVersion() {
    // Starts above 0: a device's copy that was never uploaded holds version 0.
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough for the counter itself: the atomic add already gives each caller a
    // different number.
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool gfxIsCompressed(uint32_t format) {
    return format == FMT_DXT1 || format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 ||
           format == FMT_DXT5;
}

uint32_t gfxBytesPerPixel(uint32_t format) {
    switch (format) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
        case FMT_D32:
        case FMT_D24S8:
        case FMT_D24X8:
        case FMT_D24X4S4:
        case FMT_INDEX32:
            return 4;
        case FMT_R8G8B8:
            return 3;
        case FMT_R5G6B5:
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
        case FMT_A4R4G4B4:
        case FMT_A8R3G3B2:
        case FMT_X4R4G4B4:
        case FMT_A8L8:
        case FMT_D16:
        case FMT_D16_LOCKABLE:
        case FMT_D15S1:
        case FMT_INDEX16:
            return 2;
        case FMT_R3G3B2:
        case FMT_A8:
        case FMT_P8:
        case FMT_L8:
            return 1;
        default:
            // 0 stands for a format with no whole bytes per pixel, compressed ones included.
            // Through gfxPitch it also marks an unknown format, which the texture constructor and
            // the surface lock refuse.
            return 0;
    }
}

uint32_t gfxPitch(uint32_t format, uint32_t width) {
    // Compressed rows are rows of 4 x 4 blocks, and a partly covered block counts whole: a DXT1
    // level 5 wide has (5 + 3) / 4 = 2 blocks, so a pitch of 16 bytes.
    if (gfxIsCompressed(format)) return ((width + 3) / 4) * (format == FMT_DXT1 ? 8u : 16u);
    return gfxBytesPerPixel(format) * width;
}

uint32_t gfxRowCount(uint32_t format, uint32_t height) {
    return gfxIsCompressed(format) ? (height + 3) / 4 : height;
}

size_t gfxLevelSize(uint32_t format, uint32_t width, uint32_t height) {
    return size_t(gfxPitch(format, width)) * gfxRowCount(format, height);
}

// Halves both sides, each stopping at 1, until both are 1. For 8 x 2 the levels are 8 x 2, 4 x 1,
// 2 x 1 and 1 x 1, so 4.
uint32_t gfxFullMipCount(uint32_t width, uint32_t height) {
    uint32_t n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++n;
    }
    return n;
}

// Walks the vertex fields in their fixed memory order, with `off` as the running byte offset, so
// the order of the tests below is the layout itself and must not change. Position, normal and one
// two-float texture coordinate give the normal at 12, the texture coordinate at 24 and a stride of
// 32.
GfxVertexLayout gfxVertexLayout(uint32_t fvf) {
    GfxVertexLayout l;
    uint32_t off = 0;
    switch (fvf & FVF_POSITION_MASK) {
        case FVF_XYZ:
            off = 12;
            break;
        case FVF_XYZRHW:
            l.transformed = true;
            off = 16;
            break;
        case FVF_XYZB1:
        case FVF_XYZB2:
        case FVF_XYZB3:
        case FVF_XYZB4:
        case FVF_XYZB5:
            l.blendWeights = int(((fvf & FVF_POSITION_MASK) - FVF_XYZ) / 2);
            off = 12 + 4 * uint32_t(l.blendWeights);
            break;
        default:
            off = 0;
    }
    if (fvf & FVF_NORMAL) {
        l.normal = int(off);
        off += 12;
    }
    if (fvf & FVF_PSIZE) {
        l.pointSize = int(off);
        off += 4;
    }
    if (fvf & FVF_DIFFUSE) {
        l.diffuse = int(off);
        off += 4;
    }
    if (fvf & FVF_SPECULAR) {
        l.specular = int(off);
        off += 4;
    }
    l.texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // Bounds the loop below, which writes one size and one offset per set.
    if (l.texCount > 8) l.texCount = 8;
    for (uint32_t i = 0; i < l.texCount; ++i) {
        // Floats per set, indexed by the set's two-bit code, which starts at bit 16. Code 0 means
        // two floats, so a format that leaves these bits clear gets plain 2D coordinates.
        static const int sizes[4] = {2, 3, 4, 1};
        l.texSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = int(off);
        off += 4 * uint32_t(l.texSize[i]);
    }
    l.stride = off;
    return l;
}

uint32_t gfxVertexCount(uint32_t type, uint32_t n) {
    switch (type) {
        case PT_POINTLIST:
            return n;
        case PT_LINELIST:
            return 2 * n;
        case PT_LINESTRIP:
            // A strip shares vertices between neighbours, so 3 lines need 4 vertices, but no lines
            // need none.
            return n ? n + 1 : 0;
        case PT_TRIANGLELIST:
            return 3 * n;
        case PT_TRIANGLESTRIP:
        case PT_TRIANGLEFAN:
            return n ? n + 2 : 0;
        default:
            return 0;
    }
}

// Offset of rect's corner in a level stored with `pitch`, whole blocks for compressed formats.
static size_t rectOffset(uint32_t format, uint32_t pitch, const GfxRect* rect) {
    if (!rect) return 0;
    if (gfxIsCompressed(format))
        return size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * (format == FMT_DXT1 ? 8 : 16);
    return size_t(rect->top) * pitch + size_t(rect->left) * gfxBytesPerPixel(format);
}

// Accepts a null rectangle as the whole level. Empty or inverted rectangles are refused, and the
// sign tests come first so that the casts to unsigned are sound.
static bool rectInside(const GfxRect* rect, uint32_t width, uint32_t height) {
    if (!rect) return true;
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           uint32_t(rect->right) <= width && uint32_t(rect->bottom) <= height;
}

MemSurface::MemSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool)
    : width_(width), height_(height), format_(format), usage_(usage), pool_(pool) {
    data_.resize(gfxLevelSize(format, width, height));
}

MemSurface::MemSurface(MemTexture* texture, uint32_t level)
    : width_(texture->levelWidth(level)),
      height_(texture->levelHeight(level)),
      format_(texture->format()),
      usage_(texture->usage()),
      pool_(POOL_MANAGED),
      texture_(texture),
      level_(level) {
    // Keeps the texture alive while this view points into its storage; the destructor gives the
    // reference back.
    texture_->addRef();
}

MemSurface::~MemSurface() {
    if (texture_) texture_->release();
}

void MemSurface::getDesc(GfxSurfaceDesc* desc) {
    *desc = {format_, usage_, pool_, width_, height_};
}

uint8_t* MemSurface::bits() {
    return texture_ ? texture_->levelBits(level_) : data_.data();
}

void MemSurface::touch() {
    // A view has no version of its own to raise, since the changed bytes belong to the texture.
    // For an own block, the release store lets a thread that acquires the new version also see the
    // bytes written before it.
    if (texture_)
        texture_->touch();
    else
        version_.store(gfxNextVersion(), std::memory_order_release);
}

GfxResult MemSurface::lockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t) {
    if (!locked || locked_ || !rectInside(rect, width_, height_) || gfxPitch(format_, width_) == 0)
        return GFXERR_INVALIDCALL;
    locked_ = true;
    locked->pitch = int32_t(pitch());
    locked->bits = bits() + rectOffset(format_, pitch(), rect);
    return GFX_OK;
}

GfxResult MemSurface::unlockRect() {
    if (!locked_) return GFXERR_INVALIDCALL;
    locked_ = false;
    touch();
    return GFX_OK;
}

MemTexture::MemTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       uint32_t pool)
    : width_(width), height_(height), format_(format), usage_(usage), pool_(pool) {
    // A refused size or format leaves no levels at all, so every later level lookup fails its
    // range check.
    if (width == 0 || height == 0 || gfxPitch(format, 1) == 0 || width > 16384 || height > 16384) return;
    uint32_t full = gfxFullMipCount(width, height);
    if (levels == 0 || levels > full) levels = full;
    levels_.resize(levels);
    for (uint32_t i = 0; i < levels; ++i)
        levels_[i].resize(gfxLevelSize(format, levelWidth(i), levelHeight(i)));
    lockedLevels_.assign(levels, 0);
}

GfxResult MemTexture::getLevelDesc(uint32_t level, GfxSurfaceDesc* desc) {
    if (level >= levels_.size() || !desc) return GFXERR_INVALIDCALL;
    *desc = {format_, usage_, pool_, levelWidth(level), levelHeight(level)};
    return GFX_OK;
}

GfxResult MemTexture::getSurfaceLevel(uint32_t level, GfxSurface** surface) {
    if (level >= levels_.size() || !surface) return GFXERR_INVALIDCALL;
    *surface = new MemSurface(this, level);
    return GFX_OK;
}

GfxResult MemTexture::lockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t) {
    // Guards the lock flags during this call only. Between lock and unlock it is the level's flag
    // that turns away a second lock.
    std::lock_guard<std::mutex> hold(lock_);
    if (level >= levels_.size() || !locked || lockedLevels_[level] ||
        !rectInside(rect, levelWidth(level), levelHeight(level)))
        return GFXERR_INVALIDCALL;
    lockedLevels_[level] = 1;
    uint32_t pitch = gfxPitch(format_, levelWidth(level));
    locked->pitch = int32_t(pitch);
    locked->bits = levels_[level].data() + rectOffset(format_, pitch, rect);
    return GFX_OK;
}

GfxResult MemTexture::unlockRect(uint32_t level) {
    std::lock_guard<std::mutex> hold(lock_);
    if (level >= levels_.size() || !lockedLevels_[level]) return GFXERR_INVALIDCALL;
    lockedLevels_[level] = 0;
    // Runs with lock_ held, so touch() must not take that mutex itself.
    touch();
    return GFX_OK;
}

GfxResult MemBuffer::lockBytes(uint32_t offset, uint32_t size, void** data) {
    if (!data) return GFXERR_INVALIDCALL;
    if (offset == 0 && size == 0) size = length();
    // The sum is made in 64 bits so that a large offset and size cannot wrap round and pass. With
    // 100 bytes, offset 90 takes size 10 but not 11.
    if (uint64_t(offset) + size > data_.size()) return GFXERR_INVALIDCALL;
    *data = data_.data() + offset;
    return GFX_OK;
}

// Copies row by row because the two pitches may differ. Nothing is checked here: the caller must
// make sure that the rectangle fits both the source and the destination.
void gfxCopyRect(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t format,
                 const GfxRect& rect, const GfxPoint& to) {
    uint32_t rowBytes, rows;
    size_t srcOff, dstOff;
    if (gfxIsCompressed(format)) {
        uint32_t block = format == FMT_DXT1 ? 8 : 16;
        // Rounds up to whole blocks, so a 6 pixel wide DXT1 rectangle copies 2 blocks, 16 bytes a
        // row.
        rowBytes = uint32_t((rect.right - rect.left + 3) / 4) * block;
        rows = uint32_t((rect.bottom - rect.top + 3) / 4);
        srcOff = size_t(rect.top / 4) * srcPitch + size_t(rect.left / 4) * block;
        dstOff = size_t(to.y / 4) * dstPitch + size_t(to.x / 4) * block;
    } else {
        uint32_t bpp = gfxBytesPerPixel(format);
        rowBytes = uint32_t(rect.right - rect.left) * bpp;
        rows = uint32_t(rect.bottom - rect.top);
        srcOff = size_t(rect.top) * srcPitch + size_t(rect.left) * bpp;
        dstOff = size_t(to.y) * dstPitch + size_t(to.x) * bpp;
    }
    for (uint32_t y = 0; y < rows; ++y)
        std::memmove(dst + dstOff + size_t(y) * dstPitch, src + srcOff + size_t(y) * srcPitch, rowBytes);
}

}  // namespace Platform
