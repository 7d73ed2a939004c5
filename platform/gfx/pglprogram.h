#pragma once
// A GLSL program of the OpenGL device: its uniform locations, looked up once when it is linked, the
// values it holds, so that a uniform set to what it holds costs no call, and which version of each
// group of the device's state it was last given, so that a group that did not change since is not
// even looked at.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/pglstatecache.h"

namespace Platform {

// The uniforms of the device's shader source (pglshaders.h); GL_UNIFORM_NAMES gives their names.
enum GLUniform : uint8_t {
    // selectors: the general program's choices, literals in a specialised program
    U_TRANSFORMED,
    U_HASNORMAL,
    U_HASDIFFUSE,
    U_HASSPECULAR,
    U_HASPSIZE,
    U_TEXSIZE,
    U_LIGHTING,
    U_SPECULARENABLE,
    U_NORMALIZE,
    U_LOCALVIEWER,
    U_COLORVERTEX,
    U_MATERIALSOURCE,
    U_FOGENABLE,
    U_FOGVERTEXMODE,
    U_FOGTABLEMODE,
    U_RANGEFOG,
    U_POINTSCALE,
    U_POINTSPRITE,
    U_TEXINDEX,
    U_TEXGEN,
    U_TEXCOUNT,
    U_PROJECTED,
    U_HASTEXTURE,
    U_COLOROP,
    U_COLORARG1,
    U_COLORARG2,
    U_COLORARG0,
    U_ALPHAOP,
    U_ALPHAARG1,
    U_ALPHAARG2,
    U_ALPHAARG0,
    U_RESULTARG,
    U_ALPHATEST,
    U_ALPHAFUNC,
    // transforms
    U_WORLDVIEW,
    U_PROJ,
    U_NORMALMAT,
    // viewport
    U_VIEWPORT,
    U_DEPTHRANGE,
    // material
    U_MATDIFFUSE,
    U_MATAMBIENT,
    U_MATSPECULAR,
    U_MATEMISSIVE,
    U_MATPOWER,
    // lights
    U_LIGHTCOUNT,
    U_LIGHTTYPE,
    U_LIGHTDIFFUSE,
    U_LIGHTSPECULAR,
    U_LIGHTAMBIENT,
    U_LIGHTPOS,
    U_LIGHTDIR,
    U_LIGHTATTEN,
    U_LIGHTSPOT,
    // values of render states
    U_GLOBALAMBIENT,
    U_FOGPARAMS,
    U_FOGCOLOR,
    U_POINTSIZE,
    U_POINTMIN,
    U_POINTMAX,
    U_POINTSCALEABC,
    U_TFACTOR,
    U_ALPHAREF,
    // texture transforms
    U_TEXMATRIX,
    U_SAMPLER0,
    U_SAMPLER1,
    U_SAMPLER2,
    U_SAMPLER3,
    U_COUNT
};
extern const char* const GL_UNIFORM_NAMES[U_COUNT];

// The groups of uniforms the device sets together, each from one kind of its state.
enum GLUniformGroup : uint8_t {
    G_SELECTORS,  // chosen again whenever the program key may have changed
    G_TRANSFORMS,
    G_VIEWPORT,
    G_MATERIAL,
    G_LIGHTS,
    G_RENDER_VALUES,
    G_TEXTURE_MATRICES,
    G_COUNT
};

struct GLProgram {
    GLuint program = 0;
    std::array<GLint, U_COUNT> locations{};  // -1: not in the program
    // The device's version of each group this program was last given (0: none yet).
    std::array<uint64_t, G_COUNT> given{};
    UniformShadow shadow;

    // Uniform setters that send a value only when the program does not hold it already.
    void setInt(GLUniform u, GLint v) {
        const GLint l = locations[u];
        if (shadow.changed(l, &v, sizeof v)) glUniform1i(l, v);
    }
    void setFloat(GLUniform u, GLfloat v) {
        const GLint l = locations[u];
        if (shadow.changed(l, &v, sizeof v)) glUniform1f(l, v);
    }
    template <int N, class... A>
    void setFloats(GLUniform u, A... a) {
        static_assert(sizeof...(A) == N && N >= 2 && N <= 4);
        const GLfloat v[N] = {GLfloat(a)...};
        const GLint l = locations[u];
        if (!shadow.changed(l, v, sizeof v)) return;
        if constexpr (N == 2)
            glUniform2fv(l, 1, v);
        else if constexpr (N == 3)
            glUniform3fv(l, 1, v);
        else
            glUniform4fv(l, 1, v);
    }
    void setIVec4(GLUniform u, const GLint* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLint) * 4)) glUniform4iv(l, 1, v);
    }
    void setIntArray(GLUniform u, GLsizei n, const GLint* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLint) * size_t(n))) glUniform1iv(l, n, v);
    }
    void setVec3s(GLUniform u, GLsizei n, const GLfloat* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLfloat) * 3 * size_t(n))) glUniform3fv(l, n, v);
    }
    void setVec4s(GLUniform u, GLsizei n, const GLfloat* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLfloat) * 4 * size_t(n))) glUniform4fv(l, n, v);
    }
    void setMat3(GLUniform u, const GLfloat* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLfloat) * 9)) glUniformMatrix3fv(l, 1, GL_FALSE, v);
    }
    void setMat4s(GLUniform u, GLsizei n, const GLfloat* v) {
        const GLint l = locations[u];
        if (shadow.changed(l, v, sizeof(GLfloat) * 16 * size_t(n))) glUniformMatrix4fv(l, n, GL_FALSE, v);
    }
};

using GLSourceEdit = std::function<void(std::string& vertex, std::string& fragment)>;

// Compiles and links the device's shader source after `defines` (none: the general program), with
// `edit` applied to a specialised program's source first when given, looks up every uniform's
// location and makes the program current. A failure gives the compiler's first line in *error and
// leaves `out` empty.
bool buildGLProgram(GLProgram& out, bool flat, const std::string& defines, const GLSourceEdit& edit,
                    GLStateCache& gl, std::string* error);

}  // namespace Platform
