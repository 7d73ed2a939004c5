#pragma once
// What the actor benchmarks share: the OpenGL device on a hidden window (Mesa under xvfb-run), grey
// 4 x 4 textures for every texture asked for, the generated character set (actordata.h, skins of
// gridCells + 1 squared vertices) loaded
// into the character tables, and an actors' world with flat ground at height 0 and no sound.
// `ready` is false when there is no display or the set did not load.
#include <map>
#include <string>
#include <vector>

#include "../tests/imbrel/character/actordata.h"
#include "../tests/support/engineglwindow.h"
#include "../tests/support/flatactorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/soundmanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace benchactors {

class SilentBenchBackend : public SoundBackend {
public:
    bool open() override { return false; }
};

class BenchActorWorld : public FlatActorWorld {
public:
    SoundManager& sounds() override { return soundManager; }

    SilentBenchBackend backend;
    SoundManager soundManager{&backend, nullptr, nullptr};
};

struct BenchActorSet {
    enginegl::Window window;  // first in, last out: the device outlives what the set loads on it
    std::map<std::string, std::vector<uint8_t>> files;
    BenchActorWorld world;
    bool ready = false;

    explicit BenchActorSet(int gridCells = 16) {
        if (!window.open("actors", 800, 600)) return;
        enginegl::loadFlatTextures(0xC0C0C0C0u);
        SkyMaterialTable::createRenderStates();
        const actordata::Files data = actordata::build(gridCells);
        for (const auto& [path, text] : data.text)
            files[path] = std::vector<uint8_t>(text.begin(), text.end());
        for (const auto& [path, bytes] : data.binary) files[path] = bytes;
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
        ready = CharacterDataTable::instance().loadAll();
        setTableFileSource(nullptr);
    }
    // The owner lets go of its actors first.
    ~BenchActorSet() {
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        Vantrel::GHTexManager::instance().setLoader(nullptr);
    }
};

}  // namespace benchactors
