// Damage numbers: digits and their glyph cells, colour classes, the rise, size and fade of each kind
// over the injected clock (delay and the clock's wrap), the critical hit's keyframes and sound, owners
// that go, and the draw over mesh 0's quad indices with its refusals.
#include <cstring>

#include "effectfixture.h"
#include "imbrel/effect/damagenumbers.h"
#include "tools/mkdata/imagewriter.h"

namespace {

using Vantrel::Vec3;

// The least that lets numbers draw: mesh 0 is a quad, and its index buffer is the one the sprites
// use.
const char* const QUAD_SOURCE = "@effects\ntexture a.tga\nquad 0 quad.txt\n";

class DamageNumbersTest : public effecttest::EffectFixture {
protected:
    // Packs the three pictures with the effect lists and starts the number manager on them.
    // dropTexture names one picture to leave out; the default leaves out none. init comes after
    // loadData because it needs the loaded data, and a test may call load repeatedly.
    void load(const std::string& source, const std::string& dropTexture = "") {
        std::vector<VfsTool::Item> textures;
        auto add = [&](const char* path, const std::vector<uint8_t>& bytes) {
            // One side is a std::string, so this compares the text of the paths, not pointers.
            if (dropTexture != path) textures.push_back({path, std::string(bytes.begin(), bytes.end())});
        };
        add(DamageNumberManager::DIGIT_TEXTURE, MkData::ddsArgb(16, 16, MkData::flatPaint(0xFFFFFFFFu)));
        add(DamageNumberManager::CRITICAL_TEXTURE, MkData::ddsArgb(16, 16, MkData::flatPaint(0xFFFFFFFFu)));
        add(DamageNumberManager::MISS_TEXTURE, MkData::tga32(8, 4, MkData::flatPaint(0xFFFFFFFFu)));
        loadData(source, {}, textures);
        DamageNumberManager::instance().init();
    }
    DamageNumberManager& numbers() { return DamageNumberManager::instance(); }
    // Pointers into the manager's own container, to reach sprites by index. They are good only
    // until those sprites are cleared or removed by an update.
    std::vector<const DamageNumberSprite*> sprites() {
        std::vector<const DamageNumberSprite*> out;
        for (const DamageNumberSprite& s : numbers().numbers()) out.push_back(&s);
        return out;
    }
};

TEST_F(DamageNumbersTest, DigitsTakeTheirCellsAdvanceAndColourClass) {
    load(QUAD_SOURCE);
    scene_.actors[{1, 1}] = Vec3();
    scene_.actors[{2, 2}] = Vec3();
    // One spawn and what it must give. Type 2 is a monster. For type 1 the colour of a plain hit
    // also depends on the value: -25 and 0 are red, 7 is pale yellow. The advance is the distance
    // from one digit to the next and grows with the kind.
    struct Case {
        int32_t value;
        uint8_t type;
        int kind;
        std::vector<int> cells;
        float advance;
        uint32_t rgb;
    };
    // Cells: "1234567890!" in order; the sign has no glyph and takes no room.
    const Case cases[] = {
        {1050, 2, DamageNumberManager::HIT, {0, 9, 4, 9}, 1.2f, 0x0000FF},
        {-25, 1, DamageNumberManager::HIT, {1, 4}, 1.2f, 0xFF0000},
        {0, 1, DamageNumberManager::HIT, {9}, 1.2f, 0xFF0000},
        {7, 1, DamageNumberManager::HIT, {6}, 1.2f, 0xFEFFB5},
        {38, 1, DamageNumberManager::CRITICAL, {2, 7}, 2.4f, 0xFFDE00},
        {38, 2, DamageNumberManager::CRITICAL, {2, 7}, 2.4f, 0xD2FDFF},
        {38, 2, DamageNumberManager::OTHER_HIT, {2, 7}, 2.4f, 0x0000FF},
        {38, 2, DamageNumberManager::OTHER_CRITICAL, {2, 7}, 3.6f, 0xFFFFFF},
        {38, 1, DamageNumberManager::STATE_CHANGE, {2, 7}, 1.2f, 0x9900CC},
    };
    for (const Case& c : cases) {
        numbers().clear();
        // Owner 1 has type 1 and owner 2 has type 2, matching the two actors above; a sprite whose
        // owner is not in the scene would be dropped by the update.
        numbers().spawnNumber(c.value, c.type == 1 ? 1 : 2, c.type, 0, c.kind);
        numbers().update(clock_.now);
        const auto s = sprites();
        ASSERT_EQ(s.size(), c.cells.size()) << c.value;
        for (size_t i = 0; i < s.size(); ++i) {
            // A glyph cell is about a twelfth of the picture wide. The 5 in 1050 is cell 4, so its
            // u runs from 0.33332 to 0.41665.
            const float u0 = 0.08333f * static_cast<float>(c.cells[i]);
            // The first digit sits at offset 0, so the four digits of 1050 stand at 0, 1.2, 2.4
            // and 3.6.
            EXPECT_NEAR(s[i]->xOffset, c.advance * static_cast<float>(i), 1e-5) << c.value << " " << i;
            // Right-bottom, left-bottom, right-top, left-top.
            EXPECT_NEAR(s[i]->vertices[0].u, u0 + 0.08333f, 1e-5) << c.value;
            EXPECT_NEAR(s[i]->vertices[1].u, u0, 1e-5) << c.value;
            EXPECT_EQ(s[i]->vertices[0].v, 1.0f);
            EXPECT_EQ(s[i]->vertices[3].v, 0.0f);
            // The top byte is the fading alpha, so only the colour below it is compared.
            EXPECT_EQ(s[i]->vertices[0].color & 0xFFFFFFu, c.rgb) << c.value << " kind " << c.kind;
        }
    }
    // A style the table does not know spawns nothing.
    numbers().clear();
    numbers().spawnNumber(5, 2, 2, 0, 6);
    EXPECT_TRUE(numbers().numbers().empty());
}

TEST_F(DamageNumbersTest, AHitRisesShrinksAndFadesOverItsSecondAfterTheDelay) {
    load(QUAD_SOURCE);
    scene_.actors[{9, 2}] = Vec3(10, 0, 5);
    // The second start is 256 ms before the 32-bit clock wraps, so with the delay of 500 the
    // sprite begins at 244, a smaller number than its spawn time. Times have to be compared by
    // unsigned difference; a plain less-than would show it at once.
    for (uint32_t spawnAt : {10000u, 0xFFFFFF00u}) {
        clock_.now = spawnAt;
        numbers().clear();
        numbers().spawnNumber(1, 9, 2, 500, DamageNumberManager::HIT);
        // The reference stays good only while the sprite is in the list, hence the size check
        // before the later read of s.alpha.
        const DamageNumberSprite& s = numbers().numbers().front();
        numbers().update(spawnAt + 499);
        EXPECT_FALSE(s.shown) << spawnAt;
        numbers().update(spawnAt + 500);
        EXPECT_TRUE(s.shown) << spawnAt;
        // Half-way: width 3 (side 1.5), rise 10.5, alpha trunc(255 - 112.5) = 142.
        numbers().update(spawnAt + 1000);
        EXPECT_FLOAT_EQ(s.rise, 10.5f);
        EXPECT_EQ(s.alpha, 142);
        // Half the side is 0.75, so the corners lie at x 10 +- 0.75 around the owner and at y 10.5
        // +- 0.75 around the rise.
        EXPECT_NEAR(s.vertices[0].x, 10.75f, 1e-5);
        EXPECT_NEAR(s.vertices[0].y, 9.75f, 1e-5);
        EXPECT_NEAR(s.vertices[3].x, 9.25f, 1e-5);
        EXPECT_NEAR(s.vertices[3].y, 11.25f, 1e-5);
        EXPECT_NEAR(s.vertices[3].z, 5.0f, 1e-5);
        // Alpha 142 is 0x8E in the top byte, over the monster's blue.
        EXPECT_EQ(s.vertices[0].color, 0x8E0000FFu);
        // Exactly one second after the delay the sprite is still there, with alpha 255 - 225 = 30;
        // it is gone by the update 2 ms later.
        numbers().update(spawnAt + 1500);
        ASSERT_EQ(numbers().numbers().size(), 1u) << spawnAt;
        EXPECT_EQ(s.alpha, 30);
        numbers().update(spawnAt + 1502);
        EXPECT_TRUE(numbers().numbers().empty()) << spawnAt;
    }
}

TEST_F(DamageNumbersTest, MissTextIsTwiceAsWideAsHighAndSizedKindsJitter) {
    load(QUAD_SOURCE);
    scene_.actors[{9, 2}] = Vec3();
    // Pins the random part r of the sized kinds, so that their sides can be computed exactly.
    scene_.randomValue = 0.5f;
    numbers().spawnText(9, 2, 0);
    numbers().spawnNumber(1, 9, 2, 0, DamageNumberManager::OTHER_HIT);
    numbers().spawnNumber(1, 9, 2, 0, DamageNumberManager::OTHER_CRITICAL);
    numbers().update(clock_.now + 500);
    // Miss: width 6 at half-way, corners at x offset 1 +- 6 and +-3 up from the rise of 10.5.
    const DamageNumberSprite& miss = numbers().texts().front();
    EXPECT_NEAR(miss.vertices[0].x, 7.0f, 1e-5);
    EXPECT_NEAR(miss.vertices[1].x, -5.0f, 1e-5);
    EXPECT_NEAR(miss.vertices[2].y, 13.5f, 1e-5);
    EXPECT_EQ(miss.vertices[0].color, 0x8EFFFFFFu);
    // Other hit: 2 r + x / 2 with x = 6; other critical: (r + x) / 2 with x = 15; both at rise 9.
    const DamageNumberSprite& other = numbers().numbers().front();
    // Numbers are appended in spawn order and texts have their own list, so front and back are the
    // two spawns above.
    const DamageNumberSprite& otherCritical = numbers().numbers().back();
    // With r = 0.5: 2 * 0.5 + 6 / 2 = 4 for the other hit, (0.5 + 15) / 2 = 7.75 for the other
    // critical.
    EXPECT_FLOAT_EQ(other.side, 4.0f);
    EXPECT_FLOAT_EQ(otherCritical.side, 7.75f);
    EXPECT_FLOAT_EQ(other.rise, 9.0f);
}

TEST_F(DamageNumbersTest, CriticalHitFadesByKeyframesWithOneSound) {
    load(QUAD_SOURCE);
    scene_.actors[{4, 2}] = Vec3();
    numbers().spawnNumber(1, 4, 2, 0, DamageNumberManager::CRITICAL);
    const DamageNumberSprite& s = numbers().numbers().front();
    struct Step {
        uint32_t at;
        int alpha;
    };
    // 2 less every update; each keyframe, once passed (not reached), sets its alpha.
    for (const Step& step : {Step{0, 253}, Step{50, 251}, Step{100, 249}, Step{101, 120}, Step{200, 118},
                             Step{801, 70}, Step{1101, 30}, Step{1300, 28}, Step{1401, 0}}) {
        // The fade counts updates, not time, so adding or dropping a step changes the alphas after
        // it. From 255 three updates give 253, 251 and 249; at 101 the keyframe sets 120 in place
        // of 247, and at 200 the fade goes on to 118 because a keyframe applies once.
        numbers().update(clock_.now + step.at);
        ASSERT_EQ(numbers().numbers().size(), 1u) << step.at;
        EXPECT_EQ(s.alpha, step.alpha) << step.at;
    }
    EXPECT_FLOAT_EQ(s.side, 4.5f);
    EXPECT_FLOAT_EQ(s.rise, 12.0f);
    // Nine updates, one sound, placed at the owner with id 4 and type 2.
    EXPECT_EQ(scene_.sounds, std::vector<std::string>{"4 800000005 at 4/2"});
    // Past the last keyframe: gone at the next update.
    numbers().update(clock_.now + 1402);
    EXPECT_TRUE(numbers().numbers().empty());
}

TEST_F(DamageNumbersTest, SpritesDieWhenTheirOwnerGoesOrStops) {
    load(QUAD_SOURCE);
    scene_.actors[{1, 2}] = Vec3();
    scene_.actors[{2, 2}] = Vec3();
    numbers().spawnNumber(1, 1, 2, 0, DamageNumberManager::HIT);
    // The long delay keeps this number waiting, so it is removed without ever having been shown.
    numbers().spawnNumber(2, 2, 2, 5000, DamageNumberManager::HIT);
    numbers().spawnText(1, 2, 0);
    // With both owners present an update keeps both numbers, so the removal below comes from the
    // owners alone.
    numbers().update(clock_.now);
    ASSERT_EQ(numbers().numbers().size(), 2u);
    // Waiting or not, a sprite goes with its owner.
    scene_.actors.erase({1, 2});
    // Owner 2 stays among the actors and is only marked as stopped, which has to end its sprites
    // just as a missing owner does.
    scene_.stopped.insert({2, 2});
    numbers().update(clock_.now + 10);
    EXPECT_TRUE(numbers().numbers().empty());
    EXPECT_TRUE(numbers().texts().empty());
}

TEST_F(DamageNumbersTest, DrawUploadsEachSpriteAndDrawsItsTwoTrianglesWithMeshZero) {
    load(QUAD_SOURCE);
    scene_.actors[{3, 2}] = Vec3(100, 0, 50);
    // A camera turned so that its right axis points along -z: (x, y, z) -> (z, y, -x).
    Vantrel::Matrix4& cam = scene_.camera;
    // Zeroing first leaves the matrix without a translation. The sprites are flat, so after the
    // turn their width runs along z and each corner keeps the owner's x of 100.
    std::memset(cam.m, 0, sizeof cam.m);
    cam.m[2] = -1;
    cam.m[5] = 1;
    cam.m[8] = 1;
    cam.m[15] = 1;
    numbers().spawnNumber(1050, 3, 2, 0, DamageNumberManager::HIT);
    numbers().spawnText(3, 2, 0);
    numbers().update(clock_.now);
    // At the start: side 2 (h = 1), rise 7, alpha 255, blue for a monster; digit i at x offset 1.2 i.
    int i = 0;
    for (const DamageNumberSprite& s : numbers().numbers()) {
        const float o = 1.2f * static_cast<float>(i++);
        // The corners go right-bottom, left-bottom, right-top, left-top, with y at 7 -+ 1. For the
        // third digit o is 2.4, so its right edge is at z 46.6 and its left edge at 48.6. As i has
        // already been raised, a failure message shows it one above the digit's index.
        const float expected[4][3] = {
            {100, 6, 50 - (o + 1)}, {100, 6, 50 - (o - 1)}, {100, 8, 50 - (o + 1)}, {100, 8, 50 - (o - 1)}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.vertices[k].x, expected[k][0], 1e-4) << i << k;
            EXPECT_NEAR(s.vertices[k].y, expected[k][1], 1e-4) << i << k;
            EXPECT_NEAR(s.vertices[k].z, expected[k][2], 1e-4) << i << k;
            EXPECT_EQ(s.vertices[k].color, 0xFF0000FFu);
        }
    }
    // The recorder logs resources by name, so the names are looked up to build the expected calls.
    const std::string vb = recorder().nameOf(numbers().vertexBuffer());
    const std::string ib = recorder().nameOf(EffectManager::instance().mesh(0)->indexBuffer);
    const std::string digits = recorder().nameOf(numbers().digitTexture());
    const std::string miss = recorder().nameOf(numbers().missTexture());
    // Drops the calls made while loading, so that the log holds the draw alone.
    recorder().clearCalls();
    numbers().draw(&recorder());
    // Four vertices from 0 and two triangles from index 0. The arguments are the same for each
    // sprite because the single vertex buffer is rewritten before each draw.
    const std::string quad = "drawIndexedPrimitive 4 0 4 0 2";
    // Shader, indices and stream are set once, and a texture once per list: four digits first,
    // then the miss text.
    const std::vector<std::string> expected = {"setVertexShader 0x142",
                                               "setIndices " + ib + " 0",
                                               "setStreamSource 0 " + vb + " 24",
                                               "setTexture 0 " + digits,
                                               quad,
                                               quad,
                                               quad,
                                               quad,
                                               "setTexture 0 " + miss,
                                               quad};
    EXPECT_EQ(recorder().calls(), expected);
    // The buffer holds the last sprite drawn, byte for byte (bytes blue, green, red, alpha).
    void* p = nullptr;
    ASSERT_EQ(numbers().vertexBuffer()->lock(0, 0, &p, 0), Platform::GFX_OK);
    // Four vertices of 24 bytes make 96. The miss text is drawn last, so its corners are what
    // remains in the buffer.
    EXPECT_EQ(std::memcmp(p, numbers().texts().front().vertices, 96), 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    // Three position floats fill bytes 0 to 11, so the colour starts at 12 with blue and ends at
    // 15 with alpha.
    EXPECT_EQ(bytes[12], 0xFF);
    EXPECT_EQ(bytes[15], 0xFF);
    numbers().vertexBuffer()->unlock();
}

TEST_F(DamageNumbersTest, NothingDrawsWithoutAQuadOfMeshZeroOrForAListWithoutTexture) {
    struct Case {
        const char* name;
        std::string source;
        std::string dropTexture;
        size_t draws;
    };
    // One vertex more than a quad has, so that index 4 is valid in the mesh but lies past the four
    // corners a sprite uploads.
    const std::string fiveVertices =
        "vertex 0 0 0 0 0\nvertex 1 0 0 1 0\nvertex 0 1 0 0 1\nvertex 1 1 0 1 1\nvertex 2 2 0 1 1\n";
    const Case cases[] = {
        {"quad", QUAD_SOURCE, "", 2},
        {"no miss picture", QUAD_SOURCE, DamageNumberManager::MISS_TEXTURE, 1},
        {"no digit picture", QUAD_SOURCE, DamageNumberManager::DIGIT_TEXTURE, 1},
        {"one triangle", "@effects\ntexture a.tga\nmesh 0 t.txt\n" + fiveVertices + "tri 0 1 2\n", "", 0},
        {"index past the quad",
         "@effects\ntexture a.tga\nmesh 0 t.txt\n" + fiveVertices + "tri 0 1 2\ntri 1 2 4\n", "", 0},
        {"no meshes", "@effects\ntexture a.tga\n", "", 0},
    };
    for (const Case& c : cases) {
        // Loading again must also leave no sprites from the case before, or the draw counts would
        // add up from case to case.
        load(c.source, c.dropTexture);
        scene_.actors[{3, 2}] = Vec3();
        numbers().spawnNumber(1, 3, 2, 0, DamageNumberManager::HIT);
        numbers().spawnText(3, 2, 0);
        numbers().update(clock_.now);
        recorder().clearCalls();
        numbers().draw(&recorder());
        // The prefix also matches drawIndexedPrimitiveUP, so a count of 0 rules out draws from
        // memory as well.
        EXPECT_EQ(recorder().callsStartingWith("drawIndexedPrimitive").size(), c.draws) << c.name;
    }
}

}  // namespace
