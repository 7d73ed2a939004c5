// The skill windows' readers over arbitrary bytes: the icon list's text, a skill-button record laid
// out in every shape with its connectors, and a description cut into pieces. Every atlas kept has a
// non-negative id under its own key and a file without quotes at its ends, the atlas chosen for a
// class is of that class, every part of a layout lies within the coordinate limit whatever the record
// says, and the pieces are parts of the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "imbrel/data/skillassist.h"
#include "imbrel/windows/skilltrees.h"

namespace {

void checkSkillPart(const SkillTrees::Part& p) {
    for (int v : {p.x, p.y, p.width, p.height, p.atlasX, p.atlasY})
        if (v < -SkillTrees::COORD_LIMIT || v > SkillTrees::COORD_LIMIT) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(input), size);
    const SkillTrees::IconAtlasMap atlases = SkillTrees::parseIconList(text);
    for (const auto& [id, atlas] : atlases) {
        if (id < 0 || atlas.id != id) std::abort();
        if (!atlas.file.empty() && (atlas.file.front() == '"' || atlas.file.back() == '"')) std::abort();
    }
    for (int skillClass = 0; skillClass <= 5; ++skillClass)
        for (int faction = 0; faction <= 3; ++faction)
            for (float karma : {-1.0f, 0.0f}) {
                const SkillTrees::IconAtlas* a =
                    SkillTrees::chooseIconAtlas(atlases, skillClass, faction, karma);
                if (a && a->skillClass != skillClass) std::abort();
                const SkillTrees::IconAtlas* b = SkillTrees::chooseBackground(atlases, skillClass, faction);
                if (b && b->skillClass != skillClass) std::abort();
            }

    if (size >= SkillAssist::RECORD_SIZE) {
        const SkillAssist record(input);
        for (SkillTrees::Shape shape :
             {SkillTrees::Shape::GROUP, SkillTrees::Shape::GENERAL, SkillTrees::Shape::TREE}) {
            const SkillTrees::EntryLayout l = SkillTrees::layoutEntry(shape, record);
            for (const SkillTrees::Part& p : {l.frame, l.icon, l.name, l.level, l.connector})
                checkSkillPart(p);
            for (const SkillTrees::Part& p : l.links) checkSkillPart(p);
        }
        const SkillTrees::Pieces pieces =
            SkillTrees::linkPieces(record.x(), record.y(), record.iconX(), record.iconY());
        checkSkillPart(pieces.down);
        checkSkillPart(pieces.across);
        checkSkillPart(SkillTrees::connectorLine(record.nameX(), record.nameY(), record.linkOffset(0)));
    }

    size_t total = 0;
    for (std::string_view piece : SkillTrees::descriptionPieces(text)) {
        if (!piece.empty() &&
            (piece.data() < text.data() || piece.data() + piece.size() > text.data() + size))
            std::abort();
        total += piece.size();
    }
    if (total > size) std::abort();
    return 0;
}
