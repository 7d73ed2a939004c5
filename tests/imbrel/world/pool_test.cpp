// The terrain texture list and the block list: their readers and refusals.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imbrel/world/mapsetting.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"
#include "worldfixture.h"

namespace {

// The count in the header is given apart from the entries that follow, so a case can claim more
// than it holds: textureList(3, 2) says three but is 4 + 2 * 48 = 100 bytes long.
std::vector<uint8_t> textureList(uint32_t count, size_t entries) {
    std::vector<uint8_t> bytes(4 + 48 * entries, 0);
    // Lowest byte first, whatever the host's order: 1999 (0x7CF) becomes CF 07 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t k = 0; k < entries; ++k) {
        // Entries 0, 3, 6 and so on get type 0, so the accepted list mixes empty ids with real
        // ones. The name starts at byte 1 and ends at the zero fill after its one letter.
        bytes[4 + 48 * k] = k % 3 == 0 ? 0 : 1;
        bytes[4 + 48 * k + 1] = 'a';
    }
    return bytes;
}

// The count is checked before the entries are read: 1999 is the largest accepted, and 0xFFFFFFFF
// is reported as -1 because it is taken as signed. A refusal logs exactly one line, and read_1 or
// read_2 in it tells whether the count or the entries ran short.
TEST(TerrainPool, TextureListCounts) {
    const std::string list = "data/map000/texture/bgtexture.lst";
    const std::string open = "[TerrainPool::init] file(" + list + ") ";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::string line;
    } cases[] = {
        {"1999", textureList(1999, 1999), true, ""},
        {"2000", textureList(2000, 2000), false, "[TerrainPool::init] texture count(2000) error"},
        {"0", textureList(0, 0), false, "[TerrainPool::init] texture count(0) error"},
        {"count cut", {5, 0}, false, open + "read_1 error"},
        {"entries cut", textureList(3, 2), false, open + "read_2 error"},
        {"huge count", textureList(0xFFFFFFFFu, 1), false, "[TerrainPool::init] texture count(-1) error"},
    };
    for (const Case& c : cases) {
        TextureLoads textures;
        WorldArchive archive;
        archive.add(list, c.bytes);
        archive.open();
        ErrorLogLines log;
        TerrainPool pool;
        EXPECT_EQ(pool.init(), c.ok) << c.what;
        EXPECT_EQ(log.lines(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.what;
        if (c.ok) {
            // Only the 1999 case succeeds, hence the fixed number. The tile texture list must end
            // up with the same count as the pool.
            EXPECT_EQ(pool.count(), 1999);
            EXPECT_EQ(TileTexture::count(), 1999);
        }
    }
}

TEST(TerrainPool, EntriesAndUsers) {
    TextureLoads textures;
    WorldArchive archive;
    // With the type byte in front, 47 characters fill a 48-byte entry to its end, leaving no room
    // for a closing zero. The reader must still stop there.
    std::string longName(47, 'n');
    archive.add("data/map000/texture/bgtexture.lst",
                MkData::encodeTextureList({{1, 1, "grass", {}}, {2, 0, "ghost", {}}, {3, 2, longName, {}}}));
    archive.open();
    TerrainPool pool;
    ASSERT_TRUE(pool.init());
    // Three textures give a count of 4, since ids start at 0 and the list names 1 to 3.
    EXPECT_EQ(pool.count(), 4);
    EXPECT_EQ(pool.handle(3)->getName(), "data/map000/texture/" + longName + ".dds");
    EXPECT_EQ(pool.handle(3)->getNumber(), 3);
    EXPECT_EQ(pool.handle(2)->getNumber(), -1);  // type 0: no texture at this id
    EXPECT_EQ(pool.type(3), 2);
    EXPECT_EQ(pool.handle(-5), nullptr);

    // Users: loaded on first use, unloaded when the last one goes; pairs never reload.
    EXPECT_EQ(pool.texture(1), nullptr);  // no users yet
    pool.addUser(1);
    ASSERT_NE(pool.texture(1), nullptr);
    // The count goes to 2 and back to 1, so the texture stays loaded and the next texture() call
    // must not load it again.
    pool.addUser(1);
    pool.removeUser(1);
    pool.texture(1);
    EXPECT_EQ(textures.loadsOf("data/map000/texture/grass.dds"), 1);
    pool.removeUser(1);
    EXPECT_FALSE(pool.handle(1)->isLoaded());
    // An id of type 0 still counts its users, but asking for its texture gives null and starts no
    // load: the total stays at the one load of grass.
    pool.addUser(2);
    EXPECT_EQ(pool.users(2), 1);
    EXPECT_EQ(pool.texture(2), nullptr);
    EXPECT_TRUE(textures.loads().size() == 1u);
    // Below the range, the first id past the count of 4, and far beyond it: each must be ignored
    // by both calls.
    for (int id : {-5, 4, 5000}) {
        pool.addUser(id);
        pool.removeUser(id);
        EXPECT_EQ(pool.texture(id), nullptr);
    }
}

TEST(TerrainLoader, BlockListReadsAndRefusals) {
    const std::string path = "data/map004/dat/d004.lst";
    // The count 2 is stored low byte first, so setting byte 3 makes it 0xFF000002, negative as a
    // signed number.
    std::vector<uint8_t> negative = MkData::encodeBlockList({1, 2});
    negative[3] = 0xFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::string line;
    } cases[] = {
        {"two keys", MkData::encodeBlockList({1000010000, 1000110000}), true, ""},
        {"count 0", MkData::encodeBlockList({}), true, ""},
        {"count cut", {2, 0, 0}, false, "[" + path + "] file read error."},
        {"keys cut",
         {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
         false,
         "[" + path + "] file read error. or new fail."},
        {"negative count", negative, false, "[" + path + "] file read error. or new fail."},
    };
    for (const Case& c : cases) {
        WorldArchive archive;
        archive.add(path, c.bytes);
        archive.open();
        ErrorLogLines log;
        TerrainLoader loader;
        loader.init();
        EXPECT_EQ(loader.setMap("004"), c.ok) << c.what;
        EXPECT_EQ(log.lines(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.what;
        // An empty list is accepted but is only the 4-byte count, so the size test expects no
        // block from it.
        EXPECT_EQ(loader.hasBlock(10000, 10000), c.ok && c.bytes.size() > 4) << c.what;
        EXPECT_EQ(loader.getBlock(10001, 10000, 4), nullptr);  // listed or not, no script to load
    }
    WorldArchive archive;
    archive.addText("x", "");
    archive.open();
    ErrorLogLines log;
    TerrainLoader loader;
    loader.init();
    EXPECT_FALSE(loader.setMap("004"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[" + path + "] file open error."});
    // A refused map leaves the loader's block pool at full size with no block taken from it.
    EXPECT_EQ(loader.poolSize(), TerrainLoader::TERRAIN_POOL_SIZE);
    EXPECT_EQ(loader.inUseCount(), 0);
    // The queue is never served: after init nothing is queued.
    loader.requestBlock(10000, 10000, 4);
    EXPECT_EQ(loader.queuedRequests(), 0u);
}

// The game's terrain made as the map setting makes it, a tile texture in use, then the program ends.
// Exit codes: 0 clean, 2 the exit step left something behind; a crash in a static destructor is a
// signal.
[[noreturn]] void endAfterGameTerrain(bool exitStep) {
    TextureLoads textures;
    WorldArchive archive;
    archive.add("data/map000/texture/bgtexture.lst", MkData::encodeTextureList({{1, 1, "grass", {}}}));
    archive.open();
    MapSettingParts::game().setTerrainIndoor(false);
    // Gives id 1 a user; without one, texture(1) would answer null and the run would end with code
    // 3, which marks a failed setup.
    TileTexture::addTileTexture(1);
    if (!TerrainPool::instance().texture(1)) std::exit(3);
    if (exitStep) {
        releaseTerrain();
        if (TerrainPool::instance().count() != 0 || TileTexture::count() != 0 ||
            TerrainLoader::instance().poolSize() != 0)
            std::exit(2);
        releaseTerrain();  // a second exit path finds nothing left
    }
    // std::exit runs static destructors but does not destroy this function's locals, so the
    // archive and the texture recorder are still there while the singletons go.
    std::exit(0);
}

// Each run is a fresh process, so the singletons are made in the order a program makes them.
TEST(TerrainPoolDeathTest, AProgramThatMadeTheGameTerrainEndsCleanly) {
    // This style runs the test binary anew for the child rather than just forking, so singletons
    // made by earlier tests are not carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool exitStep : {false, true}) {
        EXPECT_EXIT(endAfterGameTerrain(exitStep), ::testing::ExitedWithCode(0), "") << exitStep;
    }
}

}  // namespace
