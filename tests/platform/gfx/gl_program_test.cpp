// Specialised programs draw what the general program draws: the same scenes through a device that
// specialises and one that does not give the same pictures. A specialised program that fails to
// build, or one past the limit, leaves its draws to the general program.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../../support/testneeds.h"
#include "gl_fixture.h"
#include "tovask/tlog.h"

using namespace Platform;
using gfxtest::GLWindow;

namespace glprograms {

// Compares pictures and program counts between devices that build a program per key and devices
// that fall back to the general one. The scene comparison runs the same list through drawScenes
// twice, with specialising on and off, and then goes through the two sets of pictures pixel by
// pixel. The other tests draw a plain quad with drawModulated on a single device, to see what
// happens when a build fails or the program limit is reached. The counts matter as much as the
// pixels, because a correct picture does not tell which program drew it.
constexpr int SIZE = 64;

// The field order and the FVF flags below describe the same 36 bytes: six floats, the colour and
// two floats. drawPrimitiveUP takes the raw memory with sizeof(Vertex) as its stride, so the two
// must change together.
struct Vertex {  // XYZ | NORMAL | DIFFUSE | TEX1
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
};
constexpr uint32_t FVF = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

// A slanted, bent sheet filling the view: depth from 6 to 16, normals turning across it, colours and
// alpha changing from corner to corner, coordinates running twice over the texture.
std::vector<Vertex> sheet() {
    // Eight by eight cells of two triangles give 128 triangles, or 384 unshared vertices.
    constexpr int N = 8;
    std::vector<Vertex> tris;
    auto at = [](int i, int j) {
        const float s = float(i) / N, t = float(j) / N;
        const float z = 6.0f + 10.0f * t;
        // The angle runs from -1.5 to 1.5 radians, so the normals swing from left to right while
        // nz stays negative, towards the viewer. With the fixed 0.3 in y their length is about
        // 1.04, which gives the normalising scene something to correct.
        const float nx = std::sin(3.0f * s - 1.5f), nz = -std::cos(3.0f * s - 1.5f);
        const uint32_t a = uint32_t(40 + 200 * s), r = uint32_t(255 * t), g = uint32_t(255 * s), b = 128;
        // Position is multiplied by depth so that the perspective divide cancels it and the sheet
        // exactly fills the view. At s = 1 and t = 1, z is 16 and x is 16, which divides back to
        // 1.
        return Vertex{
            (2 * s - 1) * z, (2 * t - 1) * z, z, nx, 0.3f, nz, a << 24 | r << 16 | g << 8 | b, 2 * s, 2 * t};
    };
    // Both triangles of a cell wind the same way. The offsets reach i + 1 and j + 1, so s and t
    // run the full way from 0 to 1.
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
                tris.push_back(at(i + di, j + dj));
    return tris;
}

// The caller releases the texture. Texels differ in all four channels, so a swapped channel or a
// shifted coordinate shows: at x = 3, y = 5 alpha is 112, red 96, green 160 and blue 192.
GfxTexture* patternTexture(GfxDevice* d) {
    GfxTexture* t = nullptr;
    d->createTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    GfxLockedRect lr;
    t->lockRect(0, &lr, nullptr, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch))[x] =
                (32 * x + 16) << 24 | (x * 32) << 16 | (y * 32) << 8 | ((x ^ y) * 32);
    t->unlockRect(0);
    return t;
}

// Lights differ in type, place and direction and share the rest. The range of 40 takes in the
// whole sheet, whose farthest corner is about 28.7 from the point light used below.
GfxLight light(uint32_t type, GfxVector position, GfxVector direction) {
    GfxLight l{};
    l.type = type;
    l.diffuse = {0.9f, 0.8f, 0.7f, 1};
    l.specular = {1, 1, 1, 1};
    l.ambient = {0.1f, 0.1f, 0.2f, 1};
    l.position = position;
    l.direction = direction;
    l.range = 40;
    l.attenuation0 = 1;
    l.attenuation1 = 0.05f;
    l.theta = 0.6f;
    l.phi = 1.2f;
    l.falloff = 1;
    return l;
}

// The setup runs on a new device, so it states just what differs from the initial values and has
// nothing to undo.
struct Scene {
    const char* name;
    std::function<void(GfxDevice*, GfxTexture*)> setup;
    uint32_t primitive = PT_TRIANGLELIST;
};

std::vector<Scene> scenes() {
    // Render states are 32-bit integers, so the distances and density travel as the bits of a
    // float. The sheet's depth runs from 6 to 16, so a linear fog from 7 to 18 is still clear at
    // the near edge and, by depth, about 0.82 dense at the far one. Measured by range the far
    // corners, at about 27.7, are fully fogged.
    auto fog = [](GfxDevice* d, uint32_t vertexMode, uint32_t tableMode, bool range) {
        d->setRenderState(RS_FOGENABLE, 1);
        d->setRenderState(RS_FOGCOLOR, 0xFF3050A0u);
        d->setRenderState(RS_FOGVERTEXMODE, vertexMode);
        d->setRenderState(RS_FOGTABLEMODE, tableMode);
        d->setRenderState(RS_FOGSTART, floatBits(7.0f));
        d->setRenderState(RS_FOGEND, floatBits(18.0f));
        d->setRenderState(RS_FOGDENSITY, floatBits(0.08f));
        d->setRenderState(RS_RANGEFOGENABLE, range);
    };
    return {
        {"unlit vertex colour modulating a texture",
         [](GfxDevice* d, GfxTexture* t) {
             // Lighting is on in a new device, so the unlit scenes have to turn it off.
             d->setRenderState(RS_LIGHTING, 0);
             d->setTexture(0, t);
         }},
        {"three kinds of light, specular seen from the vertex, normals made unit",
         [](GfxDevice* d, GfxTexture* t) {
             d->setTexture(0, t);
             d->setLight(0, light(LIGHT_DIRECTIONAL, {0, 0, 0}, {0.5f, -0.3f, 1}));
             d->setLight(1, light(LIGHT_POINT, {-4, 2, 6}, {0, 0, 1}));
             d->setLight(2, light(LIGHT_SPOT, {0, 0, 0}, {0.1f, 0.1f, 1}));
             for (uint32_t i = 0; i < 3; ++i) d->lightEnable(i, true);
             GfxMaterial m{};
             m.diffuse = {1, 0.9f, 0.8f, 1};
             m.ambient = {0.5f, 0.5f, 0.5f, 1};
             m.specular = {0.8f, 0.8f, 0.8f, 1};
             m.emissive = {0.05f, 0, 0.1f, 0};
             m.power = 12;
             d->setMaterial(m);
             d->setRenderState(RS_AMBIENT, 0xFF202020u);
             d->setRenderState(RS_SPECULARENABLE, 1);
             d->setRenderState(RS_LOCALVIEWER, 1);
             d->setRenderState(RS_NORMALIZENORMALS, 1);
         }},
        {"vertex colours as the diffuse and ambient material",
         [](GfxDevice* d, GfxTexture*) {
             d->setLight(0, light(LIGHT_DIRECTIONAL, {0, 0, 0}, {-0.4f, 0.2f, 1}));
             d->lightEnable(0, true);
             d->setRenderState(RS_COLORVERTEX, 1);
             d->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
             d->setRenderState(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
             d->setRenderState(RS_AMBIENT, 0xFF404040u);
         }},
        {"linear range fog over alpha blending",
         [fog](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setTexture(0, t);
             // The comparison ignores the alpha channel, but blending over the clear colour
             // carries an error in alpha into the visible colours.
             d->setRenderState(RS_ALPHABLENDENABLE, 1);
             d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
             d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
             fog(d, FOG_LINEAR, FOG_NONE, true);
         }},
        {"exponential table fog with an alpha test",
         [fog](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setTexture(0, t);
             d->setRenderState(RS_ALPHATESTENABLE, 1);
             d->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
             // Fragments pass with an alpha above 96, so a program that computes alpha differently
             // keeps or drops other pixels.
             d->setRenderState(RS_ALPHAREF, 0x60);
             fog(d, FOG_NONE, FOG_EXP, false);
         }},
        {"squared exponential vertex fog",
         [fog](GfxDevice* d, GfxTexture*) {
             d->setRenderState(RS_LIGHTING, 0);
             fog(d, FOG_EXP2, FOG_NONE, false);
         }},
        {"two stages through the temporary register, a lerp by the factor",
         [](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_TEXTUREFACTOR, 0x80C04020u);
             d->setTexture(0, t);
             d->setTexture(1, t);
             d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
             // Stage 0 writes to the temporary register, and stage 1 has to name TA_TEMP to read
             // it.
             d->setTextureStageState(0, TSS_RESULTARG, TA_TEMP);
             d->setTextureStageState(1, TSS_COLOROP, TOP_LERP);
             // Alpha replication spreads the factor's alpha of 0x80 over the channels, so the lerp
             // weight is about one half.
             d->setTextureStageState(1, TSS_COLORARG0, TA_TFACTOR | TA_ALPHAREPLICATE);
             d->setTextureStageState(1, TSS_COLORARG1, TA_TEMP);
             d->setTextureStageState(1, TSS_COLORARG2, TA_TEXTURE | TA_COMPLEMENT);
             d->setTextureStageState(1, TSS_ALPHAOP, TOP_ADDSIGNED);
             d->setTextureStageState(1, TSS_ALPHAARG1, TA_TEXTURE);
             d->setTextureStageState(1, TSS_ALPHAARG2, TA_DIFFUSE);
             // The blend weight is the alpha left by stage 1, which makes its signed addition
             // visible in the final colour.
             d->setTextureStageState(2, TSS_COLOROP, TOP_BLENDCURRENTALPHA);
             d->setTextureStageState(2, TSS_COLORARG1, TA_CURRENT);
             d->setTextureStageState(2, TSS_COLORARG2, TA_DIFFUSE);
         }},
        {"camera-space coordinates, transformed and projected",
         [](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setTexture(0, t);
             GfxMatrix m = GfxMatrix::identity();
             // With row vectors this gives 0.3x and 0.2y, and a divisor of 0.1z + 1 because the
             // identity's last 1 stays. At x = 10 and z = 10 the horizontal coordinate is 3 / 2 =
             // 1.5.
             m.m[0][0] = 0.3f;
             m.m[1][1] = 0.2f;
             m.m[2][3] = 0.1f;
             d->setTransform(TS_TEXTURE0, m);
             d->setTextureStageState(0, TSS_TEXCOORDINDEX, TCI_CAMERASPACEPOSITION);
             d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT4 | TTFF_PROJECTED);
         }},
        {"flat shading and a subtracting stage",
         [](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setRenderState(RS_SHADEMODE, SHADE_FLAT);
             d->setTexture(0, t);
             d->setTextureStageState(0, TSS_COLOROP, TOP_SUBTRACT);
             d->setTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
         }},
        {"point sprites",
         [](GfxDevice* d, GfxTexture* t) {
             d->setRenderState(RS_LIGHTING, 0);
             d->setTexture(0, t);
             d->setRenderState(RS_POINTSPRITEENABLE, 1);
             // The grid points land 8 pixels apart, so sprites of 6 pixels leave gaps but still
             // cover well over the quarter of the picture that the test asks for.
             d->setRenderState(RS_POINTSIZE, floatBits(6.0f));
         },
         PT_POINTLIST},
    };
}

// Each scene's picture, drawn on a fresh device made with `options`.
std::vector<std::vector<uint32_t>> drawScenes(const GLDeviceOptions& options, GLProgramCounts* counts) {
    std::vector<std::vector<uint32_t>> pictures;
    const std::vector<Vertex> mesh = sheet();
    for (const Scene& s : scenes()) {
        // A new device per scene starts with initial state and no programs built, which is why the
        // test can expect exactly one specialised program for each scene.
        GLWindow w(SIZE, SIZE, options);
        GfxDevice* d = w.device();
        // Without a device the result is empty, and the caller's size checks stop the test before
        // it indexes into the pictures.
        if (!d) return {};
        GfxTexture* t = patternTexture(d);
        // The test counts pixels that differ from this colour as drawn, so the two places must
        // agree.
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        d->setTransform(TS_PROJECTION, gfxtest::perspective());
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        d->setVertexShader(FVF);
        s.setup(d, t);
        d->beginScene();
        // A point list has one primitive per vertex, 384 here, and a triangle list one per three
        // vertices, 128.
        const uint32_t count =
            s.primitive == PT_POINTLIST ? uint32_t(mesh.size()) : uint32_t(mesh.size() / 3);
        EXPECT_EQ(GFX_OK, d->drawPrimitiveUP(s.primitive, count, mesh.data(), sizeof(Vertex)));
        d->endScene();
        GfxSurface* back = nullptr;
        GfxSurface* image = nullptr;
        d->getBackBuffer(&back);
        d->createImageSurface(SIZE, SIZE, FMT_A8R8G8B8, &image);
        EXPECT_EQ(GFX_OK, d->copyRects(back, nullptr, 0, image, nullptr));
        GfxLockedRect lr;
        image->lockRect(&lr, nullptr, LOCK_READONLY);
        std::vector<uint32_t> picture;
        // Rows are copied one at a time because the pitch may be larger than SIZE * 4 bytes; the
        // picture holds no padding.
        for (int y = 0; y < SIZE; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.bits) + y * lr.pitch);
            picture.insert(picture.end(), row, row + SIZE);
        }
        image->unlockRect();
        image->release();
        back->release();
        // The stages let go of the texture before the last reference held here is released.
        d->setTexture(0, nullptr);
        d->setTexture(1, nullptr);
        t->release();
        // The counts belong to the device, so they are read before w is destroyed at the end of
        // the pass. They are added to the caller's totals, not stored over them.
        const GLProgramCounts c = glProgramCounts(d);
        counts->specialised += c.specialised;
        counts->failed += c.failed;
        counts->specialisedDraws += c.specialisedDraws;
        counts->generalDraws += c.generalDraws;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Gives the largest difference over blue, green and red and leaves alpha out: 0xFF102030 against
// 0x00112030 gives 1.
int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

TEST(GLPrograms, SpecialisedProgramsDrawWhatTheGeneralProgramDraws) {
    {
        // drawScenes can merely return an empty list without a window, so the need for one is
        // checked here. The inner scope closes the probe before the scenes open theirs.
        GLWindow probe;
        ZERATH_NEED_WINDOW(probe.device() != nullptr);
    }
    GLDeviceOptions general;
    general.specialisedPrograms = false;
    GLProgramCounts specialisedCounts, generalCounts;
    const auto specialised = drawScenes({}, &specialisedCounts);
    const auto reference = drawScenes(general, &generalCounts);
    const std::vector<Scene> list = scenes();
    ASSERT_EQ(list.size(), specialised.size());
    ASSERT_EQ(list.size(), reference.size());
    // every scene drew with a program of its own; none with the general one
    EXPECT_EQ(list.size(), specialisedCounts.specialised);
    // Equal pictures would prove nothing if the first device had quietly drawn with the general
    // program, so the counts rule that out, and the reverse for the reference device.
    EXPECT_EQ(0u, specialisedCounts.failed);
    EXPECT_EQ(0u, specialisedCounts.generalDraws);
    EXPECT_EQ(0u, generalCounts.specialised);
    EXPECT_EQ(0u, generalCounts.specialisedDraws);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        int worst = 0, differing = 0, drawn = 0;
        for (size_t p = 0; p < reference[i].size(); ++p) {
            const int diff = channelDifference(specialised[i][p], reference[i][p]);
            worst = std::max(worst, diff);
            // This feeds the failure message, to tell a few stray pixels from a wrong scene.
            // Coverage is taken from the reference picture, so an empty scene cannot pass as two
            // equal blanks.
            differing += diff != 0;
            drawn += (reference[i][p] & 0xFFFFFF) != 0x102030u;
        }
        // the scene covers the picture (points: a good part of it)
        EXPECT_GT(drawn, SIZE * SIZE / 4);
        // A channel may be off by one step out of 255, for example 0x40 against 0x41; two steps
        // fail.
        EXPECT_LE(worst, 1) << differing << " pixels differ";
    }
}

struct LogLines : Tovask::LogSink {
    std::vector<std::string> lines;
    // The text comes with a length and is copied by it, so no terminating zero is relied on.
    void write(const char* source, int, const char* text, int length) override {
        if (std::string(source) == "gfx") lines.emplace_back(text, size_t(length));
    }
};

// One scene's draw on `w`, and the colour at the picture's centre.
gfxtest::Rgb drawModulated(GLWindow& w, uint32_t shade) {
    GfxDevice* d = w.device();
    // The vertices are already in screen space. The half-pixel shift makes the quad run from -0.5
    // to 63.5, so it covers pixels 0 to 63 whole.
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t color;
    } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF808080u},
                 {SIZE - 0.5f, -0.5f, 0.5f, 1, 0xFF808080u},
                 {-0.5f, SIZE - 0.5f, 0.5f, 1, 0xFF808080u},
                 {SIZE - 0.5f, SIZE - 0.5f, 0.5f, 1, 0xFF808080u}};
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    // The four corners share one colour, so flat and smooth shading give the same picture but
    // different keys. That lets a test ask for a second program without changing the expected
    // result.
    d->setRenderState(RS_SHADEMODE, shade);
    d->setRenderState(RS_TEXTUREFACTOR, 0xFF4080C0u);
    d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    d->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE);
    EXPECT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]));
    return w.backPixel(SIZE / 2, SIZE / 2);
}

TEST(GLPrograms, AProgramThatFailsToBuildLeavesItsKeyToTheGeneralProgramForGood) {
    GLDeviceOptions broken;
    int builds = 0;
    // The hook runs once for each build and counts it, then adds a line that cannot compile. It
    // holds a reference to builds, which is declared before the window and so outlives the device.
    broken.editSpecialisedSource = [&builds](std::string&, std::string& fragment) {
        ++builds;
        fragment += "\nthis does not compile;\n";
    };
    LogLines log;
    GLWindow w(SIZE, SIZE, broken);
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    // 0x40 x 0x80, 0x80 x 0x80, 0xC0 x 0x80 (each / 255)
    const gfxtest::Rgb expected{32, 64, 96};
    // The exact products are about 32.1, 64.3 and 96.4, so a tolerance of 1 allows for either way
    // of rounding.
    EXPECT_TRUE(gfxtest::near(drawModulated(w, SHADE_GOURAUD), expected, 1));
    EXPECT_TRUE(gfxtest::near(drawModulated(w, SHADE_GOURAUD), expected, 1));
    const GLProgramCounts counts = glProgramCounts(w.device());
    EXPECT_EQ(1, builds);  // tried once, not again on the second draw
    EXPECT_EQ(1u, counts.failed);
    EXPECT_EQ(0u, counts.specialised);
    EXPECT_EQ(2u, counts.generalDraws);
    // Two draws leave one message, and the check below for a newline keeps a compiler's longer
    // output from spreading over several log lines.
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_NE(std::string::npos, log.lines[0].find("specialised shader"));
    EXPECT_EQ(std::string::npos, log.lines[0].find('\n'));
}

TEST(GLPrograms, PastTheLimitTheGeneralProgramDraws) {
    GLDeviceOptions one;
    one.programLimit = 1;
    GLWindow w(SIZE, SIZE, one);
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    const gfxtest::Rgb expected{32, 64, 96};
    // The first draw takes the single place, the flat one finds no room and goes to the general
    // program, and the third finds the first program still there. That makes two specialised draws
    // and one general draw from one built program.
    EXPECT_TRUE(gfxtest::near(drawModulated(w, SHADE_GOURAUD), expected, 1));
    EXPECT_TRUE(gfxtest::near(drawModulated(w, SHADE_FLAT), expected, 1));  // another key
    EXPECT_TRUE(gfxtest::near(drawModulated(w, SHADE_GOURAUD), expected, 1));
    const GLProgramCounts counts = glProgramCounts(w.device());
    EXPECT_EQ(1u, counts.specialised);
    EXPECT_EQ(2u, counts.specialisedDraws);
    EXPECT_EQ(1u, counts.generalDraws);
}

}  // namespace glprograms
