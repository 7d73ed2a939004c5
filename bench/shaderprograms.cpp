// The cost of the display device's shading on Mesa, two ways (same run, same states, same pixels):
// - the device's programs specialised for the frames' states beside its general program, which reads
//   every choice from uniforms;
// - the device's specialised program beside a program written by hand for the one set of states
//   (plain GLSL on a second window, drawing the same vertices into the same kind of target), each
//   frame of either kind timed in turn, with a frame that only clears and presents: "ratio" is the
//   device's frame over the hand-written one, "shading ratio" the same past the clear and present
//   both pay. The hand-written frame is first checked to give the device's pixels.
// A fill-heavy frame: eight full-screen quads, textured, modulated by the vertex colour, alpha-tested,
// alpha-blended and fogged by depth. A vertex-heavy frame: a grid of 20,000 triangles lit by a
// directional, a point and a spot light with specular, fogged per vertex.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchsupport.h"

namespace {

using namespace Platform;

// 36 bytes without gaps, in the order that SHADE_FVF declares. The device's draws and HandWindow's
// attribute offsets both read this layout, so a change here must be made in SHADE_FVF and in
// HandWindow as well.
struct ShadeVertex {  // XYZ | NORMAL | DIFFUSE | TEX1
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t SHADE_FVF = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

// Argument 1 asks for the specialised programs, 0 for the general one.
GLDeviceOptions programsOf(const benchmark::State& state) {
    GLDeviceOptions o;
    o.specialisedPrograms = state.range(0) != 0;
    return o;
}

// The fill frame's texture, texel (x, y) of 256 x 256.
uint32_t fillTexel(uint32_t x, uint32_t y) {
    // Alpha is x ^ y, red x, green y and blue the low byte of x + y: texel (3, 5) is 0x06030508.
    // Along a row x ^ y takes each value from 0 to 255 once, so 17 of 256 texels have an alpha of
    // 16 or less and fail the frame's alpha test. x and y must stay below 256 or they spill into
    // the next channel.
    return (x ^ y) << 24 | x << 16 | y << 8 | ((x + y) & 0xFF);
}

// A device window with the fill frame's texture. Without a device the constructor stops early and
// the texture stays null, so a benchmark checks device() before it draws.
struct ShadeScene {
    BenchGlWindow window;
    GfxTexture* texture = nullptr;
    explicit ShadeScene(const GLDeviceOptions& options) : window(800, 600, options) {
        if (!window.device) return;
        GfxDevice* d = window.device.get();
        d->createTexture(256, 256, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture);
        GfxLockedRect lr;
        texture->lockRect(0, &lr, nullptr, 0);
        // Rows are found through the pitch, which may be larger than the 1024 bytes of 256 texels.
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch))[x] =
                    fillTexel(x, y);
        texture->unlockRect(0);
    }
    ~ShadeScene() {
        // Runs before the window member is destroyed, so the device still exists when its texture
        // is released.
        if (texture) texture->release();
    }
    GfxDevice* device() { return window.device.get(); }
};

// Depth from world z at 1/100 per unit, x and y as they are: z 10..80 lies within the view.
GfxMatrix shadeProjection() {
    // The fill quads lie at z 10 to 73 and the grid at 20 to 50, so nothing is clipped by depth.
    return benchParallelProjection(1, 1, 0, 0, 0.01f, 0, 0, 0);
}

// One of the two modes is linear and the other none: table fog is worked out per pixel, vertex fog
// per vertex. Start and end travel as the bits of a float because a render state holds a uint32_t.
// The factor is (90 - z) / 85, about 0.94 for the quad at z 10 and 0.2 for the one at z 73.
void fog(GfxDevice* d, uint32_t vertexMode, uint32_t tableMode) {
    d->setRenderState(RS_FOGENABLE, 1);
    d->setRenderState(RS_FOGCOLOR, 0xFF405060u);
    d->setRenderState(RS_FOGVERTEXMODE, vertexMode);
    d->setRenderState(RS_FOGTABLEMODE, tableMode);
    d->setRenderState(RS_FOGSTART, floatBits(5.0f));
    d->setRenderState(RS_FOGEND, floatBits(90.0f));
}

std::vector<ShadeVertex> fillQuads() {
    std::vector<ShadeVertex> quads;
    for (int q = 0; q < 8; ++q) {
        // Nearest first. With the depth test off each later quad is blended over the earlier ones,
        // although it lies farther away.
        const float z = 10.0f + 9.0f * float(q);
        // The subtraction never borrows from a neighbouring channel: at q = 7 it takes away
        // 0x70E070 and leaves 0xA08F1F8F. Alpha stays 0xA0 throughout.
        const uint32_t c = 0xA0FFFFFFu - uint32_t(q) * 0x00102010u;
        // Texture coordinates run to 3, so the texture repeats three times each way across the
        // screen.
        const ShadeVertex tl{-1, 1, z, 0, 0, -1, c, 0, 0}, tr{1, 1, z, 0, 0, -1, c, 3, 0};
        const ShadeVertex bl{-1, -1, z, 0, 0, -1, c, 0, 3}, br{1, -1, z, 0, 0, -1, c, 3, 3};
        // Two triangles per quad, both clockwise on the screen. drawFillFrame counts on six
        // vertices per quad.
        for (const ShadeVertex& v : {tl, tr, bl, tr, br, bl}) quads.push_back(v);
    }
    return quads;
}

void drawFillFrame(GfxDevice* d, GfxTexture* texture, const std::vector<ShadeVertex>& quads) {
    benchFrameStart(d, shadeProjection());
    // Without the depth test no quad hides another, so the fragment program runs for all eight
    // layers.
    d->setRenderState(RS_ZENABLE, 0);
    d->setRenderState(RS_ALPHABLENDENABLE, 1);
    d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    d->setRenderState(RS_ALPHATESTENABLE, 1);
    // Strictly greater: an alpha of 16 is rejected, 17 passes. HAND_FILL_FRAGMENT repeats this
    // test by hand.
    d->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
    d->setRenderState(RS_ALPHAREF, 0x10);
    fog(d, FOG_NONE, FOG_LINEAR);
    d->setTexture(0, texture);
    d->setVertexShader(SHADE_FVF);
    // Eight draws of two triangles each, while the hand-written frame sends all 48 vertices in a
    // single draw. That difference is part of the ratio.
    for (size_t q = 0; q < quads.size() / 6; ++q)
        d->drawPrimitiveUP(PT_TRIANGLELIST, 2, &quads[q * 6], sizeof(ShadeVertex));
    benchFrameEnd(d);
}

void BM_FillHeavyFrameOnMesa(benchmark::State& state) {
    ShadeScene scene(programsOf(state));
    if (!benchReady(state, scene.device() != nullptr, "no display")) return;
    const std::vector<ShadeVertex> quads = fillQuads();
    // programs compiled and the rasteriser's code for them made before the timing
    drawFillFrame(scene.device(), scene.texture, quads);
    for (auto _ : state) drawFillFrame(scene.device(), scene.texture, quads);
    benchCountFrames(state);
    state.SetLabel(state.range(0) ? "specialised programs" : "general program");
}
// Wall time, since drawing may run on other threads whose work this thread's CPU time would leave
// out.
BENCHMARK(BM_FillHeavyFrameOnMesa)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

GfxLight shadeLight(uint32_t type, GfxVector position, GfxVector direction) {
    // Whatever is not set below stays zero, among it the light's ambient colour and the quadratic
    // attenuation. At a distance of 50 the attenuation is 1 / (1 + 0.01 * 50), about 0.67.
    GfxLight l{};
    l.type = type;
    l.diffuse = {0.8f, 0.8f, 0.7f, 1};
    l.specular = {1, 1, 1, 1};
    l.position = position;
    l.direction = direction;
    l.range = 200;
    l.attenuation0 = 1;
    l.attenuation1 = 0.01f;
    // Both angles are full cone angles in radians. The hand-written program gets the cosines of
    // their halves.
    l.theta = 0.5f;
    l.phi = 1.0f;
    l.falloff = 1;
    return l;
}

// The vertex-heavy frame's lights, in slots 0 to 2.
const GfxLight SHADE_LIGHTS[3] = {shadeLight(LIGHT_DIRECTIONAL, {0, 0, 0}, {0.3f, -0.5f, 1}),
                                  shadeLight(LIGHT_POINT, {0.2f, 0.3f, 10}, {0, 0, 1}),
                                  shadeLight(LIGHT_SPOT, {0, 0, 0}, {0, 0, 1})};
constexpr uint32_t SHADE_AMBIENT = 0xFF202020u;

GfxMaterial shadeMaterial() {
    // The emissive colour stays zero. Material diffuse is white, but the hand-written program
    // takes diffuse from the vertex colour and only ambient, emissive and specular from the
    // material.
    GfxMaterial m{};
    m.diffuse = m.ambient = {1, 1, 1, 1};
    m.specular = {0.5f, 0.5f, 0.5f, 1};
    m.power = 8;
    return m;
}

std::vector<ShadeVertex> vertexGrid() {
    // 100 x 100 cells of two triangles, without an index buffer: 60,000 vertices, with shared
    // corners repeated so that each is sent and lit anew.
    constexpr int N = 100;
    std::vector<ShadeVertex> grid;
    auto at = [](int i, int j) {
        const float s = float(i) / N, t = float(j) / N;
        // Corner indices reach N itself, so the last corner has s = t = 1 and lies at (1, 1, 50).
        // The normals are about 1.02 long, not 1, and HAND_VERTEX_VERTEX uses them without
        // normalising.
        return ShadeVertex{2 * s - 1,       2 * t - 1, 20 + 30 * s * t,
                           std::sin(6 * s), 0.2f,      -std::cos(6 * s),
                           0xFFC0A080u,     s,         t};
    };
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
                grid.push_back(at(i + di, j + dj));
    return grid;
}

void drawVertexFrame(GfxDevice* d, const std::vector<ShadeVertex>& grid) {
    benchFrameStart(d, shadeProjection());
    d->setRenderState(RS_ZENABLE, 1);
    d->setRenderState(RS_LIGHTING, 1);
    d->setRenderState(RS_SPECULARENABLE, 1);
    d->setRenderState(RS_AMBIENT, SHADE_AMBIENT);
    // The slot order matches the hand-written program's light numbers: 0 directional, 1 point, 2
    // spot.
    for (uint32_t i = 0; i < 3; ++i) {
        d->setLight(i, SHADE_LIGHTS[i]);
        d->lightEnable(i, true);
    }
    d->setMaterial(shadeMaterial());
    fog(d, FOG_LINEAR, FOG_NONE);
    // No texture, so the colour comes from lighting and fog alone, as in HAND_VERTEX_FRAGMENT.
    d->setTexture(0, nullptr);
    d->setVertexShader(SHADE_FVF);
    d->drawPrimitiveUP(PT_TRIANGLELIST, uint32_t(grid.size() / 3), grid.data(), sizeof(ShadeVertex));
    benchFrameEnd(d);
}

void BM_VertexHeavyFrameOnMesa(benchmark::State& state) {
    ShadeScene scene(programsOf(state));
    if (!benchReady(state, scene.device() != nullptr, "no display")) return;
    const std::vector<ShadeVertex> grid = vertexGrid();
    // Drawn once untimed, for the same reason as in the fill frame.
    drawVertexFrame(scene.device(), grid);
    for (auto _ : state) drawVertexFrame(scene.device(), grid);
    benchCountFrames(state);
    state.SetLabel(state.range(0) ? "specialised programs" : "general program");
}
BENCHMARK(BM_VertexHeavyFrameOnMesa)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hand-written programs. Both take the device's conventions: row-vector matrices uploaded
// untransposed, depth 0..w mapped to -w..w, pixel centres on whole coordinates, row 0 at the top.
constexpr const char* HAND_FILL_VERTEX = R"(#version 130
in vec3 a_pos;
in vec4 a_colour;
in vec2 a_uv;
uniform mat4 u_worldView, u_proj;
uniform vec2 u_size;
out vec4 v_colour;
out vec2 v_uv;
out float v_depth;
void main() {
    vec4 eye = u_worldView * vec4(a_pos, 1.0);
    vec4 clip = u_proj * eye;
    gl_Position = vec4(clip.x + clip.w / u_size.x, clip.w / u_size.y - clip.y, 2.0 * clip.z - clip.w, clip.w);
    v_colour = a_colour.zyxw;
    v_uv = a_uv;
    v_depth = abs(eye.z);
}
)";

// Rounds alpha back to 0..255 and discards 16 and below, as CMP_GREATER with a reference of 0x10
// does. Fog is worked out per pixel from the interpolated depth to match table fog: u_fogRange
// holds start and end, and f = 1 leaves the colour free of fog. The alpha passed to blending is
// the texture's alone, not multiplied by the vertex's.
constexpr const char* HAND_FILL_FRAGMENT = R"(#version 130
in vec4 v_colour;
in vec2 v_uv;
in float v_depth;
uniform sampler2D u_texture;
uniform vec3 u_fogColour;
uniform vec2 u_fogRange;
void main() {
    vec4 t = texture(u_texture, v_uv);
    if (floor(t.a * 255.0 + 0.5) <= 16.0) discard;
    vec3 rgb = clamp(t.rgb * v_colour.rgb, 0.0, 1.0);
    float f = clamp((u_fogRange.y - v_depth) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);
    gl_FragColor = vec4(mix(u_fogColour, rgb, f), t.a);
}
)";

// Three lights of known kinds, written out; their colours and places stay uniforms.
constexpr const char* HAND_VERTEX_VERTEX = R"(#version 130
in vec3 a_pos;
in vec3 a_normal;
in vec4 a_colour;
uniform mat4 u_worldView, u_proj;
uniform mat3 u_normalMat;
uniform vec2 u_size;
uniform vec3 u_globalAmbient, u_matAmbient, u_matEmissive, u_matSpecular;
uniform float u_power;
uniform vec3 u_colours[9];  // diffuse, specular, ambient of the directional, point and spot lights
uniform vec3 u_sunDir;      // where its light travels, camera space
uniform vec3 u_pointPos, u_spotPos, u_spotDir;
uniform vec4 u_pointAtten, u_spotAtten;  // constant, linear, quadratic, range
uniform vec3 u_spotCone;                 // cos(theta / 2), cos(phi / 2), falloff
uniform vec2 u_fogRange;
out vec4 v_colour;
out vec3 v_specular;
out float v_fog;

vec3 g_normal, g_view, g_ambient, g_diffuse, g_specular;

void light(vec3 L, float atten, int i) {
    g_ambient += atten * u_colours[i * 3 + 2];
    float nl = dot(g_normal, L);
    if (nl > 0.0) {
        g_diffuse += atten * nl * u_colours[i * 3];
        float nh = max(dot(g_normal, normalize(g_view + L)), 0.0);
        g_specular += atten * pow(nh, u_power) * u_colours[i * 3 + 1];
    }
}

float attenuation(vec4 a, float d) {
    float q = a.x + a.y * d + a.z * d * d;
    return q > 0.0 ? 1.0 / q : 1.0;
}

void main() {
    vec4 eye = u_worldView * vec4(a_pos, 1.0);
    vec4 clip = u_proj * eye;
    gl_Position = vec4(clip.x + clip.w / u_size.x, clip.w / u_size.y - clip.y, 2.0 * clip.z - clip.w, clip.w);
    g_normal = u_normalMat * a_normal;
    g_view = normalize(-eye.xyz);
    g_ambient = g_diffuse = g_specular = vec3(0.0);
    light(normalize(-u_sunDir), 1.0, 0);
    vec3 toPoint = u_pointPos - eye.xyz;
    float dp = length(toPoint);
    if (dp <= u_pointAtten.w) light(toPoint / dp, attenuation(u_pointAtten, dp), 1);
    vec3 toSpot = u_spotPos - eye.xyz;
    float ds = length(toSpot);
    if (ds <= u_spotAtten.w) {
        vec3 L = toSpot / ds;
        float rho = dot(-L, normalize(u_spotDir));
        float atten = attenuation(u_spotAtten, ds);
        if (rho <= u_spotCone.y) atten = 0.0;
        else if (rho < u_spotCone.x) atten *= pow((rho - u_spotCone.y) / max(u_spotCone.x - u_spotCone.y, 1e-6), u_spotCone.z);
        light(L, atten, 2);
    }
    vec4 md = a_colour.zyxw;
    vec3 c = u_matEmissive + u_matAmbient * (u_globalAmbient + g_ambient) + md.rgb * g_diffuse;
    v_colour = vec4(clamp(c, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
    v_specular = clamp(u_matSpecular * g_specular, 0.0, 1.0);
    v_fog = clamp((u_fogRange.y - abs(eye.z)) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);
}
)";

// Specular is added after interpolation, clamped with the lit colour and only then fogged, so
// highlights fade with distance too. The fog factor arrives from the vertices. Alpha can be a
// constant 1, as this frame does not blend.
constexpr const char* HAND_VERTEX_FRAGMENT = R"(#version 130
in vec4 v_colour;
in vec3 v_specular;
in float v_fog;
uniform vec3 u_fogColour;
void main() {
    vec3 rgb = clamp(v_colour.rgb + v_specular, 0.0, 1.0);
    gl_FragColor = vec4(mix(u_fogColour, rgb, v_fog), 1.0);
}
)";

// The hand-written program's window: the scene's vertices from memory, the projection of the frames.
struct HandWindow : BenchHandWindow {
    // One vertex layout serves both programs: the fill program has no a_normal and the lit one no
    // a_uv. The attribute names stand in the same order as the layouts given to pointAttributes
    // below. When ready() is false nothing below is set, so callers must check it before drawing.
    HandWindow(const char* vertex, const char* fragment)
        : BenchHandWindow(800, 600, vertex, fragment, {"a_pos", "a_normal", "a_colour", "a_uv"}) {
        if (!ready()) return;
        pointAttributes(sizeof(ShadeVertex), {{3, GL_FLOAT, offsetof(ShadeVertex, x)},
                                              {3, GL_FLOAT, offsetof(ShadeVertex, nx)},
                                              {4, GL_UNSIGNED_BYTE, offsetof(ShadeVertex, colour)},
                                              {2, GL_FLOAT, offsetof(ShadeVertex, u)}});
        // glUniform calls write to the program in use, so this has to come before them.
        glUseProgram(program);
        uniform("u_size", 800.0f, 600.0f);
        const GfxMatrix identity = GfxMatrix::identity(), projection = shadeProjection();
        glUniformMatrix4fv(glGetUniformLocation(program, "u_worldView"), 1, GL_FALSE, &identity.m[0][0]);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_proj"), 1, GL_FALSE, &projection.m[0][0]);
        // The fill program does not declare u_normalMat. Its location is then -1, which OpenGL
        // ignores without an error.
        const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glUniformMatrix3fv(glGetUniformLocation(program, "u_normalMat"), 1, GL_FALSE, normal);
        // The same fog colour and range that fog() gives the device, 0x405060 and 5 to 90. If only
        // one side is changed the pixel check fails.
        uniform("u_fogColour", 0x40 / 255.0f, 0x50 / 255.0f, 0x60 / 255.0f);
        uniform("u_fogRange", 5.0f, 90.0f);
    }
    // One frame: the device clears, the program draws `vertices` from memory as the device's draws
    // do, the device presents.
    template <class SetState>
    void frame(const std::vector<ShadeVertex>& vertices, SetState setState) {
        GfxDevice* d = window.device.get();
        d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        // The device works in this same context, so program, buffers and viewport are set again
        // for each frame instead of being relied on from the last one.
        glViewport(0, 0, 800, 600);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertices are sent anew each frame, as drawPrimitiveUP takes them from memory each
        // time. Leaving this out would favour the hand-written side.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ShadeVertex)), vertices.data(),
                     GL_STREAM_DRAW);
        // Runs after the clear, so states the clear may have left behind do not reach the draw.
        setState();
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        // Unbound before presenting, so that attribute changes made there cannot land in this
        // vertex array.
        glBindVertexArray(0);
        d->present();
    }
};

// Every pixel of the last presented picture of `d`, whose context is current.
std::vector<uint32_t> shownPixels(GfxDevice* d) {
    std::vector<uint32_t> out;
    GfxSurface* image = nullptr;
    // On a failure here or in getFrontBuffer the result is empty, which largestDifference reports
    // as 256. A failed read therefore cannot pass for equal pictures.
    if (d->createImageSurface(800, 600, FMT_A8R8G8B8, &image) != GFX_OK) return out;
    if (d->getFrontBuffer(image) == GFX_OK) {
        GfxLockedRect lr;
        image->lockRect(&lr, nullptr, LOCK_READONLY);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                out.push_back(
                    reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x]);
        image->unlockRect();
    }
    image->release();
    return out;
}

// The largest difference of a colour channel between two pictures (256 when they cannot be compared).
int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Two empty pictures count as different as well, since there is nothing to compare.
    if (a.empty() || a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return most;
}

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(F f) {
    // A steady clock, so an adjustment of the system time cannot bend a measurement.
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times the device's frame, the hand-written frame and a frame that only clears and presents, in
// turn, after checking that the two frames give the same pixels.
template <class DeviceFrame, class HandFrame>
void timeBesideHandWritten(benchmark::State& state, ShadeScene& scene, HandWindow& hand,
                           DeviceFrame deviceFrame, HandFrame handFrame) {
    // Each window has its own context, so the right one must be made current before any device or
    // OpenGL call for it. The timed lambdas below switch before the clock starts, which keeps the
    // switch out of the figures.
    auto useDevice = [&] { scene.window.use(); };
    // Both drawn twice first: programs compiled and the rasteriser's code for them made.
    for (int warm = 0; warm < 2; ++warm) {
        useDevice();
        deviceFrame();
        hand.use();
        handFrame();
    }
    useDevice();
    const std::vector<uint32_t> devicePixels = shownPixels(scene.device());
    hand.use();
    const std::vector<uint32_t> handPixels = shownPixels(hand.window.device.get());
    const int difference = largestDifference(devicePixels, handPixels);
    // The picture tests' tolerance: a channel within 2.
    if (difference > 2) {
        // Leaves before the timed loop, so no ratio is reported for programs that do different
        // work.
        state.SkipWithError("the hand-written program draws other pixels than the device");
        return;
    }
    double device = 0, written = 0, empty = 0;
    // The order swaps each iteration, so that neither frame has the lasting advantage or cost of
    // coming right after the empty one.
    bool deviceFirst = true;
    auto timeDevice = [&] {
        useDevice();
        device += seconds(deviceFrame);
    };
    auto timeHand = [&] {
        hand.use();
        written += seconds(handFrame);
    };
    for (auto _ : state) {
        if (deviceFirst) {
            timeDevice();
            timeHand();
        } else {
            timeHand();
            timeDevice();
        }
        deviceFirst = !deviceFirst;
        hand.use();
        // The empty frame uses the hand-written side's window and the same clear values as
        // HandWindow::frame. Its time stands for the clear and present of both sides.
        empty += seconds([&] {
            GfxDevice* d = hand.window.device.get();
            d->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
            d->present();
        });
    }
    const double n = double(state.iterations());
    // The sums are in seconds, so this gives milliseconds per iteration.
    state.counters["device_ms"] = device * 1000 / n;
    state.counters["hand_ms"] = written * 1000 / n;
    state.counters["present_ms"] = empty * 1000 / n;
    state.counters["ratio"] = device / written;
    // With 12 ms for the device, 10 by hand and 2 empty, ratio is 1.2 and this is 10 / 8 = 1.25.
    // The lower bound keeps the divisor positive when the hand-written frame measures no longer
    // than the empty one.
    state.counters["shading_ratio"] = (device - empty) / std::max(written - empty, 1e-9);
    state.counters["pixel_diff"] = difference;
}

void BM_FillHeavyFrameBesideHandWrittenOnMesa(benchmark::State& state) {
    ShadeScene scene{GLDeviceOptions{}};
    // Made after the scene, so its context is the current one and its program is in use for the
    // direct OpenGL calls below.
    HandWindow hand(HAND_FILL_VERTEX, HAND_FILL_FRAGMENT);
    // A program that failed to build shows its own error text; an empty one is reported as a
    // missing display.
    if (!benchReady(state, scene.device() && hand.ready(),
                    hand.error.empty() ? "no display" : hand.error.c_str()))
        return;
    // Row by row from the same fillTexel as the device's texture, so both sides sample equal
    // texels.
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) texels.push_back(fillTexel(x, y));
    hand.makeTexture(256, 256, texels);
    glUniform1i(glGetUniformLocation(hand.program, "u_texture"), 0);
    const std::vector<ShadeVertex> quads = fillQuads();
    timeBesideHandWritten(
        state, scene, hand, [&] { drawFillFrame(scene.device(), scene.texture, quads); },
        [&] {
            hand.frame(quads, [&] {
                // The OpenGL counterpart of drawFillFrame's states. The alpha test has no call
                // here because the fragment program discards those pixels itself.
                glBindTexture(GL_TEXTURE_2D, hand.texture);
                glDisable(GL_DEPTH_TEST);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            });
        });
}
BENCHMARK(BM_FillHeavyFrameBesideHandWrittenOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VertexHeavyFrameBesideHandWrittenOnMesa(benchmark::State& state) {
    ShadeScene scene{GLDeviceOptions{}};
    HandWindow hand(HAND_VERTEX_VERTEX, HAND_VERTEX_FRAGMENT);
    if (!benchReady(state, scene.device() && hand.ready(),
                    hand.error.empty() ? "no display" : hand.error.c_str()))
        return;
    // The ambient colour is a grey, so its lowest byte serves for all three channels: 0x20 / 255,
    // about 0.125. A tinted SHADE_AMBIENT would need each channel taken apart.
    const float ambient = float(SHADE_AMBIENT & 0xFF) / 255.0f;
    const GfxMaterial m = shadeMaterial();
    hand.uniform("u_globalAmbient", ambient, ambient, ambient);
    hand.uniform("u_matAmbient", m.ambient.r, m.ambient.g, m.ambient.b);
    hand.uniform("u_matEmissive", m.emissive.r, m.emissive.g, m.emissive.b);
    hand.uniform("u_matSpecular", m.specular.r, m.specular.g, m.specular.b);
    hand.uniform("u_power", m.power);
    // Three colours per light in the order the program indexes them: i * 3 is diffuse, + 1
    // specular, + 2 ambient. The point light's specular is thus element 4 of 9.
    std::vector<float> colours;
    for (const GfxLight& l : SHADE_LIGHTS)
        for (const GfxColorValue& c : {l.diffuse, l.specular, l.ambient})
            colours.insert(colours.end(), {c.r, c.g, c.b});
    glUniform3fv(glGetUniformLocation(hand.program, "u_colours"), 9, colours.data());
    // The view is the identity: the lights' world places are their camera places.
    const GfxLight &sun = SHADE_LIGHTS[0], &point = SHADE_LIGHTS[1], &spot = SHADE_LIGHTS[2];
    hand.uniform("u_sunDir", sun.direction.x, sun.direction.y, sun.direction.z);
    hand.uniform("u_pointPos", point.position.x, point.position.y, point.position.z);
    // Constant, linear and quadratic terms, then the range in w, beyond which the program skips
    // the light.
    hand.uniform("u_pointAtten", point.attenuation0, point.attenuation1, point.attenuation2, point.range);
    hand.uniform("u_spotPos", spot.position.x, spot.position.y, spot.position.z);
    hand.uniform("u_spotDir", spot.direction.x, spot.direction.y, spot.direction.z);
    hand.uniform("u_spotAtten", spot.attenuation0, spot.attenuation1, spot.attenuation2, spot.range);
    // Compared with the cosine of the angle off the spot's axis, so the inner cone has the larger
    // value, about 0.969 against 0.878. The grid stays within about 0.07 radians of the axis,
    // inside the inner half-angle of 0.25, so its vertices get the spot's light without falloff.
    hand.uniform("u_spotCone", std::cos(spot.theta * 0.5f), std::cos(spot.phi * 0.5f), spot.falloff);
    const std::vector<ShadeVertex> grid = vertexGrid();
    timeBesideHandWritten(
        state, scene, hand, [&] { drawVertexFrame(scene.device(), grid); },
        [&] {
            hand.frame(grid, [] {
                // Set in full each frame, as OpenGL keeps its state from one draw to the next.
                // Blending has to be off to match the device's opaque grid.
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
                glDisable(GL_BLEND);
            });
        });
}
BENCHMARK(BM_VertexHeavyFrameBesideHandWrittenOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
