#pragma once
// The emitter records of the emitter file and every particle emitter of the program: effects' particle
// layers make their emitters here; the world tick steps them all and the scene pass draws them all,
// whoever made them, whether or not their effect shows. Records live until release, so that every
// emitter made from one (which keeps a pointer to its sprite scripts) goes first.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantrel/render/vparticle.h"
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxDevice;
}

struct ParticleEmitterRecord {
    uint32_t id = 0;
    int32_t particleCount = 0;
    float maxSize = 0;
    float minSize = 0;
    int32_t blendOne = 0;
    Vantrel::GHTex* texture = nullptr;
    std::vector<Vantrel::ParticleDescription> sprites;
};

class ParticleEffectManager {
public:
    // Made on first use; emitters already on the global list then are released (taken off the list
    // and emptied), never deleted: their makers own them.
    static ParticleEffectManager& instance();
    virtual ~ParticleEffectManager() = default;

    // The emitter file with its texture names looked up in `textureOf`. A name not found takes
    // `fallback` (the first effect texture); without one the record is dropped, so no record in the
    // table lacks a texture. False when the file is missing.
    bool load(const std::function<Vantrel::GHTex*(const std::string&)>& textureOf, Vantrel::GHTex* fallback);
    // Drops every record. Emitters made from them must be gone first.
    void release();

    const ParticleEmitterRecord* find(uint32_t id) const;
    size_t recordCount() const { return records_.size(); }
    // An emitter of a table record keeping its own position, set to `position`; null for an unknown id.
    std::unique_ptr<Vantrel::ParticleEmitter> createEmitter(uint32_t id, const Vantrel::Vec3& position) const;
    // An emitter of a record outside the table that reads its position through `position` whenever a
    // sprite restarts. The record needs a texture, sprites and a count (asserted).
    static std::unique_ptr<Vantrel::ParticleEmitter> createEmitter(const ParticleEmitterRecord& record,
                                                                   const Vantrel::Vec3* position);

    // One step of every emitter on the global list; stepAll steps each emitter n times in turn.
    void step();
    void stepAll(uint32_t n);
    // Every emitter in list order, switching the blend only where additive and plain emitters meet.
    void draw(Platform::GfxDevice* device);

private:
    ParticleEffectManager();
    std::map<uint32_t, std::unique_ptr<ParticleEmitterRecord>> records_;
};
