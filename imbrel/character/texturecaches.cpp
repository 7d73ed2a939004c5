/*
 * Loads textures from the archive and tracks who still has to release them. TextureManager::add
 * gets its device texture through DXTextureList and wraps it in a numbered entry, so a UI texture
 * is known to both: the list answers for the release, the manager for the entry object. Taking a
 * texture out of the list passes the duty to release it to whoever took it out.
 */
#include "imbrel/character/texturecaches.h"

#include <algorithm>

#include "imbrel/character/gtexturemanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "tovask/terrorlog.h"
#include "vantrel/runtime/vgdevice.h"

DXTextureList& DXTextureList::instance() {
    // Never destroyed: releasing device textures after the device went would touch freed memory.
    static auto* list = new DXTextureList();
    return *list;
}

Platform::GfxTexture* DXTextureList::load(const std::string& fileName, uint32_t format, uint32_t mipLevels) {
    Platform::GfxTexture* texture = nullptr;
    // The file is read and the texture made before the lock is taken, so a slow load does not hold
    // up other users of the list.
    const Platform::GfxResult r = Vantrel::GDevice::instance().createTextureFromArchive(
        fileName.c_str(), 0, 0, mipLevels, 0, format, Platform::POOL_MANAGED, Platform::GFX_DEFAULT,
        Platform::GFX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (Platform::gfxFailed(r) || !texture) return nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    textures_.push_back(texture);
    return texture;
}

bool DXTextureList::remove(Platform::GfxTexture* texture) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find(textures_.begin(), textures_.end(), texture);
    if (it == textures_.end()) return false;
    textures_.erase(it);
    return true;
}

// The list is emptied under the lock and released outside it. A second call finds nothing, and a
// later remove of one of these textures returns false.
void DXTextureList::releaseAll() {
    std::vector<Platform::GfxTexture*> held;
    {
        std::lock_guard<std::mutex> hold(lock_);
        held.swap(textures_);
    }
    for (Platform::GfxTexture* t : held) t->release();
}

size_t DXTextureList::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return textures_.size();
}

TextureManager& TextureManager::instance() {
    static auto* manager = new TextureManager();
    return *manager;
}

Platform::GfxTexture* TextureManager::deviceTexture(const UiTexture* entry) {
    // Every UiTexture in the program comes from this cache (it is the only one installed).
    const auto* t = static_cast<const Texture*>(entry);
    return t ? t->texture : nullptr;
}

UiTexture* TextureManager::add(const std::string& path, uint32_t format) {
    Platform::GfxTexture* texture = DXTextureList::instance().load(path, format, 0);
    if (!texture) {
        Tovask::debugTrace("file not fount %s\n", path.c_str());
        return nullptr;
    }
    auto* entry = new Texture();
    entry->fileName = path;
    entry->texture = texture;
    // The id and the map key are the same number, taken under one lock: the first entry gets 1,
    // and after its removal the next still gets 2. The manager keeps ownership of the entry it
    // returns.
    std::lock_guard<std::mutex> hold(lock_);
    entry->id = static_cast<int32_t>(nextKey_);
    entries_.emplace(nextKey_++, entry);
    return entry;
}

void TextureManager::remove(UiTexture* texture) {
    if (!texture) return;
    uint32_t key = 0;
    bool held = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Found by identity, never by reading the object: a caller may hand back one already freed.
        for (const auto& [k, entry] : entries_) {
            if (entry == texture) {
                key = k;
                held = true;
                break;
            }
        }
    }
    // Called after the lock is dropped, because the mutex is not recursive and remove(key) takes
    // it again. If another thread removes the key in between, the call finds nothing, as keys are
    // not reused.
    if (held) remove(key);
}

void TextureManager::remove(uint32_t key) {
    Texture* entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(key);
        if (it == entries_.end()) return;
        entry = it->second;
        entries_.erase(it);
    }
    // Released only if the list still held it; after releaseAll the list has already done so, and
    // a second release would be one too many.
    if (DXTextureList::instance().remove(entry->texture)) entry->texture->release();
    delete entry;
}

// The lock covers only the lookup; the pointer is good until its entry is removed or cleared.
const Texture* TextureManager::find(uint32_t key) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

size_t TextureManager::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

void TextureManager::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [key, entry] : entries_) delete entry;
    entries_.clear();
}

// Goes from users to owners: the collector drops its atlases, then the entries are deleted, and
// only then are the textures they point to released.
void releaseTextureCaches() {
    UITexCollector::instance().clear();
    TextureManager::instance().clear();
    DXTextureList::instance().releaseAll();
    GTextureManager::instance().clear();
}
