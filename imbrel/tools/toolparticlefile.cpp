/*
 * Loads numbered particle scripts from text, writes the edited one back and packs the listed ones
 * into a single binary file. The list in scripts_ drives the export, so a script has to be listed
 * before it can be exported. readScript fills one of two slots: current_ for the script being
 * edited, loading_ for the one passing through an export. Text is parsed by parseScript and
 * readSprite and produced by headerLine and spriteLine, so the field order on both sides must stay
 * the same. Writers report a failed write through closeWritten, and list changes are undone when
 * the list cannot be saved.
 */
#include "imbrel/tools/toolparticlefile.h"

#include <algorithm>

#include "imbrel/effect/effectfiles.h"
#include "imbrel/effect/effectmanager.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vtoolfile.h"

namespace {

void particleFileLog(const std::string& text) {
    Tovask::logWrite("ToolParticleFile", Tovask::LOG_WARNING, text.c_str(), -1);
}

// Reads the 20 values in the order spriteLine prints them: four integers, four colours, four
// floats, four colour changes, four floats. Integers collect in v and floats in x, so the last
// integers land in v[8] to v[11] and the last floats in x[4] to x[7]. The sprite is assigned only
// once all 20 are read; a short line leaves d as it was.
bool readSprite(Vantrel::File& file, Vantrel::ParticleDescription& d) {
    int32_t v[12] = {};
    float x[8] = {};
    for (int k = 0; k < 4; ++k)
        if (!file.readInt(v[k])) return false;
    for (int k = 0; k < 4; ++k)
        if (!file.readInt(v[4 + k])) return false;
    for (int k = 0; k < 4; ++k)
        if (!file.readFloat(x[k])) return false;
    for (int k = 0; k < 4; ++k)
        if (!file.readInt(v[8 + k])) return false;
    for (int k = 0; k < 4; ++k)
        if (!file.readFloat(x[4 + k])) return false;
    d = EffectFiles::spriteFromNumbers(v, x);
    return true;
}

}  // namespace

Vantrel::GHTex* ToolParticleFile::effectTexture(const std::string& name) {
    const EffectManager& effects = EffectManager::instance();
    Vantrel::GHTex* texture = effects.findTexture(name);
    // An unknown name still gives a drawable texture as long as the effects have a first one;
    // callers keep the name separately, so the fallback never replaces it in a saved script.
    return texture ? texture : effects.texture(0);
}

std::string ToolParticleFile::scriptPath(uint32_t number) {
    return Tovask::formatString("tool/effect/particle_%u.txt", number);
}

// The pointer goes into scripts_ itself: loading, inserting or removing entries can leave it
// dangling, so look it up again after those.
ParticleScriptEntry* ToolParticleFile::findScript(uint32_t number) {
    for (ParticleScriptEntry& e : scripts_)
        if (e.number == number) return &e;
    return nullptr;
}

uint32_t ToolParticleFile::firstUnusedNumber() const {
    // Gaps are filled before the end is extended: with 10001, 10002 and 10004 listed the result is
    // 10003.
    uint32_t n = FIRST_NEW_NUMBER;
    // The list is short and kept in order only by insertion: a plain search per candidate.
    while (std::any_of(scripts_.begin(), scripts_.end(),
                       [n](const ParticleScriptEntry& e) { return e.number == n; }))
        ++n;
    return n;
}

std::vector<ParticleScriptEntry> ToolParticleFile::parseList(Vantrel::File& file) {
    std::vector<ParticleScriptEntry> list;
    // Testing tell() against size() first keeps the unsigned subtraction from wrapping. A single
    // leftover byte cannot hold an entry and ends the loop.
    while (file.tell() < file.size() && file.size() - file.tell() >= 2) {
        // The file's own token reader: a number token is bounded, however long the line.
        uint32_t number = 0;
        // 0 is the template's number and marks a new script in currentScript_, so it can't be a
        // list entry and serves as the end mark.
        if (!file.readInt(number) || number == 0) break;
        Tovask::StringBuffer comment;
        file.readToken(comment, COMMENT_BYTES);
        // A comment of exactly the longest length still has its line end to take; a longer one's
        // rest is the next number.
        if (comment.length() == COMMENT_BYTES) {
            const uint32_t at = file.tell();
            const int next = file.getChar();
            // Only a separator is consumed here. Any other character is the 63rd of an overlong
            // comment and is put back by seeking to where it was read.
            if (next != '\t' && next != '\n') file.seek(static_cast<int32_t>(at), 0);
        }
        list.push_back({number, comment.str()});
    }
    return list;
}

void ToolParticleFile::loadList() {
    // Cleared before opening, so a missing file does not leave the previous list behind.
    scripts_.clear();
    Vantrel::ToolFile file(root_, LIST_PATH, Vantrel::FILE_READ | Vantrel::FILE_TEXT);
    if (file.isOpen()) scripts_ = parseList(file);
}

bool ToolParticleFile::closeWritten(Vantrel::ToolFile& file, const char* name) {
    if (file.close()) return true;
    Tovask::writeErrorLog("cannot write %s\n", name);
    return false;
}

std::string ToolParticleFile::listLine(const ParticleScriptEntry& entry) {
    return Tovask::formatString("%u\t%s\n", entry.number, entry.comment.c_str());
}

std::string ToolParticleFile::headerLine(size_t count, float maxSize, float minSize, int32_t blendOne,
                                         const std::string& texture) {
    return Tovask::formatString("%u\t%f\t%f\t%u\t%s\t\n", static_cast<uint32_t>(count),
                                static_cast<double>(maxSize), static_cast<double>(minSize),
                                static_cast<uint32_t>(blendOne), texture.c_str());
}

std::string ToolParticleFile::spriteLine(const Vantrel::ParticleDescription& d) {
    // The four 16-bit values and four colour bytes as signed integers, then the floats and changes.
    auto i16 = [](uint16_t v) { return static_cast<int>(static_cast<int16_t>(v)); };
    auto f = [](float v) { return static_cast<double>(v); };
    return Tovask::formatString(
        "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d\t%d\t%d\t%f\t%f\t%f\t%f\n", i16(d.firstDelay),
        i16(d.wait), i16(d.lifetime), static_cast<int>(d.startSize), d.startColor[0], d.startColor[1],
        d.startColor[2], d.startColor[3], f(d.startOffset[0]), f(d.startOffset[1]), f(d.startOffset[2]),
        f(d.sizeChange), i16(d.colorChange[0]), i16(d.colorChange[1]), i16(d.colorChange[2]),
        i16(d.colorChange[3]), f(d.startVelocity[0]), f(d.startVelocity[1]), f(d.startVelocity[2]),
        f(d.velocityFactor));
}

bool ToolParticleFile::writeList() {
    Vantrel::ToolFile file(root_, LIST_PATH, Vantrel::FILE_WRITE | Vantrel::FILE_TEXT);
    file.failWritesPast(writeLimit_);
    // A failed open returns before closeWritten and so logs for itself; later failures are logged
    // there, giving one line per failure.
    if (!file.isOpen()) {
        Tovask::writeErrorLog("cannot write %s\n", LIST_PATH);
        return false;
    }
    for (const ParticleScriptEntry& e : scripts_) {
        file.writeString(listLine(e).c_str());
        if (!file.flush()) {
            file.abandon();
            break;
        }
    }
    return closeWritten(file, LIST_PATH);
}

bool ToolParticleFile::insertScript(uint32_t number) {
    const std::vector<ParticleScriptEntry> before = scripts_;
    // Stops at the first larger number, which keeps the order: 10002 goes between 10001 and 10003,
    // and the largest number goes to the end.
    auto at = std::find_if(scripts_.begin(), scripts_.end(),
                           [number](const ParticleScriptEntry& e) { return e.number > number; });
    scripts_.insert(at, {number, prepared_.comment});
    if (!writeList()) {
        scripts_ = before;
        return false;
    }
    // The prepared entry is dropped only after the list is on disk, so a failed save can be tried
    // again with the same comment.
    prepared_ = {};
    return true;
}

// Only the list entry goes; the script's text file is not touched. Its number counts as free again
// for firstUnusedNumber, and a new script saved under it replaces that text.
bool ToolParticleFile::removeScript(uint32_t number) {
    auto at = std::find_if(scripts_.begin(), scripts_.end(),
                           [number](const ParticleScriptEntry& e) { return e.number == number; });
    if (at == scripts_.end()) return false;
    const std::vector<ParticleScriptEntry> before = scripts_;
    scripts_.erase(at);
    if (!writeList()) {
        scripts_ = before;
        return false;
    }
    return true;
}

// On failure r and texture may be partly filled, so pass locals, as readScript does, and move them
// on only after true.
bool ToolParticleFile::parseScript(Vantrel::File& file, const std::string& path, ParticleEmitterRecord& r,
                                   std::string& texture) {
    // The count is judged before anything is made of it: 0 would make an emitter the effects refuse
    // (and end the export's reader), more than 255 overruns the editor's boxes, and a huge one would
    // allocate without bound.
    r.particleCount = 0;
    if (!file.readInt(r.particleCount) || r.particleCount < 1 || r.particleCount > MAX_PARTICLES) {
        particleFileLog(Tovask::formatString("%s: particle count %d outside 1-%d, not read\n", path.c_str(),
                                             r.particleCount, MAX_PARTICLES));
        return false;
    }
    int32_t blend = 0;
    Tovask::StringBuffer rest;
    if (!file.readFloat(r.maxSize) || !file.readFloat(r.minSize) || !file.readInt(blend) ||
        !file.readLine(rest)) {
        particleFileLog(path + ": header cut short, not read\n");
        return false;
    }
    r.blendOne = blend;
    // The texture name runs to the first blank of the rest of the line; what follows it is skipped.
    texture = rest.str();
    // Without a blank find_first_of gives npos, and the min then keeps the whole name.
    texture.resize(std::min(texture.find_first_of("\t\r "), texture.size()));
    if (texture.size() > TEXTURE_BYTES - 1) texture.resize(TEXTURE_BYTES - 1);
    r.sprites.assign(static_cast<size_t>(r.particleCount), Vantrel::ParticleDescription{});
    for (Vantrel::ParticleDescription& d : r.sprites) {
        d.startColor[3] = 255;
        if (!readSprite(file, d)) {
            particleFileLog(
                Tovask::formatString("%s: fewer than %d sprites, not read\n", path.c_str(), r.particleCount));
            return false;
        }
    }
    return true;
}

bool ToolParticleFile::readScript(uint32_t number, bool forExport) {
    const std::string path = scriptPath(number);
    Vantrel::ToolFile file(root_, path.c_str(), Vantrel::FILE_READ | Vantrel::FILE_TEXT);
    if (!file.isOpen()) return false;
    // Parsing into a local record is what leaves current_ and loading_ unchanged when the script
    // turns out to be unreadable.
    ParticleEmitterRecord r;
    std::string texture;
    if (!parseScript(file, path, r, texture)) return false;
    r.id = number;
    r.texture = effectTexture(texture);
    // The export path returns before current_ is touched, so exporting does not disturb the script
    // open in the editor.
    if (forExport) {
        loading_ = std::move(r);
        loadingTexture_ = texture;
        return true;
    }
    current_ = std::move(r);
    // Reading the template, number 0, sets this to 0, which later makes writeScript insert a new
    // list entry.
    currentScript_ = number;
    currentTexture_ = texture;
    loading_ = {};
    loadingTexture_.clear();
    return true;
}

bool ToolParticleFile::writeScriptText(Vantrel::ToolFile& file) const {
    // ToolFile keeps a failed write's mark: each line is checked once written.
    file.writeString(headerLine(current_.sprites.size(), current_.maxSize, current_.minSize,
                                current_.blendOne, currentTexture_)
                         .c_str());
    if (!file.flush()) return false;
    for (const Vantrel::ParticleDescription& d : current_.sprites) {
        file.writeString(spriteLine(d).c_str());
        if (!file.flush()) return false;
    }
    return true;
}

// The script is written before the list, so a new entry is not listed until its text exists. For
// an already listed script the list is still rewritten, which saves changed comments too.
bool ToolParticleFile::writeScript(uint32_t number) {
    const std::string path = scriptPath(number);
    Vantrel::ToolFile file(root_, path.c_str(), Vantrel::FILE_WRITE | Vantrel::FILE_TEXT);
    file.failWritesPast(writeLimit_);
    if (!file.isOpen()) {
        Tovask::writeErrorLog("cannot write %s\n", path.c_str());
        return false;
    }
    if (!writeScriptText(file)) file.abandon();
    if (!closeWritten(file, path.c_str())) return false;
    if (!(currentScript_ == 0 ? insertScript(number) : writeList())) return false;
    // Set last: after a failure a new script still has 0 here, and the next save inserts it again.
    currentScript_ = number;
    return true;
}

// Scripts are read back from their files, so unsaved edits in current_ are not exported.
bool ToolParticleFile::exportBinary() {
    const char* path = EffectFiles::EMITTER_FILE_PATH;
    Vantrel::ToolFile file(root_, path, Vantrel::FILE_WRITE);
    file.failWritesPast(writeLimit_);
    if (!file.isOpen()) {
        Tovask::writeErrorLog("cannot write %s\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    for (const ParticleScriptEntry& e : scripts_) {
        if (!readScript(e.number, true)) {
            // A cut export would stop the game's reader at the missing script: the old file stays.
            file.abandon();
            // Closed directly instead of through closeWritten, because the log line below names
            // the script that stopped the export and a second line would be redundant.
            file.close();
            loading_ = {};
            loadingTexture_.clear();
            Tovask::writeErrorLog("cannot write %s: %s not read\n", path, scriptPath(e.number).c_str());
            return false;
        }
        EffectFiles::EmitterRecordData record;
        record.id = loading_.id;
        record.maxSize = loading_.maxSize;
        record.minSize = loading_.minSize;
        record.blendOne = loading_.blendOne;
        // The sprites are moved out, leaving loading_ hollow; the next readScript fills it anew.
        record.sprites = std::move(loading_.sprites);
        // The name from the script is exported, even where effectTexture fell back to another
        // texture.
        record.textureName = loadingTexture_;
        bytes.clear();
        EffectFiles::appendEmitterRecord(record, bytes);
        if (!file.write(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
            // After a failed write the loop ends and closeWritten below logs the failure and
            // returns false.
            file.abandon();
            break;
        }
    }
    loading_ = {};
    loadingTexture_.clear();
    return closeWritten(file, path);
}
