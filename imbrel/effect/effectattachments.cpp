/*
 * Sends the effect manager's load, update, draw, release and spawn calls on to the joint-effect,
 * weapon-trail and map-effect singletons. Callers go through current(), which gives the installed
 * object or, when none is installed, one shared GameEffectAttachments. That object has no state of
 * its own: tables and live effects sit in the singletons, so loading and releasing act on the
 * whole program. Release ends the live effects before it drops the tables.
 */
#include "imbrel/effect/effectattachments.h"

#include "imbrel/character/actorworld.h"
#include "imbrel/effect/effectlists.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/jointeffects.h"
#include "imbrel/effect/mapeffects.h"
#include "imbrel/effect/swordlight.h"

namespace {

// Null means the game's own attachments. The pointer is borrowed, never deleted here.
EffectAttachments* installedAttachments = nullptr;

// Handed to both trail loaders as their texture lookup, so trail textures are found through the
// effect manager while the tables load.
Vantrel::GHTex* trailTextureOf(const std::string& path) {
    return EffectManager::instance().findTexture(path);
}

// The game's joint effects, weapon trails and map effects behind the effect manager's calls.
class GameEffectAttachments final : public EffectAttachments {
public:
    // Afresh at every load, so a second load never doubles a list's lines.
    void loadTables() override {
        forgetTables();
        MobJointXEffectManager::instance().load();
        ItemJointXEffectManager::instance().load();
        SwordLightTable::instance().loadItemTrails(EffectLists::ITEM_TRAIL_PATH, trailTextureOf);
        SwordLightTable::instance().loadMonsterTrails(EffectLists::MOB_TRAIL_PATH, trailTextureOf);
    }
    void resetMapEffects() override { MapXEffectManager::instance().reset(); }
    void update(uint32_t now) override {
        MapXEffectManager::instance().update(now);
        // Half of a squared distance, not of the distance itself: a view distance of 1000 gives
        // 500,000, the square of about 707. Both joint-effect managers get the same limit.
        const float cull = 0.5f * ActorWorld::current().viewDistanceSquared();
        ItemJointXEffectManager::instance().update(now, cull);
        MobJointXEffectManager::instance().update(now, cull);
    }
    void draw(Platform::GfxDevice* device) override {
        MapXEffectManager::instance().draw(device);
        ItemJointXEffectManager::instance().draw(device);
        MobJointXEffectManager::instance().draw(device);
    }
    // The instances hold emitters and buffers, the trail definitions the textures about to go; a
    // later load reads every table afresh.
    void release() override {
        MapXEffectManager::instance().reset();
        // The two managers are different types, so each is cast to the shared base to fit in one
        // list.
        for (JointEffectInstances* m :
             {static_cast<JointEffectInstances*>(&MobJointXEffectManager::instance()),
              static_cast<JointEffectInstances*>(&ItemJointXEffectManager::instance())})
            m->clearEffects();
        forgetTables();
    }
    // Shared by loading and releasing. It calls for the definitions and trails only; release()
    // clears the live joint effects itself, before this.
    static void forgetTables() {
        MobJointXEffectManager::instance().clearDefinitions();
        ItemJointXEffectManager::instance().clearDefinitions();
        SwordLightTable::instance().clear();
    }
    void spawnMobJointEffects(int speciesIndex, int32_t actorId, uint8_t actorType) override {
        MobJointXEffectManager::instance().spawnFor(speciesIndex, actorId, actorType);
    }
    void stopMobJointEffects(int32_t actorId, uint8_t actorType) override {
        MobJointXEffectManager::instance().stopFor(actorId, actorType);
    }
    void spawnItemJointEffects(int32_t itemId, int32_t actorId, uint8_t actorType) override {
        ItemJointXEffectManager::instance().spawnFor(itemId, actorId, actorType);
    }
    void stopItemJointEffects(int32_t actorId, uint8_t actorType) override {
        ItemJointXEffectManager::instance().stopFor(actorId, actorType);
    }
};

}  // namespace

// The game object is built on the first call and lives until the program ends. The choice is made
// anew at each call, so a reference kept from before an install() still leads to the former
// object.
EffectAttachments& EffectAttachments::current() {
    static GameEffectAttachments game;
    return installedAttachments ? *installedAttachments : game;
}

EffectAttachments& EffectAttachments::none() {
    static NoEffectAttachments nothing;
    return nothing;
}

// An installed object must outlive its use here: install null or another one before destroying it.
void EffectAttachments::install(EffectAttachments* attachments) {
    installedAttachments = attachments;
}
