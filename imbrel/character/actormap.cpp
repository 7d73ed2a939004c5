/*
 * Keeps the ground items in a 3 by 3 window of item maps, one per 256-unit cell, that follows the
 * local player. A position becomes a block key and a cell index, and their difference from the
 * centre's gives a slot from 0 to 8, or -1 outside. slotOf and windowAround notice a changed
 * centre and call recentre, which shifts the maps by a cell or rebuilds them after a jump. An
 * item's model, its skin and its GroundItemTable entry have to be added and removed together.
 */
#include "imbrel/character/actormap.h"

#include <cmath>
#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "vantrel/scene/vtraversal.h"

using namespace Vantrel;

namespace {

// The coordinate truncated toward zero and counted from -20480. Server floats far outside the world
// would make the truncation undefined and the key overflow; clamped first, every key fits 32 bits and
// positions within the world keep their values.
int64_t actorMapShiftedCoordinate(float v) {
    return ActorMap::truncated(v) + 20480;
}

// Rounds toward minus infinity where C++ division rounds toward zero: -1 / 1024 gives 0 with a
// remainder, so the result is -1. b must be positive.
int64_t actorMapFloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t actorMapFloorMod(int64_t a, int64_t b) {
    return a - actorMapFloorDiv(a, b) * b;
}

bool actorMapWestColumn(int cell) {
    return cell == 7 || cell == 13 || cell == 19 || cell == 25;
}

bool actorMapEastColumn(int cell) {
    return cell == 10 || cell == 16 || cell == 22 || cell == 28;
}

void actorMapDetachEverywhere(GNode* node) {
    while (node->getParentCount() > 0) node->getParent(0)->removeChild(node);
}

void actorMapTakeGeometry(ItemModel* model) {
    if (StaticSkin* skin = model->getSkin()) {
        while (skin->getParentCount() > 0) skin->getParent(0)->removeGeometry(skin);
    }
}

}  // namespace

ActorMap::ActorMap() {
    setName(NAME);
    setFlags(FLAG_UPDATE);
    // The owner's own reference: a scene group that lets go of the map never deletes it.
    ref();
}

ActorMap::~ActorMap() {
    for (int slot = 0; slot < SLOTS; ++slot) deleteMap(slot);
    unref();
}

void ActorMap::update(const Vantrel::GUpdateInfo& info) {
    GGroup::update(info);
    flags_ |= FLAG_UPDATE;
}

void ActorMap::cull(GCullVisitor* cull, PlaneMask mask) {
    cullChildren(cull, mask);
}

bool ActorMap::addNode(GNode* node) {
    addChild(node);
    return true;
}

bool ActorMap::detach(GNode* node) {
    if (node) {
        if (GGroup* parent = node->getParent(0)) parent->removeChild(node);
    }
    return true;
}

int ActorMap::blockKey(float x, float z) {
    // Below -20480 the floor keeps the key equal to the terrain's block indices.
    const int64_t bx = actorMapFloorDiv(actorMapShiftedCoordinate(x), 1024) + 9980;
    const int64_t bz = actorMapFloorDiv(actorMapShiftedCoordinate(z), 1024) + 9980;
    // The factor follows the number of digits in bz, so the two parts stay apart in decimal: x =
    // 0, z = 0 gives 1000010000, while z = -1 gives bz = 9999 and the key 100009999.
    return static_cast<int>(bz >= 10000 ? bx * 100000 + bz : bx * 10000 + bz);
}

// Rows are 6 apart although a block has only 4 by 4 cells, so a step over the east edge (10 to 13)
// never looks like a step of 1 inside the block. x = 300, z = 600 gives cx = 1, cz = 2 and 1 + 12
// + 7 = 20.
int ActorMap::cellIndex(float x, float z) {
    const int64_t cx = actorMapFloorMod(actorMapShiftedCoordinate(x), 1024) / 256;
    const int64_t cz = actorMapFloorMod(actorMapShiftedCoordinate(z), 1024) / 256;
    return static_cast<int>(cx + 6 * cz + 7);
}

// The slot is column + 3 * row, with the centre at 4: -7 is one cell west and one north, slot 0.
// The cases from 79 to 121 are neighbours across a block edge, 100 plus the index difference: an
// item in cell 25 of the northern block and a centre in cell 7 give 118, slot 1.
int ActorMap::slotForDifference(int64_t v, int itemCell) {
    switch (v) {
        case -7:
        case 117:
        case 121:
            return 0;
        case -6:
        case 118:
            return 1;
        case -5:
        case 91:
        case 115:
        case 119:
            return 2;
        case -1:
            return 3;
        case 0:
            return 4;
        case 1:
            return 5;
        case 5:
        case 81:
        case 85:
        case 109:
            return 6;
        case 6:
        case 82:
            return 7;
        case 7:
        case 79:
        case 83:
            return 8;
        // -3 in another block: a cell of the western column lies in the block to the east, any other
        // in the block to the north-west; +3 is the mirror.
        case 97:
            // Item cell 13 against centre 16 is one step east, slot 5; item cell 10 against centre
            // 13 is one step west and one north, slot 0.
            return actorMapWestColumn(itemCell) ? 5 : 0;
        case 103:
            return actorMapEastColumn(itemCell) ? 3 : 8;
        default:
            return -1;
    }
}

// ---- the nine maps

void ActorMap::deleteMap(int slot) {
    ItemMap* map = maps_[slot];
    if (!map) return;
    maps_[slot] = nullptr;
    actorMapDetachEverywhere(map);
    delete map;
}

void ActorMap::newMap(int slot) {
    // The slot must be empty by now, since its pointer is overwritten without deleting what it
    // held.
    maps_[slot] = new ItemMap;
    addChild(maps_[slot]);
}

void ActorMap::resetItemMaps() {
    for (int slot = 0; slot < SLOTS; ++slot) {
        deleteMap(slot);
        newMap(slot);
    }
}

void ActorMap::clearItemMaps() {
    for (int slot = 0; slot < SLOTS; ++slot) deleteMap(slot);
    // Takes the remaining children off too, such as nodes added through addNode. The slots stay
    // null until dropItem, recentre or resetItemMaps fills them.
    removeAll();
}

void ActorMap::clearChildren(int index) {
    // Only one actor map exists; the index names it.
    (void)index;
    removeAll();
}

// Moves the window by one cell along each axis whose step is not 0. With dx = 1 the west column is
// deleted, columns 1 and 2 move to 0 and 1, and column 2 gets new, empty maps.
void ActorMap::shift(int dx, int dz) {
    // The slot of column c, row r.
    auto at = [](int c, int r) { return c + 3 * r; };
    if (dx == -1 || dx == 1) {
        const int gone = dx == -1 ? 2 : 0, fresh = dx == -1 ? 0 : 2;
        for (int r = 0; r < 3; ++r) {
            deleteMap(at(gone, r));
            // Walk from the vacated side so nothing is overwritten.
            for (int c = gone; c != fresh; c += dx) maps_[at(c, r)] = maps_[at(c + dx, r)];
            maps_[at(fresh, r)] = nullptr;
            newMap(at(fresh, r));
        }
    }
    if (dz == -1 || dz == 1) {
        const int gone = dz == -1 ? 2 : 0, fresh = dz == -1 ? 0 : 2;
        for (int c = 0; c < 3; ++c) {
            deleteMap(at(c, gone));
            for (int r = gone; r != fresh; r += dz) maps_[at(c, r)] = maps_[at(c, r + dz)];
            maps_[at(c, fresh)] = nullptr;
            newMap(at(c, fresh));
        }
    }
}

void ActorMap::rehome(int centreCell, int centreKey) {
    // A jump leaves the maps' cells elsewhere: items still inside the new window move to their slot,
    // so they stay drawn and the server can remove them; the others go.
    std::vector<ItemModel*> models;
    for (int slot = 0; slot < SLOTS; ++slot) {
        ItemMap* map = maps_[slot];
        if (!map) continue;
        // Ends because releaseModel shortens the list. The models have to be out before
        // resetItemMaps deletes the maps.
        while (map->getModelCount() > 0) {
            ItemModel* model = map->getModel(0);
            map->releaseModel(model);
            actorMapTakeGeometry(model);
            models.push_back(model);
        }
    }
    resetItemMaps();
    for (ItemModel* model : models) {
        const int slot = slotForDifference(
            cellDifference(model->ownerValues[1], model->ownerValues[2], centreKey, centreCell),
            model->ownerValues[2]);
        if (slot < 0) {
            GroundItemTable::instance().removeModel(model);
            delete model;
            continue;
        }
        if (StaticSkin* skin = model->getSkin()) maps_[slot]->addGeometry(skin);
        maps_[slot]->addModel(model);
    }
}

void ActorMap::recentre() {
    const ActorMapPlayer p = player();
    if (!p.hasActor) return;
    const int c = cellIndex(p.moveTarget.x, p.moveTarget.z);
    const int k = blockKey(p.moveTarget.x, p.moveTarget.z);
    // The new centre is looked up like an item in the old window. Slot 5 gives 5 % 3 - 1 = 1 and 5
    // / 3 - 1 = 0, a shift of one column east; slot 4 shifts nothing, so a second call for the
    // same centre moves no map.
    const int slot = slotForDifference(cellDifference(k, c, recentred_.key, recentred_.cell), c);
    if (slot < 0) {
        rehome(c, k);
    } else {
        shift(slot % 3 - 1, slot / 3 - 1);
        // A slot emptied by a clear gets its map back.
        for (int s = 0; s < SLOTS; ++s) {
            if (!maps_[s]) newMap(s);
        }
    }
    recentred_ = {c, k};
}

// May move the maps before it answers, so a pointer read from maps_ earlier can be stale. The
// centre is the living actor's move target, otherwise the coordinates in the player data;
// slotOfCentre_ spares the recentre call while that cell stays the same.
int ActorMap::slotOf(int itemBlockKey, int itemCell) {
    const ActorMapPlayer p = player();
    float x = p.confirmedX, z = p.confirmedZ;
    if (p.hasActor && p.alive) {
        x = p.moveTarget.x;
        z = p.moveTarget.z;
    }
    const int c = cellIndex(x, z), k = blockKey(x, z);
    if (c != slotOfCentre_.cell || k != slotOfCentre_.key) {
        recentre();
        slotOfCentre_ = {c, k};
    }
    return slotForDifference(cellDifference(itemBlockKey, itemCell, k, c), itemCell);
}

int ActorMap::slotAround(int itemBlockKey, int itemCell, int centreBlockKey, int centreCell) {
    return windowAround(centreBlockKey, centreCell).slot(itemBlockKey, itemCell);
}

// The centre passed in decides the slots, but for the maps it is only a trigger: recentre takes
// its own centre from the player's move target.
ActorMap::CentreWindow ActorMap::windowAround(int centreBlockKey, int centreCell) {
    if (!player().hasActor) return CentreWindow{};
    if (centreCell != slotAroundCentre_.cell || centreBlockKey != slotAroundCentre_.key) {
        recentre();
        slotAroundCentre_ = {centreCell, centreBlockKey};
    }
    return CentreWindow{false, centreBlockKey, centreCell};
}

// ---- ground items

bool ActorMap::dropItem(int32_t itemId, int32_t ownerValue, int32_t itemBlockKey, int32_t itemCell,
                        int32_t instanceId, float x, float z, int32_t replaceFlag, int32_t appearDelay) {
    auto* model = new ItemModel(itemId);
    model->ownerValues[0] = ownerValue;
    model->ownerValues[1] = itemBlockKey;
    model->ownerValues[2] = itemCell;
    model->droppedItemId = itemId;
    model->setInstanceId(instanceId);
    // Only zero or non-zero counts: the wait is APPEAR_DELAY_MS whatever the value.
    if (appearDelay != 0) {
        // 0 means shown: a wrap landing on it waits one more millisecond.
        const uint32_t at = now() + APPEAR_DELAY_MS;
        model->setAppearTime(at != 0 ? at : 1);
    }
    // Items on the ground glint.
    if (StaticSkin* skin = model->getSkin()) skin->setGlint(0);
    float height = 0.0f;
    groundHeight(x, z, height);
    model->setPosition(Vec3(x, height + 1.0f, z));
    model->updateTransform();

    // Any value but 1 first removes the item registered under this instanceId. The slot is looked
    // up afterwards, so the earlier item can be gone even when the new one falls outside the
    // window.
    if (replaceFlag != 1) removeItem(instanceId);
    const int slot = slotOf(itemBlockKey, itemCell);
    if (slot < 0) {
        delete model;
        return false;
    }
    if (!maps_[slot]) newMap(slot);
    if (StaticSkin* skin = model->getSkin()) maps_[slot]->addGeometry(skin);
    maps_[slot]->addModel(model);
    GroundItemTable::instance().add(instanceId, model);
    return true;
}

bool ActorMap::removeItem(int32_t instanceId) {
    ItemModel* model = GroundItemTable::instance().find(instanceId);
    if (!model) return false;
    const int slot = slotOf(model->ownerValues[1], model->ownerValues[2]);
    // Nothing is deleted unless the slot's map has given the model up, so that map never keeps a
    // pointer to it.
    if (slot < 0 || !maps_[slot] || !maps_[slot]->releaseModel(model)) return false;
    actorMapTakeGeometry(model);
    GroundItemTable::instance().removeModel(model);
    delete model;
    return true;
}

// Chooses by the distance from the ray's origin to the item's position, but hands back the length
// pickTest left in its copy of the ray. Without a hit, distance stays untouched.
ItemModel* ActorMap::pickItem(const Ray& ray, float* distance) {
    const ActorMapPlayer p = player();
    if (!p.hasActor) return nullptr;
    // Only so the window follows the player.
    slotOf(blockKey(p.position.x, p.position.z), cellIndex(p.position.x, p.position.z));
    float best = ray.length;
    ItemModel* result = nullptr;
    for (ItemMap* map : maps_) {
        if (!map) continue;
        for (int i = 0; i < map->getModelCount(); ++i) {
            ItemModel* model = map->getModel(i);
            if (model->getAppearTime() != 0) continue;
            Ray test = ray;
            if (!model->pickTest(test)) continue;
            Vec3 offset;
            model->getPosition().sub(offset, ray.origin);
            const float d = offset.length();
            if (d < best) {
                best = d;
                result = model;
                if (distance) *distance = test.length;
            }
        }
    }
    return result;
}

// ---- window tests

ActorMap::Square ActorMap::square(int cellSize, int westCells, int spanCells, int northCells) {
    const ActorMapPlayer player = this->player();
    if (!player.hasActor) return Square{};
    const Vec3& t = player.moveTarget;
    // The x cell counts from -4096 so that the shift-based floor of a negative value stays exact.
    const float shiftedX = static_cast<float>(clamped(t.x)) + 4096.0f;
    // cellSize must divide 4096 for the offset to cancel out. With 256, x = -100 becomes 3996,
    // which is cell 15, and 15 - 16 = -1.
    const int64_t cx =
        actorMapFloorDiv(static_cast<int64_t>(std::trunc(shiftedX)), cellSize) - 4096 / cellSize;
    const int64_t cz = actorMapFloorDiv(truncated(t.z), cellSize);
    return Square{false, (cx - westCells) * cellSize, (cz - northCells) * cellSize,
                  static_cast<int64_t>(spanCells) * cellSize};
}

// Reaches two cells to each side of the move target's cell: a target at x = 300 is in cell 1, so
// the square starts at (1 - 2) * 256 = -256 and spans 1280 units.
ActorMap::Square ActorMap::nearSquare() {
    return square(256, 2, 5, 2);
}

bool ActorMap::isNear(const Vec3& p) {
    return nearSquare().contains(p);
}

bool ActorMap::isInWindow(const Vec3& p) {
    return square(256, 1, 3, 1).contains(p);
}

bool ActorMap::isInHalfCellWindow(const Vec3& p) {
    return square(128, 1, 3, 1).contains(p);
}

// ---- the program's player

ActorMapPlayer ActorMap::player() {
    ActorWorld& world = ActorWorld::current();
    PlayerData& data = world.playerData();
    ActorMapPlayer p;
    p.confirmedX = data.info.x();
    p.confirmedZ = data.info.z();
    if (const Actor* actor = localActor(data)) {
        p.hasActor = true;
        p.alive = actor->lifeFlag() != 0;
        p.moveTarget = actor->moveTarget();
        p.position = actor->getPosition();
    }
    return p;
}

bool ActorMap::groundHeight(float x, float z, float& height) {
    return ActorWorld::current().groundHeight(x, z, height);
}

uint32_t ActorMap::now() {
    return ActorWorld::current().now();
}
