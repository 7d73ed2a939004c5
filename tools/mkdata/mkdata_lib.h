#pragma once
// Builds the game's table files from readable UTF-8 text, so test fixtures and demo data are
// generated rather than kept as opaque binaries. One source file per table file:
//
//   @table items
//   @output data/script/items.scr
//   # a comment
//   [record]
//   name = "청룡검"            # texts are converted to CP949; \xNN puts a raw byte
//   id = 70123
//   class_flags = 0 1 1 0      # arrays: values separated by blanks
//   entry = 1 2                # trailing entries (items: two int32; skills: passive = index value)
//   [record]
//   ...
//
// Repeated groups are named with an index: "goods.3.item = 70001", "task.1.monsters = 900 0 0".
// Text tables ("@table text": the product and UI texture files) are the source converted to CP949.
// The "count" directive of the NPC skill-button file ("@count 10") overrides its record count.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace MkData {

// The tables this tool knows, by the name used after "@table".
std::vector<std::string> tableNames();

// Builds one table file from its source text. False with `error` naming the line on bad input
// (unknown field, value out of range, text longer than its field or not convertible to CP949).
bool buildTable(const std::string& source, std::vector<uint8_t>& out, std::string* error);
// The same for a table named by the caller (the source's own "@table" line is then optional).
bool buildTable(const std::string& table, const std::string& source, std::vector<uint8_t>& out,
                std::string* error);
// The "@output" path of a source, or empty.
std::string outputPath(const std::string& source);

// UTF-8 to CP949; false when the text has characters CP949 lacks or is not UTF-8.
bool toCp949(const std::string& utf8, std::string& out);

// Builds every *.txt source under `srcFolder` into `outFolder`/<its @output path> (each of them,
// when it names several); a map source
// ("@map" first, see mapwriter.h) writes every file of its map there instead, a character source
// ("@characters" first, see charset.h) every file of its character set, an image source ("@images"
// first, see imageset.h) its pictures, a world source ("@world", see worldset.h) a map's tables and
// sky, a sound source ("@sounds", see soundset.h) its tones, an effect source ("@effects", see
// effectset.h) the effect lists, meshes, templates, special moves and emitters.
bool buildFolder(const std::string& srcFolder, const std::string& outFolder, std::string* error);

// Command line: "build SRC OUT", "table SOURCE OUTFILE", "tables". Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace MkData
