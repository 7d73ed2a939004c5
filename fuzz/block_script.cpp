// The block script reader over arbitrary text, with a sink that refuses some data files so the
// early end is reached too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imbrel/world/blockscript.h"

namespace {

struct FuzzScriptSink : BlockScriptSink {
    size_t events = 0;
    bool dataFile(BlockSection, const std::string& name) override {
        ++events;
        return name.size() % 7 != 3;
    }
    void textureId(BlockSection, int) override { ++events; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FuzzScriptSink sink;
    std::string failed;
    bool ok = readBlockScript(reinterpret_cast<const char*>(input), size, sink, &failed);
    // Every event consumes at least one word of at least one byte.
    if (sink.events > size) std::abort();
    if (!ok && failed.size() % 7 != 3) std::abort();
    return 0;
}
