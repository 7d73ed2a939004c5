// The texture caches on a recording device: keys that stay distinct after removals, textures
// released once and by their owner, nothing registered for a missing file, everything released by
// the exit step while the device is still there.
#include <gtest/gtest.h>

#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/uitex.h"
#include "platform/gfx/pgfxdevice.h"
#include "screenfixture.h"

namespace {

class TextureCacheTest : public screentest::ScreenTest {};

// One more reference held by the test: releasing it answers how many the caches still hold.
uint32_t cacheRefsLeft(Platform::GfxTexture* t) {
    return t->release();
}

}  // namespace

TEST_F(TextureCacheTest, ListLoadsKeepsAndGivesBack) {
    addEntry("data/a.bmp");
    addEntry("data/broken.bmp", {1, 2, 3});
    DXTextureList& list = DXTextureList::instance();
    EXPECT_EQ(nullptr, list.load("data/missing.bmp", 21, 0));
    EXPECT_EQ(nullptr, list.load("data/broken.bmp", 21, 0));
    EXPECT_EQ(0u, list.size());
    recorder->clearCalls();
    Platform::GfxTexture* a = list.load("data/a.bmp", 21, 1);
    ASSERT_NE(nullptr, a);
    // Size from the file, the asked mip levels and format, the managed pool.
    EXPECT_EQ("createTexture 2 2 1 0 21 1 -> " + recorder->nameOf(a), recorder->calls().at(0));
    EXPECT_TRUE(list.remove(a));
    EXPECT_FALSE(list.remove(a));
    EXPECT_EQ(0u, list.size());
    a->release();  // taken out: the user releases it
}

TEST_F(TextureCacheTest, KeysStayDistinctAndEachRemovalFreesItsOwnTexture) {
    for (const char* n : {"data/1.bmp", "data/2.bmp", "data/3.bmp", "data/4.bmp"}) addEntry(n);
    TextureManager& cache = TextureManager::instance();
    auto* one = static_cast<Texture*>(cache.add("data/1.bmp", 26));
    auto* two = static_cast<Texture*>(cache.add("data/2.bmp", 26));
    auto* three = static_cast<Texture*>(cache.add("data/3.bmp", 26));
    ASSERT_TRUE(one && two && three);
    // Keys count on from whatever earlier users of the cache took: only their order is fixed.
    const int32_t first = one->id;
    EXPECT_EQ((std::vector<int32_t>{first, first + 1, first + 2}),
              (std::vector<int32_t>{one->id, two->id, three->id}));
    Platform::GfxTexture* twoTexture = two->texture;
    twoTexture->addRef();
    cache.remove(static_cast<uint32_t>(first + 1));
    EXPECT_EQ(0u, cacheRefsLeft(twoTexture));
    // A key made from the entry count would be 3 again, and this entry would be lost.
    auto* four = static_cast<Texture*>(cache.add("data/4.bmp", 26));
    ASSERT_NE(nullptr, four);
    EXPECT_EQ(first + 3, four->id);
    EXPECT_EQ(four, cache.find(static_cast<uint32_t>(first + 3)));
    EXPECT_EQ(three, cache.find(static_cast<uint32_t>(first + 2)));
    EXPECT_EQ(3u, cache.size());

    // Removing by object frees exactly that entry's texture, once, and the exit step not again.
    Platform::GfxTexture* fourTexture = four->texture;
    Platform::GfxTexture* threeTexture = three->texture;
    fourTexture->addRef();
    threeTexture->addRef();
    cache.remove(static_cast<UiTexture*>(four));
    cache.remove(static_cast<UiTexture*>(four));  // already gone: nothing
    cache.remove(99u);
    EXPECT_EQ(2u, cache.size());
    releaseTextureCaches();
    EXPECT_EQ(0u, cacheRefsLeft(fourTexture));
    EXPECT_EQ(0u, cacheRefsLeft(threeTexture));
    EXPECT_EQ(0u, cache.size());
    EXPECT_EQ(0u, DXTextureList::instance().size());
}

TEST_F(TextureCacheTest, UiTableReleasesThroughTheCacheAndMissingFilesRegisterNothing) {
    addEntry("data/ui/main.bmp");
    addEntry("data/ui/extra.bmp");
    const std::string table = "UI_TEXTURE { DDS { 1 \"data/ui/main.bmp\" 2 \"data/ui/none.bmp\" } }";
    ASSERT_TRUE(UITexCollector::instance().parse(table.data(), table.size()));
    TextureManager& cache = TextureManager::instance();
    EXPECT_EQ(1u, cache.size());
    EXPECT_EQ(nullptr, UITexCollector::instance().lookUp(2)->texture);
    ASSERT_TRUE(UITexCollector::instance().add(40, "data/ui/extra.bmp"));
    EXPECT_EQ(2u, cache.size());
    const UiTexture* main = UITexCollector::instance().lookUp(1)->texture;
    EXPECT_TRUE(UITexCollector::instance().remove(40));
    EXPECT_EQ(1u, cache.size());
    EXPECT_EQ(main, UITexCollector::instance().lookUp(1)->texture);
    EXPECT_NE(nullptr, TextureManager::deviceTexture(main));
}

TEST_F(TextureCacheTest, EngineTexturesByIdKeepTheFirstFile) {
    GTextureManager& textures = GTextureManager::instance();
    Vantrel::GTexture* first = textures.getTexture(77, "data/a.dds", 21, 64, 64, 0);
    EXPECT_EQ(first, textures.getTexture(77, "data/b.dds", 21, 64, 64, 0));
    EXPECT_EQ(77, first->getCacheId());
    // A missing file still registers its id; the texture fails when drawn.
    EXPECT_NE(nullptr, textures.getTexture(78, "data/none.dds", 21, 64, 64, 0));
    EXPECT_EQ(2u, textures.size());
    releaseTextureCaches();
    EXPECT_EQ(0u, textures.size());
}
