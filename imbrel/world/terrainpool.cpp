/*
 * Keeps one numbered set of terrain textures and loads each only while it has users. init reads
 * the list file, builds a handle and a type byte per id, then sizes the layers' texture tables,
 * passing them this pool. Users are counted through addUser and removeUser, and texture hands out
 * a texture only while that count is above zero. count_ guards access by id: it is 0 before init
 * and after release, when every id is ignored.
 */
#include "imbrel/world/terrainpool.h"

#include "imbrel/data/recordbytes.h"
#include "imbrel/world/fxlayer.h"
#include "imbrel/world/massterrain.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr const char* TEXTURE_FOLDER = "data/map000/texture/";
constexpr size_t TEXTURE_ENTRY_SIZE = 48;

}  // namespace

TextureListError parseTextureList(const uint8_t* data, size_t size, std::vector<TextureListEntry>& entries,
                                  int64_t& count) {
    entries.clear();
    count = 0;
    if (size < 4) return TextureListError::COUNT_MISSING;
    count = RecordBytes::u32(data, 0);
    // The bounds come before the size check and the resize, so a damaged count drives neither.
    // count keeps the value read: 1999 passes, 2000 fails.
    if (count < 1 || count >= 2000) return TextureListError::BAD_COUNT;
    // size is at least 4 here, so the subtraction cannot wrap. Two entries need 4 + 96 = 100
    // bytes; extra bytes at the end are accepted.
    if (static_cast<uint64_t>(count) * TEXTURE_ENTRY_SIZE > size - 4)
        return TextureListError::ENTRIES_MISSING;
    entries.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* e = data + 4 + k * TEXTURE_ENTRY_SIZE;
        entries[k].type = RecordBytes::u8(e, 0);
        entries[k].name = std::string(RecordBytes::text(e, 1, 47));
    }
    return TextureListError::NONE;
}

TerrainPool& TerrainPool::instance() {
    // Never destroyed (see TerrainManager::instance); releaseTerrain() empties it.
    static TerrainPool* pool = new TerrainPool;
    return *pool;
}

TerrainPool::~TerrainPool() {
    release();
}

void TerrainPool::release() {
    handles_.reset();
    types_.clear();
    // Zero before the tables are freed, so an id given back to this pool while they empty is
    // ignored instead of reaching the handles already gone.
    count_ = 0;
    TileTexture::free();
    MassTexture::free();
    fxBucketsFreeAll();
}

bool TerrainPool::init() {
    std::string path = std::string(TEXTURE_FOLDER) + "bgtexture.lst";
    Vantrel::DiskFile file;
    if (!file.open(path.c_str(), Vantrel::FILE_READ)) {
        Tovask::writeErrorLog("[TerrainPool::init] file(%s) open error\n", path.c_str());
        return false;
    }
    std::vector<TextureListEntry> entries;
    int64_t count = 0;
    switch (parseTextureList(file.data(), file.size(), entries, count)) {
        case TextureListError::COUNT_MISSING:
            Tovask::writeErrorLog("[TerrainPool::init] file(%s) read_1 error\n", path.c_str());
            return false;
        case TextureListError::BAD_COUNT:
            Tovask::writeErrorLog("[TerrainPool::init] texture count(%d) error\n", static_cast<int>(count));
            return false;
        case TextureListError::ENTRIES_MISSING:
            Tovask::writeErrorLog("[TerrainPool::init] file(%s) read_2 error\n", path.c_str());
            return false;
        case TextureListError::NONE:
            break;
    }
    // The old pool is dropped only once the new list has parsed, so a missing or bad file leaves
    // the current one in place.
    release();
    count_ = static_cast<int>(entries.size());
    handles_ = std::make_unique<Vantrel::GHTex[]>(count_);
    types_.assign(count_, 0);
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    for (int k = 0; k < count_; ++k) {
        // A type-0 id keeps its handle and its place in the numbering, but gets no path.
        if (entries[k].type == 0) continue;
        types_[k] = entries[k].type;
        handles_[k].setNumber(k);
        uint32_t format = entries[k].type == 1 ? device.getCompressedTextureFormat()
                                               : device.getCompressedAlphaTextureFormat();
        handles_[k].init(TEXTURE_FOLDER + entries[k].name + ".dds", format, IDLE_UNLOAD_MS);
    }
    // The overlay tables are sized here too once their layers exist.
    TileTexture::init(count_, this);
    MassTexture::init(count_, this);
    fxBucketsInitAll(count_, this);
    return true;
}

void TerrainPool::addUser(int id) {
    if (valid(id)) handles_[id].addUser();
}

void TerrainPool::removeUser(int id) {
    if (!valid(id)) return;
    if (handles_[id].removeUser() == 0) handles_[id].unload();
}

void TerrainPool::getTexture(int id) {
    texture(id);
}

Platform::GfxTexture* TerrainPool::texture(int id) {
    // Type-0 ids have no texture: their users are counted, nothing is loaded.
    if (!valid(id) || types_[id] == 0 || handles_[id].getUserCount() <= 0) return nullptr;
    return handles_[id].getTexture();
}

void TerrainPool::sweepTextureTables() {
    TileTexture::purge();
    MassTexture::purge();
    fxBucketsPurgeAll();
}

void TerrainPool::keepAllResident() {
    // The stamps go before the request, so even a sweep run at once would see them.
    for (int k = 0; k < count_; ++k) handles_[k].setLastUseTime(1);
    Vantrel::GHTexManager::instance().requestSweepAll();
}
