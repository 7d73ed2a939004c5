#pragma once
// The particle editor's files: the list of particle scripts, one script at a time as text, and the
// export of every listed script into the emitter file the game's particle effects read.
//
//   tool/effect/particle_list.txt   "<number>\t<comment>\n" per script, in number order
//   tool/effect/particle_<n>.txt    a header line (count, max size, min size, blend, texture) and
//                                   one line of 20 values per sprite; particle_0.txt is the template
//   data/effect/particle/particleEmitter.eff   the export, records in list order
//
// Every file goes through ToolFile under a root folder (the working folder): the list and the scripts
// in its text mode, the export as binary. A file is replaced only when all of it was written; a
// failed save or export leaves the old file as it was, the list as it was, and one error.log line.
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/effect/particleeffects.h"

namespace Vantrel {
class File;
class ToolFile;
}  // namespace Vantrel

struct ParticleScriptEntry {
    uint32_t number = 0;
    std::string comment;  // CP949, at most COMMENT_BYTES
};

class ToolParticleFile {
public:
    static constexpr const char* LIST_PATH = "tool/effect/particle_list.txt";
    // New script numbers are the first free one from here up.
    static constexpr uint32_t FIRST_NEW_NUMBER = 10001;
    // The editor's particle box and the colour boxes hold 0 to 255 entries: a script outside 1 to 255
    // sprites is refused.
    static constexpr int32_t MAX_PARTICLES = 255;
    static constexpr size_t COMMENT_BYTES = 62;
    static constexpr size_t TEXTURE_BYTES = 63;

    // tool/effect/particle_<number>.txt
    static std::string scriptPath(uint32_t number);
    // The files' lines as the editor writes them, LF ended: a list entry, a script's header line and
    // one sprite line (the demo's data builder writes its scripts with them too).
    static std::string listLine(const ParticleScriptEntry& entry);
    static std::string headerLine(size_t count, float maxSize, float minSize, int32_t blendOne,
                                  const std::string& texture);
    static std::string spriteLine(const Vantrel::ParticleDescription& sprite);

    // The list text of `file` (text mode): entries up to a number 0 or the end, each comment cut to
    // COMMENT_BYTES.
    static std::vector<ParticleScriptEntry> parseList(Vantrel::File& file);
    // The script text of `file` (text mode) into the record's count, sizes, blend and sprites and the
    // texture's name (cut to TEXTURE_BYTES - 1); the texture is not linked. False, with a log line
    // naming `path`, for a sprite count outside 1 to 255 or text that ends early.
    static bool parseScript(Vantrel::File& file, const std::string& path, ParticleEmitterRecord& record,
                            std::string& texture);

    // The folder the files are read from and written to (the archive's entries are read where the
    // folder has none). The program's is the working folder.
    void setRoot(std::string root) { root_ = std::move(root); }
    const std::string& root() const { return root_; }
    // Every file opened for writing fails its writes past this many bytes (a full disk, in the tests).
    void failWritesPast(uint32_t bytes) { writeLimit_ = bytes; }

    // The list file into scripts_; a missing file is an empty list. A number 0 (or none) ends it.
    void loadList();
    // scripts_ to the list file; false (with an error.log line) when it was not replaced.
    bool writeList();
    // Puts `number` with the prepared comment into the list in number order and writes the list; a
    // list that cannot be written is left as it was (false).
    bool insertScript(uint32_t number);
    // Takes the entry of `number` out and writes the list. An unlisted number changes and writes
    // nothing (false); so does a list that cannot be written.
    bool removeScript(uint32_t number);
    // Reads script `number` into loading_ (forExport) or into current_ (currentScript_ = number).
    // False, nothing changed, when the file does not open, its sprite count is outside 1 to 255
    // (with a log line) or it ends early (with a log line).
    bool readScript(uint32_t number, bool forExport);
    // current_ to script `number`, then the list (a new script is inserted); false with an error.log
    // line when the script was not written whole, and the list and currentScript_ stay.
    bool writeScript(uint32_t number);
    // Every listed script into the emitter file; a script that cannot be read stops the export and the
    // old file stays (false, an error.log line).
    bool exportBinary();

    // The effect texture of that name, else the first effect texture (null when there is none).
    static Vantrel::GHTex* effectTexture(const std::string& name);

    // The first number from FIRST_NEW_NUMBER up that no list entry uses.
    uint32_t firstUnusedNumber() const;
    // The entry of `number`; null when it is not listed.
    ParticleScriptEntry* findScript(uint32_t number);

    std::vector<ParticleScriptEntry> scripts_;
    // The new script's slot after the last entry: its number and comment, listed once saved.
    ParticleScriptEntry prepared_;
    // The script being edited; 0 while a new one made from the template is.
    uint32_t currentScript_ = 0;
    ParticleEmitterRecord current_;
    std::string currentTexture_;
    // The script being read, and the one being exported.
    ParticleEmitterRecord loading_;
    std::string loadingTexture_;

private:
    bool closeWritten(Vantrel::ToolFile& file, const char* name);
    bool writeScriptText(Vantrel::ToolFile& file) const;

    std::string root_ = ".";
    uint32_t writeLimit_ = UINT32_MAX;
};
