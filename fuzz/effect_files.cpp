// The effect file readers over arbitrary bytes: the first byte picks the reader, the rest is the
// file. Whatever a reader accepts must be drawable without a check: indices inside the vertices,
// keys and textures present for every frame, times that fit 32 bits.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "imbrel/effect/effectfiles.h"
#include "readerpick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FuzzReaderInput in;
    if (!pickFuzzReader(input, size, 5, in)) return 0;
    const uint8_t* bytes = in.bytes;
    const size_t n = in.size;
    switch (in.reader) {
        case 0:
            if (auto names = EffectFiles::parseNameList(bytes, n, "fuzz"))
                if (names->size() * EffectFiles::LIST_NAME_BYTES + 4 > n) std::abort();
            break;
        case 1:
            if (auto list = EffectFiles::parseMeshList(bytes, n, "fuzz"))
                for (const auto& e : list->entries)
                    if (e.id < 0 || e.id >= list->slotCount) std::abort();
            break;
        case 2:
            if (auto mesh = EffectFiles::parseMesh(bytes, n, "fuzz")) {
                if (mesh->indices.empty() || mesh->indices.size() % 3 || mesh->vertices.empty()) std::abort();
                for (uint16_t i : mesh->indices)
                    if (i >= mesh->vertices.size()) std::abort();
            }
            break;
        case 3:
            if (auto t = EffectFiles::parseTemplate(bytes, n, "fuzz")) {
                if (t->layers.empty() || t->layers.size() != t->layerCount) std::abort();
                for (const auto& l : t->layers) {
                    if (l.texturePaths.empty() || l.frameTime == 0 || l.keys.empty()) std::abort();
                    if (l.endTime < l.startTime || l.endTime > t->duration) std::abort();
                }
            }
            break;
        default: {
            for (const auto& r : EffectFiles::parseEmitterFile(bytes, n, "fuzz"))
                if (r.particleCount <= 0 || r.sprites.size() != static_cast<size_t>(r.particleCount))
                    std::abort();
            std::map<int32_t, SkillEffectEntry> table;
            EffectFiles::parseSkillEffects(bytes, n, "fuzz", table);
            break;
        }
    }
    return 0;
}
