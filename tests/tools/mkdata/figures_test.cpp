// The demo's player figures as the client builds them from the demo set: standing in their bind pose
// at the world's joint value (the species') and at the select screen's 3.0, every body part lies
// within one figure 25 units tall, its parts neither spread apart nor sunk into each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"
#include "imbrel/data/recordbytes.h"
#include "loaded.h"

namespace {

struct FigureBounds {
    float lowY = 1e9f, highY = -1e9f, leftX = 1e9f, rightX = -1e9f;
};

// The figure's skins deformed from its pose as it stands now.
FigureBounds standingBounds(Actor& actor, float jointValue) {
    actor.setJointScale(jointValue, -1);
    Pose* pose = actor.getPose();
    EXPECT_NE(pose, nullptr);
    FigureBounds b;
    if (!pose || !pose->getRoot()) return b;
    pose->getRoot()->update();
    for (Skin* skin : actor.skins()) {
        skin->deform();
        for (const SkinVertex& v : skin->vertices()) {
            b.lowY = std::min(b.lowY, v.position.y);
            b.highY = std::max(b.highY, v.position.y);
            b.leftX = std::min(b.leftX, v.position.x);
            b.rightX = std::max(b.rightX, v.position.x);
        }
    }
    return b;
}

TEST(DemoFigures, StandWholeAtTheWorldsAndTheSelectScreensJointValue) {
    demoset::loaded();
    for (uint8_t gender : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(gender));
        uint8_t record[CharInfo::SIZE] = {};
        record[40] = gender;
        RecordBytes::putI16(record, 42, 1);  // face
        RecordBytes::putI16(record, 44, 1);  // hair
        RecordBytes::putI16(record, 48, 1);  // class
        std::unique_ptr<Actor> figure(CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, record));
        ASSERT_NE(figure, nullptr);
        ASSERT_FALSE(figure->skins().empty());
        const CharacterDataTable::Species* species =
            CharacterDataTable::instance().species(figure->speciesIndex());
        ASSERT_NE(species, nullptr);
        for (float jointValue : {species->scale, 3.0f}) {
            SCOPED_TRACE(jointValue);
            const FigureBounds b = standingBounds(*figure, jointValue);
            EXPECT_NEAR(b.lowY, 0.0f, 0.5f) << "feet on the ground";
            EXPECT_NEAR(b.highY, 25.0f, 0.5f) << "the head's top";
            EXPECT_GT(b.leftX, -6.0f) << "arms at the sides";
            EXPECT_LT(b.rightX, 6.0f);
        }
    }
}

}  // namespace
