/*
 * Supplies the numbers, records and bit helpers that the state tables and memory resources share.
 * Render and stage states are indices into tables of uint32_t, and the value enums, or floats
 * passed through floatBits(), are what the tables hold. The enums are unnamed and share one
 * underlying type, so the compiler does not object when a number from one family is used for
 * another. Matrices, materials, lights and viewports are compared and signed as raw bytes, so
 * their fields must leave no padding.
 */
#pragma once
// The numbers of the display interface. The engine was written against a fixed-function device whose
// render-state, stage-state, vertex-format, format and result numbers appear throughout its code and
// data, so they are kept here with the same values: code written against those numbers works as
// written. The names are ours.
#include <cstdint>

namespace Platform {

using GfxResult = int32_t;

// Codes with the top bit set turn negative here, which is what gfxFailed() tests: 0x80004005
// becomes -2147467259.
constexpr GfxResult gfxCode(uint32_t code) {
    return static_cast<GfxResult>(code);
}

// Results.
constexpr GfxResult GFX_OK = 0;
// GFXERR_BADIMAGE is the same number, so a caller cannot tell the two apart.
constexpr GfxResult GFXERR_FAIL = gfxCode(0x80004005u);
constexpr GfxResult GFXERR_OUTOFMEMORY = gfxCode(0x8007000Eu);
constexpr GfxResult GFXERR_WRONGTEXTUREFORMAT = gfxCode(0x88760818u);
constexpr GfxResult GFXERR_OUTOFVIDEOMEMORY = gfxCode(0x8876017Cu);
constexpr GfxResult GFXERR_NOTFOUND = gfxCode(0x88760866u);
constexpr GfxResult GFXERR_DEVICELOST = gfxCode(0x88760868u);
constexpr GfxResult GFXERR_DEVICENOTRESET = gfxCode(0x88760869u);
constexpr GfxResult GFXERR_NOTAVAILABLE = gfxCode(0x8876086Au);
constexpr GfxResult GFXERR_INVALIDCALL = gfxCode(0x8876086Cu);
// Image loading: a missing archive entry (and the code the loaders' callers test for).
constexpr GfxResult GFXERR_INVALIDDATA = gfxCode(0x88760B59u);
// Image loading: bytes that are not an image we can read (truncated, unknown, out of bounds).
constexpr GfxResult GFXERR_BADIMAGE = GFXERR_FAIL;

inline bool gfxFailed(GfxResult r) {
    return r < 0;
}
inline bool gfxSucceeded(GfxResult r) {
    return r >= 0;
}

// Render states.
enum : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_LINEPATTERN = 10,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_ZVISIBLE = 30,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    // RS_FOGEND and RS_FOGDENSITY, like the point sizes, hold float bits: write floatBits(1.0f),
    // not 1.
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_EDGEANTIALIAS = 40,
    RS_ZBIAS = 47,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_SOFTWAREVERTEXPROCESSING = 153,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_POINTSIZE_MAX = 166,
    RS_COLORWRITEENABLE = 168,
    RS_TWEENFACTOR = 170,
    RS_BLENDOP = 171,
    // Also the number of the first stage entry in the table signature, so a render state must stay
    // below it or two entries would share a number.
    RS_COUNT = 256,  // size of a render-state table
};

// Texture-stage states.
enum : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_BORDERCOLOR = 15,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,
    TSS_MAXMIPLEVEL = 20,
    TSS_MAXANISOTROPY = 21,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_ADDRESSW = 25,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_COUNT = 32,  // size of one stage's table
};
// Sizes the texture, stage and texture-matrix arrays, and so bounds the transform types:
// TS_TEXTURE0 + 0 to TS_TEXTURE0 + 7 are valid.
constexpr uint32_t GFX_MAX_STAGES = 8;
// Stages the programmable emulation carries out; later ones count as disabled.
constexpr uint32_t GFX_BLEND_STAGES = 4;
constexpr uint32_t GFX_MAX_LIGHTS = 8;
// Light slots a device keeps; only the first GFX_MAX_LIGHTS enabled ones light a draw.
constexpr uint32_t GFX_LIGHT_SLOTS = 64;

// Stage operations.
enum : uint32_t {
    // Counting starts at 1, so a zero-filled stage holds no operation from this list, not a
    // disabled one.
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17,
    TOP_MODULATEALPHA_ADDCOLOR = 18,
    TOP_MODULATECOLOR_ADDALPHA = 19,
    TOP_MODULATEINVALPHA_ADDCOLOR = 20,
    TOP_MODULATEINVCOLOR_ADDALPHA = 21,
    TOP_BUMPENVMAP = 22,
    TOP_BUMPENVMAPLUMINANCE = 23,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
};

// Stage arguments and their modifiers.
enum : uint32_t {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    // The low four bits pick the source and the modifiers sit above them: TA_TEXTURE |
    // TA_COMPLEMENT is 0x12, and 0x12 & TA_SELECTMASK gives back 2.
    TA_SELECTMASK = 0x0F,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};

// Texture-coordinate generation (high half of TSS_TEXCOORDINDEX) and texture-transform flags.
enum : uint32_t {
    TCI_PASSTHRU = 0,
    TCI_CAMERASPACENORMAL = 0x10000,
    TCI_CAMERASPACEPOSITION = 0x20000,
    TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
    TTFF_DISABLE = 0,
    TTFF_COUNT1 = 1,
    TTFF_COUNT2 = 2,
    TTFF_COUNT3 = 3,
    TTFF_COUNT4 = 4,
    // A flag added to a count: TTFF_COUNT3 | TTFF_PROJECTED is 259, so mask it off before
    // comparing counts.
    TTFF_PROJECTED = 256,
};

enum : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };
enum : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };

enum : uint32_t {
    // Zero is 1 and one is 2 here; a literal 0 or 1 does not mean the factor of that value.
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
};
enum : uint32_t {
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT = 2,
    BLENDOP_REVSUBTRACT = 3,
    BLENDOP_MIN = 4,
    BLENDOP_MAX = 5
};
enum : uint32_t {
    // Each value less 1 is a three-bit set of accepted results: bit 0 less, bit 1 equal, bit 2
    // greater. CMP_LESSEQUAL is 4 - 1 = 3, less and equal; CMP_NOTEQUAL is 6 - 1 = 5, less and
    // greater.
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
// The names give the winding that is dropped, not the one that is drawn.
enum : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2, SHADE_PHONG = 3 };
enum : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum : uint32_t {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    // The SAT forms stop at the ends of the range, while STENCILOP_INCR and STENCILOP_DECR wrap:
    // with 8 bits, incrementing 255 gives 255 or 0.
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};
enum : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Transform slots.
enum : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };

enum : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum : uint32_t {
    // Bits, to be combined. The memory vertex and index buffers ignore the lock flags they are
    // given.
    LOCK_READONLY = 0x10,
    LOCK_NOSYSLOCK = 0x800,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_DISCARD = 0x2000
};

enum : uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_SOFTWAREPROCESSING = 0x10,
    USAGE_DONOTCLIP = 0x20,
    USAGE_POINTS = 0x40,
    USAGE_DYNAMIC = 0x200,
};
enum : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

enum : uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// The first character lands in the lowest byte, so 'D', 'X', 'T', '1' gives 0x31545844. Going
// through uint8_t keeps a negative char from spreading its sign over the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// Pixel, depth and index formats.
enum : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_P8 = 41,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    // The compressed formats are character codes, far above the other numbers, so a format cannot
    // index a small table.
    FMT_DXT1 = fourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = fourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = fourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = fourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = fourCC('D', 'X', 'T', '5'),
};

// Flexible vertex-format bits.
enum : uint32_t {
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_XYZB1 = 0x006,
    FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00A,
    FVF_XYZB4 = 0x00C,
    FVF_XYZB5 = 0x00E,
    // The position bits form one number, not flags: FVF_XYZB1 (6) contains the bits of FVF_XYZ (2)
    // and FVF_XYZRHW (4), so mask first and compare the whole field.
    FVF_POSITION_MASK = 0x00E,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    // A count, not one bit per set: (0x200 & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT is 2 sets.
    FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_TEX1 = 0x100,
    FVF_TEX2 = 0x200,
    FVF_LASTBETA_UBYTE4 = 0x1000,
};
// Size code of texture-coordinate set i (bits 16 + 2i): 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t fvfTexCoordSize1(uint32_t i) {
    // i may be 0 to 7: set 7 uses bits 30 and 31, and 8 would shift past the word. Set 1 with one
    // float is 3 << 18 = 0xC0000.
    return 3u << (16 + 2 * i);
}
constexpr uint32_t fvfTexCoordSize3(uint32_t i) {
    return 1u << (16 + 2 * i);
}
constexpr uint32_t fvfTexCoordSize4(uint32_t i) {
    return 2u << (16 + 2 * i);
}

// Image-loader arguments.
constexpr uint32_t GFX_DEFAULT = 0xFFFFFFFFu;
enum : uint32_t {
    // Not the TEXF_ numbers: linear is 3 here and 2 there. FILTER_DITHER is a bit added to one of
    // the others.
    FILTER_NONE = 1,
    FILTER_POINT = 2,
    FILTER_LINEAR = 3,
    FILTER_TRIANGLE = 4,
    FILTER_BOX = 5,
    FILTER_DITHER = 0x80000,
};
enum : uint32_t {
    IFF_BMP = 0,
    IFF_JPG = 1,
    IFF_TGA = 2,
    IFF_PNG = 3,
    IFF_DDS = 4,
};

// Copies the bits rather than converting the value: 64.0f gives 0x42800000. The memory copy avoids
// the aliasing rules a pointer cast would break.
inline uint32_t floatBits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float bitsFloat(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}

// Plain records, laid out as the engine's code fills them.
struct GfxColorValue {
    float r, g, b, a;
};
struct GfxVector {
    float x, y, z;
};
// Sixteen floats row by row; points are row vectors (v' = v x M), translation in m[3][0..2].
struct GfxMatrix {
    // No initialiser, so a matrix declared plainly holds arbitrary values until it is assigned, as
    // GfxStateDevice's are in resetState().
    float m[4][4];
    static GfxMatrix identity() {
        GfxMatrix r{};
        r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
        return r;
    }
};
struct GfxMaterial {
    GfxColorValue diffuse, ambient, specular, emissive;
    float power;
};
// The 26 fields of 4 bytes make 104 bytes without gaps, as sameBytes() and the signature need.
struct GfxLight {
    uint32_t type;  // LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL
    GfxColorValue diffuse, specular, ambient;
    GfxVector position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct GfxViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};
struct GfxRect {
    int32_t left, top, right, bottom;
};
struct GfxPoint {
    int32_t x, y;
};
struct GfxLockedRect {
    int32_t pitch;
    void* bits;
};
struct GfxSurfaceDesc {
    uint32_t format, usage, pool, width, height;
};
// The memory buffers fill this with a braced list in field order. The fields are all uint32_t, so
// reordering them would compile and silently swap the values.
struct GfxBufferDesc {
    uint32_t format, usage, pool, size, fvf;
};
struct GfxCaps {
    uint32_t maxTextureWidth, maxTextureHeight;
    float maxPointSize;
    uint32_t maxActiveLights, maxTextureBlendStages, maxSimultaneousTextures;
    uint32_t maxPrimitiveCount, maxVertexIndex;
    uint32_t textureCaps;  // TEXCAPS_* bits
};
enum : uint32_t { TEXCAPS_POW2 = 0x2, TEXCAPS_NONPOW2CONDITIONAL = 0x100 };

struct GfxPresentParameters {
    uint32_t backBufferWidth = 0;  // 0: the window's drawable size
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = FMT_X8R8G8B8;
    bool windowed = true;
    // While this is true, resetState() starts with depth testing on.
    bool enableAutoDepthStencil = true;
    uint32_t autoDepthStencilFormat = FMT_D16;
    bool waitForVSync = true;  // present waits for the vertical retrace
};

// What an image file held, as reported by the texture loaders.
struct GfxImageInfo {
    uint32_t width, height, depth, mipLevels, format, resourceType, imageFileFormat;
};
struct GfxPaletteEntry {
    uint8_t red, green, blue, flags;
};

}  // namespace Platform
