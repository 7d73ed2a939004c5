// The OpenGL calls a draw costs: a state set to the value it holds sends nothing, and a change sends
// only what it changed. The calls are recorded by putting a recorder in front of the driver's entry
// points (libepoxy keeps one pointer per function).
#include <epoxy/gl.h>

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
        RECORD_GL(glBindBuffer);
        RECORD_GL(glBufferData);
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

void drawQuad(GfxDevice* d) {
    const QuadVertex quad[4] = {{8, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                {40, 8, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                {8, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                {40, 40, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    ASSERT_EQ(GFX_OK, d->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
}

TEST(GLCalls, ARedundantStateChangeSendsNothingAndAChangeOnlyWhatItChanged) {
    GLWindow w;
    ZERATH_NEED_WINDOW(w.device() != nullptr);
    GfxDevice* d = w.device();
    GfxTexture* first = gfxtest::oneColourTexture(d, 0xFFFF0000u);
    GfxTexture* second = gfxtest::oneColourTexture(d, 0xFF00FF00u);
    d->setRenderState(RS_ZENABLE, 0);
    d->setVertexShader(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    // The stage reads the texture factor: a program made for the draw's states has no uniform for a
    // state it does not read, and sends nothing when that changes.
    d->setTextureStageState(0, TSS_COLORARG2, TA_TFACTOR);
    // Every state the cases touch is sent once before: the first sending is never skipped.
    for (GfxTexture* t : {second, first}) {
        d->setTexture(0, t);
        for (uint32_t blend : {1u, 0u}) {
            d->setRenderState(RS_ALPHABLENDENABLE, blend);
            drawQuad(d);
        }
    }

    GLCallLog log;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"the same draw again", [] {}, {"glBufferData", "glDrawArrays"}},
        {"a render state set to what it holds",
         [&] { d->setRenderState(RS_ALPHABLENDENABLE, 0); },
         {"glBufferData", "glDrawArrays"}},
        {"a stage state and a transform set to what they hold",
         [&] {
             d->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
             d->setTransform(TS_WORLD, GfxMatrix::identity());
         },
         {"glBufferData", "glDrawArrays"}},
        {"blending turned on",
         [&] { d->setRenderState(RS_ALPHABLENDENABLE, 1); },
         {"glBufferData", "glEnable", "glDrawArrays"}},
        {"the texture factor",
         [&] { d->setRenderState(RS_TEXTUREFACTOR, 0xFF808080u); },
         {"glBufferData", "glUniform4fv", "glDrawArrays"}},
        {"another texture",
         [&] { d->setTexture(0, second); },
         {"glBufferData", "glBindTexture", "glDrawArrays"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(log.during([&] { drawQuad(d); }), c.calls);
    }
    first->release();
    second->release();
}

}  // namespace
