#pragma once
// A GLSL program of the OpenGL device: its uniform locations, each looked up once, and the values it
// holds, so that a uniform set to what it holds costs no call.
#include <epoxy/gl.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "platform/gfx/pglstatecache.h"

namespace Platform {

struct GLProgram {
    GLuint program = 0;
    UniformShadow shadow;
    // Uniform locations by the address of the name: every name is a literal at a fixed call site.
    std::unordered_map<const char*, GLint> cache;
    GLint loc(const char* name) {
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
        GLint l = glGetUniformLocation(program, name);
        cache.emplace(name, l);
        return l;
    }

    // Uniform setters that send a value only when the program does not hold it already.
    void setInt(const char* name, GLint v) {
        const GLint l = loc(name);
        if (shadow.changed(l, &v, sizeof v)) glUniform1i(l, v);
    }
    void setFloat(const char* name, GLfloat v) {
        const GLint l = loc(name);
        if (shadow.changed(l, &v, sizeof v)) glUniform1f(l, v);
    }
    template <int N, class... A>
    void setFloats(const char* name, A... a) {
        static_assert(sizeof...(A) == N && N >= 2 && N <= 4);
        const GLfloat v[N] = {GLfloat(a)...};
        const GLint l = loc(name);
        if (!shadow.changed(l, v, sizeof v)) return;
        if constexpr (N == 2)
            glUniform2fv(l, 1, v);
        else if constexpr (N == 3)
            glUniform3fv(l, 1, v);
        else
            glUniform4fv(l, 1, v);
    }
    void setIVec4(const char* name, const GLint* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLint) * 4)) glUniform4iv(l, 1, v);
    }
    void setIntArray(const char* name, GLsizei n, const GLint* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLint) * size_t(n))) glUniform1iv(l, n, v);
    }
    void setVec3s(const char* name, GLsizei n, const GLfloat* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLfloat) * 3 * size_t(n))) glUniform3fv(l, n, v);
    }
    void setVec4s(const char* name, GLsizei n, const GLfloat* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLfloat) * 4 * size_t(n))) glUniform4fv(l, n, v);
    }
    void setMat3(const char* name, const GLfloat* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLfloat) * 9)) glUniformMatrix3fv(l, 1, GL_FALSE, v);
    }
    void setMat4s(const char* name, GLsizei n, const GLfloat* v) {
        const GLint l = loc(name);
        if (shadow.changed(l, v, sizeof(GLfloat) * 16 * size_t(n))) glUniformMatrix4fv(l, n, GL_FALSE, v);
    }
};

using GLSourceEdit = std::function<void(std::string& vertex, std::string& fragment)>;

// Compiles and links the device's shader source after `defines` (none: the general program), with
// `edit` applied to a specialised program's source first when given, and makes the program current.
// A failure gives the compiler's first line in *error and leaves `out` empty.
bool buildGLProgram(GLProgram& out, bool flat, const std::string& defines, const GLSourceEdit& edit,
                    GLStateCache& gl, std::string* error);

}  // namespace Platform
