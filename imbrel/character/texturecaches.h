#pragma once
// The caches of textures other code loads by archive file name. DXTextureList owns every texture
// loaded through it until its user takes one out; TextureManager numbers the UI atlases of the UI
// texture table on top of it. Both are filled by the loader thread while the main thread draws, so
// each takes its own lock; the device creates textures off the main thread for first use there.
// Nothing is released by static destructors: every exit path calls releaseTextureCaches while the
// device still exists.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "imbrel/data/uitex.h"

namespace Platform {
class GfxTexture;
}

class DXTextureList {
public:
    static DXTextureList& instance();

    // The archive entry made into a texture (size from the file, `mipLevels` 0 for the full chain,
    // managed pool, default filters, no colour key) and kept in the list; null when the entry is
    // missing or not an image, and nothing is kept then.
    Platform::GfxTexture* load(const std::string& fileName, uint32_t format, uint32_t mipLevels);
    // Takes the first occurrence out without releasing it; false when it is not held.
    bool remove(Platform::GfxTexture* texture);
    // Releases every texture still held.
    void releaseAll();
    size_t size() const;

    DXTextureList(const DXTextureList&) = delete;
    DXTextureList& operator=(const DXTextureList&) = delete;

private:
    DXTextureList() = default;
    mutable std::mutex lock_;
    std::vector<Platform::GfxTexture*> textures_;
};

// An entry of TextureManager: what UITexCollector holds for an atlas.
struct Texture : UiTexture {
    int32_t id = -1;  // the entry's key
    std::string fileName;
    Platform::GfxTexture* texture = nullptr;
};

class TextureManager : public UiTextureCache {
public:
    static TextureManager& instance();
    // The device texture of an entry this cache made (null for null).
    static Platform::GfxTexture* deviceTexture(const UiTexture* entry);

    // Loads the file (full mip chain) and registers a new entry, or traces and returns null.
    UiTexture* add(const std::string& path, uint32_t format) override;
    // Releases the entry made by add; anything else changes nothing.
    void remove(UiTexture* texture) override;
    // Erases the key, takes its texture out of the list, releases it and deletes the entry.
    void remove(uint32_t key);
    const Texture* find(uint32_t key) const;
    size_t size() const;
    // Forgets every entry; their textures stay with DXTextureList, which releases them.
    void clear();

    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

private:
    TextureManager() = default;
    mutable std::mutex lock_;
    std::map<uint32_t, Texture*> entries_;
    // Keys are never reused: a key made from the entry count would collide after a removal.
    uint32_t nextKey_ = 1;
};

// The exit step of every path out of the program, before the device goes: the UI texture table
// forgets its atlases, and every cache of this folder lets go of its textures.
void releaseTextureCaches();
