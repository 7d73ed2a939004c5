#pragma once
// The terrain texture pool: every terrain layer of every map draws from one numbered list of textures
// (data/map000/texture/bgtexture.lst). One managed handle per id; a texture is loaded only while some
// texture-table entry of a block in the window uses it, and unloaded by the idle sweep or at once
// when its last user goes.
//
// bgtexture.lst, little-endian: uint32 count N (1 <= N < 2000), then N entries of 48 bytes: the type
// (0 no texture, 1 opaque, other values with alpha), then a 47-byte name (CP949, NUL-ended or filling
// the field) of data/map000/texture/<name>.dds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/terraindraw.h"
#include "imbrel/world/tileterrain.h"
#include "vantrel/render/vtexture.h"

struct TextureListEntry {
    uint8_t type = 0;
    std::string name;
};

enum class TextureListError { NONE, COUNT_MISSING, BAD_COUNT, ENTRIES_MISSING };

// `count` is the count field as read (for the message of a bad one).
TextureListError parseTextureList(const uint8_t* data, size_t size, std::vector<TextureListEntry>& entries,
                                  int64_t& count);

class TerrainPool : public TerrainTextureUsers, public TerrainDrawTextures {
public:
    static constexpr uint32_t IDLE_UNLOAD_MS = 180000;

    static TerrainPool& instance();
    TerrainPool() = default;
    ~TerrainPool() override;
    TerrainPool(const TerrainPool&) = delete;
    TerrainPool& operator=(const TerrainPool&) = delete;

    // Reads the list, prepares the handles (nothing is loaded) and sizes the layers' texture tables.
    bool init();
    // Drops every handle (releasing the loaded textures) and empties the layers' texture tables.
    void release();
    // Ids outside 0 <= id < count are ignored.
    void addUser(int id) override;
    void removeUser(int id) override;
    // Loads (when needed) and stamps the texture of an id with users.
    void getTexture(int id) override;
    Platform::GfxTexture* texture(int id);
    Platform::GfxBaseTexture* drawTexture(int id) override { return texture(id); }
    bool textureType(int id, uint8_t& type) override {
        if (!valid(id)) return false;
        type = types_[id];
        return true;
    }
    // Each layer's texture table drops its entries without references.
    static void sweepTextureTables();
    // Stamps every handle as long unused and asks the texture manager to sweep them all.
    void keepAllResident();

    int count() const { return count_; }
    uint8_t type(int id) const { return valid(id) ? types_[id] : 0; }
    int users(int id) const { return valid(id) ? handles_[id].getUserCount() : 0; }
    Vantrel::GHTex* handle(int id) { return valid(id) ? &handles_[id] : nullptr; }

private:
    bool valid(int id) const { return id >= 0 && id < count_; }

    std::unique_ptr<Vantrel::GHTex[]> handles_;
    std::vector<uint8_t> types_;
    int count_ = 0;
};
