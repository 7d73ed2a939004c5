#pragma once
// The UI texture table: numeric UI texture ids to the interface atlases every window draws from,
// read from "data/ui/UiTex.txt" while the game data loads and changed by the skill window at run time.
//
//   UI_TEXTURE {
//       DDS { 1 "data/ui/main.dds"  2 "data/ui/items.dds" }   # A4R4G4B4
//       MSK { 10 "data/ui/mask.dds" }                          # DXT2
//   }
//
// Words are separated by white space; a word starting with "#" hides the rest of its line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Texture formats the cache is asked for.
constexpr uint32_t UI_FORMAT_A8R8G8B8 = 21;
constexpr uint32_t UI_FORMAT_A4R4G4B4 = 26;
constexpr uint32_t UI_FORMAT_DXT2 = 0x32545844;  // FourCC 'DXT2'

// A texture made by the UI texture cache; the cache owns it.
class UiTexture {
public:
    virtual ~UiTexture() = default;
};

// The UI texture cache (the in-game screen's texture manager). add makes a texture from an archive
// file, or null on failure; remove releases one it made. The table calls add from the loader thread
// during loading, so the cache must create device textures through the device's main-thread upload
// path. Default: no cache, every texture stays null.
class UiTextureCache {
public:
    virtual ~UiTextureCache() = default;
    virtual UiTexture* add(const std::string& path, uint32_t format) = 0;
    virtual void remove(UiTexture* texture) = 0;
};
void setUiTextureCache(UiTextureCache* cache);

struct UiTexEntry {
    UiTexture* texture = nullptr;  // null until loaded, or when loading failed
    int32_t id = 0;
    // Entries of the file: their 1-based position among all entries of the file; entries added at
    // run time: 1. Each remove takes one off; at 0 the entry goes.
    int32_t count = 0;
};

class UITexCollector {
public:
    static UITexCollector& instance();

    // Reads the file from the archive; false when it cannot be opened.
    bool load(const std::string& fileName);
    // The same over text in memory.
    bool parse(const char* text, size_t size);
    // The entry of the id; for an id it does not hold, the entry of id 1; null when neither, or
    // before anything was loaded.
    const UiTexEntry* lookUp(int32_t id) const;
    // Adds a run-time texture (A8R8G8B8) under the id; false when it could not be loaded. An id
    // already present keeps its earlier entry.
    bool add(int32_t id, const std::string& path);
    // Takes one off the entry's count and drops the entry at 0, releasing its texture unless another
    // entry draws the same one. False when the id is not held.
    bool remove(int32_t id);
    void clear();
    size_t size() const { return table_ ? table_->size() : 0; }

private:
    UITexCollector() = default;
    UiTexEntry* insert(int32_t id, int32_t count);
    UiTexture* loadTexture(const std::string& path, uint32_t format);

    std::unique_ptr<std::map<int32_t, std::unique_ptr<UiTexEntry>>> table_;
};
