/*
 * Acts as a graphics device that writes the calls made to it down as text and draws nothing, so
 * that a frame can be inspected or compared. State setters log first and then pass the call to
 * GfxStateDevice, while draws, clears and copies end at the log. Created resources get a number,
 * and later lines use it in place of an address. The same text feeds a running signature, which
 * present() closes to tell whether the frame differs from the last one shown. Preset results and
 * failure counters let a caller make chosen calls fail.
 */
#include "platform/gfx/precordingdevice.h"

#include <cstdarg>
#include <cstdio>

namespace Platform {

RecordingDevice::RecordingDevice(uint32_t width, uint32_t height) {
    backBufferWidth_ = width;
    backBufferHeight_ = height;
    params_.backBufferWidth = width;
    params_.backBufferHeight = height;
    resetState();
    caps_.maxTextureWidth = caps_.maxTextureHeight = 4096;
    caps_.maxPointSize = 64.0f;
    caps_.maxActiveLights = GFX_MAX_LIGHTS;
    caps_.maxTextureBlendStages = GFX_BLEND_STAGES;
    caps_.maxSimultaneousTextures = GFX_BLEND_STAGES;
    caps_.maxPrimitiveCount = 0xFFFFF;
    caps_.maxVertexIndex = 0xFFFFFF;
    caps_.textureCaps = 0;
    textureFormats_ = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
                       FMT_A4R4G4B4, FMT_X4R4G4B4, FMT_L8,     FMT_A8,       FMT_DXT1,
                       FMT_DXT2,     FMT_DXT3,     FMT_DXT4,   FMT_DXT5};
    fullScreenFormats_ = {FMT_X8R8G8B8, FMT_R5G6B5};
    // The device holds one reference to each surface it makes here and takes another for its use
    // as the current target or depth. The destructor releases both, so setRenderTarget can drop
    // the current ones without destroying these.
    backBuffer_ = new MemSurface(width, height, FMT_X8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT);
    depthBuffer_ = new MemSurface(width, height, FMT_D24S8, USAGE_DEPTHSTENCIL, POOL_DEFAULT);
    named(backBuffer_);
    named(depthBuffer_);
    target_ = backBuffer_;
    target_->addRef();
    depth_ = depthBuffer_;
    depth_->addRef();
}

namespace {

// Buffers whose locks the device writes down; each forgets the device if it goes first.
template <class Base>
class LockLoggingBuffer : public Base, public BufferLockLog {
public:
    template <class... A>
    explicit LockLoggingBuffer(A... args) : Base(args...) {}
    // A buffer may be destroyed before or after the device. If the device went first it has
    // already cleared this pointer, and there is nobody to tell.
    ~LockLoggingBuffer() override {
        if (device) device->bufferGone(this);
    }
    GfxResult lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        // Logged before the lock is tried, so a lock that fails is written down as well.
        if (device) device->bufferLocked(key, offset, size, flags);
        return Base::lock(offset, size, data, flags);
    }
};

}  // namespace

void RecordingDevice::bufferLocked(const void* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
    log("lock %s %u %u 0x%X", name(buffer).c_str(), offset, size, flags);
}

RecordingDevice::~RecordingDevice() {
    // Buffers can still be held by others after this point; without the cleared pointer their next
    // lock or their destruction would call into a dead device.
    for (BufferLockLog* buffer : lockLogged_) buffer->device = nullptr;
    gfxRelease(target_);
    gfxRelease(depth_);
    gfxRelease(backBuffer_);
    gfxRelease(depthBuffer_);
}

// Every log line passes through here and goes both to the call list and to the frame signature.
// Text is cut at 511 characters, and the signature takes the cut text, so the two agree.
void RecordingDevice::log(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    calls_.emplace_back(buf);
    signature_.mixBytes(calls_.back().data(), calls_.back().size());
}

// Numbers only go up. If a new resource is given the address of a destroyed one, its entry is
// overwritten and the address gets a fresh number.
void RecordingDevice::named(const void* resource) {
    names_[resource] = nextName_++;
}

// Gives "null" for no resource, "?" for one this device did not number, and otherwise its number,
// such as "#3". Numbers follow creation order, so logs do not depend on memory addresses.
std::string RecordingDevice::nameOf(const void* resource) const {
    if (!resource) return "null";
    auto it = names_.find(resource);
    return it == names_.end() ? "?" : "#" + std::to_string(it->second);
}

std::vector<std::string> RecordingDevice::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const auto& c : calls_)
        if (c.compare(0, prefix.size(), prefix) == 0) r.push_back(c);
    return r;
}

GfxResult RecordingDevice::testCooperativeLevel() {
    log("testCooperativeLevel");
    return cooperative_;
}

GfxResult RecordingDevice::reset(const GfxPresentParameters& params) {
    log("reset %u %u", params.backBufferWidth, params.backBufferHeight);
    // The attempt is logged even when it is set up to fail. In that case the parameters, the state
    // and the cooperative result all stay as they were.
    if (gfxFailed(resetResult_)) return resetResult_;
    params_ = params;
    resetState();
    // A successful reset ends a lost state: testCooperativeLevel and present report GFX_OK from
    // here on.
    cooperative_ = GFX_OK;
    return GFX_OK;
}

GfxResult RecordingDevice::beginScene() {
    log("beginScene");
    return beginSceneResult_;
}

GfxResult RecordingDevice::endScene() {
    log("endScene");
    return GFX_OK;
}

GfxResult RecordingDevice::clear(uint32_t count, const GfxRect*, uint32_t flags, uint32_t color, float z,
                                 uint32_t stencil) {
    // Only the number of rectangles is recorded, not their positions, so two clears that differ
    // just in those look the same in the log.
    log("clear %u %u 0x%08X %g %u", count, flags, color, double(z), stencil);
    return GFX_OK;
}

GfxResult RecordingDevice::present() {
    log("present");
    // Taken after the "present" line is logged, so that line belongs to the frame it ends. The
    // reset then starts the next frame, and calls made after this one count towards it.
    const uint64_t frame = signature_.value();
    signature_.reset();
    // A shown_ of 0 stands for nothing shown yet, so the first frame counts as changed.
    frameChanged_ = shown_ == 0 || frame != shown_;
    // In record-only mode the reference frame stays put: later frames are still compared with the
    // last one that was really shown, not with the one just before.
    if (!recordOnly_) shown_ = frame;
    return cooperative_;
}

bool RecordingDevice::checkTextureFormat(uint32_t format) {
    for (uint32_t f : textureFormats_)
        if (f == format) return true;
    return false;
}

bool RecordingDevice::checkFullScreenFormat(uint32_t format) {
    for (uint32_t f : fullScreenFormats_)
        if (f == format) return true;
    return false;
}

// The first argument plays no part; only the depth format is looked up.
bool RecordingDevice::checkDepthStencilMatch(uint32_t, uint32_t depthFormat) {
    for (uint32_t f : depthFormats_)
        if (f == depthFormat) return true;
    return false;
}

GfxResult RecordingDevice::setRenderState(uint32_t state, uint32_t value) {
    // The logged value is the raw 32-bit number, so a state that carries a float appears as its
    // bit pattern.
    log("setRenderState %u %u", state, value);
    return GfxStateDevice::setRenderState(state, value);
}

GfxResult RecordingDevice::setTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    log("setTextureStageState %u %u %u", stage, type, value);
    return GfxStateDevice::setTextureStageState(stage, type, value);
}

GfxResult RecordingDevice::setTexture(uint32_t stage, GfxBaseTexture* texture) {
    // The log names the texture by its number and says nothing of its pixels, so new contents in
    // the same texture do not alter this line.
    log("setTexture %u %s", stage, name(texture).c_str());
    return GfxStateDevice::setTexture(stage, texture);
}

GfxResult RecordingDevice::setTransform(uint32_t type, const GfxMatrix& m) {
    log("setTransform %u %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", type, double(m.m[0][0]),
        double(m.m[0][1]), double(m.m[0][2]), double(m.m[0][3]), double(m.m[1][0]), double(m.m[1][1]),
        double(m.m[1][2]), double(m.m[1][3]), double(m.m[2][0]), double(m.m[2][1]), double(m.m[2][2]),
        double(m.m[2][3]), double(m.m[3][0]), double(m.m[3][1]), double(m.m[3][2]), double(m.m[3][3]));
    return GfxStateDevice::setTransform(type, m);
}

GfxResult RecordingDevice::setViewport(const GfxViewport& vp) {
    log("setViewport %u %u %u %u %g %g", vp.x, vp.y, vp.width, vp.height, double(vp.minZ), double(vp.maxZ));
    return GfxStateDevice::setViewport(vp);
}

GfxResult RecordingDevice::setMaterial(const GfxMaterial& m) {
    // Only the diffuse colour reaches the log and the signature, though the whole material is
    // passed on.
    log("setMaterial %g %g %g %g", double(m.diffuse.r), double(m.diffuse.g), double(m.diffuse.b),
        double(m.diffuse.a));
    return GfxStateDevice::setMaterial(m);
}

GfxResult RecordingDevice::setLight(uint32_t index, const GfxLight& l) {
    log("setLight %u %u", index, l.type);
    return GfxStateDevice::setLight(index, l);
}

GfxResult RecordingDevice::lightEnable(uint32_t index, bool enable) {
    log("lightEnable %u %d", index, enable ? 1 : 0);
    return GfxStateDevice::lightEnable(index, enable);
}

GfxResult RecordingDevice::setVertexShader(uint32_t fvf) {
    log("setVertexShader 0x%X", fvf);
    return GfxStateDevice::setVertexShader(fvf);
}

GfxResult RecordingDevice::setStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) {
    log("setStreamSource %u %s %u", stream, name(buffer).c_str(), stride);
    return GfxStateDevice::setStreamSource(stream, buffer, stride);
}

GfxResult RecordingDevice::setIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) {
    log("setIndices %s %u", name(buffer).c_str(), baseVertexIndex);
    return GfxStateDevice::setIndices(buffer, baseVertexIndex);
}

GfxResult RecordingDevice::drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) {
    // Draws record their arguments alone. Which buffers and states they use has to be read from
    // the setter lines before them.
    log("drawPrimitive %u %u %u", type, startVertex, count);
    return GFX_OK;
}

GfxResult RecordingDevice::drawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                uint32_t startIndex, uint32_t count) {
    log("drawIndexedPrimitive %u %u %u %u %u", type, minIndex, vertexCount, startIndex, count);
    return GFX_OK;
}

GfxResult RecordingDevice::drawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices,
                                           uint32_t stride) {
    log("drawPrimitiveUP %u %u %u", type, count, stride);
    // Vertices passed directly are checked for null but not read, so the signature does not cover
    // their contents.
    return vertices ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult RecordingDevice::drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                  uint32_t count, const void* indices, uint32_t indexFormat,
                                                  const void* vertices, uint32_t stride) {
    log("drawIndexedPrimitiveUP %u %u %u %u %u %u", type, minIndex, vertexCount, count, indexFormat, stride);
    return indices && vertices ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult RecordingDevice::createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                              GfxVertexBuffer** out) {
    // The base call comes first to check the arguments. When locks are to be logged, its buffer is
    // released and replaced by a logging one made with the same arguments; a failed creation
    // returns the base's error untouched.
    GfxResult r = GfxStateDevice::createVertexBuffer(length, usage, fvf, pool, out);
    if (gfxSucceeded(r) && logBufferLocks_) {
        (*out)->release();
        auto* logged = new LockLoggingBuffer<MemVertexBuffer>(length, usage, fvf, pool);
        *out = logged;
        logged->device = this;
        // Must be the same pointer that is passed to named() below, since names are looked up by
        // address. The logging class has two bases, so a pointer to its other base could hold a
        // different address.
        logged->key = *out;
        lockLogged_.insert(logged);
    }
    // Numbered before the log line is written, so that the line can show the new number.
    if (gfxSucceeded(r)) named(*out);
    log("createVertexBuffer %u %u 0x%X %u -> %s", length, usage, fvf, pool,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                             GfxIndexBuffer** out) {
    GfxResult r = GfxStateDevice::createIndexBuffer(length, usage, format, pool, out);
    // Works as in createVertexBuffer: the plain buffer only proves that the arguments are
    // accepted.
    if (gfxSucceeded(r) && logBufferLocks_) {
        (*out)->release();
        auto* logged = new LockLoggingBuffer<MemIndexBuffer>(length, usage, format, pool);
        *out = logged;
        logged->device = this;
        logged->key = *out;
        lockLogged_.insert(logged);
    }
    if (gfxSucceeded(r)) named(*out);
    log("createIndexBuffer %u %u %u %u -> %s", length, usage, format, pool,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         uint32_t format, uint32_t pool, GfxTexture** out) {
    int* failures = nullptr;
    // The general counter is used up first, and the render target counter is looked at only once
    // that is 0. With counters 2 and 1, three render target textures in a row fail and the fourth
    // is created; a plain texture would leave the second counter alone.
    if (textureFailures_ > 0)
        failures = &textureFailures_;
    else if ((usage & USAGE_RENDERTARGET) && renderTargetTextureFailures_ > 0)
        failures = &renderTargetTextureFailures_;
    if (failures) {
        --*failures;
        // A forced failure returns before the base is called, so nothing is created, no number is
        // used and *out is not written.
        log("createTexture %u %u %u %u %u %u -> fail", width, height, levels, usage, format, pool);
        return GFXERR_OUTOFVIDEOMEMORY;
    }
    GfxResult r = GfxStateDevice::createTexture(width, height, levels, usage, format, pool, out);
    if (gfxSucceeded(r)) named(*out);
    log("createTexture %u %u %u %u %u %u -> %s", width, height, levels, usage, format, pool,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::createRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool,
                                              GfxSurface** out) {
    // The base version is named explicitly: a plain call would reach this class's own
    // createImageSurface, which would number the surface and log it a second time.
    GfxResult r = GfxStateDevice::createImageSurface(width, height, format, out);
    if (gfxSucceeded(r)) named(*out);
    log("createRenderTarget %u %u %u -> %s", width, height, format,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                     GfxSurface** out) {
    // Kept as an ordinary image surface in memory, as in createRenderTarget; only the log line
    // tells the two kinds apart.
    GfxResult r = GfxStateDevice::createImageSurface(width, height, format, out);
    if (gfxSucceeded(r)) named(*out);
    log("createDepthStencilSurface %u %u %u -> %s", width, height, format,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::createImageSurface(uint32_t width, uint32_t height, uint32_t format,
                                              GfxSurface** out) {
    GfxResult r = GfxStateDevice::createImageSurface(width, height, format, out);
    if (gfxSucceeded(r)) named(*out);
    log("createImageSurface %u %u %u -> %s", width, height, format,
        gfxSucceeded(r) ? name(*out).c_str() : "fail");
    return r;
}

GfxResult RecordingDevice::getBackBuffer(GfxSurface** out) {
    log("getBackBuffer");
    if (!out) return GFXERR_INVALIDCALL;
    // The caller receives its own reference and must release it, as with getRenderTarget and
    // getDepthStencilSurface.
    backBuffer_->addRef();
    *out = backBuffer_;
    return GFX_OK;
}

GfxResult RecordingDevice::getRenderTarget(GfxSurface** out) {
    log("getRenderTarget");
    if (!out) return GFXERR_INVALIDCALL;
    target_->addRef();
    *out = target_;
    return GFX_OK;
}

GfxResult RecordingDevice::getDepthStencilSurface(GfxSurface** out) {
    log("getDepthStencilSurface");
    if (!out) return GFXERR_INVALIDCALL;
    *out = depth_;
    // No depth surface is a normal state after setRenderTarget with a null depth. The caller then
    // finds null in *out along with the error, and has nothing to release.
    if (!depth_) return GFXERR_NOTFOUND;
    depth_->addRef();
    return GFX_OK;
}

GfxResult RecordingDevice::setRenderTarget(GfxSurface* target, GfxSurface* depth) {
    log("setRenderTarget %s %s", name(target).c_str(), name(depth).c_str());
    // A refused call uses up one refusal and leaves both current surfaces and their reference
    // counts as they were.
    if (renderTargetRefusals_ > 0) {
        --renderTargetRefusals_;
        return GFXERR_INVALIDCALL;
    }
    if (target) {
        // The new surface is referenced before the old one is released. If both are the same and
        // this device holds the last reference, the opposite order would destroy it.
        target->addRef();
        gfxRelease(target_);
        target_ = target;
    }
    // The two arguments treat null differently: a null target keeps the current one, while a null
    // depth removes the depth surface.
    if (depth) depth->addRef();
    gfxRelease(depth_);
    depth_ = depth;
    return GFX_OK;
}

GfxResult RecordingDevice::copyRects(GfxSurface* source, const GfxRect*, uint32_t count, GfxSurface* dest,
                                     const GfxPoint* points) {
    std::string at;
    // Only the destination points are spelled out, giving for instance " at 16,32" for each.
    // Without points the loop does not run, and the source rectangles are seen only through the
    // count.
    for (uint32_t i = 0; points && i < count; ++i)
        at += " at " + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
    log("copyRects %s %u %s%s", name(source).c_str(), count, name(dest).c_str(), at.c_str());
    // No pixels move; the result only says whether both surfaces were given.
    return source && dest ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult RecordingDevice::getFrontBuffer(GfxSurface* dest) {
    log("getFrontBuffer %s", name(dest).c_str());
    // The destination keeps its old contents, so a caller cannot read a picture back from this
    // device.
    return dest ? GFX_OK : GFXERR_INVALIDCALL;
}

}  // namespace Platform
