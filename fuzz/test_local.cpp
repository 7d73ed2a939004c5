// The local test's map list over arbitrary text: the load ends, never keeps more entries than the
// count it accepted, and entering a map afterwards only searches what was read.
#include <cstdint>
#include <cstdlib>

#include "imbrel/session/testlocal.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"

namespace {

// Records nothing: the fuzz run is about the reader, not the world.
class QuietLocalWorld : public LocalTestWorld {
public:
    bool setMapAndTime(int, uint32_t, uint32_t, uint32_t) override { return true; }
    bool createPlayer(const CharInfo&) override { return false; }
    bool hasPlayer() const override { return false; }
    void placePlayer(float, float, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Tovask::setErrorLogPath("/nonexistent/zerath-fuzz-error.log");
        return true;
    }();
    (void)quiet;
    Vantrel::ConfigScriptFile script;
    if (!script.openMemory(data, static_cast<uint32_t>(size))) return 0;
    QuietLocalWorld world;
    TestLocalData local(&world);
    local.load(script);
    if (local.entries().size() > static_cast<size_t>(TestLocalData::MAX_ENTRIES)) std::abort();
    local.enterMap(local.startMapId());
    if (!local.entries().empty()) {
        if (!local.enterMap(local.entries().back().mapId) || local.current() == nullptr) std::abort();
    }
    return 0;
}
