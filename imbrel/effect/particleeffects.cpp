/*
 * Reads emitter records from a file, makes emitters from them, and steps and draws the emitters of
 * the program. The table owns the records, while the emitters belong to whoever asked for them and
 * are reached through the engine's global list. load has to run before an id can be found.
 * Textures are borrowed, so they must outlive the records and the emitters.
 */
#include "imbrel/effect/particleeffects.h"

#include "imbrel/effect/effectfiles.h"
#include "platform/gfx/pgfxdevice.h"
#include "tovask/tassert.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"

ParticleEffectManager& ParticleEffectManager::instance() {
    static ParticleEffectManager manager;
    return manager;
}

ParticleEffectManager::ParticleEffectManager() {
    // Copy first: each release takes the emitter off the list being walked.
    const std::vector<Vantrel::ParticleEmitter*> earlier = Vantrel::ParticleEmitter::all();
    for (Vantrel::ParticleEmitter* e : earlier) e->release();
}

bool ParticleEffectManager::load(const std::function<Vantrel::GHTex*(const std::string&)>& textureOf,
                                 Vantrel::GHTex* fallback) {
    const char* path = EffectFiles::EMITTER_FILE_PATH;
    std::vector<unsigned char> bytes;
    if (!Vantrel::CVFSManager::instance().readVector(path, bytes)) {
        Tovask::writeErrorLog("cannot find file %s\n", path);
        return false;
    }
    for (EffectFiles::EmitterRecordData& data :
         EffectFiles::parseEmitterFile(bytes.data(), bytes.size(), path)) {
        auto record = std::make_unique<ParticleEmitterRecord>();
        record->texture = textureOf(data.textureName);
        if (!record->texture) {
            if (!fallback) {
                // Without any effect texture the record could never make an emitter.
                Tovask::debugTrace("emitter %u dropped: no texture for %s\n", data.id,
                                   data.textureName.c_str());
                continue;
            }
            Tovask::debugTrace("cannot find GHTex(%s)\n", data.textureName.c_str());
            record->texture = fallback;
        }
        record->id = data.id;
        record->particleCount = data.particleCount;
        record->maxSize = data.maxSize;
        record->minSize = data.minSize;
        record->blendOne = data.blendOne;
        // Moved and not copied, which is why the loop takes the parsed data by a reference that is
        // not const.
        record->sprites = std::move(data.sprites);
        // emplace leaves an existing key alone: when an id comes twice the first record stays and
        // the later one is destroyed. The same holds for a second load without release.
        records_.emplace(record->id, std::move(record));
    }
    return true;
}

void ParticleEffectManager::release() {
    records_.clear();
}

// The pointer stays good while other records are added, since the map holds each one behind its
// own allocation; release ends it.
const ParticleEmitterRecord* ParticleEffectManager::find(uint32_t id) const {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Vantrel::ParticleEmitter> ParticleEffectManager::createEmitter(
    uint32_t id, const Vantrel::Vec3& position) const {
    const ParticleEmitterRecord* record = find(id);
    if (!record) return nullptr;
    // Made without an outside position, so the one set on the next line is the emitter's own.
    auto emitter = createEmitter(*record, nullptr);
    emitter->setPosition(position);
    return emitter;
}

std::unique_ptr<Vantrel::ParticleEmitter> ParticleEffectManager::createEmitter(
    const ParticleEmitterRecord& r, const Vantrel::Vec3* position) {
    // The emitter is handed a pointer into the record's sprite vector, so the record must neither
    // move, shrink nor grow its sprites while the emitter lives.
    TASSERT(r.texture && r.particleCount && !r.sprites.empty());
    // The sprite count is the one the scripts were read for, whatever the record's count field says.
    return std::make_unique<Vantrel::ParticleEmitter>(r.texture, r.maxSize, r.minSize, r.blendOne,
                                                      static_cast<int>(r.sprites.size()), r.sprites.data(),
                                                      position);
}

void ParticleEffectManager::step() {
    // Walks the global list itself, so an emitter's update must not make or release emitters.
    for (Vantrel::ParticleEmitter* e : Vantrel::ParticleEmitter::all()) e->update();
}

void ParticleEffectManager::stepAll(uint32_t n) {
    for (Vantrel::ParticleEmitter* e : Vantrel::ParticleEmitter::all())
        for (uint32_t i = 0; i < n; ++i) e->update();
}

void ParticleEffectManager::draw(Platform::GfxDevice* device) {
    if (!device) return;
    // The starting blend has to agree with the flag below, or the first additive emitter's change
    // would be judged against the wrong state.
    device->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
    device->setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
    bool additive = false;
    for (Vantrel::ParticleEmitter* e : Vantrel::ParticleEmitter::all()) {
        const bool one = e->getBlendMode() != 0;
        // Modes 0, 0, 1, 1, 0 cost two changes: one at the third emitter and one at the fifth. The
        // blend of the last emitter stays on the device afterwards.
        if (one != additive) {
            device->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
            device->setRenderState(Platform::RS_DESTBLEND,
                                   one ? Platform::BLEND_ONE : Platform::BLEND_INVSRCALPHA);
            additive = one;
        }
        e->draw();
    }
}
