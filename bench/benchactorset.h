#pragma once
// What the actor benchmarks share: the OpenGL device on a hidden window (Mesa under xvfb-run), grey
// 4 x 4 textures for every texture asked for, the generated character set (actordata.h, skins of
// gridCells + 1 squared vertices) loaded
// into the character tables, and an actors' world with flat ground at height 0 and no sound.
// `ready` is false when there is no display or the set did not load.
#include <SDL.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tests/imbrel/character/actordata.h"
#include "../tests/support/flatactorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/gtexturemanager.h"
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
    SDL_Window* window = nullptr;
    std::map<std::string, std::vector<uint8_t>> files;
    BenchActorWorld world;
    bool ready = false;

    explicit BenchActorSet(int gridCells = 16) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("actors", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        Vantrel::GDevice& g = Vantrel::GDevice::instance();
        g.width_ = 800;
        g.height_ = 600;
        g.waitForVSync_ = false;
        if (!g.create(false, window)) return;
        Vantrel::GHTexManager::instance().setLoader(
            [](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture** out) {
                Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
                if (Platform::gfxFailed(
                        d->createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out)))
                    return false;
                Platform::GfxLockedRect locked;
                (*out)->lockRect(0, &locked, nullptr, 0);
                for (int y = 0; y < 4; ++y)
                    std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0xC0, 16);
                (*out)->unlockRect(0);
                return true;
            });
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
        Vantrel::GDevice::instance().release();
        if (window) SDL_DestroyWindow(window);
    }
};

}  // namespace benchactors
