#pragma once
// What the OpenGL device last sent to OpenGL, so that a state set to the value it already holds costs
// no call: enables, depth, blend, stencil and raster settings, the viewport, the program, texture
// bindings per unit, buffer bindings, the vertex array object and, per vertex array object, each
// vertex attribute's source and the element buffer; and, per program, the bytes last given to each
// uniform. Everything starts unknown (the first setting is always sent); a call made around the
// cache on a cached state must be told (textureBoundOutside).
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace Platform {

class GLStateCache {
public:
    static constexpr int UNITS = 8;
    static constexpr int ATTRIBS = 16;

    void enable(GLenum cap, bool on) {
        const int i = capIndex(cap);
        if (i >= 0 && caps_[i] == int8_t(on)) return;
        if (i >= 0) caps_[i] = int8_t(on);
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    void depthFunc(GLenum f) {
        if (update(depthFunc_, f)) glDepthFunc(f);
    }
    void depthMask(GLboolean m) {
        if (update(depthMask_, m)) glDepthMask(m);
    }
    void blendFunc(GLenum s, GLenum d) {
        if (update(blendFunc_, {s, d})) glBlendFunc(s, d);
    }
    void blendEquation(GLenum e) {
        if (update(blendEquation_, e)) glBlendEquation(e);
    }
    void cullFace(GLenum f) {
        if (update(cullFace_, f)) glCullFace(f);
    }
    void polygonMode(GLenum m) {
        if (update(polygonMode_, m)) glPolygonMode(GL_FRONT_AND_BACK, m);
    }
    // Bit 0 red, 1 green, 2 blue, 3 alpha.
    void colorMask(uint32_t bits) {
        if (update(colorMask_, bits & 0xF))
            glColorMask(bits & 1 ? GL_TRUE : GL_FALSE, bits & 2 ? GL_TRUE : GL_FALSE,
                        bits & 4 ? GL_TRUE : GL_FALSE, bits & 8 ? GL_TRUE : GL_FALSE);
    }
    void stencilFunc(GLenum f, GLint ref, GLuint mask) {
        if (update(stencilFunc_, {GLuint(f), GLuint(ref), mask})) glStencilFunc(f, ref, mask);
    }
    void stencilOp(GLenum fail, GLenum zfail, GLenum pass) {
        if (update(stencilOp_, {fail, zfail, pass})) glStencilOp(fail, zfail, pass);
    }
    void stencilMask(GLuint m) {
        if (update(stencilMask_, m)) glStencilMask(m);
    }
    void lineStipple(GLint factor, GLushort pattern) {
        if (update(lineStipple_, {factor, GLint(pattern)})) glLineStipple(factor, pattern);
    }
    void polygonOffset(GLfloat factor, GLfloat units) {
        if (update(polygonOffset_, {factor, units})) glPolygonOffset(factor, units);
    }
    void viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        if (update(viewport_, {x, y, w, h})) glViewport(x, y, w, h);
    }
    void depthRange(GLfloat n, GLfloat f) {
        if (update(depthRange_, {n, f})) glDepthRange(n, f);
    }
    void useProgram(GLuint p) {
        if (update(program_, p)) glUseProgram(p);
    }
    void activeTexture(int unit) {
        if (update(active_, unit)) glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    }
    // Binds on `unit`, which becomes the active one when the binding has to be sent.
    void bindTexture(int unit, GLuint name) {
        if (unit >= 0 && unit < UNITS && textures_[unit] == int64_t(name)) return;
        activeTexture(unit);
        glBindTexture(GL_TEXTURE_2D, name);
        if (unit >= 0 && unit < UNITS) textures_[unit] = name;
    }
    // A texture was bound on the active unit without the cache (uploads): its binding is unknown.
    void textureBoundOutside() {
        if (active_ && *active_ >= 0 && *active_ < UNITS)
            textures_[*active_] = -1;
        else
            textures_.fill(-1);
    }
    // The element buffer binding belongs to the bound vertex array object.
    void bindBuffer(GLenum target, GLuint name) {
        std::optional<GLuint>& slot =
            target == GL_ELEMENT_ARRAY_BUFFER ? vertexArray_->elementBuffer : arrayBuffer_;
        if (update(slot, name)) glBindBuffer(target, name);
    }
    GLuint arrayBuffer() const { return arrayBuffer_.value_or(0); }

    // What one vertex array object holds, kept beside it by its owner.
    struct AttribSource {
        GLuint buffer, size;
        GLenum type;
        GLuint normalized, stride;
        uintptr_t offset;
        bool operator==(const AttribSource&) const = default;
    };
    struct VertexArray {
        std::array<int8_t, ATTRIBS> enabled{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        std::array<std::optional<AttribSource>, ATTRIBS> sources{};
        std::optional<GLuint> elementBuffer;
    };
    // Binds vertex array object `name`, whose state `array` holds (it outlives its binding).
    void bindVertexArray(GLuint name, VertexArray& array) {
        if (update(vertexArrayName_, name)) glBindVertexArray(name);
        vertexArray_ = &array;
    }

    // Names about to be deleted: a binding or source that held one is unknown again.
    void forgetTextures(const std::vector<GLuint>& names) {
        for (int64_t& t : textures_)
            if (t >= 0 && std::find(names.begin(), names.end(), GLuint(t)) != names.end()) t = -1;
    }
    void forgetBuffers(const std::vector<GLuint>& names) {
        if (arrayBuffer_ && std::find(names.begin(), names.end(), *arrayBuffer_) != names.end())
            arrayBuffer_.reset();
        forgetBuffers(defaultArray_, names);
    }
    static void forgetBuffers(VertexArray& v, const std::vector<GLuint>& names) {
        auto held = [&](GLuint name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        if (v.elementBuffer && held(*v.elementBuffer)) v.elementBuffer.reset();
        for (auto& source : v.sources)
            if (source && held(source->buffer)) source.reset();
    }

    // A vertex attribute of the bound vertex array object read from the bound array buffer at
    // `offset`, or a constant value (a current value belongs to the context, not to the object).
    void attribArray(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                     uintptr_t offset) {
        VertexArray& v = *vertexArray_;
        if (v.enabled[index] != 1) {
            glEnableVertexAttribArray(index);
            v.enabled[index] = 1;
        }
        const AttribSource source{arrayBuffer_.value_or(0), GLuint(size),   type,
                                  GLuint(normalized),       GLuint(stride), offset};
        if (v.sources[index] && *v.sources[index] == source) return;
        v.sources[index] = source;
        glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
    }
    void attribConstant(GLuint index, float x, float y, float z, float w) {
        VertexArray& v = *vertexArray_;
        if (v.enabled[index] != 0) {
            glDisableVertexAttribArray(index);
            v.enabled[index] = 0;
        }
        if (update(constants_[index], {x, y, z, w})) glVertexAttrib4f(index, x, y, z, w);
    }

private:
    template <class T>
    static bool update(std::optional<T>& slot, const T& value) {
        if (slot && *slot == value) return false;
        slot = value;
        return true;
    }
    static int capIndex(GLenum cap) {
        switch (cap) {
            case GL_DEPTH_TEST:
                return 0;
            case GL_BLEND:
                return 1;
            case GL_CULL_FACE:
                return 2;
            case GL_STENCIL_TEST:
                return 3;
            case GL_LINE_STIPPLE:
                return 4;
            case GL_POLYGON_OFFSET_FILL:
                return 5;
            case GL_SCISSOR_TEST:
                return 6;
            default:
                return -1;
        }
    }

    std::array<int8_t, 7> caps_{-1, -1, -1, -1, -1, -1, -1};
    std::optional<GLenum> depthFunc_, blendEquation_, cullFace_, polygonMode_;
    std::optional<GLboolean> depthMask_;
    std::optional<std::array<GLenum, 2>> blendFunc_;
    std::optional<uint32_t> colorMask_;
    std::optional<std::array<GLuint, 3>> stencilFunc_, stencilOp_;
    std::optional<GLuint> stencilMask_;
    std::optional<std::array<GLint, 2>> lineStipple_;
    std::optional<std::array<GLfloat, 2>> polygonOffset_, depthRange_;
    std::optional<std::array<GLint, 4>> viewport_;
    std::optional<GLuint> program_, arrayBuffer_, vertexArrayName_;
    std::optional<int> active_;
    std::array<int64_t, UNITS> textures_{-1, -1, -1, -1, -1, -1, -1, -1};
    // The context's own vertex array (0) until an object is bound.
    VertexArray defaultArray_;
    VertexArray* vertexArray_ = &defaultArray_;
    std::array<std::optional<std::array<float, 4>>, ATTRIBS> constants_{};
};

// The bytes last given to each uniform location of one program: a uniform set to what it holds is
// not sent again. A location past the bound is always sent; -1 (not in the program) never is, as
// OpenGL would ignore it.
class UniformShadow {
public:
    static constexpr GLint LOCATIONS = 1024;
    bool changed(GLint location, const void* data, size_t size) {
        if (location < 0) return false;
        if (location >= LOCATIONS) return true;
        if (size_t(location) >= slots_.size()) slots_.resize(size_t(location) + 1);
        std::vector<uint8_t>& slot = slots_[size_t(location)];
        if (slot.size() == size && std::memcmp(slot.data(), data, size) == 0) return false;
        slot.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return true;
    }

private:
    std::vector<std::vector<uint8_t>> slots_;
};

}  // namespace Platform
