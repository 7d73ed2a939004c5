#pragma once
// What selects the OpenGL device's shading, and the key of the program specialised for it.
//
// The device's general program picks every formula by integer and boolean uniforms (the selectors):
// each texture stage's operation and arguments, whether it samples and how its coordinates are made,
// the alpha test's function, the fog modes, lighting and the kinds of its lights, what the vertex
// format carries. On a rasteriser that runs shaders on the processor, those branches cost many times
// the colour they compute. A specialised program is the same source with the selectors written in as
// literals (`programDefines`), so that the compiler folds every branch away; it computes what the
// general program computes for the same selectors.
//
// The key packs the selectors into five 64-bit words, after making equal the selectors whose
// difference no formula can see (arguments of a stage that is not reached, coordinates of a stage
// that samples nothing, lights while lighting is off, fog modes while fog is off): fewer programs.
// A selector outside what the key can hold makes no key (`valid` false): the general program draws.
//
// Stage word s (bits): 0-4 colour operation, 5-10 / 11-16 / 17-22 colour arguments 1 / 2 / 0,
// 23-27 alpha operation, 28-33 / 34-39 / 40-45 alpha arguments 1 / 2 / 0, 46 result to the temporary
// register, 47 texture present, 48-50 projected (component + 1), 51-52 coordinate set,
// 53-54 coordinate generation, 55 coordinate transform.
// Shared word: 0 flat shading, 1 pre-transformed vertices, 2-5 normal / diffuse / specular / point
// size in the vertex, 6-17 floats per coordinate set (3 bits each), 18 lighting, 19 specular,
// 20 normalise, 21 local viewer, 22 vertex colours, 23-30 material sources (2 bits each),
// 31-34 light count, 35-50 light kinds (2 bits each), 51 fog, 52-53 vertex fog mode,
// 54-55 table fog mode, 56 range fog, 57 point scaling, 58 point sprite, 59 alpha test,
// 60-62 alpha function.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// The selector values of one draw, exactly as the general program receives them as uniforms.
struct GLSelectors {
    bool flat = false;
    bool transformed = false;
    bool hasNormal = false, hasDiffuse = false, hasSpecular = false, hasPsize = false;
    std::array<int, 4> texSize{};  // floats per coordinate set (0: absent)
    bool lighting = false, specular = false, normalize = false, localViewer = false, colorVertex = false;
    std::array<int, 4> materialSource{};  // diffuse, specular, ambient, emissive
    int lightCount = 0;
    std::array<int, 8> lightType{};
    bool fog = false;
    int fogVertexMode = 0, fogTableMode = 0;
    bool rangeFog = false;
    bool pointScale = false, pointSprite = false;
    bool alphaTest = false;
    int alphaFunc = 0;
    // per stage
    std::array<int, 4> texIndex{}, texGen{}, texCount{}, projected{}, hasTexture{};
    std::array<int, 4> colorOp{}, colorArg1{}, colorArg2{}, colorArg0{};
    std::array<int, 4> alphaOp{}, alphaArg1{}, alphaArg2{}, alphaArg0{};
    std::array<int, 4> resultArg{};
};

struct GLProgramKey {
    std::array<uint64_t, 5> words{};  // four stage words, then the shared word
    bool valid = false;
    bool operator==(const GLProgramKey&) const = default;
};

struct GLProgramKeyHash {
    size_t operator()(const GLProgramKey& k) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t w : k.words) {
            h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
        }
        return size_t(h ^ (h >> 31));
    }
};

GLProgramKey makeProgramKey(const GLSelectors& s);

// The preprocessor lines that turn the device's shader source into the program for `key` (one
// `#define K_<SELECTOR> <literal>` per selector, after `#define K_SPECIALISED 1`, and K_LIGHTS, the
// calls that add each light of the key in turn). Empty for an invalid key: the source's own lines
// then read every selector from its uniform.
std::string programDefines(const GLProgramKey& key);

}  // namespace Platform
