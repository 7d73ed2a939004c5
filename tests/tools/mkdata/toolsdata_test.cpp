// What the developer tools find in the demo set: the particle editor lists the game's own emitters
// as scripts (each one equal to its record of the game's emitter file) and has a template that the
// game's file leaves out; the FX view finds overlay meshes of every kind near the local-test start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demoset.h"
#include "imbrel/effect/effectfiles.h"
#include "imbrel/tools/toolparticlefile.h"
#include "imbrel/world/fxlayer.h"
#include "loaded.h"

namespace {

TEST(DemoTools, TheParticleEditorListsTheGamesEmittersAndStartsNewScriptsFromATemplate) {
    demoset::loaded();  // the archive open, as the client has it
    // A working folder without files of its own: the editor reads the archive's.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "demo_particles_empty";
    std::filesystem::create_directories(root);
    ToolParticleFile files;
    files.setRoot(root.string());
    files.loadList();
    std::vector<uint32_t> numbers;
    for (const ParticleScriptEntry& e : files.scripts_) {
        numbers.push_back(e.number);
        EXPECT_FALSE(e.comment.empty()) << e.number;
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{10000, 10001}));

    // The archive keeps its names in lower case.
    const std::string& eff = demoset::entry("data/effect/particle/particleemitter.eff");
    std::map<uint32_t, EffectFiles::EmitterRecordData> game;
    for (EffectFiles::EmitterRecordData& r : EffectFiles::parseEmitterFile(
             reinterpret_cast<const uint8_t*>(eff.data()), eff.size(), EffectFiles::EMITTER_FILE_PATH))
        game.emplace(r.id, std::move(r));
    for (uint32_t n : numbers) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(files.readScript(n, false));
        ASSERT_TRUE(game.count(n));
        const EffectFiles::EmitterRecordData& g = game.at(n);
        EXPECT_EQ(files.current_.maxSize, g.maxSize);
        EXPECT_EQ(files.current_.minSize, g.minSize);
        EXPECT_EQ(files.current_.blendOne, g.blendOne);
        EXPECT_EQ(files.currentTexture_, g.textureName);
        ASSERT_EQ(files.current_.sprites.size(), g.sprites.size());
        for (size_t i = 0; i < g.sprites.size(); ++i)
            EXPECT_EQ(std::memcmp(&files.current_.sprites[i], &g.sprites[i], sizeof g.sprites[i]), 0) << i;
    }
    // " New " reads script 0; the game's file has no emitter 0.
    ASSERT_TRUE(files.readScript(0, false));
    EXPECT_GE(files.current_.sprites.size(), 1u);
    EXPECT_FALSE(game.count(0));
    std::filesystem::remove_all(root);
}

template <int N>
size_t meshesOfLayer(const std::string& bytes, float startX, float startZ, std::vector<float>* distances) {
    std::vector<FxMesh<N>> meshes;
    std::string error;
    EXPECT_TRUE(
        parseFxLayerFile<N>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), meshes, &error))
        << error;
    for (const FxMesh<N>& m : meshes) {
        float x = 0, z = 0;
        for (const auto& v : m.vertices_) {
            x += v.position[0] / static_cast<float>(m.vertices_.size());
            z += v.position[2] / static_cast<float>(m.vertices_.size());
        }
        distances->push_back(std::hypot(x - startX, z - startZ));
    }
    return meshes.size();
}

// The blocks of the local-test starts hold meshes of every overlay layer, each kind the view searches
// answers with meshes: behind the start (out of the view the program runs' pictures look at, whose
// animated layers would never stand still) and within its block. Map 0's start (520, -9650)
// has Fx1 to Fx5 and Fx7; map 1's (512, 512) has Fx6, whose loading dumps its meshes to error.log.
TEST(DemoTools, TheLocalTestStartsHaveOverlayMeshesOfEveryKind) {
    const std::string zero = "data/map000/dat/d000x10000z9990.fx",
                      one = "data/map001/dat/d001x10000z10000.fx";
    std::vector<float> distances;
    const size_t counts[7] = {meshesOfLayer<1>(demoset::entry(zero + "1"), 520, -9650, &distances),
                              meshesOfLayer<2>(demoset::entry(zero + "2"), 520, -9650, &distances),
                              meshesOfLayer<3>(demoset::entry(zero + "3"), 520, -9650, &distances),
                              meshesOfLayer<4>(demoset::entry(zero + "4"), 520, -9650, &distances),
                              meshesOfLayer<5>(demoset::entry(zero + "5"), 520, -9650, &distances),
                              meshesOfLayer<6>(demoset::entry(one + "6"), 512, 512, &distances),
                              meshesOfLayer<7>(demoset::entry(zero + "7"), 520, -9650, &distances)};
    for (int k = 0; k < 7; ++k) EXPECT_GE(counts[k], 1u) << "Fx" << k + 1;
    for (float d : distances) {
        EXPECT_GT(d, 200.0f);
        EXPECT_LT(d, 450.0f);
    }
}

}  // namespace
