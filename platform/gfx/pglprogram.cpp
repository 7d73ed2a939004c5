#include "platform/gfx/pglprogram.h"

#include <cstring>

#include "platform/gfx/pglshaders.h"

namespace Platform {

bool buildGLProgram(GLProgram& out, bool flat, const std::string& defines, const GLSourceEdit& edit,
                    GLStateCache& gl, std::string* error) {
    const std::string head =
        std::string("#version 130\n#define COLOR_QUALIFIER ") + (flat ? "flat" : "") + "\n" + defines;
    std::string vs = head + GL_VERTEX_SHADER_SOURCE, fs = head + GL_FRAGMENT_SHADER_SOURCE;
    if (!defines.empty() && edit) edit(vs, fs);
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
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
    glDeleteShader(v);
    glDeleteShader(f);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    out.program = p;
    gl.useProgram(p);
    glUniform1i(out.loc("u_sampler0"), 0);
    glUniform1i(out.loc("u_sampler1"), 1);
    glUniform1i(out.loc("u_sampler2"), 2);
    glUniform1i(out.loc("u_sampler3"), 3);
    return true;
}

}  // namespace Platform
