// What the developer tools find in the demo set: the particle editor lists the game's own emitters
// as scripts (each one equal to its record of the game's emitter file) and has a template that the
// game's file leaves out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "demoset.h"
#include "imbrel/effect/effectfiles.h"
#include "imbrel/tools/toolparticlefile.h"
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

}  // namespace
