#include "vantrel/render/vtexture.h"

#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/runtime/vgdevice.h"

namespace Vantrel {

using namespace Platform;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---- GHandle ----

void GHandle::touch() {
    lastUse_ = timeGetTime();
}

void GHandle::unloadIfIdle() {
    if (idleTime_ == 0 || !usable_ || !loaded_) return;
    std::uint32_t idle = GHTexManager::instance().now() - lastUse_;
    if (idle > idleTime_) unload();
}

// ---- GHTex ----

GHTex::GHTex() {
    idleTime_ = 180000;
}

GHTex::GHTex(const std::string& name, std::uint32_t format, std::uint32_t idleTimeMs) {
    init(name, format, idleTimeMs);
}

GHTex::~GHTex() {
    GHTexManager& manager = GHTexManager::instance();
    {
        Guard hold(manager.lock_);
        // Out of the tables first, so the sweep never reaches a handle that is going away.
        if (slot_ != -1) manager.remove(this);
        releaseTexture();
    }
    dropOptions();
}

void GHTex::init(const std::string& name, std::uint32_t format, std::uint32_t idleTimeMs) {
    GHTexManager& manager = GHTexManager::instance();
    Guard hold(manager.lock_);
    // A handle set up again must not stay listed under the slot it had.
    if (slot_ != -1) manager.remove(this);
    // Nor keep the texture of its old name: the new one loads on first use, and a handle that had
    // failed may try again under its new name.
    releaseTexture();
    loaded_ = false;
    usable_ = true;
    name_ = name;
    format_ = format;
    idleTime_ = idleTimeMs;
    if (idleTimeMs != 0) slot_ = manager.add(this);
    dropOptions();
    options_ = manager.sharedOptionsRecord();
}

void GHTex::dropOptions() {
    if (ownsOptions_) delete options_;
    options_ = nullptr;
    ownsOptions_ = false;
}

void GHTex::releaseTexture() {
    if (texture_) {
        texture_->release();
        texture_ = nullptr;
    }
}

bool GHTex::load() {
    GHTexManager& manager = GHTexManager::instance();
    Guard hold(manager.lock_);
    if (usable_ && loaded_ && texture_) return true;
    usable_ = false;
    loaded_ = false;
    releaseTexture();
    if (!options_) {
        Tovask::writeErrorLog("[GHTex::Load]%s option fail\n", name_.c_str());
        return false;
    }
    GfxTexture* made = nullptr;
    if (!manager.makeTexture(*this, &made) || !made) {
        if (made) made->release();
        Tovask::debugTrace(">> [GHTex::Load]%s load fail\n", name_.c_str());
        return false;
    }
    texture_ = made;
    usable_ = true;
    loaded_ = true;
    return true;
}

void GHTex::unload() {
    Guard hold(GHTexManager::instance().lock_);
    if (!loaded_) return;
    loaded_ = false;
    releaseTexture();
}

GfxTexture* GHTex::getTexture() {
    GHTexManager& manager = GHTexManager::instance();
    Guard hold(manager.lock_);
    if (!usable_) return nullptr;
    if (!loaded_ && !load()) return nullptr;
    lastUse_ = manager.now();
    return texture_;
}

GfxTexture* GHTex::getLoadedTexture() const {
    Guard hold(GHTexManager::instance().lock_);
    return usable_ && loaded_ ? texture_ : nullptr;
}

void GHTex::setLoadOptions(std::uint32_t width, std::uint32_t height, std::uint32_t mipLevels,
                           std::uint32_t usage, std::uint32_t pool, std::uint32_t filter,
                           std::uint32_t mipFilter, std::uint32_t colorKey, GfxImageInfo* srcInfo,
                           GfxPaletteEntry* palette) {
    dropOptions();
    options_ = new GHTexLoadOptions{width,  height,    mipLevels, usage,   pool,
                                    filter, mipFilter, colorKey,  srcInfo, palette};
    ownsOptions_ = true;
}

void GHTex::setLoadSize(std::uint32_t width, std::uint32_t height) {
    if (!ownsOptions_) {
        options_ = new GHTexLoadOptions(GHTexManager::instance().sharedOptions());
        ownsOptions_ = true;
    }
    options_->width = width;
    options_->height = height;
}

std::uint32_t GHTex::getColorKey() const {
    return ownsOptions_ ? options_->colorKey : 0;
}

void GHTex::setColorKey(std::uint32_t key) {
    if (ownsOptions_) options_->colorKey = key;
}

// ---- GHTexManager ----

GHTexManager& GHTexManager::instance() {
    // Never destroyed: handles in static storage may outlive any other static.
    static GHTexManager* manager = new GHTexManager();
    return *manager;
}

GHTexManager::GHTexManager() {
    now_.store(timeGetTime(), std::memory_order_relaxed);
}

void GHTexManager::setLoader(Loader loader) {
    Guard hold(lock_);
    loader_ = std::move(loader);
}

bool GHTexManager::makeTexture(const GHTex& handle, GfxTexture** texture) {
    const GHTexLoadOptions& o = *handle.options_;
    if (loader_) return loader_(handle.name_, handle.format_, o, texture);
    GfxResult r = GDevice::instance().createTextureFromArchive(
        handle.name_.c_str(), o.width, o.height, o.mipLevels, o.usage, handle.format_, o.pool, o.filter,
        o.mipFilter, o.colorKey, o.srcInfo, o.palette, texture);
    return gfxSucceeded(r);
}

int GHTexManager::add(GHTex* handle) {
    Guard hold(lock_);
    ++count_;
    if (count_ >= GHTEX_LOAD_MAX) {
        Tovask::writeErrorLog("[GHTexManager::add] GHTEX_LOAD_MAX(%d) over add \n", GHTEX_LOAD_MAX);
        count_ = GHTEX_LOAD_MAX - 1;
        // The handle in the last slot gives it up: it stays usable but is no longer swept.
        if (GHTex* displaced = slots_[count_]; displaced && displaced != handle) remove(displaced);
    }
    slots_[count_] = handle;
    idlePosition_[count_] = 0;
    if (handle->getIdleTime() != 0) {
        if (idleCount_ + 1 >= GHTEX_LOAD_MAX) compactIdleList();
        // A list still full of live handles takes no more: this one stays loaded once used.
        if (idleCount_ + 1 < GHTEX_LOAD_MAX) {
            ++idleCount_;
            idleList_[idleCount_] = handle;
            idlePosition_[count_] = idleCount_;
        }
    }
    return count_;
}

void GHTexManager::remove(GHTex* handle) {
    Guard hold(lock_);
    int slot = handle->slot_;
    handle->slot_ = -1;
    if (slot <= 0 || slot >= GHTEX_LOAD_MAX || slots_[slot] != handle) return;
    slots_[slot] = nullptr;
    int position = idlePosition_[slot];
    if (position > 0 && position < GHTEX_LOAD_MAX && idleList_[position] == handle)
        idleList_[position] = nullptr;
    idlePosition_[slot] = 0;
}

void GHTexManager::compactIdleList() {
    int kept = 0;
    for (int position = 1; position <= idleCount_; ++position) {
        GHTex* handle = idleList_[position];
        if (!handle) continue;
        ++kept;
        idleList_[position] = nullptr;
        idleList_[kept] = handle;
        if (handle->slot_ > 0 && handle->slot_ < GHTEX_LOAD_MAX) idlePosition_[handle->slot_] = kept;
    }
    idleCount_ = kept;
    if (cursor_ > idleCount_) cursor_ = 0;
}

void GHTexManager::update() {
    Guard hold(lock_);
    if (cursor_ == 0) perFrame_ = static_cast<int>(idleCount_ * 0.011);
    int n = perFrame_;
    if (sweepAll_.exchange(false, std::memory_order_relaxed)) {
        cursor_ = 0;
        n = idleCount_ + 1;
    }
    now_.store(timeGetTime(), std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        if (GHTex* handle = idleList_[cursor_]) handle->unloadIfIdle();
        if (++cursor_ > idleCount_) cursor_ = 0;
    }
}

GHTex* GHTexManager::getSlot(int slot) const {
    return slot >= 0 && slot < GHTEX_LOAD_MAX ? slots_[slot] : nullptr;
}

GHTex* GHTexManager::getIdleEntry(int position) const {
    return position >= 0 && position < GHTEX_LOAD_MAX ? idleList_[position] : nullptr;
}

void GHTexManager::resetForTest() {
    Guard hold(lock_);
    for (GHTex*& handle : slots_) {
        if (handle) handle->slot_ = -1;
        handle = nullptr;
    }
    for (GHTex*& handle : idleList_) handle = nullptr;
    for (int& position : idlePosition_) position = 0;
    count_ = 0;
    idleCount_ = 0;
    cursor_ = 0;
    perFrame_ = 1;
    sweepAll_.store(false, std::memory_order_relaxed);
    now_.store(timeGetTime(), std::memory_order_relaxed);
    loader_ = nullptr;
}

// ---- GTexture ----

GTexture::GTexture(GHTex* handle) : GRenderState(KIND_TEXTURE), handle_(handle) {}

GTexture::GTexture(const GTexture& other)
    : GRenderState(other),
      flags_(other.flags_),
      value_(other.value_),
      handle_(other.handle_),
      cacheId_(other.cacheId_) {}

void GTexture::apply(GStateSet&) {
    GDevice& device = GDevice::instance();
    if (handle_) {
        device.setTexture(0, handle_);
    } else {
        device.resetTexture();
    }
}

}  // namespace Vantrel
