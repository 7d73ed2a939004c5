/*
 * Holds the GLSL text of the vertex and fragment stages that stand in for the fixed-function
 * pipeline. The vertex stage produces the position, two colours, four coordinate vectors, a fog
 * factor and an eye depth; the fragment stage turns these into a pixel. The v_ declarations must
 * match in both strings. COLOR_QUALIFIER is used but not defined in either, so it has to be put in
 * front of the source, as do the K_ literals of a specialised program. Fog and specular selectors
 * are read by both stages and must agree between them.
 */
#pragma once
// The GLSL programs of the OpenGL device.
//
// Decision: the fixed-function pipeline the engine was written for is carried out by GLSL programs
// built from one source (a smooth and a flat-shaded build of each), rather than by OpenGL's own
// fixed-function state. OpenGL's built-in lighting, fog and texture combiners differ from the results
// the engine's content was made for in too many places (light direction sense, global ambient, range
// cut-off, range fog, TFACTOR, MODULATE2X/ADDSMOOTH, point scaling, depth range, pixel centres), and
// one source with the formulas written out keeps them all in one readable place.
//
// The formulas are chosen by selectors (K_...): in the general program each is a uniform; in a
// program specialised for one state key (pglprogramkey.h) each is a literal defined before the
// source, and the compiler folds the branches away.
//
// Conventions shared with the device code:
// - Every target is an offscreen framebuffer whose row 0 is the top row of the picture; the window
//   gets the back buffer flipped at present. Clip-space y is therefore negated, and the half-pixel
//   shift moves pixel centres onto whole coordinates as the engine's content expects.
// - Matrices arrive as row-vector matrices (v' = v x M) uploaded untransposed, so `M * v` in GLSL is
//   the engine's v x M.
// - Lighting runs in camera space; light vectors arrive there already.
namespace Platform {

// Pre-transformed vertices go from pixels straight to clip space: with a viewport 800 wide at 0, x
// = 0 becomes 2 * 0.5 / 800 - 1 = -0.99875, the centre of the first pixel. Other vertices get the
// same half-pixel shift as clip.w / width. Vertex colours are swizzled by zyxw, which swaps red
// and blue. The light sums are zeroed before the addLight calls that add to them; a light out of
// range returns before adding even its ambient part. Zero distance and a non-positive attenuation
// divisor have fallbacks, so neither is divided by. Without a fog mode, specular alpha carries the
// fog factor.
inline const char* GL_VERTEX_SHADER_SOURCE = R"(
in vec4 a_pos;
in vec3 a_normal;
in float a_psize;
in vec4 a_diffuse;
in vec4 a_specular;
in vec4 a_tex0;
in vec4 a_tex1;
in vec4 a_tex2;
in vec4 a_tex3;

uniform bool u_transformed;
uniform mat4 u_worldView;
uniform mat4 u_proj;
uniform mat3 u_normalMat;
uniform vec4 u_viewport;   // x, y, width, height in pixels
uniform vec2 u_depthRange; // minZ, maxZ

uniform bool u_hasNormal, u_hasDiffuse, u_hasSpecular, u_hasPsize;
uniform ivec4 u_texSize;   // floats per texture-coordinate set 0..3 (0: absent)

uniform bool u_lighting, u_specularEnable, u_normalize, u_localViewer, u_colorVertex;
uniform ivec4 u_materialSource; // diffuse, specular, ambient, emissive: 0 material, 1 colour 1, 2 colour 2
uniform vec4 u_matDiffuse, u_matAmbient, u_matSpecular, u_matEmissive;
uniform float u_matPower;
uniform vec4 u_globalAmbient;
uniform int u_lightCount;
uniform int u_lightType[8];
uniform vec4 u_lightDiffuse[8], u_lightSpecular[8], u_lightAmbient[8];
uniform vec3 u_lightPos[8], u_lightDir[8];
uniform vec4 u_lightAtten[8];  // constant, linear, quadratic, range
uniform vec3 u_lightSpot[8];   // cos(theta/2), cos(phi/2), falloff

uniform bool u_fogEnable;
uniform int u_fogVertexMode, u_fogTableMode;
uniform bool u_rangeFog;
uniform vec3 u_fogParams;  // start, end, density

uniform float u_pointSize, u_pointMin, u_pointMax;
uniform bool u_pointScale;
uniform vec3 u_pointScaleABC;

uniform ivec4 u_texIndex;  // coordinate set per stage
uniform ivec4 u_texGen;    // 0 pass-through, 1 camera normal, 2 camera position, 3 reflection
uniform ivec4 u_texCount;  // transform flags count (0: no transform)
uniform mat4 u_texMatrix[4];

// The selectors: literals in a specialised program, uniforms in the general one.
#ifndef K_SPECIALISED
#define K_TRANSFORMED u_transformed
#define K_HASNORMAL u_hasNormal
#define K_HASDIFFUSE u_hasDiffuse
#define K_HASSPECULAR u_hasSpecular
#define K_HASPSIZE u_hasPsize
#define K_TEXSIZE u_texSize
#define K_LIGHTING u_lighting
#define K_SPECULAR u_specularEnable
#define K_NORMALIZE u_normalize
#define K_LOCALVIEWER u_localViewer
#define K_COLORVERTEX u_colorVertex
#define K_MATERIALSOURCE u_materialSource
#define K_LIGHTCOUNT u_lightCount
#define K_LIGHTTYPE u_lightType
#define K_FOG u_fogEnable
#define K_FOGVERTEXMODE u_fogVertexMode
#define K_FOGTABLEMODE u_fogTableMode
#define K_RANGEFOG u_rangeFog
#define K_POINTSCALE u_pointScale
#define K_TEXINDEX u_texIndex
#define K_TEXGEN u_texGen
#define K_TEXCOUNT u_texCount
#endif

COLOR_QUALIFIER out vec4 v_diffuse;
COLOR_QUALIFIER out vec4 v_specular;
out vec4 v_tex[4];
out float v_fog;
out float v_eyeDepth;

vec4 materialColor(int source, vec4 material, vec4 c1, vec4 c2) {
    if (!K_COLORVERTEX) return material;
    if (source == 1 && K_HASDIFFUSE) return c1;
    if (source == 2 && K_HASSPECULAR) return c2;
    return material;
}

vec4 padCoord(vec4 t, int size) {
    if (size == 1) return vec4(t.x, 1.0, 0.0, 0.0);
    if (size == 2) return vec4(t.xy, 1.0, 0.0);
    if (size == 3) return vec4(t.xyz, 1.0);
    if (size == 4) return t;
    return vec4(0.0, 0.0, 1.0, 0.0);
}

vec4 coordSet(int i) {
    if (i == 0) return padCoord(a_tex0, K_TEXSIZE.x);
    if (i == 1) return padCoord(a_tex1, K_TEXSIZE.y);
    if (i == 2) return padCoord(a_tex2, K_TEXSIZE.z);
    return padCoord(a_tex3, K_TEXSIZE.w);
}

// Linear fog; an end at or before the start has no ramp to divide by: clear up to the start, full
// fog beyond it.
float linearFog(float d) {
    if (u_fogParams.y <= u_fogParams.x) return d <= u_fogParams.x ? 1.0 : 0.0;
    return clamp((u_fogParams.y - d) / (u_fogParams.y - u_fogParams.x), 0.0, 1.0);
}

float fogFactor(int mode, float d) {
    if (mode == 3) return linearFog(d);
    if (mode == 1) return clamp(exp(-d * u_fogParams.z), 0.0, 1.0);
    if (mode == 2) return clamp(exp(-(d * u_fogParams.z) * (d * u_fogParams.z)), 0.0, 1.0);
    return 1.0;
}

vec3 g_ambientSum, g_diffuseSum, g_specularSum;

// Adds light i, of kind `type`, to the sums, for a vertex at camPos with normal N (camera space).
void addLight(int i, int type, vec3 N, vec3 camPos) {
    vec3 L;
    float atten = 1.0;
    if (type == 3) {
        // the light's vector is where its light travels
        L = normalize(-u_lightDir[i]);
    } else {
        vec3 toLight = u_lightPos[i] - camPos;
        float d = length(toLight);
        if (d > u_lightAtten[i].w) return;
        L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
        float q = u_lightAtten[i].x + u_lightAtten[i].y * d + u_lightAtten[i].z * d * d;
        atten = q > 0.0 ? 1.0 / q : 1.0;
        if (type == 2) {
            float rho = dot(-L, normalize(u_lightDir[i]));
            vec3 s = u_lightSpot[i];
            if (rho <= s.y) atten = 0.0;
            else if (rho < s.x) atten *= pow((rho - s.y) / max(s.x - s.y, 1e-6), s.z);
        }
    }
    g_ambientSum += atten * u_lightAmbient[i].rgb;
    float nl = dot(N, L);
    if (nl > 0.0) {
        g_diffuseSum += atten * nl * u_lightDiffuse[i].rgb;
        if (K_SPECULAR) {
            vec3 V = K_LOCALVIEWER ? normalize(-camPos) : vec3(0.0, 0.0, 1.0);
            vec3 H = normalize(V + L);
            float nh = max(dot(N, H), 0.0);
            float p = u_matPower > 0.0 ? pow(nh, u_matPower) : 1.0;
            g_specularSum += atten * p * u_lightSpecular[i].rgb;
        }
    }
}

void main() {
    vec4 inDiffuse = K_HASDIFFUSE ? a_diffuse.zyxw : vec4(1.0);
    vec4 inSpecular = K_HASSPECULAR ? a_specular.zyxw : vec4(0.0);
    vec3 camPos = vec3(0.0);
    vec3 camNormal = vec3(0.0, 0.0, 1.0);

    if (K_TRANSFORMED) {
        float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
        vec2 ndc = 2.0 * (a_pos.xy + 0.5 - u_viewport.xy) / u_viewport.zw - 1.0;
        float range = u_depthRange.y - u_depthRange.x;
        float z = range > 0.0 ? (a_pos.z - u_depthRange.x) / range : a_pos.z;
        gl_Position = vec4(ndc * w, (2.0 * z - 1.0) * w, w);
        v_diffuse = inDiffuse;
        v_specular = inSpecular;
        v_fog = K_HASSPECULAR ? inSpecular.a : 1.0;
        v_eyeDepth = w;
        gl_PointSize = clamp(K_HASPSIZE ? a_psize : u_pointSize, max(u_pointMin, 1.0), u_pointMax);
    } else {
        vec4 eye = u_worldView * vec4(a_pos.xyz, 1.0);
        camPos = eye.xyz;
        vec4 clip = u_proj * eye;
        // depth 0..w to -w..w; pixel centres on whole coordinates; row 0 at the top
        clip.z = 2.0 * clip.z - clip.w;
        clip.x += clip.w / u_viewport.z;
        clip.y = -clip.y + clip.w / u_viewport.w;
        gl_Position = clip;
        if (K_HASNORMAL) {
            camNormal = u_normalMat * a_normal;
            if (K_NORMALIZE) camNormal = normalize(camNormal);
        }

        vec4 md = materialColor(K_MATERIALSOURCE.x, u_matDiffuse, inDiffuse, inSpecular);
        vec4 ms = materialColor(K_MATERIALSOURCE.y, u_matSpecular, inDiffuse, inSpecular);
        vec4 ma = materialColor(K_MATERIALSOURCE.z, u_matAmbient, inDiffuse, inSpecular);
        vec4 me = materialColor(K_MATERIALSOURCE.w, u_matEmissive, inDiffuse, inSpecular);

        if (K_LIGHTING) {
            g_ambientSum = g_diffuseSum = g_specularSum = vec3(0.0);
#ifdef K_SPECIALISED
            K_LIGHTS
#else
            for (int i = 0; i < 8; ++i) {
                if (i >= K_LIGHTCOUNT) break;
                addLight(i, K_LIGHTTYPE[i], camNormal, camPos);
            }
#endif
            vec3 c = me.rgb + ma.rgb * (u_globalAmbient.rgb + g_ambientSum) + md.rgb * g_diffuseSum;
            v_diffuse = vec4(clamp(c, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
            v_specular = vec4(clamp(ms.rgb * g_specularSum, 0.0, 1.0), ms.a);
        } else {
            v_diffuse = inDiffuse;
            v_specular = inSpecular;
        }

        float dist = K_RANGEFOG ? length(camPos) : abs(camPos.z);
        v_eyeDepth = abs(camPos.z);
        if (K_FOG && K_FOGTABLEMODE == 0) {
            if (K_FOGVERTEXMODE != 0) v_fog = fogFactor(K_FOGVERTEXMODE, dist);
            else v_fog = K_HASSPECULAR ? inSpecular.a : 1.0;
        } else {
            v_fog = 1.0;
        }

        float size = K_HASPSIZE ? a_psize : u_pointSize;
        if (K_POINTSCALE) {
            float de = length(camPos);
            float q = u_pointScaleABC.x + u_pointScaleABC.y * de + u_pointScaleABC.z * de * de;
            size = q > 0.0 ? u_viewport.w * size * sqrt(1.0 / q) : size;
        }
        gl_PointSize = clamp(size, max(u_pointMin, 1.0), u_pointMax);
    }

    vec3 reflection = reflect(normalize(camPos), camNormal);
    for (int s = 0; s < 4; ++s) {
        vec4 t;
        if (K_TEXGEN[s] == 1) t = vec4(camNormal, 1.0);
        else if (K_TEXGEN[s] == 2) t = vec4(camPos, 1.0);
        else if (K_TEXGEN[s] == 3) t = vec4(reflection, 1.0);
        else t = coordSet(K_TEXINDEX[s]);
        if (K_TEXCOUNT[s] != 0) t = u_texMatrix[s] * t;
        v_tex[s] = t;
    }
}
)";

// An argument is a source plus 16 times a modifier: 18 is source 2 (texture) with modifier 1,
// giving one minus the texture; 50 has modifier 3, which complements first and then spreads alpha.
// Colour and alpha are both computed from the old cur before either result is stored, and each
// stage is clamped to 0..1. A stage without a texture samples as white. The alpha test works in
// whole steps of 0 to 255, so alpha 0.5 becomes 128 and u_alphaRef must use that scale. Specular
// is added after the test, then fog, which leaves alpha alone.
inline const char* GL_FRAGMENT_SHADER_SOURCE = R"(
COLOR_QUALIFIER in vec4 v_diffuse;
COLOR_QUALIFIER in vec4 v_specular;
in vec4 v_tex[4];
in float v_fog;
in float v_eyeDepth;

uniform sampler2D u_sampler0, u_sampler1, u_sampler2, u_sampler3;
uniform ivec4 u_hasTexture;
uniform ivec4 u_projected;   // component to divide by + 1 (0: none)
uniform bool u_pointSprite;
uniform ivec4 u_colorOp, u_colorArg1, u_colorArg2, u_colorArg0;
uniform ivec4 u_alphaOp, u_alphaArg1, u_alphaArg2, u_alphaArg0;
uniform ivec4 u_resultArg;
uniform vec4 u_tfactor;
uniform bool u_alphaTest;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform bool u_specularEnable;
uniform bool u_fogEnable;
uniform int u_fogTableMode;
uniform vec3 u_fogParams;
uniform vec3 u_fogColor;

// The selectors: literals in a specialised program, uniforms in the general one.
#ifndef K_SPECIALISED
#define K_HASTEXTURE u_hasTexture
#define K_PROJECTED u_projected
#define K_POINTSPRITE u_pointSprite
#define K_COLOROP u_colorOp
#define K_COLORARG1 u_colorArg1
#define K_COLORARG2 u_colorArg2
#define K_COLORARG0 u_colorArg0
#define K_ALPHAOP u_alphaOp
#define K_ALPHAARG1 u_alphaArg1
#define K_ALPHAARG2 u_alphaArg2
#define K_ALPHAARG0 u_alphaArg0
#define K_RESULTARG u_resultArg
#define K_ALPHATEST u_alphaTest
#define K_ALPHAFUNC u_alphaFunc
#define K_SPECULAR u_specularEnable
#define K_FOG u_fogEnable
#define K_FOGTABLEMODE u_fogTableMode
#endif

vec4 g_tex[4];

float linearFog(float d) {
    if (u_fogParams.y <= u_fogParams.x) return d <= u_fogParams.x ? 1.0 : 0.0;
    return clamp((u_fogParams.y - d) / (u_fogParams.y - u_fogParams.x), 0.0, 1.0);
}

vec2 stageCoord(int s) {
    if (K_POINTSPRITE) return gl_PointCoord;
    vec4 t = v_tex[s];
    int p = K_PROJECTED[s];
    if (p == 1) return t.xy / t.x;
    if (p == 2) return t.xy / t.y;
    if (p == 3) return t.xy / t.z;
    if (p == 4) return t.xy / t.w;
    return t.xy;
}

vec4 arg(int a, int s, vec4 cur, vec4 temp) {
    int sel = a - (a / 16) * 16;
    vec4 v;
    if (sel == 0) v = v_diffuse;
    else if (sel == 1) v = cur;
    else if (sel == 2) v = g_tex[s];
    else if (sel == 3) v = u_tfactor;
    else if (sel == 4) v = v_specular;
    else if (sel == 5) v = temp;
    else v = cur;
    int mods = a / 16;
    if (mods == 1 || mods == 3) v = vec4(1.0) - v;
    if (mods >= 2) v = vec4(v.a);
    return v;
}

vec4 combine(int op, vec4 a1, vec4 a2, vec4 a0, int s, vec4 cur) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return 2.0 * a1 * a2;
    if (op == 6) return 4.0 * a1 * a2;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return 2.0 * (a1 + a2 - 0.5);
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, v_diffuse.a);
    if (op == 13) return mix(a2, a1, g_tex[s].a);
    if (op == 14) return mix(a2, a1, u_tfactor.a);
    if (op == 15) return a1 + a2 * (1.0 - g_tex[s].a);
    if (op == 16) return mix(a2, a1, cur.a);
    if (op == 17) return a1;
    if (op == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
    if (op == 19) return vec4(a1.rgb * a2.rgb, a1.a);
    if (op == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
    if (op == 21) return vec4((1.0 - a1.rgb) * a2.rgb, a1.a);
    if (op == 24) return vec4(clamp(dot(2.0 * (a1.rgb - 0.5), 2.0 * (a2.rgb - 0.5)), 0.0, 1.0));
    if (op == 25) return a0 + a1 * a2;
    if (op == 26) return mix(a2, a1, a0);
    return cur;
}

bool compare(int func, float a, float ref) {
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}

void main() {
    g_tex[0] = K_HASTEXTURE.x != 0 ? texture(u_sampler0, stageCoord(0)) : vec4(1.0);
    g_tex[1] = K_HASTEXTURE.y != 0 ? texture(u_sampler1, stageCoord(1)) : vec4(1.0);
    g_tex[2] = K_HASTEXTURE.z != 0 ? texture(u_sampler2, stageCoord(2)) : vec4(1.0);
    g_tex[3] = K_HASTEXTURE.w != 0 ? texture(u_sampler3, stageCoord(3)) : vec4(1.0);

    vec4 cur = v_diffuse;
    vec4 temp = vec4(0.0);
    for (int s = 0; s < 4; ++s) {
        if (K_COLOROP[s] == 1) break;
        vec4 c = combine(K_COLOROP[s], arg(K_COLORARG1[s], s, cur, temp), arg(K_COLORARG2[s], s, cur, temp),
                         arg(K_COLORARG0[s], s, cur, temp), s, cur);
        float a = cur.a;
        if (K_ALPHAOP[s] != 1) {
            a = combine(K_ALPHAOP[s], arg(K_ALPHAARG1[s], s, cur, temp), arg(K_ALPHAARG2[s], s, cur, temp),
                        arg(K_ALPHAARG0[s], s, cur, temp), s, cur).a;
        }
        vec4 r = clamp(vec4(c.rgb, a), 0.0, 1.0);
        if (K_RESULTARG[s] == 5) temp = r; else cur = r;
    }

    if (K_ALPHATEST) {
        float a8 = floor(cur.a * 255.0 + 0.5);
        if (!compare(K_ALPHAFUNC, a8, u_alphaRef)) discard;
    }
    vec3 rgb = cur.rgb;
    if (K_SPECULAR) rgb = clamp(rgb + v_specular.rgb, 0.0, 1.0);
    if (K_FOG) {
        float f = v_fog;
        if (K_FOGTABLEMODE != 0) {
            float d = v_eyeDepth;
            if (K_FOGTABLEMODE == 3) f = linearFog(d);
            else if (K_FOGTABLEMODE == 1) f = clamp(exp(-d * u_fogParams.z), 0.0, 1.0);
            else f = clamp(exp(-(d * u_fogParams.z) * (d * u_fogParams.z)), 0.0, 1.0);
        }
        rgb = mix(u_fogColor, rgb, f);
    }
    gl_FragColor = vec4(rgb, cur.a);
}
)";

}  // namespace Platform
