/*
 * Builds one GLSL program for the device from the shared vertex and fragment source, with the
 * caller's defines placed ahead of it. Source passes through compiling, attaching, attribute
 * binding and linking in that order, and `out` is written only once the link has succeeded. After
 * that the uniform locations are looked up and the samplers set, which leaves the new program
 * current in the state cache. It needs a current OpenGL context.
 */
#include "platform/gfx/pglprogram.h"

#include <cstring>

#include "platform/gfx/pglshaders.h"

namespace Platform {

// Sized by its names: a name missing or left over conflicts with the declaration.
const char* const GL_UNIFORM_NAMES[] = {
    "u_transformed", "u_hasNormal",      "u_hasDiffuse",     "u_hasSpecular",   "u_hasPsize",
    "u_texSize",     "u_lighting",       "u_specularEnable", "u_normalize",     "u_localViewer",
    "u_colorVertex", "u_materialSource", "u_fogEnable",      "u_fogVertexMode", "u_fogTableMode",
    "u_rangeFog",    "u_pointScale",     "u_pointSprite",    "u_texIndex",      "u_texGen",
    "u_texCount",    "u_projected",      "u_hasTexture",     "u_colorOp",       "u_colorArg1",
    "u_colorArg2",   "u_colorArg0",      "u_alphaOp",        "u_alphaArg1",     "u_alphaArg2",
    "u_alphaArg0",   "u_resultArg",      "u_alphaTest",      "u_alphaFunc",     "u_worldView",
    "u_proj",        "u_normalMat",      "u_viewport",       "u_depthRange",    "u_matDiffuse",
    "u_matAmbient",  "u_matSpecular",    "u_matEmissive",    "u_matPower",      "u_lightCount",
    "u_lightType",   "u_lightDiffuse",   "u_lightSpecular",  "u_lightAmbient",  "u_lightPos",
    "u_lightDir",    "u_lightAtten",     "u_lightSpot",      "u_globalAmbient", "u_fogParams",
    "u_fogColor",    "u_pointSize",      "u_pointMin",       "u_pointMax",      "u_pointScaleABC",
    "u_tfactor",     "u_alphaRef",       "u_texMatrix",      "u_sampler0",      "u_sampler1",
    "u_sampler2",    "u_sampler3"};

bool buildGLProgram(GLProgram& out, bool flat, const std::string& defines, const GLSourceEdit& edit,
                    GLStateCache& gl, std::string* error) {
    // GLSL wants #version before everything but comments and white space, so the defines follow
    // it. Without `flat` the qualifier is an empty macro and colours get the default smooth
    // interpolation.
    const std::string head =
        std::string("#version 130\n#define COLOR_QUALIFIER ") + (flat ? "flat" : "") + "\n" + defines;
    std::string vs = head + GL_VERTEX_SHADER_SOURCE, fs = head + GL_FRAGMENT_SHADER_SOURCE;
    if (!defines.empty() && edit) edit(vs, fs);
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    // Taken after the edit, which may reallocate the strings.
    const char* vp = vs.c_str();
    const char* fp = fs.c_str();
    glShaderSource(v, 1, &vp, nullptr);
    glShaderSource(f, 1, &fp, nullptr);
    GLuint p = glCreateProgram();
    bool ok = true;
    for (GLuint sh : {v, f}) {
        glCompileShader(sh);
        GLint compiled = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &compiled);
        // Both shaders are compiled and attached whatever happens, but `ok` lets only the first
        // failure write *error.
        if (!compiled && ok) {
            char info[512];
            glGetShaderInfoLog(sh, sizeof info, nullptr, info);
            // one line: the first of the compiler's
            info[std::strcspn(info, "\n")] = '\0';
            if (error) *error = std::string("shader: ") + info;
            ok = false;
        }
        glAttachShader(p, sh);
    }
    if (ok) {
        static const char* names[] = {"a_pos",  "a_normal", "a_psize", "a_diffuse", "a_specular",
                                      "a_tex0", "a_tex1",   "a_tex2",  "a_tex3"};
        // Bindings take effect at the next link, so they must precede it: a_pos gets 0, a_tex3
        // gets 8.
        for (GLuint i = 0; i < 9; ++i) glBindAttribLocation(p, i, names[i]);
        glLinkProgram(p);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (!linked) {
            char info[512];
            glGetProgramInfoLog(p, sizeof info, nullptr, info);
            info[std::strcspn(info, "\n")] = '\0';
            if (error) *error = std::string("program: ") + info;
            ok = false;
        }
    }
    // An attached shader is only marked for deletion here; it goes when its program does.
    glDeleteShader(v);
    glDeleteShader(f);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    out.program = p;
    // The enum's value indexes the name table, so both must keep the same order.
    for (int u = 0; u < U_COUNT; ++u) out.locations[size_t(u)] = glGetUniformLocation(p, GL_UNIFORM_NAMES[u]);
    gl.useProgram(p);
    // glUniform calls act on the current program, hence useProgram first. Sampler n reads texture
    // unit n: U_SAMPLER0 + 2 is U_SAMPLER2, given 2.
    for (int unit = 0; unit < 4; ++unit) out.setInt(GLUniform(U_SAMPLER0 + unit), unit);
    return true;
}

}  // namespace Platform
