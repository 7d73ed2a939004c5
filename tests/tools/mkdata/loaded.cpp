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
#include "imbrel/data/gamedata.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/texturecaches.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/sky.h"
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
// flare. Its blocks are checked by size and script only: loading them needs the terrain pool.
// The game's own parts but the terrain loader, whose pool textures outlive a test program's statics.
struct MapPartsWithoutTerrain : MapSettingParts {
    bool setLoaderMap(const char*) override { return true; }
    void setTerrainIndoor(bool) override {}
};

void loadMapZero(Loaded& out) {
    MapPartsWithoutTerrain parts;
    for (uint32_t speed : {48u, 16u}) {
        if (!setMapAndTime(parts, 0, 0, 52200, speed)) out.trace.push_back("cannot set map 0");
        if (!Sky::instance().load()) out.trace.push_back("cannot load the sky of map 0");
    }
    if (!LensFlare::instance().create(1)) out.trace.push_back("cannot create the lens flare");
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
