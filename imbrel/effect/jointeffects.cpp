/*
 * Makes, steps and draws looping effects that follow the joints of monsters and of actors carrying
 * items. The shared base owns the live instances, while each manager adds a table of lines that
 * load fills and spawnFor reads. Stopping takes two stages: stopFor only clears a flag, and the
 * next update erases the instance.
 */
#include "imbrel/effect/jointeffects.h"

#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"

bool JointEffectInstances::stopFor(int32_t ownerId, int32_t ownerType) {
    for (auto& e : effects_)
        if (e->ownerId == ownerId && e->ownerType == static_cast<uint8_t>(ownerType)) e->alive = false;
    // True even when the owner had nothing here, so the result does not tell whether an effect was
    // stopped.
    return true;
}

void JointEffectInstances::update(uint32_t now, float cullDistance) {
    for (auto it = effects_.begin(); it != effects_.end();) {
        (*it)->update(now, cullDistance);
        // Checked after the instance's own step, so one that ends in it goes at once. erase hands
        // back the next position, which keeps the walk valid.
        if ((*it)->alive)
            ++it;
        else
            it = effects_.erase(it);
    }
}

void JointEffectInstances::draw(Platform::GfxDevice* device) const {
    if (!device) return;
    for (const auto& e : effects_) e->addTo(batch_);
    batch_.draw(device);
}

void JointEffectInstances::spawn(int32_t templateId, int32_t ownerId, uint8_t ownerType, uint8_t hand,
                                 int32_t jointIndex, bool followRotation, float scale) {
    auto effect = std::make_unique<JointXEffect>();
    // The effect starts on the platform clock, so update has to be given times of that same clock.
    // One whose init fails is dropped before it reaches the list.
    if (!effect->init(static_cast<uint32_t>(templateId), ownerId, ownerType, hand, jointIndex,
                      followRotation ? 1 : 0, 0, true, scale, Platform::timeGetTime()))
        return;
    effects_.push_back(std::move(effect));
}

bool JointEffectInstances::readList(const char* path, std::vector<unsigned char>& bytes) {
    if (Vantrel::CVFSManager::instance().readVector(path, bytes)) return true;
    Tovask::debugTrace("cannot find file %s\n", path);
    return false;
}

MobJointXEffectManager& MobJointXEffectManager::instance() {
    static MobJointXEffectManager manager;
    return manager;
}

bool MobJointXEffectManager::load(const char* path) {
    std::vector<unsigned char> bytes;
    if (!readList(path, bytes)) return false;
    // Lines are added to those already there: loading twice without clearDefinitions would spawn
    // every effect double.
    for (const EffectLists::MobJointLine& l : EffectLists::parseMobJoints(bytes.data(), bytes.size(), path))
        addDefinition(l);
    return true;
}

bool MobJointXEffectManager::spawnFor(int32_t speciesId, int32_t ownerId, uint8_t ownerType) {
    auto it = definitions_.find(speciesId);
    if (it == definitions_.end()) return false;
    // True means only that the species has lines; a line whose template is unknown is passed over
    // silently by spawn.
    for (const EffectLists::MobJointLine& d : it->second)
        spawn(d.templateId, ownerId, ownerType, 0, d.jointIndex, d.followRotation, d.scale);
    return true;
}

ItemJointXEffectManager& ItemJointXEffectManager::instance() {
    static ItemJointXEffectManager manager;
    return manager;
}

bool ItemJointXEffectManager::load(const char* path) {
    std::vector<unsigned char> bytes;
    if (!readList(path, bytes)) return false;
    for (const EffectLists::ItemJointLine& l : EffectLists::parseItemJoints(bytes.data(), bytes.size(), path))
        addDefinition(l);
    return true;
}

bool ItemJointXEffectManager::spawnFor(int32_t itemId, int32_t ownerId, uint8_t ownerType) {
    auto it = definitions_.find(itemId);
    if (it == definitions_.end()) return false;
    for (const EffectLists::ItemJointLine& d : it->second)
        spawn(d.templateId, ownerId, ownerType, static_cast<uint8_t>(d.hand), d.jointIndex, d.followRotation,
              d.scale);
    return true;
}
