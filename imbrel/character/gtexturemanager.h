#pragma once
// The texture cache keyed by a caller's texture id: character and item textures are registered under
// their ids while loading, and skins and item models look them up by id. Each entry is a texture state
// over a managed handle, made on the first request for its id; a file that fails to load still gets
// its entry (the handle then draws the device's default texture).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "vantrel/render/vtexture.h"

class GTextureManager {
public:
    // Managed handles made here unload after this long unused.
    static constexpr uint32_t IDLE_TIME_MS = 180000;

    static GTextureManager& instance();

    // The texture of `id`, made on the first request from the other arguments (later requests ignore
    // them). loadNow 1 keeps the texture for good and loads it at once. Never null.
    Vantrel::GTexture* getTexture(int32_t id, const std::string& fileName, uint32_t format, uint32_t width,
                                  uint32_t height, int loadNow);
    // The texture registered under `id`, or null.
    Vantrel::GTexture* find(int32_t id) const;
    size_t size() const;

    // Deletes every handle and lets go of every texture (one still held elsewhere keeps existing
    // without a handle and binds the default texture). At exit, and for tests.
    void clear();

    GTextureManager(const GTextureManager&) = delete;
    GTextureManager& operator=(const GTextureManager&) = delete;

private:
    GTextureManager() = default;
    ~GTextureManager();

    mutable std::mutex lock_;
    std::map<uint32_t, Vantrel::GTexture*> textures_;
};
