#include "imbrel/effect/swordlight.h"

SwordLightTable& SwordLightTable::instance() {
    static SwordLightTable table;
    return table;
}

const SwordLightList* SwordLightTable::getItemTrail(int32_t itemId) const {
    auto it = items_.find(itemId);
    return it == items_.end() ? nullptr : &it->second;
}

const SwordLightList* SwordLightTable::getMobTrail(int speciesIndex) const {
    auto it = mobs_.find(speciesIndex);
    return it == mobs_.end() ? nullptr : &it->second;
}

bool SwordLightTable::addMobTrail(int speciesIndex, const SwordLightDef& def) {
    if (speciesIndex < 0 || speciesIndex >= MOB_TRAIL_SLOTS) return false;
    mobs_[speciesIndex].push_back(def);
    return true;
}

void SwordLightTable::clear() {
    items_.clear();
    mobs_.clear();
}
