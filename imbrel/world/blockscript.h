#pragma once
// The block script (.map): white-space separated words naming each layer's data files and texture
// ids, section by section:
//
//   # a comment (where an item is expected, a word starting with # skips the rest of its line)
//   TERRAIN {
//     DATAFILE data/map007/dat/d007x10003z10005.ted
//     TEXTURES { 1 12 2 40 }     # pairs: an opener above 0, then the id
//   }
//
// A section keyword not followed by "{" is skipped (the word taken in its place is consumed); the
// sections without a texture list (EXTRA_TERRAIN, UP_TERRAIN, SOLID) ignore a TEXTURES word, so a
// list after it ends the section at its "}". Any other word is ignored.
#include <cstddef>
#include <string>

enum class BlockSection {
    TERRAIN,
    EXTRA_TERRAIN,
    UP_TERRAIN,
    BUILDING,
    FX1,
    FX2,
    FX3,
    FX4,
    FX5,
    FX6,
    FX7,
    SOLID,
};

class BlockScriptSink {
public:
    virtual ~BlockScriptSink() = default;
    // False ends the script at once (the file could not be opened or its loader refused it).
    virtual bool dataFile(BlockSection section, const std::string& name) = 0;
    virtual void textureId(BlockSection section, int id) = 0;
};

// False when a data file was refused; `failedFile` then names it.
bool readBlockScript(const char* text, size_t size, BlockScriptSink& sink, std::string* failedFile);

// The integer value of a script word as the C library's atoi reads it (leading blanks, a sign, then
// decimal digits; 0 when none), kept within int.
int scriptWordValue(const std::string& word);
