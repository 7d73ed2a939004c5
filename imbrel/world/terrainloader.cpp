/*
 * Holds a fixed set of terrain blocks and hands them out by place, loading into a free one only
 * when none already holds the wanted place. init builds the pool and setMap fills the key set that
 * getBlock checks first, so both must come before the first getBlock. Being in use is a flag on
 * the block: getBlock sets it, and releaseFar clears it by distance from the centre given to
 * setCentre.
 */
#include "imbrel/world/terrainloader.h"

#include <cstdlib>

#include "imbrel/data/recordbytes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"

BlockListError parseBlockList(const uint8_t* data, size_t size, std::vector<int32_t>& keys) {
    keys.clear();
    if (size < 4) return BlockListError::COUNT_MISSING;
    int64_t count = RecordBytes::i32(data, 0);
    // The size test above keeps size - 4 from wrapping, and the 64-bit count keeps the product
    // from overflowing. A 12-byte file leaves 8 bytes for keys, so a count of 2 passes and 3 is
    // refused; bytes after the last key are ignored.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > size - 4) return BlockListError::KEYS_BEYOND_FILE;
    keys.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k)
        keys.push_back(RecordBytes::i32(data, 4 + 4 * static_cast<size_t>(k)));
    return BlockListError::NONE;
}

TerrainLoader& TerrainLoader::instance() {
    // Never destroyed (see TerrainManager::instance); releaseTerrain() empties it.
    static TerrainLoader* loader = new TerrainLoader;
    return *loader;
}

TerrainLoader::TerrainLoader() {
    queueLock_.init();
    poolLock_.init();
}

TerrainLoader::~TerrainLoader() {
    running_ = false;
    // clearQueue takes queueLock_, so the locks are destroyed last.
    clearQueue();
    pool_.clear();
    queueLock_.destroy();
    poolLock_.destroy();
}

bool TerrainLoader::init(BlockPartsFactory* factory) {
    if (pool_.empty()) {
        for (int i = 0; i < TERRAIN_POOL_SIZE; ++i) {
            pool_.push_back(std::make_unique<Terrain>(factory));
            pool_.back()->setInUse(false);
        }
    }
    running_ = false;
    return true;
}

bool TerrainLoader::setMap(const std::string& code) {
    // Emptied before the file is opened, so after a failure every place counts as unlisted and
    // getBlock returns null instead of serving the old map's list.
    blockKeys_.clear();
    std::string path = "data/map" + code + "/dat/d" + code + ".lst";
    Vantrel::DiskFile file;
    if (!file.open(path.c_str(), Vantrel::FILE_READ)) {
        Tovask::writeErrorLog("[%s] file open error.\n", path.c_str());
        return false;
    }
    std::vector<int32_t> keys;
    switch (parseBlockList(file.data(), file.size(), keys)) {
        case BlockListError::COUNT_MISSING:
            Tovask::writeErrorLog("[%s] file read error.\n", path.c_str());
            return false;
        case BlockListError::KEYS_BEYOND_FILE:
            Tovask::writeErrorLog("[%s] file read error. or new fail.\n", path.c_str());
            return false;
        case BlockListError::NONE:
            break;
    }
    blockKeys_.insert(keys.begin(), keys.end());
    return true;
}

Terrain* TerrainLoader::getBlock(int bx, int bz, int map) {
    if (!hasBlock(bx, bz)) return nullptr;
    // Matches by place whether or not the block is marked in use, so one freed by releaseFar can
    // come back without a load.
    for (auto& block : pool_) {
        if (block->blockX() == bx && block->blockZ() == bz && block->mapId() == map) {
            block->setInUse(true);
            block->resetForReuse();
            return block.get();
        }
    }
    Tovask::CriticalSectionHolder hold(&poolLock_);
    for (auto& block : pool_) {
        if (block->inUse()) continue;
        ++loadCount_;
        // A failed load leaves the block unmarked, so a later request can still take it.
        if (!block->load(bx, bz, map)) return nullptr;
        block->setInUse(true);
        return block.get();
    }
    Tovask::writeErrorLog("terrain empty error ................ \n");
    return nullptr;
}

void TerrainLoader::setCentre(int bx, int bz, int map) {
    centreX_ = bx;
    centreZ_ = bz;
    centreMap_ = map;
}

void TerrainLoader::releaseFar() {
    for (auto& block : pool_) {
        // Blocks of another map are never part of the window again: keeping the near ones would let a
        // map change starve the pool.
        if (std::abs(block->blockX() - centreX_) > 2 || std::abs(block->blockZ() - centreZ_) > 2 ||
            block->mapId() != centreMap_)
            block->setInUse(false);
    }
}

void TerrainLoader::releaseBlocks() {
    clearQueue();
    Tovask::CriticalSectionHolder hold(&poolLock_);
    pool_.clear();
}

void TerrainLoader::clearQueue() {
    Tovask::CriticalSectionHolder hold(&queueLock_);
    requests_.clear();
}

void TerrainLoader::requestBlock(int bx, int bz, int map) {
    // init clears running_, so requests made after it are dropped here.
    if (!running_) return;
    Tovask::CriticalSectionHolder hold(&queueLock_);
    for (const Request& r : requests_) {
        if (r.bx == bx && r.bz == bz && r.map == map) return;
    }
    requests_.push_back({bx, bz, map});
}

size_t TerrainLoader::queuedRequests() {
    Tovask::CriticalSectionHolder hold(&queueLock_);
    return requests_.size();
}

int TerrainLoader::inUseCount() const {
    int n = 0;
    for (const auto& block : pool_) n += block->inUse() ? 1 : 0;
    return n;
}
