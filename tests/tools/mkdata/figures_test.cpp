// The demo's player figures as the client builds them from the demo set: standing in their bind pose
// at the world's joint value (the species') and at the select screen's 3.0, every body part lies
// within one figure 25 units tall, its parts neither spread apart nor sunk into each other. The
// inventory's preview gives joints and parts 30 alike: there the figure is the select screen's, ten
// times larger, and stands framed in the window above the bag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "../../imbrel/character/deformed.h"
#include "demoset.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/recordbytes.h"
#include "loaded.h"
#include "tools/testserver/peerworld.h"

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
        for (const SkinVertex& v : chartest::deformedVertices(*skin, *pose)) {
            b.lowY = std::min(b.lowY, v.position.y);
            b.highY = std::max(b.highY, v.position.y);
            b.leftX = std::min(b.leftX, v.position.x);
            b.rightX = std::max(b.rightX, v.position.x);
        }
    }
    return b;
}

std::unique_ptr<Actor> demoFigure(uint8_t gender, int16_t characterClass) {
    uint8_t record[CharInfo::SIZE] = {};
    record[40] = gender;
    RecordBytes::putI16(record, 42, 1);  // face
    RecordBytes::putI16(record, 44, 1);  // hair
    RecordBytes::putI16(record, 48, characterClass);
    return std::unique_ptr<Actor>(CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, record));
}

std::vector<Vantrel::Vec3> deformedVertices(Actor& actor) {
    std::vector<Vantrel::Vec3> out;
    Pose* pose = actor.getPose();
    if (!pose || !pose->getRoot()) return out;
    pose->getRoot()->update();
    for (Skin* skin : actor.skins())
        for (const SkinVertex& v : chartest::deformedVertices(*skin, *pose)) out.push_back(v.position);
    return out;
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
        // The world's figure is a third of the select screen's, so that the world's camera frames it.
        const struct { float jointValue, height; } sizes[] = {{species->scale, 8.33f}, {3.0f, 25.0f}};
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.jointValue);
            const FigureBounds b = standingBounds(*figure, size.jointValue);
            EXPECT_NEAR(b.lowY, 0.0f, 0.2f) << "feet on the ground";
            EXPECT_NEAR(b.highY, size.height, 0.2f) << "the head's top";
            EXPECT_GT(b.leftX, -size.height * 0.24f) << "arms at the sides";
            EXPECT_LT(b.rightX, size.height * 0.24f);
        }
    }
}

// The preview's scales as the inventory window sets them: 30 for the parts (before they are built
// again) and for every joint. Each vertex lies where the select screen puts it, ten times farther
// from the feet; turned upside down onto the window at (200, 400), the figure stays inside the
// 318-pixel-wide window between the top row of equipment cells (y 107) and the bag (y 418).
TEST(DemoFigures, TheInventoryPreviewIsTheSelectFigureTenTimesLarger) {
    demoset::loaded();
    constexpr float PREVIEW_SCALE = 30.0f, SELECT_JOINTS = 3.0f;
    constexpr float WINDOW_W = 318.0f, CELLS_TOP = 107.0f, BAG_TOP = 418.0f;
    for (uint8_t gender : {1, 2}) {
        for (int16_t characterClass : {0, 1, 4}) {
            SCOPED_TRACE(testing::Message() << "gender " << int{gender} << " class " << characterClass);
            std::unique_ptr<Actor> figure = demoFigure(gender, characterClass);
            ASSERT_NE(figure, nullptr);
            figure->setJointScale(SELECT_JOINTS, -1);
            const std::vector<Vantrel::Vec3> select = deformedVertices(*figure);
            ASSERT_FALSE(select.empty());

            figure->setPartScale(PREVIEW_SCALE);
            figure->rebuildParts();
            figure->setJointScale(PREVIEW_SCALE, -1);
            const std::vector<Vantrel::Vec3> preview = deformedVertices(*figure);
            ASSERT_EQ(preview.size(), select.size());
            size_t apart = 0;
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (size_t i = 0; i < preview.size(); ++i) {
                const Vantrel::Vec3& p = preview[i];
                const Vantrel::Vec3& s = select[i];
                apart += std::fabs(p.x - 10 * s.x) > 0.5f || std::fabs(p.y - 10 * s.y) > 0.5f ||
                         std::fabs(p.z - 10 * s.z) > 0.5f;
                // Turned by pi about x: up on the figure is up on the screen.
                left = std::min(left, 200.0f + p.x);
                right = std::max(right, 200.0f + p.x);
                top = std::min(top, 400.0f - p.y);
                bottom = std::max(bottom, 400.0f - p.y);
            }
            EXPECT_EQ(apart, 0u) << "vertices off the select figure's shape";
            EXPECT_GE(left, 0.0f);
            EXPECT_LE(right, WINDOW_W);
            EXPECT_GE(top, CELLS_TOP);
            EXPECT_LE(bottom, BAG_TOP);
            EXPECT_GT(bottom - top, 200.0f) << "the figure fills the space it has";
        }
    }
}

// The client culls a face whose corners, in order, turn away from the eye. A part wound about its
// inward normal on some sides shows from one half of the compass only: the walker's own figure,
// facing the other way after its walk, was not drawn at all while everyone else's view of it was.
Vantrel::Vec3 faceTurn(const Vantrel::Vec3& a, const Vantrel::Vec3& b, const Vantrel::Vec3& c) {
    const Vantrel::Vec3 u(b.x - a.x, b.y - a.y, b.z - a.z), w(c.x - a.x, c.y - a.y, c.z - a.z);
    return Vantrel::Vec3(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
}
float dotOf(const Vantrel::Vec3& a, const Vantrel::Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Faces whose corners turn against their own normals, in a mesh of `vertices` and corner `indices`.
template <typename Index>
size_t facesTurnedInward(const std::vector<SkinVertex>& vertices, const std::vector<Index>& indices) {
    size_t inward = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const SkinVertex& a = vertices.at(indices[i]);
        const SkinVertex& b = vertices.at(indices[i + 1]);
        const SkinVertex& c = vertices.at(indices[i + 2]);
        inward += dotOf(faceTurn(a.position, b.position, c.position), a.normal) <= 0.0f;
    }
    return inward;
}

TEST(DemoFigures, EveryMeshFaceTurnsAboutItsOwnNormal) {
    size_t skins = 0, itemSkins = 0;
    for (const auto& [name, bytes] : demoset::demo().entries) {
        const bool figure = name.starts_with("data/char/skin/"), item = name.starts_with("data/item/skin/");
        if (!(figure || item) || !name.ends_with(".skn")) continue;
        SCOPED_TRACE(name);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        std::string why;
        if (figure) {
            CoreSkin skin;
            ASSERT_TRUE(skin.load(data, bytes.size(), &why)) << why;
            EXPECT_EQ(facesTurnedInward(skin.vertices(), skin.indices()), 0u) << "of " << skin.getFaceCount();
            ++skins;
        } else {
            CoreStaticSkin skin;
            ASSERT_TRUE(skin.load(data, bytes.size(), &why)) << why;
            EXPECT_EQ(facesTurnedInward(skin.vertices(), skin.indices()), 0u) << "of " << skin.getFaceCount();
            ++itemSkins;
        }
    }
    EXPECT_GT(skins, 10u);
    EXPECT_GT(itemSkins, 0u);
}

// Each player figure as the world shows it, looked at from above and behind as the camera does, from
// eight points of the compass: every part shows faces towards the eye from each of them.
TEST(DemoFigures, EveryPartShowsFromEveryPointOfTheCompass) {
    demoset::loaded();
    for (uint8_t gender : {1, 2}) {
        for (int16_t characterClass : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "gender " << int{gender} << " class " << characterClass);
            std::unique_ptr<Actor> figure = demoFigure(gender, characterClass);
            ASSERT_NE(figure, nullptr);
            const CharacterDataTable::Species* species =
                CharacterDataTable::instance().species(figure->speciesIndex());
            ASSERT_NE(species, nullptr);
            figure->setJointScale(species->scale, -1);
            ASSERT_FALSE(deformedVertices(*figure).empty());
            for (int point = 0; point < 8; ++point) {
                const float angle = static_cast<float>(point) * 0.785398f;
                const Vantrel::Vec3 eye(60.0f * std::sin(angle), 45.0f, 60.0f * std::cos(angle));
                for (Skin* skin : figure->skins()) {
                    ASSERT_NE(skin->getCoreSkin(), nullptr);
                    const std::vector<uint32_t>& indices = skin->getCoreSkin()->indices();
                    const std::vector<SkinVertex> v = chartest::deformedVertices(*skin, *figure->getPose());
                    size_t shown = 0;
                    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                        const Vantrel::Vec3& a = v.at(indices[i]).position;
                        const Vantrel::Vec3 toEye(eye.x - a.x, eye.y - a.y, eye.z - a.z);
                        shown +=
                            dotOf(faceTurn(a, v.at(indices[i + 1]).position, v.at(indices[i + 2]).position),
                                  toEye) > 0.0f;
                    }
                    EXPECT_GT(shown, 0u)
                        << "skin " << skin->getCoreSkin()->getId() << " from point " << point;
                }
            }
        }
    }
}

// Every monster and NPC the test peer puts around the demo start, from the record it sends: the client
// finds its row, the row's model names a species with a skeleton and parts, and the figure stands on
// the ground at its full height in the world (a humanoid 8.3 units, the wolf 4.2).
TEST(DemoFigures, ThePeersCreaturesBuildFiguresFromTheirRecords) {
    demoset::loaded();
    TestServer::PeerWorld world;
    world.populateDemo(520.0f, -9650.0f);
    ASSERT_FALSE(world.creatures().empty());
    std::set<int> speciesSeen;
    for (const auto& [id, creature] : world.creatures()) {
        SCOPED_TRACE(testing::Message()
                     << "creature " << id << " type " << int{creature.type} << " row " << creature.number);
        const TestServer::Bytes record = TestServer::creatureRecord(creature);
        ASSERT_EQ(record.size(), static_cast<size_t>(CharInfo::SIZE));
        std::unique_ptr<Actor> figure(
            CharacterDataTable::instance().createActor(creature.type, record.data()));
        ASSERT_NE(figure, nullptr);
        ASSERT_FALSE(figure->skins().empty());
        speciesSeen.insert(figure->speciesIndex());
        // The row exists: its model, not the stand-in species of an unknown creature, chose the body.
        const MobData* mob = creature.type == 2 ? findMob(creature.number) : nullptr;
        const NpcData* npc = creature.type == 3 ? findNpc(creature.number) : nullptr;
        ASSERT_TRUE(mob || npc);
        EXPECT_EQ(figure->speciesIndex(), mob ? mob->speciesIndex() : npc->speciesIndex());
        const CharacterDataTable::Species* species =
            CharacterDataTable::instance().species(figure->speciesIndex());
        ASSERT_NE(species, nullptr);
        const FigureBounds b = standingBounds(*figure, species->scale);
        EXPECT_NEAR(b.lowY, 0.0f, 0.2f) << "feet on the ground";
        const bool beast = mob && mob->model() == 3;
        EXPECT_NEAR(b.highY, beast ? 4.2f : 8.33f, 0.2f);
    }
    EXPECT_GE(speciesSeen.size(), 3u) << "a humanoid and a beast monster and the NPCs";
}

// A click takes the nearest figure whose pick sphere the ray crosses: the sphere (the species' radius,
// its middle the radius plus 1 above the feet) stays near the figure it stands for, or a click on the
// ground beside a figure, or on the figure behind it, takes the nearer one (a radius of 10 reached 21
// up, above a figure 8.3 tall). The same radius sets the reach of talk and of the player menu, so it
// cannot shrink to the figure's own width. Every player class and
// every creature the peer puts around the start.
TEST(DemoFigures, EachPickSphereKeepsWithinItsFigure) {
    demoset::loaded();
    std::vector<std::unique_ptr<Actor>> figures;
    for (int16_t characterClass : {0, 1, 2, 3, 4}) figures.push_back(demoFigure(1, characterClass));
    TestServer::PeerWorld world;
    world.populateDemo(520.0f, -9650.0f);
    for (const auto& [id, creature] : world.creatures()) {
        const TestServer::Bytes record = TestServer::creatureRecord(creature);
        figures.emplace_back(CharacterDataTable::instance().createActor(creature.type, record.data()));
    }
    for (const std::unique_ptr<Actor>& figure : figures) {
        ASSERT_NE(figure, nullptr);
        SCOPED_TRACE(testing::Message() << "species " << figure->speciesIndex());
        const CharacterDataTable::Species* species =
            CharacterDataTable::instance().species(figure->speciesIndex());
        ASSERT_NE(species, nullptr);
        const FigureBounds b = standingBounds(*figure, species->scale);
        const float r = species->radius, top = 2.0f * r + 1.0f;
        EXPECT_LE(top, b.highY + 5.0f) << "the sphere reaches far above the head";
        EXPECT_GE(top, 0.8f * b.highY) << "the head is out of the sphere";
        EXPECT_LE(r, 0.75f * b.highY) << "the sphere is far wider than the figure";
    }
}

// Every item of the demo has a model of its own (skin and texture) and a window record that places it
// in its cells: an item without the record is never drawn in a window, one without a skin shows the
// first item's model. A weapon is drawn in the hand at its mesh's size (the hand's joint carries no
// scale) and on the ground at its default scale: both a part of the world figure's 8.33, the sword
// reaching from the hand to below the knee, not a pole beside it.
TEST(DemoFigures, EveryItemHasItsOwnModelAndWeaponsAreSizedToTheFigure) {
    demoset::loaded();
    constexpr float FIGURE = 8.33f;
    std::set<int32_t> skins;
    int weapons = 0;
    forEachItem([&](const ItemData& item) {
        SCOPED_TRACE(item.id());
        EXPECT_NE(findExtraItem(item.id()), nullptr);
        EXPECT_NE(item.texture(), 0);
        const StaticSkinData* data = StaticSkinDataManager::instance().find(item.id());
        EXPECT_NE(data, nullptr);
        if (data == nullptr) return true;
        skins.insert(data->staticSkinId);
        if (item.slotKind() != 7) return true;
        ++weapons;
        StaticSkin skin(*data);
        skin.transform();
        Vantrel::Vec3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (const SkinVertex& v : skin.vertices()) {
            low = Vantrel::Vec3(std::min(low.x, v.position.x), std::min(low.y, v.position.y),
                                std::min(low.z, v.position.z));
            high = Vantrel::Vec3(std::max(high.x, v.position.x), std::max(high.y, v.position.y),
                                 std::max(high.z, v.position.z));
        }
        const float length = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
        EXPECT_GT(length, 0.3f * FIGURE) << "in the hand";
        EXPECT_LT(length, 0.55f * FIGURE) << "in the hand";
        const ExtraItemData* extra = findExtraItem(item.id());
        const float ground = length * (extra ? extra->defaultScale() : 1.0f);
        EXPECT_GT(ground, 0.3f * FIGURE) << "on the ground";
        EXPECT_LT(ground, 0.55f * FIGURE) << "on the ground";
        return true;
    });
    EXPECT_GT(weapons, 0);
    // The goods do not all share one model.
    EXPECT_GT(skins.size(), 5u);
}

}  // namespace

// The demo sword worn by a world figure (8.3 tall), in its bind pose: in battle it sits in the right
// fist, at the forearm's lower end beside the hip, and points ahead of the figure (+z) at its full
// 3.75 units; in peace it hangs at the left hip, its point down and behind, never above the belt.
// Hung on the chest joint and pointing up (as the set had it), it stood out of the head's top.
TEST(DemoFigures, TheSwordSitsInTheFistInBattleAndAtTheHipInPeace) {
    demoset::loaded();
    constexpr int32_t SWORD = 10101;
    std::unique_ptr<Actor> figure = demoFigure(1, 1);
    ASSERT_NE(figure, nullptr);
    figure->info().setSlotItem(7, SWORD);
    figure->rebuildParts();
    const CharacterDataTable::Species* species =
        CharacterDataTable::instance().species(figure->speciesIndex());
    ASSERT_NE(species, nullptr);
    figure->setJointScale(species->scale, -1);
    struct Case {
        int mode;
        float gripLowY, gripHighY, gripX;  // the grip's end (the mesh's origin) and its side
        float tipLowY, tipHighY;
        float tipAhead;  // the point's z: ahead (+) in battle, behind (-) in peace
    } cases[] = {
        {1, 3.6f, 4.6f, -1.07f, 3.6f, 4.6f, 3.0f},
        {0, 3.9f, 4.4f, 1.03f, 0.3f, 1.3f, -0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        figure->setBattleMode(c.mode);
        ASSERT_EQ(figure->attachments().size(), 1u);
        figure->getPose()->getRoot()->update();
        ItemAttachment& held = *figure->attachments()[0];
        held.update();
        const Vantrel::Vec3 grip = held.worldPosition;
        EXPECT_GT(grip.y, c.gripLowY);
        EXPECT_LT(grip.y, c.gripHighY);
        EXPECT_NEAR(grip.x, c.gripX, 0.15f) << "beside the body, on the hand's side";
        // The vertex farthest from the grip is the point.
        Vantrel::Vec3 tip = grip;
        float far = 0;
        for (const SkinVertex& v : held.skin->vertices()) {
            const float dx = v.position.x - grip.x, dy = v.position.y - grip.y, dz = v.position.z - grip.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > far) far = d, tip = v.position;
        }
        EXPECT_NEAR(far, 3.5f, 0.1f) << "the blade's whole length from the grip";
        EXPECT_GT(tip.y, c.tipLowY);
        EXPECT_LT(tip.y, c.tipHighY);
        if (c.tipAhead > 0)
            EXPECT_GT(tip.z, c.tipAhead);
        else
            EXPECT_LT(tip.z, c.tipAhead);
    }
}

// Each demo item's mesh as the client loads it: its own shape at the world figure's scale (8.3 tall),
// the goods resting on the ground (a dropped item's origin stands one unit above it) and no taller than
// a figure's shin, the sword its full length and the robe a garment's size; no two meshes alike, and
// each texture its own colours. Every item mesh was one two-unit box, as tall as a lower leg.
TEST(DemoItems, EachItemIsItsOwnShapeAtTheFiguresScale) {
    struct Case {
        uint32_t skin;
        float height, width;  // extents along y and along the wider of x and z
        bool onGround;        // resting on y = -1
    } cases[] = {
        {101, 3.75f, 0.6f, false},  // the sword, grip end to point
        {201, 1.4f, 2.2f, true},    // the robe
        {301, 0.88f, 0.46f, true},  // the potion bottle
        {302, 0.9f, 0.73f, true},   // the book
        {303, 0.9f, 0.34f, true},   // the talisman
        {304, 0.58f, 0.73f, true},  // the ore
        {305, 0.32f, 1.38f, true},  // the log
        {306, 0.48f, 0.56f, true},  // the rice ball
        {307, 0.59f, 0.5f, true},   // the pouch
    };
    const auto& entries = demoset::demo().entries;
    std::set<std::vector<float>> shapes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        const auto found = entries.find("data/item/skin/gi" + std::to_string(c.skin) + ".skn");
        ASSERT_NE(found, entries.end());
        CoreStaticSkin skin;
        std::string why;
        ASSERT_TRUE(
            skin.load(reinterpret_cast<const uint8_t*>(found->second.data()), found->second.size(), &why))
            << why;
        Vantrel::Vec3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        std::vector<float> shape;
        for (const SkinVertex& v : skin.vertices()) {
            low.set(std::min(low.x, v.position.x), std::min(low.y, v.position.y),
                    std::min(low.z, v.position.z));
            high.set(std::max(high.x, v.position.x), std::max(high.y, v.position.y),
                     std::max(high.z, v.position.z));
            shape.insert(shape.end(), {v.position.x, v.position.y, v.position.z});
        }
        EXPECT_NEAR(high.y - low.y, c.height, 0.02f);
        EXPECT_NEAR(std::max(high.x - low.x, high.z - low.z), c.width, 0.02f);
        if (c.onGround) {
            EXPECT_NEAR(low.y, -1.0f, 0.01f);
        }
        EXPECT_TRUE(shapes.insert(shape).second) << "the same mesh as another item";
    }
    std::set<std::string> textures;
    for (const auto& [name, bytes] : entries)
        if (name.starts_with("data/item/texture/")) {
            EXPECT_TRUE(textures.insert(bytes).second) << name;
        }
    EXPECT_GE(textures.size(), 9u);
}

// Each body part samples its own band of the figure's texture, whose rows run from the top: the torso
// the class colour's first quarter, the head the skin-coloured last. The client holds a skin's v as
// 1 - v as stored; stored the other way, the torso wore the head's skin colour and the head the
// torso's red.
TEST(DemoFigures, EachPartSamplesItsOwnBandOfTheTexture) {
    const struct {
        const char* skin;
        float lowV, highV;
    } cases[] = {
        {"data/char/skin/s1102.skn", 0.0f, 0.25f},  // torso
        {"data/char/skin/s1103.skn", 0.25f, 0.5f},  // legs
        {"data/char/skin/s1104.skn", 0.5f, 0.75f},  // arms
        {"data/char/skin/s1100.skn", 0.75f, 1.0f},  // head
        {"data/item/skin/gi101.skn", 0.25f, 1.0f},  // the sword: guard, blade and grip
    };
    const auto& entries = demoset::demo().entries;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        const auto found = entries.find(c.skin);
        ASSERT_NE(found, entries.end());
        const auto* data = reinterpret_cast<const uint8_t*>(found->second.data());
        std::string why;
        std::vector<SkinVertex> vertices;
        if (std::string(c.skin).starts_with("data/char/")) {
            CoreSkin skin;
            ASSERT_TRUE(skin.load(data, found->second.size(), &why)) << why;
            vertices = skin.vertices();
        } else {
            CoreStaticSkin skin;
            ASSERT_TRUE(skin.load(data, found->second.size(), &why)) << why;
            vertices = skin.vertices();
        }
        ASSERT_FALSE(vertices.empty());
        for (const SkinVertex& v : vertices) {
            EXPECT_GT(v.v, c.lowV);
            EXPECT_LT(v.v, c.highV);
        }
    }
}
