#pragma once
// Managed textures. A GHTex names an archive file and the options to load it with; the device texture
// is made the first time something asks the handle for it, and the manager's per-frame sweep unloads
// handles nobody has asked for during their idle time. The handle reloads itself on its next use. A
// failed load is final: the handle answers null from then on and never tries again.
//
// GTexture is the render state that binds a handle to texture stage 0.
//
// Threads: handles are made, registered and first loaded on the loader thread while the main thread
// sweeps, so the manager's tables and every handle's loaded texture are guarded by the manager's lock.
// A load reads and decodes its archive entry without that lock (a large image takes hundreds of
// milliseconds) and publishes the texture under it; another thread asking for the same handle
// meanwhile waits for that load instead of starting its own.
#include "vantrel/render/vrenderstate.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
class GfxTexture;
struct GfxImageInfo;
struct GfxPaletteEntry;
}  // namespace Platform

namespace Vantrel {

// A resource loaded on demand and unloaded after it has been idle.
class GHandle {
public:
    GHandle() = default;
    explicit GHandle(const std::string& name) : name_(name) {}
    GHandle(const GHandle&) = delete;
    GHandle& operator=(const GHandle&) = delete;
    virtual ~GHandle() = default;

    virtual bool load() = 0;
    virtual void unload() = 0;

    void setLastUseTime(std::uint32_t time) { lastUse_ = time; }
    // Last use = the clock now.
    void touch();
    // Unloads when the handle has an idle time, is usable and loaded, and the manager's now minus the
    // last use (unsigned, so a clock wrap does not matter) is greater than the idle time.
    void unloadIfIdle();

    const std::string& getName() const { return name_; }
    bool isUsable() const { return usable_; }
    bool isLoaded() const { return loaded_; }
    std::uint32_t getIdleTime() const { return idleTime_; }
    // 0 keeps a loaded resource for good (a registered handle stays on the idle list but is skipped).
    void setIdleTime(std::uint32_t ms) { idleTime_ = ms; }
    std::uint32_t getLastUseTime() const { return lastUse_; }

protected:
    std::string name_;
    bool usable_ = true;
    bool loaded_ = false;
    std::uint32_t idleTime_ = 180000;
    std::uint32_t lastUse_ = 0;
};

// The arguments of the create-from-archive call, in its order.
struct GHTexLoadOptions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint32_t usage = 0;
    std::uint32_t pool = 1;              // managed
    std::uint32_t filter = 0xFFFFFFFFu;  // the loader's default
    std::uint32_t mipFilter = 0xFFFFFFFFu;
    std::uint32_t colorKey = 0;
    Platform::GfxImageInfo* srcInfo = nullptr;
    Platform::GfxPaletteEntry* palette = nullptr;
};

class GHTex : public GHandle {
public:
    // No name and no load options: it cannot load until init.
    GHTex();
    // Registers with the manager when idleTimeMs is not 0; loads nothing.
    GHTex(const std::string& name, std::uint32_t format, std::uint32_t idleTimeMs);
    ~GHTex() override;

    // The constructor's settings on an existing handle (arrays of handles are made first). A handle
    // that was registered leaves its old slot first, a texture it held is released, and a private
    // options record gives way to the shared defaults.
    void init(const std::string& name, std::uint32_t format, std::uint32_t idleTimeMs);

    // Called without the manager's lock held, so that the read and decode run outside it.
    bool load() override;
    // Releases the texture; the handle stays usable, so the next use reloads.
    void unload() override;

    // The texture, loading it first when needed, with the last use stamped; null when the handle is
    // not usable or the load fails.
    Platform::GfxTexture* getTexture();
    // The texture when already loaded; neither loads nor stamps.
    Platform::GfxTexture* getLoadedTexture() const;

    // A private record with these values (replacing any private one).
    void setLoadOptions(std::uint32_t width, std::uint32_t height, std::uint32_t mipLevels,
                        std::uint32_t usage, std::uint32_t pool, std::uint32_t filter,
                        std::uint32_t mipFilter, std::uint32_t colorKey, Platform::GfxImageInfo* srcInfo,
                        Platform::GfxPaletteEntry* palette);
    // Gives a handle on the shared record (or none) a private copy of the shared defaults first.
    void setLoadSize(std::uint32_t width, std::uint32_t height);
    // The colour key lives only in a private record: 0 and no effect without one.
    std::uint32_t getColorKey() const;
    void setColorKey(std::uint32_t key);
    // Null when the handle has no options at all.
    const GHTexLoadOptions* getLoadOptions() const { return options_; }
    bool hasPrivateOptions() const { return ownsOptions_; }

    std::uint32_t getFormat() const { return format_; }
    // The manager slot, -1 when not registered (or displaced from the last slot).
    int getSlot() const { return slot_; }
    // A number the owner may keep in the handle (the terrain pool's texture id); -1 until set.
    int getNumber() const { return number_; }
    void setNumber(int number) { number_ = number; }
    // How many users (the terrain pool's texture-table entries) hold the handle; main thread only.
    int getUserCount() const { return users_; }
    void addUser() { ++users_; }
    // The count left; never below 0.
    int removeUser() { return users_ > 0 ? --users_ : 0; }

private:
    friend class GHTexManager;
    using Hold = std::unique_lock<std::recursive_mutex>;
    void dropOptions();
    void releaseTexture();
    // Waits until no other thread is loading this handle.
    void waitForLoad(Hold& hold);
    // load() with the manager's lock held once by `hold`, which it gives up during the read and
    // decode; `stampUse` stamps the last use when the texture is published.
    bool loadHeld(Hold& hold, bool stampUse);

    // A load of this handle is under way on some thread (without the manager's lock).
    bool loading_ = false;
    int slot_ = -1;
    int number_ = -1;
    int users_ = 0;
    std::uint32_t format_ = 0;
    Platform::GfxTexture* texture_ = nullptr;
    GHTexLoadOptions* options_ = nullptr;
    bool ownsOptions_ = false;
};

// The registry of texture handles and their idle sweep. Slots and idle-list positions are handed out
// in increasing order; slot 0 and idle position 0 are never used. Handles come and go all through a
// run (the terrain pool alone registers about 2000), so once the last slot has been handed out the
// slots of removed handles are handed out again, and a full idle list is compacted (live entries
// moved to the front in their order): every live handle stays swept however many came before.
class GHTexManager {
public:
    static constexpr int GHTEX_LOAD_MAX = 3000;

    static GHTexManager& instance();

    // Registers a handle and returns its slot: the next fresh slot, or after the last one a freed
    // slot. Only when all GHTEX_LOAD_MAX - 1 slots hold live handles does the new handle take slot
    // GHTEX_LOAD_MAX - 1, and the handle there is detached (it stays usable but is no longer swept).
    int add(GHTex* handle);
    // Unregisters a handle from the slot it holds (by identity: a slot or idle entry that now belongs
    // to another handle is left alone).
    void remove(GHTex* handle);
    // The sweep, once per frame on the main thread.
    void update();

    // Makes the next sweep look at every idle-managed handle (the terrain pool asks for this).
    void requestSweepAll() { sweepAll_.store(true, std::memory_order_relaxed); }
    bool isSweepAllRequested() const { return sweepAll_.load(std::memory_order_relaxed); }

    // The time of the last sweep: what uses are stamped with.
    std::uint32_t now() const { return now_.load(std::memory_order_relaxed); }
    const GHTexLoadOptions& sharedOptions() const { return sharedOptions_; }
    GHTexLoadOptions* sharedOptionsRecord() { return &sharedOptions_; }

    int getCount() const { return count_; }
    int getIdleCount() const { return idleCount_; }
    int getCursor() const { return cursor_; }
    int getPerFrameCount() const { return perFrame_; }
    GHTex* getSlot(int slot) const;
    // The handle at an idle-list position, or null.
    GHTex* getIdleEntry(int position) const;

    // Makes a texture for a handle. The engine's loader reads the archive entry through the display
    // device; tests install their own (null restores the engine's).
    using Loader = std::function<bool(const std::string& name, std::uint32_t format,
                                      const GHTexLoadOptions& options, Platform::GfxTexture** texture)>;
    void setLoader(Loader loader);

    // Empties every table and detaches every registered handle; for tests that need a fresh manager.
    void resetForTest();

    GHTexManager(const GHTexManager&) = delete;
    GHTexManager& operator=(const GHTexManager&) = delete;

private:
    friend class GHTex;
    GHTexManager();
    // Reads and decodes without the lock: everything it needs is passed in.
    static bool makeTexture(const Loader& loader, const std::string& name, std::uint32_t format,
                            const GHTexLoadOptions& options, Platform::GfxTexture** texture);
    // Moves the live idle entries to the front when the list is full.
    void compactIdleList();

    std::recursive_mutex lock_;
    // Signalled whenever a handle's load ends.
    std::condition_variable_any loadDone_;
    GHTex* slots_[GHTEX_LOAD_MAX] = {};
    int count_ = 0;
    // Slots below count_ whose handles were removed, handed out again once count_ is at the end.
    std::vector<int> freeSlots_;
    int idlePosition_[GHTEX_LOAD_MAX] = {};
    GHTex* idleList_[GHTEX_LOAD_MAX] = {};
    int idleCount_ = 0;
    int cursor_ = 0;
    int perFrame_ = 1;
    std::atomic<bool> sweepAll_{false};
    std::atomic<std::uint32_t> now_{0};
    GHTexLoadOptions sharedOptions_;
    Loader loader_;
};

// The render state binding a managed texture to stage 0 (kind 7). Every texture state has index 0 and
// counts as equal only to itself, whatever handle it holds.
class GTexture : public GRenderState {
public:
    explicit GTexture(GHTex* handle);
    GTexture(const GTexture& other);

    // Binds the handle's texture (loading it on first use), or the device's default texture when
    // there is no handle or it yields none.
    void apply(GStateSet& deviceStates) override;
    bool isKeyed() const override { return true; }
    bool isEqual(const GRenderState* other) const override { return other == this; }

    GHTex* getHandle() const { return handle_; }
    void setHandle(GHTex* handle) { handle_ = handle; }
    void addFlags(std::uint32_t bits) { flags_ |= bits; }
    std::uint32_t getFlags() const { return flags_; }
    // The id under which the engine's texture cache keeps this state.
    int getCacheId() const { return cacheId_; }
    void setCacheId(int id) { cacheId_ = id; }

private:
    std::uint32_t flags_ = 0;
    std::uint8_t value_ = 0;
    GHTex* handle_;
    int cacheId_ = 0;
};

}  // namespace Vantrel
