// The weapon-trail table's lookups by item and species, and a trail's start and stop with its owner's
// attack.
#include "imbrel/effect/swordlight.h"

#include <gtest/gtest.h>

namespace {

SwordLightDef trailDef(int segments, int hand) {
    SwordLightDef d;
    d.segments = segments;
    d.hand = hand;
    return d;
}

TEST(SwordLightTable, ListsByItemAndBySpeciesSlot) {
    SwordLightTable& table = SwordLightTable::instance();
    table.clear();
    table.addItemTrail(1234567, trailDef(1, 1));
    table.addItemTrail(1234567, trailDef(3, 3));
    EXPECT_TRUE(table.addMobTrail(40, trailDef(2, 17)));
    EXPECT_TRUE(table.addMobTrail(169, trailDef(2, 5)));
    // Species without a slot: the line is refused and the lookup answers none.
    EXPECT_FALSE(table.addMobTrail(170, trailDef(2, 5)));
    EXPECT_FALSE(table.addMobTrail(-1, trailDef(2, 5)));

    const SwordLightList* item = table.getItemTrail(1234567);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->size(), 2u);
    EXPECT_EQ((*item)[0].segments, 1);
    EXPECT_EQ((*item)[1].hand, 3);
    EXPECT_EQ(table.getItemTrail(40), nullptr) << "item and species keys are apart";
    ASSERT_NE(table.getMobTrail(40), nullptr);
    EXPECT_EQ(table.getMobTrail(40)->front().hand, 17);
    EXPECT_NE(table.getMobTrail(169), nullptr);
    for (int species : {-1, 0, 41, 170, 1000}) EXPECT_EQ(table.getMobTrail(species), nullptr) << species;
    table.clear();
    EXPECT_EQ(table.getItemTrail(1234567), nullptr);
}

TEST(SwordLightEffect, RunsWhileItsOwnerAttacks) {
    SwordLightEffect trail;
    trail.setup(trailDef(3, 1));
    EXPECT_EQ(trail.joint(), SwordLightEffect::DEFAULT_JOINT);
    EXPECT_FALSE(trail.isActive());
    EXPECT_FALSE(trail.isEnabled()) << "an idle trail is not drawn";
    trail.start();
    EXPECT_TRUE(trail.isActive());
    EXPECT_EQ(trail.sampleCount(), 0);
    trail.updateFor(SwordLightEffect::ATTACK_STATE);
    EXPECT_TRUE(trail.isActive());
    // Any other action state ends it in the same frame.
    for (int state : {0, 1, 6, 15}) {
        trail.start();
        trail.updateFor(state);
        EXPECT_FALSE(trail.isActive()) << state;
    }
}

}  // namespace
