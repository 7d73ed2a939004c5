// The particle tool's list and script texts over arbitrary bytes: list entries are numbered and
// their comments within their width; a script taken has 1 to 255 sprites, as many as it says, and a
// texture name within its field.
#include <cstdint>
#include <cstdlib>

#include "imbrel/tools/toolparticlefile.h"
#include "vantrel/io/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > UINT32_MAX) return 0;
    Vantrel::DiskFile list;
    if (!list.openMemory(input, static_cast<uint32_t>(size), Vantrel::FILE_READ | Vantrel::FILE_TEXT))
        return 0;
    for (const ParticleScriptEntry& e : ToolParticleFile::parseList(list))
        if (e.number == 0 || e.comment.size() > ToolParticleFile::COMMENT_BYTES) std::abort();
    Vantrel::DiskFile script;
    script.openMemory(input, static_cast<uint32_t>(size), Vantrel::FILE_READ | Vantrel::FILE_TEXT);
    ParticleEmitterRecord record;
    std::string texture;
    if (ToolParticleFile::parseScript(script, "fuzz", record, texture)) {
        if (record.particleCount < 1 || record.particleCount > ToolParticleFile::MAX_PARTICLES) std::abort();
        if (record.sprites.size() != static_cast<size_t>(record.particleCount)) std::abort();
        if (texture.size() >= ToolParticleFile::TEXTURE_BYTES) std::abort();
    }
    return 0;
}
