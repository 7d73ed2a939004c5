#pragma once
// The pool of terrain blocks: 34 blocks built once and loaded in place, enough for the wide window
// (25 blocks) plus the nine that enter it during one diagonal step. It knows which blocks the current
// map has (its block list) and hands out the block of a place: the pooled block that still holds
// that place when there is one, else a free block loaded for it.
//
// Block list data/map<NNN>/dat/d<NNN>.lst, little-endian: int32 count N, then N int32 keys
// bx * 100000 + bz.
//
// Threads: built and initialised on the loading thread, then used by the main thread only. The request
// queue and its thread procedure exist for background loading, but nothing starts a loading thread
// or queues a request, so every block loads synchronously on the caller's thread (there is no wake-up
// event either).
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imbrel/world/terrain.h"
#include "tovask/tthread.h"

// Why a block list was refused.
enum class BlockListError { NONE, COUNT_MISSING, KEYS_BEYOND_FILE };

// Checks the count (negative or beyond the bytes) before anything is allocated.
BlockListError parseBlockList(const uint8_t* data, size_t size, std::vector<int32_t>& keys);

class TerrainLoader {
public:
    static constexpr int TERRAIN_POOL_SIZE = 34;

    static TerrainLoader& instance();
    TerrainLoader();
    ~TerrainLoader();
    TerrainLoader(const TerrainLoader&) = delete;
    TerrainLoader& operator=(const TerrainLoader&) = delete;

    // Builds the pool (once); the factory makes each block's outside parts.
    bool init(BlockPartsFactory* factory = nullptr);
    // The map's block list, named by the map's three digits ("007").
    bool setMap(const std::string& code);
    Terrain* getBlock(int bx, int bz, int map);
    // The window centre and the map it lies on.
    void setCentre(int bx, int bz, int map);
    // Frees pooled blocks more than two blocks from the centre, and every block of another map.
    void releaseFar();
    void clearQueue();
    // Destroys the pooled blocks (the window must hold none of them); getBlock then finds nothing.
    void releaseBlocks();
    // Queues a load for the (never started) loading thread.
    void requestBlock(int bx, int bz, int map);
    size_t queuedRequests();

    bool hasBlock(int bx, int bz) const { return blockKeys_.count(bx * 100000 + bz) != 0; }
    int poolSize() const { return static_cast<int>(pool_.size()); }
    Terrain* pooled(int i) const { return pool_[i].get(); }
    int inUseCount() const;
    // Block loads done so far (successful or not), for the walks' tests and the benchmark.
    int loadCount() const { return loadCount_; }

private:
    struct Request {
        int bx, bz, map;
    };

    bool running_ = true;
    std::list<Request> requests_;
    std::vector<std::unique_ptr<Terrain>> pool_;
    int centreX_ = 0;
    int centreZ_ = 0;
    int centreMap_ = -1;
    std::set<int32_t> blockKeys_;
    Tovask::CriticalSection queueLock_;
    Tovask::CriticalSection poolLock_;
    int loadCount_ = 0;
};
