/*
 * Loads the shared effect resources, owns the free-standing effects and forwards damage numbers,
 * joint effects and delayed commands to the singletons that handle them. Textures load first,
 * because particle effects and templates look them up by name in the finished list. Spawn calls
 * append to one effect list, update advances it and erases what is no longer alive, and draw walks
 * the rest. Stop calls only clear the alive flag, so an effect leaves the list at the next update.
 */
#include "imbrel/effect/effectmanager.h"

#include "imbrel/character/actorworld.h"
#include "imbrel/effect/damagenumbers.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectattachments.h"
#include "imbrel/effect/particleeffects.h"
#include "platform/gfx/pgfxtypes.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

bool readEffectEntry(const char* path, std::vector<unsigned char>& bytes) {
    return Vantrel::CVFSManager::instance().readVector(path, bytes);
}

// Falls back to A8R8G8B8 while the device reports no known texture format.
uint32_t effectTextureFormat() {
    const uint32_t format = Vantrel::GDevice::instance().getTextureFormat();
    return format == Platform::FMT_UNKNOWN ? Platform::FMT_A8R8G8B8 : format;
}

}  // namespace

EffectManager& EffectManager::instance() {
    static EffectManager manager;
    return manager;
}

// Uninstalls only itself: a different link installed in the meantime stays in place, and callers
// are not left with a pointer to a destroyed manager.
EffectManager::~EffectManager() {
    if (&EffectLink::current() == this) EffectLink::install(nullptr);
}

// The install comes last, so callers keep getting the fallback link until load has returned. It
// happens even when load gave up early; spawns then depend on whichever templates exist.
void EffectManager::init() {
    DamageNumberManager::instance().init();
    load();
    EffectAttachments::current().resetMapEffects();
    EffectLink::install(this);
}

void EffectManager::release() {
    // Effects first: their particle layers' emitters point into the emitter records.
    effects_.clear();
    EffectAttachments::current().release();
    DamageNumberManager::instance().release();
    ParticleEffectManager::instance().release();
    for (XObjMesh& m : meshes_) m.releaseIndexBuffer();
    meshes_.clear();
    // Template layers hold raw pointers into textures_, so the templates go before the textures
    // they point at.
    XEffectTemplateTable::instance().clear();
    textures_.clear();
    skillEffects_.clear();
}

// A missing texture list ends the whole load, leaving meshes, particles, templates and attachment
// tables unread. A list that is found but cannot be parsed only leaves textures_ empty, and the
// later steps still run.
void EffectManager::load() {
    std::vector<unsigned char> bytes;
    if (!readEffectEntry(EffectFiles::BMPLIST_PATH, bytes)) {
        Tovask::debugTrace("cannot find file bmplist\n");
        return;
    }
    if (auto names = EffectFiles::parseNameList(bytes.data(), bytes.size(), EffectFiles::BMPLIST_PATH)) {
        const uint32_t format = effectTextureFormat();
        // The list's order is kept as it is, because findTexture searches by halving and needs the
        // names in ascending order.
        for (const std::string& n : *names)
            textures_.push_back(std::make_unique<Vantrel::GHTex>(std::string(EffectFiles::TEXTURE_FOLDER) + n,
                                                                 format, TEXTURE_IDLE_MS));
    }
    loadMeshes();
    // Particle effects get the lookup and also the first texture of the list, or null when there
    // is none.
    ParticleEffectManager::instance().load([this](const std::string& name) { return findTexture(name); },
                                           textures_.empty() ? nullptr : textures_.front().get());
    XEffectTemplateTable::instance().load(EffectFiles::XEFFECT_LIST_PATH,
                                          [this](const std::string& name) { return findTexture(name); });
    if (readEffectEntry(EffectFiles::SKILL_EFFECT_PATH, bytes))
        EffectFiles::parseSkillEffects(bytes.data(), bytes.size(), EffectFiles::SKILL_EFFECT_PATH,
                                       skillEffects_);
    else
        Tovask::debugTrace("cannot find file %s\n", EffectFiles::SKILL_EFFECT_PATH);
    EffectAttachments::current().loadTables();
}

void EffectManager::loadMeshes() {
    std::vector<unsigned char> bytes;
    if (!readEffectEntry(EffectFiles::XOBJ_LIST_PATH, bytes)) {
        Tovask::debugTrace("file no exist %s\n", EffectFiles::XOBJ_LIST_PATH);
        return;
    }
    auto list = EffectFiles::parseMeshList(bytes.data(), bytes.size(), EffectFiles::XOBJ_LIST_PATH);
    if (!list || list->slotCount <= 0) return;
    // Every slot exists before any file is read, since entries are stored by id and not in list
    // order. An id whose file is missing or unparsable keeps an empty mesh, so mesh(id) still
    // returns a non-null pointer for it.
    meshes_.assign(static_cast<size_t>(list->slotCount), XObjMesh{});
    Platform::GfxDevice* device = EffectScene::current().device();
    for (const EffectFiles::MeshListEntry& e : list->entries) {
        const std::string path = std::string(EffectFiles::MESH_FOLDER) + e.name;
        if (!readEffectEntry(path.c_str(), bytes)) {
            Tovask::debugTrace("cannot find file %s\n", path.c_str());
            continue;
        }
        if (auto mesh = EffectFiles::parseMesh(bytes.data(), bytes.size(), path.c_str()))
            meshes_[static_cast<size_t>(e.id)].build(std::move(*mesh), device);
    }
}

Vantrel::GHTex* EffectManager::findTexture(const std::string& name) const {
    if (textures_.empty()) return nullptr;
    // The search covers low up to but not including high. With 5 textures it probes 2; a greater
    // name moves low to 3 and probes 4, and a smaller one then sets high to 4 and probes 3. probe
    // lives outside the loop so that the trace after a miss can name the last texture compared.
    size_t low = 0, high = textures_.size(), probe = 0;
    while (low < high) {
        probe = low + (high - low) / 2;
        const int order = name.compare(textures_[probe]->getName());
        if (order == 0) return textures_[probe].get();
        if (order < 0)
            high = probe;
        else
            low = probe + 1;
    }
    Tovask::debugTrace("null %s %s %d\n", name.c_str(), textures_[probe]->getName().c_str(),
                       static_cast<int>(probe));
    return nullptr;
}

bool EffectManager::spawnXEffect(int32_t templateId, const Vantrel::Vec3& position,
                                 const Vantrel::Quaternion& rotation, uint32_t delay, bool loop,
                                 float scale) {
    auto effect = std::make_unique<XEffect>();
    // The effect joins the list only after init succeeds; on failure the unique_ptr destroys it
    // and the list is unchanged.
    if (!effect->init(static_cast<uint32_t>(templateId), position, rotation, delay, loop, scale,
                      Platform::timeGetTime())) {
        Tovask::debugTrace("xeffect null %d\n", templateId);
        return false;
    }
    effects_.push_back(std::move(effect));
    return true;
}

bool EffectManager::spawnUserXEffect(const UserEffectSpawn& s) {
    auto effect = std::make_unique<UserXEffect>();
    if (!effect->init(static_cast<uint32_t>(s.templateId), s.ownerId, s.ownerType, s.targetId, s.targetType,
                      s.delayMs, s.loop, s.scale, Platform::timeGetTime())) {
        Tovask::debugTrace("userxeffect null %d\n", s.templateId);
        return false;
    }
    effects_.push_back(std::move(effect));
    return true;
}

void EffectManager::stopUserXEffect(int32_t templateId, int32_t ownerId, uint8_t ownerType) {
    for (auto& e : effects_) {
        // The kind test has to come before the cast below, as only USER entries are UserXEffect
        // objects. The loop runs on after a match, so several copies on one owner all stop.
        if (e->kind != XEffect::USER || e->effectTemplate->id != static_cast<uint32_t>(templateId)) continue;
        auto& user = static_cast<UserXEffect&>(*e);
        if (user.ownerId == ownerId && static_cast<uint8_t>(user.ownerType) == ownerType) user.alive = false;
    }
}

void EffectManager::stopXEffects(int32_t templateId) {
    for (auto& e : effects_)
        if (e->kind == XEffect::PLAIN && e->effectTemplate->id == static_cast<uint32_t>(templateId))
            e->alive = false;
}

// Destroys the effects at once instead of marking them. Joint and map effects and queued delayed
// commands are left alone.
void EffectManager::clearEffects() {
    effects_.clear();
    DamageNumberManager::instance().clear();
}

// The pointer refers into the map itself and stays good until release clears the table.
const SkillEffectEntry* EffectManager::findSkillEffect(int speciesId) const {
    auto it = skillEffects_.find(speciesId);
    return it == skillEffects_.end() ? nullptr : &it->second;
}

int32_t EffectManager::stateEffectId(int) const {
    // No state kind has an effect of its own.
    return 0;
}

void EffectManager::update(uint32_t now, float viewDistanceSquared) {
    // Halving a squared distance shortens the distance itself by about 0.707: a view distance of
    // 100 gives 10000, a cull value of 5000 and so a reach of about 70.7.
    const float cull = 0.5f * viewDistanceSquared;
    for (auto it = effects_.begin(); it != effects_.end();) {
        (*it)->update(now, cull);
        // alive is tested after the update, so an effect that ends in this step is erased in the
        // same pass and not drawn again. erase returns the next element, which is why the iterator
        // advances only in the other branch.
        if ((*it)->alive)
            ++it;
        else
            it = effects_.erase(it);
    }
    DamageNumberManager::instance().update(now);
    EffectAttachments::current().update(now);
}

void EffectManager::spawnDamageNumber(int32_t value, int32_t actorId, uint8_t actorType, uint32_t delayMs,
                                      int style) {
    DamageNumberManager::instance().spawnNumber(value, actorId, actorType, delayMs, style);
}

void EffectManager::spawnDamageText(int32_t actorId, uint8_t actorType, uint32_t delayMs) {
    DamageNumberManager::instance().spawnText(actorId, actorType, delayMs);
}

void EffectManager::spawnMobJointEffects(int speciesIndex, int32_t actorId, uint8_t actorType) {
    EffectAttachments::current().spawnMobJointEffects(speciesIndex, actorId, actorType);
}

void EffectManager::stopMobJointEffects(int32_t actorId, uint8_t actorType) {
    EffectAttachments::current().stopMobJointEffects(actorId, actorType);
}

void EffectManager::spawnItemJointEffects(int32_t itemId, int32_t actorId, uint8_t actorType) {
    EffectAttachments::current().spawnItemJointEffects(itemId, actorId, actorType);
}

void EffectManager::stopItemJointEffects(int32_t actorId, uint8_t actorType) {
    EffectAttachments::current().stopItemJointEffects(actorId, actorType);
}

void EffectManager::update() {
    // Spawns stamp their effects with this same clock, so callers of the two-argument update need
    // to pass times from it too.
    update(Platform::timeGetTime(), ActorWorld::current().viewDistanceSquared());
}

void EffectManager::draw(Platform::GfxDevice* device) const {
    for (const auto& e : effects_) e->draw(device);
}

void EffectManager::drawAll(Platform::GfxDevice* device) const {
    draw(device);
    EffectAttachments::current().draw(device);
}

// NoEffectManager feeds the same queue, so commands queued before init are still pending after the
// link changes.
void EffectManager::queueDelayedEffect(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command, a1, a2, a3, a4);
}

void EffectManager::fireDueEffects() {
    DelayedCommandQueue::instance().fireDueEffects();
}

void EffectManager::clearDelayedEffects() {
    DelayedCommandQueue::instance().clearDelayedEffects();
}

XEffectTemplateTable& XEffectTemplateTable::instance() {
    static XEffectTemplateTable table;
    return table;
}

void XEffectTemplateTable::load(const char* listPath,
                                const std::function<Vantrel::GHTex*(const std::string&)>& textureOf) {
    std::vector<unsigned char> bytes;
    if (!Vantrel::CVFSManager::instance().readVector(listPath, bytes)) {
        Tovask::debugTrace("file no exist %s\n", listPath);
        return;
    }
    auto names = EffectFiles::parseNameList(bytes.data(), bytes.size(), listPath);
    if (!names) return;
    for (const std::string& name : *names) {
        const std::string path = std::string(EffectFiles::TEMPLATE_FOLDER) + name;
        if (!Vantrel::CVFSManager::instance().readVector(path.c_str(), bytes)) {
            Tovask::debugTrace("load xeffe %s error\n", path.c_str());
            // An unreadable template file ends the load and keeps the templates added so far,
            // while one that is read but fails to parse is only skipped.
            return;
        }
        auto data = EffectFiles::parseTemplate(bytes.data(), bytes.size(), path.c_str());
        if (!data) continue;
        EffectTemplate t;
        t.id = data->id;
        t.duration = data->duration;
        for (EffectFiles::EffectLayerData& l : data->layers) {
            EffectTemplateLayer layer;
            // The paths are resolved before l is moved into the layer. A texture that is not found
            // still adds a null, so textures and texturePaths keep matching indices.
            for (const std::string& tex : l.texturePaths) layer.textures.push_back(textureOf(tex));
            layer.data = std::move(l);
            t.layers.push_back(std::move(layer));
        }
        if (!add(std::move(t)))
            Tovask::debugTrace("same effect %s %d\n", path.c_str(), static_cast<int>(data->id));
    }
}

// The first template with an id wins: emplace leaves the existing entry alone and returns false,
// and the newcomer is destroyed. Each template sits behind a unique_ptr, so addresses handed out
// by find do not change as more are added.
bool XEffectTemplateTable::add(EffectTemplate&& t) {
    const uint32_t id = t.id;
    return templates_.emplace(id, std::make_unique<EffectTemplate>(std::move(t))).second;
}

const EffectTemplate* XEffectTemplateTable::find(uint32_t id) const {
    auto it = templates_.find(id);
    return it == templates_.end() ? nullptr : it->second.get();
}
