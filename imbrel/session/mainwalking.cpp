// Walking the local player to a ground point: toward the cursor, into a skill's range and toward
// the followed actor. Distances are in the x-z plane.
#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/session/mainhandler.h"

using Vantrel::Vec3;

namespace {

constexpr float WALK_LIMIT_SQUARED = 40000.0f;
constexpr float NO_WALK_SQUARED = 4.0f;
constexpr float ACTOR_AIM_FAR_SQUARED = 144.0f;
constexpr float ACTOR_AIM_SHORT = 12.0f;
constexpr float FOLLOW_SHORT = 6.0f;
// Down onto a ground item's spot from this far above it.
constexpr float ITEM_AIM_HEIGHT = 10.0f;

float walkSquaredXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The unit x-z direction from `from` to `to` (zero when they share x and z).
Vec3 walkDirectionXZ(const Vec3& from, const Vec3& to) {
    Vec3 d(to.x - from.x, 0.0f, to.z - from.z);
    d.normalize();
    return d;
}

Vec3 shortOf(const Vec3& point, const Vec3& d, float k) {
    return Vec3(point.x - d.x * k, point.y - d.y * k, point.z - d.z * k);
}

bool walkerAlive(Actor* own) {
    return own && own->lifeFlag() != 0;
}

}  // namespace

void MainHandler::aimFromEye(const Vec3& point) {
    pickRay_.origin = services().eyePosition();
    Vec3 direction(point.x - pickRay_.origin.x, point.y - pickRay_.origin.y, point.z - pickRay_.origin.z);
    // A first-person eye can sit on the point itself: look ahead rather than along a zero vector.
    if (direction.normalize() == 0.0f) direction = Vec3(0.0f, 0.0f, 1.0f);
    pickRay_.direction = direction;
    pickRay_.length = PICK_LENGTH;
}

bool MainHandler::moveTowardCursor(int x, int y, int kind) {
    Actor* own = localActor();
    if (!walkerAlive(own)) return false;
    Actor* selected = getSelectedActor();
    if (selected && (selected->getType() == Actor::TYPE_PLAYER || selected->getType() == Actor::TYPE_NPC)) {
        const Vec3& at = selected->getPosition();
        const Vec3 d = walkDirectionXZ(own->getPosition(), at);
        aimFromEye(shortOf(
            at, d, walkSquaredXZ(own->getPosition(), at) > ACTOR_AIM_FAR_SQUARED ? ACTOR_AIM_SHORT : 1.0f));
    } else {
        // A monster under the cursor is walked to along the cursor's ray, like open ground.
        cursorRay(x, y);
        pickRay_.length = PICK_LENGTH;
        // A ground item under it is walked to where it lies: the ray over the item stands above the
        // ground and meets it behind the item, so the walk went past it.
        GroundItem item;
        if (services().pickItem(pickRay_, item)) {
            pickRay_.origin = Vec3(item.position.x, item.position.y + ITEM_AIM_HEIGHT, item.position.z);
            pickRay_.direction = Vec3(0.0f, -1.0f, 0.0f);
            pickRay_.length = PICK_LENGTH;
        }
    }
    return startMoveToDestination(kind);
}

bool MainHandler::moveIntoSkillRange(const Vec3& aim, int kind) {
    Actor* own = localActor();
    if (!walkerAlive(own)) return false;
    const Vec3 d = walkDirectionXZ(own->getPosition(), aim);
    const float range = SkillUseLink::current().range();
    float k = 1.0f;
    if (range * range < walkSquaredXZ(own->getPosition(), aim)) {
        k = range * 0.8f - 6.0f;
        if (k <= 0.0f) k = 1.0f;
    }
    aimFromEye(shortOf(aim, d, k));
    return startMoveToDestination(kind);
}

bool MainHandler::approach(int kind) {
    Actor* own = localActor();
    if (!walkerAlive(own)) return false;
    PlayerData& data = services().playerData();
    Actor* followed = services().findActor(static_cast<int32_t>(data.followTargetId), data.followTargetType);
    if (!followed) {
        data.stopFollow();
        talkOnArrival_.reset();
        return false;
    }
    if (talkOnArrival_ && followed->getType() == Actor::TYPE_NPC && followed->getId() == *talkOnArrival_ &&
        own->isInAttackRange(*followed)) {
        // Within reach of the NPC a click sent the player to: the walk ends in the talk. The walk under
        // way goes on to its point short of the NPC.
        talkOnArrival_.reset();
        data.stopFollow();
        talkTo(followed);
        return false;
    }
    const Vec3 d = walkDirectionXZ(own->getPosition(), followed->getPosition());
    aimFromEye(shortOf(followed->getPosition(), d, FOLLOW_SHORT));
    return startMoveToDestination(kind);
}

bool MainHandler::pickGroundDestination() {
    Actor* own = localActor();
    if (!own) return false;
    const Vec3 p = own->getPosition();
    Vec3 hit = p;
    if (!services().pickGround(pickRay_, hit)) return false;
    if (walkSquaredXZ(hit, p) > WALK_LIMIT_SQUARED) return false;
    Vec3 out = hit;
    const bool clipped = services().clipMovement(p, hit, out);
    Vec3 destination = hit;
    if (clipped && !services().isInsideSolid(p)) {
        if (services().isInsideSolid(hit)) return false;
        EffectLink::current().spawnXEffect(CLIPPED_MARKER, hit, own->facing(), 0, false, 1.0f);
        destination = Vec3(out.x, hit.y, out.z);
    } else {
        // Standing inside a solid region, the clip is ignored so the player can walk out.
        if (services().isInsideSolid(hit)) return false;
        services().playerData().arrivalHold = 0;
    }
    own->setArrivalPoint(destination);
    return true;
}

bool MainHandler::startMoveToDestination(int kind) {
    if (!pickGroundDestination()) return false;
    Actor* own = localActor();
    const Vec3 destination = own->arrivalPoint();
    if (walkSquaredXZ(own->getPosition(), destination) <= NO_WALK_SQUARED) return true;
    own->setMoveTarget(destination);
    own->beginMove(kind);
    EffectLink& effects = EffectLink::current();
    effects.stopXEffects(WALK_MARKER);
    effects.spawnXEffect(WALK_MARKER, destination, own->facing(), 0, true, 1.0f);
    return true;
}
