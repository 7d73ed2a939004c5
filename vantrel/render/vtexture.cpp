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
        Hold hold(manager.lock_);
        // A load under way on another thread publishes into this handle: let it finish first.
        waitForLoad(hold);
        // Out of the tables first, so the sweep never reaches a handle that is going away.
        if (slot_ != -1) manager.remove(this);
        releaseTexture();
    }
    dropOptions();
}

void GHTex::init(const std::string& name, std::uint32_t format, std::uint32_t idleTimeMs) {
    GHTexManager& manager = GHTexManager::instance();
    Hold hold(manager.lock_);
    // A load of the old name still under way would publish into the new setup.
    waitForLoad(hold);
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

void GHTex::waitForLoad(Hold& hold) {
    GHTexManager::instance().loadDone_.wait(hold, [this] { return !loading_; });
}

bool GHTex::load() {
    Hold hold(GHTexManager::instance().lock_);
    return loadHeld(hold, false);
}

bool GHTex::loadHeld(Hold& hold, bool stampUse) {
    GHTexManager& manager = GHTexManager::instance();
    waitForLoad(hold);
    if (usable_ && loaded_ && texture_) return true;
    usable_ = false;
    loaded_ = false;
    releaseTexture();
    if (!options_) {
        Tovask::writeErrorLog("[GHTex::Load]%s option fail\n", name_.c_str());
        return false;
    }
    // Everything the load needs is copied, so the lock can go: the sweep and every other handle are
    // served while this one reads and decodes. init and the destructor wait for loading_ to clear.
    const std::string name = name_;
    const std::uint32_t format = format_;
    const GHTexLoadOptions options = *options_;
    const GHTexManager::Loader loader = manager.loader_;
    loading_ = true;
    hold.unlock();
    GfxTexture* made = nullptr;
    bool madeOk = false;
    try {
        madeOk = GHTexManager::makeTexture(loader, name, format, options, &made);
    } catch (...) {
        hold.lock();
        loading_ = false;
        manager.loadDone_.notify_all();
        throw;
    }
    hold.lock();
    loading_ = false;
    manager.loadDone_.notify_all();
    if (!madeOk || !made) {
        if (made) made->release();
        Tovask::debugTrace(">> [GHTex::Load]%s load fail\n", name.c_str());
        return false;
    }
    texture_ = made;
    usable_ = true;
    loaded_ = true;
    if (stampUse) lastUse_ = manager.now();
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
    Hold hold(manager.lock_);
    // A load under way elsewhere decides first whether the handle is still usable.
    waitForLoad(hold);
    if (!usable_) return nullptr;
    // The use is stamped as the texture is published, so the sweep cannot take it back before this
    // call returns it.
    if (!loaded_ && !loadHeld(hold, true)) return nullptr;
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
    freeSlots_.reserve(GHTEX_LOAD_MAX);
    now_.store(timeGetTime(), std::memory_order_relaxed);
}

void GHTexManager::setLoader(Loader loader) {
    Guard hold(lock_);
    loader_ = std::move(loader);
}

bool GHTexManager::makeTexture(const Loader& loader, const std::string& name, std::uint32_t format,
                               const GHTexLoadOptions& o, GfxTexture** texture) {
    if (loader) return loader(name, format, o, texture);
    GfxResult r = GDevice::instance().createTextureFromArchive(name.c_str(), o.width, o.height, o.mipLevels,
                                                               o.usage, format, o.pool, o.filter, o.mipFilter,
                                                               o.colorKey, o.srcInfo, o.palette, texture);
    return gfxSucceeded(r);
}

int GHTexManager::add(GHTex* handle) {
    Guard hold(lock_);
    int slot;
    if (count_ + 1 < GHTEX_LOAD_MAX) {
        slot = ++count_;
    } else if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        Tovask::writeErrorLog("[GHTexManager::add] GHTEX_LOAD_MAX(%d) over add \n", GHTEX_LOAD_MAX);
        slot = count_ = GHTEX_LOAD_MAX - 1;
        // Every slot holds a live handle. The one in the last slot gives it up: it stays usable but
        // is no longer swept, and its slot goes to the new handle rather than to the free list.
        if (GHTex* displaced = slots_[slot]; displaced && displaced != handle) {
            remove(displaced);
            if (!freeSlots_.empty() && freeSlots_.back() == slot) freeSlots_.pop_back();
        }
    }
    slots_[slot] = handle;
    idlePosition_[slot] = 0;
    if (handle->getIdleTime() != 0) {
        if (idleCount_ + 1 >= GHTEX_LOAD_MAX) compactIdleList();
        // A list still full of live handles takes no more: this one stays loaded once used.
        if (idleCount_ + 1 < GHTEX_LOAD_MAX) {
            ++idleCount_;
            idleList_[idleCount_] = handle;
            idlePosition_[slot] = idleCount_;
        }
    }
    return slot;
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
    freeSlots_.push_back(slot);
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
    freeSlots_.clear();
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
