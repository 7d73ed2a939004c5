#include "loaded.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include "demoset.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "platform/gfx/precordingdevice.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vgdevice.h"

namespace demoset {

namespace {

struct DataLogSink : Tovask::LogSink {
    std::mutex lock;
    std::vector<std::string> lines;
    void write(const char* source, int, const char* text, int length) override {
        if (!source || std::string_view(source) != "data") return;
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(text, length);
    }
};

// Map 0 as the select screen sets it (clock speed 48) and as world entry does (16), its sky and
// flare, then the whole 5 x 5 window of blocks around the select block with their textures, which
// let go again as the program's exit step does; then map 1 with its own sky.
void loadMapZero(Loaded& out) {
    for (uint32_t speed : {48u, 16u}) {
        if (!setMapAndTime(MapSettingParts::game(), 0, 0, 52200, speed))
            out.trace.push_back("cannot set map 0");
        if (!Sky::instance().load()) out.trace.push_back("cannot load the sky of map 0");
    }
    if (!LensFlare::instance().create(1)) out.trace.push_back("cannot create the lens flare");
    TerrainManager& terrain = TerrainManager::instance();
    terrain.setViewDistance(1800.0f);  // the far view keeps all 25 blocks
    if (!terrain.firstInit(512.0f, -9737.0f, 0)) out.trace.push_back("cannot load the select block");
    for (int i = 0; i < 25; ++i) {
        if (Terrain* block = terrain.slot(i); block && block->mapId() == 0) ++out.mapZero.blocks;
    }
    if (!terrain.getHeight(488.0f, -9737.0f, out.mapZero.slotGround))
        out.trace.push_back("no ground under slot 0");
    if (TerrainPool* pool = terrain.pool()) {
        for (int id = 0; id < pool->count(); ++id) {
            if (pool->users(id) <= 0) continue;
            ++out.mapZero.texturesInUse;
            if (pool->texture(id)) ++out.mapZero.texturesLoaded;
        }
    } else {
        out.trace.push_back("the terrain texture pool failed");
    }
    releaseTerrain();
    // Map 1 as world entry sets it: its own tables, sky and lamps.
    if (!setMapAndTime(MapSettingParts::game(), 1, 0, 52200, 16)) out.trace.push_back("cannot set map 1");
}

// The effect data as the loader's effect step reads it; every template the main road spawns, with each
// frame's texture decoded on the device. The resources go again before the device, as at exit.
void loadEffects(Loaded& out) {
    EffectManager& effects = EffectManager::instance();
    effects.load();
    out.effects.meshes = effects.meshCount();
    out.effects.templates = XEffectTemplateTable::instance().size();
    for (int32_t id : mainRoadEffectIds()) {
        const EffectTemplate* t = XEffectTemplateTable::instance().find(static_cast<uint32_t>(id));
        if (!t) {
            out.effects.problems.push_back(std::to_string(id) + " has no template");
            continue;
        }
        for (const EffectTemplateLayer& layer : t->layers) {
            for (Vantrel::GHTex* texture : layer.textures)
                if (!texture || !texture->getTexture())
                    out.effects.problems.push_back(std::to_string(id) + " has a frame without a texture");
            if (layer.data.objectId < 10000 && !effects.mesh(layer.data.objectId))
                out.effects.problems.push_back(std::to_string(id) + " names a missing mesh");
        }
    }
    effects.release();
}

Loaded loadDemo() {
    Loaded out;
    const Built& set = demo();
    if (!set.error.empty()) {
        out.trace.push_back("cannot build the demo set: " + set.error);
        return out;
    }
    const std::filesystem::path errorLog =
        std::filesystem::temp_directory_path() / ("demoset_error_" + std::to_string(::getpid()) + ".log");
    std::ofstream(errorLog).close();  // the log is written only when it exists
    Tovask::setErrorLogPath(errorLog.string());
    std::mutex traceLock;
    Tovask::setDebugTraceCapture([&](int, const std::string& line) {
        std::lock_guard<std::mutex> hold(traceLock);
        out.trace.push_back(line);
    });
    auto sink = std::make_unique<DataLogSink>();
    // A recording device, so the UI atlases are decoded as the client decodes them.
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory([](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
        *r = Platform::GFX_OK;
        return std::unique_ptr<Platform::GfxDevice>(std::make_unique<Platform::RecordingDevice>(1024, 768));
    });
    if (!device.create(false, nullptr)) out.trace.push_back("cannot create the recording device");
    setUiTextureCache(&TextureManager::instance());
    if (!Vantrel::CVFSManager::instance().open(set.folder.string())) {
        out.trace.push_back("cannot open the demo archive");
    } else {
        setGameServerNumberSource([] { return 1; });
        GameDataSteps steps;
        addCharacterDataSteps(steps);
        loadGameTables(steps);
        setGameServerNumberSource(nullptr);
        loadMapZero(out);
        loadEffects(out);
    }
    Tovask::setDebugTraceCapture(nullptr);
    Tovask::setErrorLogPath("error.log");
    // The device stays to the end of the program: the sky keeps its resources on it.
    std::ifstream in(errorLog);
    std::stringstream whole;
    whole << in.rdbuf();
    out.errorLog = whole.str();
    std::filesystem::remove(errorLog);
    out.dataLog = sink->lines;
    return out;
}

}  // namespace

const std::vector<int32_t>& mainRoadEffectIds() {
    static const std::vector<int32_t> ids = {310000001, 310000002, 360000001, 360000003, 380003000,
                                             380000000, 380000001, 380002001, 380002002, 380002003,
                                             380001001, 380004000, 350000021, 350000022, 350000010,
                                             306000002, 390000011, 390000021, 390000031};
    return ids;
}

const Loaded& loaded() {
    static const Loaded once = loadDemo();
    return once;
}

std::vector<std::string> failureLines(const std::vector<std::string>& trace) {
    static const char* const words[] = {"cannot", "error",   "fail",    "refus",   "short",
                                        "bad",    "invalid", "missing", "names no"};
    std::vector<std::string> found;
    for (const std::string& line : trace) {
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (const char* w : words) {
            if (lower.find(w) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

}  // namespace demoset
