// The OpenGL calls a draw costs: a state set to the value it holds sends nothing, and a change sends
// only what it changed; and draws from memory, streamed through one buffer, still draw their own
// vertices once it wraps. The calls are recorded by putting a recorder in front of the driver's entry
// points (libepoxy keeps one pointer per function).
#include <epoxy/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "../../support/testneeds.h"
#include "gl_fixture.h"

using namespace Platform;
using gfxtest::GLWindow;

namespace {

std::vector<std::string>* recordedCalls = nullptr;

template <auto& Pointer, class F>
struct CallRecorder;
template <auto& Pointer, class R, class... A>
struct CallRecorder<Pointer, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static inline const char* name = nullptr;
    static R call(A... a) {
        if (recordedCalls) recordedCalls->push_back(name);
        auto* fn = real;
        if constexpr (std::is_void_v<R>) {
            fn(a...);
            takeBack();
        } else {
            R r = fn(a...);
            takeBack();
            return r;
        }
    }
    // The first call through libepoxy's entry resolves the function and writes it over the pointer.
    static void takeBack() {
        if (Pointer != &call) {
            real = Pointer;
            Pointer = &call;
        }
    }
    static void install(const char* n) {
        name = n;
        takeBack();
    }
    static void remove() {
        if (Pointer == &call) Pointer = real;
    }
};

// `fn` is libepoxy's macro for its pointer; the recorder is named by the OpenGL name.
#define RECORD_GL(fn) install<fn, decltype(fn)>(#fn)

struct GLCallLog {
    GLCallLog() {
        RECORD_GL(glEnable);
        RECORD_GL(glDisable);
        RECORD_GL(glBlendFunc);
        RECORD_GL(glBlendEquation);
        RECORD_GL(glDepthFunc);
        RECORD_GL(glDepthMask);
        RECORD_GL(glColorMask);
        RECORD_GL(glCullFace);
        RECORD_GL(glPolygonMode);
        RECORD_GL(glStencilFunc);
        RECORD_GL(glStencilOp);
        RECORD_GL(glStencilMask);
        RECORD_GL(glViewport);
        RECORD_GL(glDepthRange);
        RECORD_GL(glPolygonOffset);
        RECORD_GL(glLineStipple);
        RECORD_GL(glUseProgram);
        RECORD_GL(glActiveTexture);
        RECORD_GL(glBindTexture);
        RECORD_GL(glTexParameteri);
        RECORD_GL(glTexImage2D);
        RECORD_GL(glCompressedTexImage2D);
        RECORD_GL(glBindBuffer);
        RECORD_GL(glBufferData);
        RECORD_GL(glBufferSubData);
        RECORD_GL(glBindVertexArray);
        RECORD_GL(glBindFramebuffer);
        RECORD_GL(glEnableVertexAttribArray);
        RECORD_GL(glDisableVertexAttribArray);
        RECORD_GL(glVertexAttribPointer);
        RECORD_GL(glVertexAttrib4f);
        RECORD_GL(glUniform1i);
        RECORD_GL(glUniform1f);
        RECORD_GL(glUniform2fv);
        RECORD_GL(glUniform3fv);
        RECORD_GL(glUniform4fv);
        RECORD_GL(glUniform4iv);
        RECORD_GL(glUniform1iv);
        RECORD_GL(glUniformMatrix3fv);
        RECORD_GL(glUniformMatrix4fv);
        RECORD_GL(glDrawArrays);
        RECORD_GL(glDrawElements);
        RECORD_GL(glDrawElementsBaseVertex);
        RECORD_GL(glDrawRangeElements);
        RECORD_GL(glDrawRangeElementsBaseVertex);
    }
    ~GLCallLog() {
        recordedCalls = nullptr;
        for (auto remove : removers_) remove();
    }
    template <auto& Pointer, class F>
    void install(const char* name) {
        CallRecorder<Pointer, F>::install(name);
        removers_.push_back(&CallRecorder<Pointer, F>::remove);
    }
    std::vector<std::string> during(const std::function<void()>& work) {
        std::vector<std::string> calls;
        recordedCalls = &calls;
        work();
        recordedCalls = nullptr;
        return calls;
    }

private:
    std::vector<void (*)()> removers_;
};

struct QuadVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

constexpr uint32_t QUAD_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

struct LitQuadVertex {  // XYZRHW | DIFFUSE | SPECULAR | TEX1
    float x, y, z, rhw;
    uint32_t color, specular;
    float u, v;
};
constexpr uint32_t LIT_QUAD_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1;

// The square from (x0, y0) to (x1, y1) in pixels, of one colour, as a strip from memory.
void drawQuad(GfxDevice* d, float x0 = 8, float y0 = 8, float x1 = 40, float y1 = 40,
              uint32_t color = 0xFFFFFFFFu) {
    const QuadVertex quad[4] = {{x0, y0, 0.5f, 1, color, 0, 0},
                                {x1, y0, 0.5f, 1, color, 1, 0},
                                {x0, y1, 0.5f, 1, color, 0, 1},
                                {x1, y1, 0.5f, 1, color, 1, 1}};
    ASSERT_EQ(GFX_OK, d->setVertexShader(QUAD_FVF));
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
}

// The same with a specular colour of black in every vertex: another vertex format and stride.
void drawLitQuad(GfxDevice* d, float x0 = 8, float y0 = 8, float x1 = 40, float y1 = 40,
                 uint32_t color = 0xFFFFFFFFu) {
    const LitQuadVertex quad[4] = {{x0, y0, 0.5f, 1, color, 0xFF000000u, 0, 0},
                                   {x1, y0, 0.5f, 1, color, 0xFF000000u, 1, 0},
                                   {x0, y1, 0.5f, 1, color, 0xFF000000u, 0, 1},
                                   {x1, y1, 0.5f, 1, color, 0xFF000000u, 1, 1}};
    ASSERT_EQ(GFX_OK, d->setVertexShader(LIT_QUAD_FVF));
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(LitQuadVertex)));
}

// The same as two indexed triangles whose vertices lie `skipped` vertices into their array (the draw
// names them from there): the vertices before are of another colour and must not be drawn.
void drawIndexedQuad(GfxDevice* d, float x0, float y0, float x1, float y1, uint32_t color, uint16_t skipped) {
    std::vector<QuadVertex> vertices(skipped, QuadVertex{0, 0, 0.5f, 1, 0xFFFF00FFu, 0, 0});
    for (const QuadVertex& v :
         {QuadVertex{x0, y0, 0.5f, 1, color, 0, 0}, QuadVertex{x1, y0, 0.5f, 1, color, 1, 0},
          QuadVertex{x0, y1, 0.5f, 1, color, 0, 1}, QuadVertex{x1, y1, 0.5f, 1, color, 1, 1}})
        vertices.push_back(v);
    const uint16_t s = skipped;
    const uint16_t indices[6] = {
        s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3), uint16_t(s + 2)};
    ASSERT_EQ(GFX_OK, d->setVertexShader(QUAD_FVF));
    ASSERT_EQ(GFX_OK, d->drawIndexedPrimitiveUP(PT_TRIANGLELIST, s, 4, 2, indices, FMT_INDEX16,
                                                vertices.data(), sizeof(QuadVertex)));
}

TEST(GLCalls, ARedundantStateChangeSendsNothingAndAChangeOnlyWhatItChanged) {
    // Each draw's vertices given by a call, as on any driver: that call is the one every draw makes.
    GLDeviceOptions options;
    options.mappedStreams = false;
    GLWindow w(64, 64, options);
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* first = gfxtest::oneColourTexture(d, 0xFFFF0000u);
    GfxTexture* second = gfxtest::oneColourTexture(d, 0xFF00FF00u);
    d->setRenderState(RS_ZENABLE, 0);
    // The stage reads the texture factor: a program made for the draw's states has no uniform for a
    // state it does not read, and sends nothing when that changes.
    d->setTextureStageState(0, TSS_COLORARG2, TA_TFACTOR);
    // Every state the cases touch is sent once before: the first sending is never skipped.
    for (GfxTexture* t : {second, first}) {
        d->setTexture(0, t);
        for (uint32_t blend : {1u, 0u}) {
            d->setRenderState(RS_ALPHABLENDENABLE, blend);
            drawLitQuad(d);
            drawQuad(d);
        }
    }

    GLCallLog log;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> calls;
        std::function<void()> draw;
    };
    const auto quad = [&] { drawQuad(d); };
    // The vertices are written after those before them in one buffer, which stays bound.
    const std::vector<Case> cases = {
        {"the same draw again", [] {}, {"glBufferSubData", "glDrawArrays"}, quad},
        {"a render state set to what it holds",
         [&] { d->setRenderState(RS_ALPHABLENDENABLE, 0); },
         {"glBufferSubData", "glDrawArrays"},
         quad},
        {"a stage state and a transform set to what they hold",
         [&] {
             d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
             d->setTransform(TS_WORLD, GfxMatrix::identity());
         },
         {"glBufferSubData", "glDrawArrays"},
         quad},
        // Its vertex array object keeps the format's sources: binding it is the whole change of
        // format, and the program made for it holds every uniform it was given.
        {"a vertex format drawn before",
         [] {},
         {"glBufferSubData", "glBindVertexArray", "glUseProgram", "glDrawArrays"},
         [&] { drawLitQuad(d); }},
        {"back to the first format",
         [] {},
         {"glBufferSubData", "glBindVertexArray", "glUseProgram", "glDrawArrays"},
         quad},
        {"blending turned on",
         [&] { d->setRenderState(RS_ALPHABLENDENABLE, 1); },
         {"glBufferSubData", "glEnable", "glDrawArrays"},
         quad},
        {"the texture factor",
         [&] { d->setRenderState(RS_TEXTUREFACTOR, 0xFF808080u); },
         {"glBufferSubData", "glUniform4fv", "glDrawArrays"},
         quad},
        {"another texture",
         [&] { d->setTexture(0, second); },
         {"glBufferSubData", "glBindTexture", "glDrawArrays"},
         quad},
        {"the same texture set again",
         [&] { d->setTexture(0, second); },
         {"glBufferSubData", "glDrawArrays"},
         quad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(log.during(c.draw), c.calls);
    }
    first->release();
    second->release();
}

// A block-compressed texture reaches a rasteriser on the processor decoded, one plain upload a level,
// so its samples read pixels instead of decoding a block each; any other driver with the compressed
// formats gets the blocks as they are. Either way the texels drawn are the block's colour.
TEST(GLCalls, ACompressedTextureIsDecodedOnceWhereTheProcessorSamplesIt) {
    GLWindow w(64, 64);
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* tex = nullptr;
    ASSERT_EQ(GFX_OK, d->createTexture(8, 8, 2, 0, FMT_DXT1, POOL_MANAGED, &tex));
    ASSERT_EQ(2u, tex->getLevelCount());
    // Every block: colour 0 pure green in 5:6:5, colour 1 black, every texel colour 0.
    const uint8_t block[8] = {0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
    for (uint32_t level : {0u, 1u}) {
        GfxLockedRect lr;
        ASSERT_EQ(GFX_OK, tex->lockRect(level, &lr, nullptr, 0));
        const int blocks = level == 0 ? 4 : 1;
        for (int b = 0; b < blocks; ++b) std::copy(block, block + 8, static_cast<uint8_t*>(lr.bits) + 8 * b);
        tex->unlockRect(level);
    }
    d->setRenderState(RS_ZENABLE, 0);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->setTexture(0, tex);
    d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);

    GLCallLog log;
    const std::vector<std::string> calls = log.during([&] { drawQuad(d); });
    const auto count = [&](const char* name) { return std::count(calls.begin(), calls.end(), name); };
    if (rendersInSoftware(d)) {
        EXPECT_EQ(2, count("glTexImage2D"));
        EXPECT_EQ(0, count("glCompressedTexImage2D"));
    } else if (epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) {
        EXPECT_EQ(0, count("glTexImage2D"));
        EXPECT_EQ(2, count("glCompressedTexImage2D"));
    }
    EXPECT_TRUE(gfxtest::near(w.backPixel(24, 24), {0, 255, 0}, 0));
    d->setTexture(0, nullptr);
    tex->release();
}

// A buffer of 512 bytes for draws from memory wraps every few draws here; one draw is larger than
// the whole buffer and takes one of its own. Every draw must still draw its own vertices and
// indices, and the draws after the large one go on in the buffer they wrap: each of 64 cells of
// 8 x 8 pixels is drawn in its own colour, by turns as a strip, as a strip of another vertex format
// and as indexed triangles whose vertices lie past others in their array. The buffer is mapped for
// good where the driver allows, or given each draw's data by a call: both are drawn.
TEST(GLCalls, DrawsFromMemoryDrawTheirOwnVerticesAfterTheBufferWraps) {
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "given by calls");
        GLDeviceOptions options;
        options.streamRingBytes = 512;
        options.mappedStreams = mapped;
        GLWindow w(64, 64, options);
        ZERATH_NEED_WINDOW(w.device() != nullptr);
        GfxDevice* d = w.device();
        d->setRenderState(RS_ZENABLE, 0);
        d->setRenderState(RS_CULLMODE, CULL_NONE);
        ASSERT_EQ(GFX_OK, d->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0));
        auto colourOf = [](int cell) {
            return 0xFF000000u | uint32_t(cell * 4) << 16 | uint32_t(255 - cell * 4) << 8 |
                   uint32_t(cell * 37 % 256);
        };
        // An entry point is resolved by its first call, through the pointer a recorder replaces:
        // every kind of draw is made once before the log.
        drawIndexedQuad(d, 0, 0, 8, 8, 0xFF000000u, 1);
        GLCallLog log;
        const std::vector<std::string> calls = log.during([&] {
            for (int cell = 0; cell < 64; ++cell) {
                const float x = float(cell % 8 * 8), y = float(cell / 8 * 8);
                const uint32_t colour = colourOf(cell);
                if (cell == 30)
                    drawIndexedQuad(d, x, y, x + 8, y + 8, colour, 40);  // 44 vertices: 1,232 bytes
                else if (cell % 3 == 0)
                    drawQuad(d, x, y, x + 8, y + 8, colour);
                else if (cell % 3 == 1)
                    drawLitQuad(d, x, y, x + 8, y + 8, colour);
                else
                    drawIndexedQuad(d, x, y, x + 8, y + 8, colour, uint16_t(cell % 5));
            }
        });
        // Given by calls, each wrap orphans the buffer; the large draw fills its own either way.
        EXPECT_GE(std::count(calls.begin(), calls.end(), "glBufferData"), mapped ? 1 : 8);
        for (int cell = 0; cell < 64; ++cell) {
            SCOPED_TRACE(cell);
            const uint32_t c = colourOf(cell);
            EXPECT_TRUE(gfxtest::near(w.backPixel(cell % 8 * 8 + 4, cell / 8 * 8 + 4),
                                      {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}));
        }
    }
}

}  // namespace
