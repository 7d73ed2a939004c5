/*
 * Keeps one texture object per id, shared by all who ask for it. A single mutex guards the map,
 * and the cache holds its own reference on each entry until clear.
 */
#include "imbrel/character/gtexturemanager.h"

using Vantrel::GHTex;
using Vantrel::GTexture;

GTextureManager& GTextureManager::instance() {
    static GTextureManager manager;
    return manager;
}

GTextureManager::~GTextureManager() {
    clear();
}

GTexture* GTextureManager::getTexture(int32_t id, const std::string& fileName, uint32_t format,
                                      uint32_t width, uint32_t height, int loadNow) {
    // Held across lookup and creation, so two threads asking for a new id can't both make it.
    std::lock_guard<std::mutex> hold(lock_);
    auto it = textures_.find(static_cast<uint32_t>(id));
    if (it != textures_.end()) return it->second;
    auto* handle = new GHTex(fileName, format, IDLE_TIME_MS);
    handle->setLoadOptions(width, height, 1, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr, nullptr);
    if (loadNow == 1) {
        handle->setIdleTime(0);
        handle->getTexture();
    }
    auto* texture = new GTexture(handle);
    // The cache's own reference, given back in clear.
    texture->ref();
    texture->setCacheId(id);
    textures_.emplace(static_cast<uint32_t>(id), texture);
    return texture;
}

GTexture* GTextureManager::find(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = textures_.find(static_cast<uint32_t>(id));
    return it == textures_.end() ? nullptr : it->second;
}

size_t GTextureManager::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return textures_.size();
}

void GTextureManager::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [id, texture] : textures_) {
        delete texture->getHandle();
        // Holders that outlive the cache must not keep a pointer to the deleted handle.
        texture->setHandle(nullptr);
        texture->unref();
        // A texture still referenced elsewhere is left to its holders.
        if (texture->getRefCount() == 0) delete texture;
    }
    textures_.clear();
}
