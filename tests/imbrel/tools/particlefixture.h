#pragma once
// The particle tool's files in a scratch root over an archive holding the effect texture list
// (a.tga, b.tga), the effect manager loaded from it, and the tool's log lines and error.log caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imbrel/effect/effectmanager.h"
#include "imbrel/tools/toolparticlefile.h"
#include "toolfixture.h"
#include "tools/mkdata/effectset.h"
#include "tovask/tlog.h"

namespace ParticleTest {

inline const std::string TEXTURE_A = "data/effect/texture/a.tga";
inline const std::string TEXTURE_B = "data/effect/texture/b.tga";

// The log lines of the particle tool's two sources.
class ParticleLog : public Tovask::LogSink {
public:
    void write(const char* source, int, const char* text, int length) override {
        const std::string s = source ? source : "";
        if (s.rfind("ToolParticle", 0) == 0)
            lines.emplace_back(
                text, length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length));
    }
    bool has(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// One sprite line as the tool writes it: the values in file order, joined by tabs.
inline std::string spriteLine(const std::vector<std::string>& values) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) s += values[i] + (i + 1 < values.size() ? "\t" : "\n");
    return s;
}

// A script's header line: sprite count, sizes 8 and 1, the blend and the texture.
inline std::string scriptHeader(int count, const std::string& texture, int blend = 1) {
    return std::to_string(count) + "\t8.000000\t1.000000\t" + std::to_string(blend) + "\t" + texture + "\t\n";
}

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        archive_.add(EffectFiles::BMPLIST_PATH, MkData::writeEffectNameList({"a.tga", "b.tga"}));
        archive_.open();
        EffectManager::instance().release();
        EffectManager::instance().load();
        ASSERT_EQ(EffectManager::instance().textureCount(), 2u);
        root_ = ToolTest::scratchFolder("particle_root_");
        files_.setRoot(root_);
    }
    void TearDown() override {
        EffectManager::instance().release();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A file under the root, written as given (line ends included).
    void put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + path).parent_path());
        std::ofstream(root_ + "/" + path, std::ios::binary) << text;
    }
    std::string read(const std::string& path) const {
        std::ifstream in(root_ + "/" + path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& path) const { return std::filesystem::exists(root_ + "/" + path); }
    Vantrel::GHTex* texture(const std::string& name) const {
        return EffectManager::instance().findTexture(name);
    }

    ToolTest::RecordedToolDevice device_;
    ToolTest::ToolArchive archive_;
    ToolTest::ToolErrorLog errorLog_;
    ParticleLog log_;
    std::string root_;
    ToolParticleFile files_;
};

}  // namespace ParticleTest
