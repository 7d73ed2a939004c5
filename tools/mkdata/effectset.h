#pragma once
// Builds the effect data files: the texture list, the mesh list and mesh files, the template list and
// templates, the special-move table and the emitter file. Words on a line are separated by blanks;
// the text files written (meshes, special moves) separate their numbers by tabs and lines.
//
//   @effects
//   texture spark.tga glow.tga        # bmplist.lst entries, in the order given
//   quad 0 quad.txt                   # mesh 0: a unit quad facing -z (four vertices, two triangles)
//   mesh 1 ring.txt                   # mesh 1 from the lines that follow:
//   vertex 0 1 0 0.5 1                #   x y z u v (v as the file keeps it)
//   tri 0 1 2                         #   three vertex indices
//                                     # mesh ids run from 0 without gaps
//   template 380003000 glow.xef       # a template file listed in xeffect.lst
//   layer 0 0 0 1 2 100 0             #   type object travels scroll blend frame-ms start-ms
//   frames glow glow2                 #   texture names without extension (one per frame)
//   alpha 0 0.5                       #   transparency per key (the game shows 1 - value)
//   color 1 0.5 0                     #   one red-green-blue key per line
//   key 0 1 0 2 2 2 [0 90 0]          #   position, scale, Euler degrees; one key, or one per frame
//   mugong 0 3 17 800000001           # special move: kind index motion command-argument
//   emitter 10000 64 4 1 data/effect/texture/spark.tga   # id max min blend_one texture path
//   sprite 0 2 10 8 255 255 255 255 0 0 0 0.5 0 0 0 -8 0 0.1 0 0.9
//          # delay wait play size b g r a ox oy oz size+ db dg dr da vx vy vz accel
//   mobjoint 1 2 380003000 12 1.5 1      # monster joint effect: kind index template joint scale follow
//   itemjoint 700001 380003000 1 0 1 0   # item joint effect: item template hand joint scale follow
//   itemtrail 700001 3 0 40 0 1 1 glow.tga   # item segments tip-x tip-y tip-z hand colour-op [texture]
//   mobtrail 0 1 0 20 0 17 0 spark.tga   # key (species - 40) segments tip-x tip-y tip-z joint op [texture]
//   mapeffect 000 380003000 10 0 20 1 0 0    # map code, template x y z scale start-hour hours
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/effect/effectfiles.h"
#include "imbrel/effect/effectlists.h"
#include "tools/mkdata/mapwriter.h"

namespace MkData {

struct EffectKeySource {
    Vantrel::Vec3 position;
    Vantrel::Vec3 scale{1, 1, 1};
    Vantrel::Vec3 euler;  // degrees
};

struct EffectLayerSource {
    uint32_t type = 0;
    uint32_t objectId = 0;
    uint32_t travels = 0;
    uint32_t scrollFlags = 0;
    uint32_t blend = 1;
    std::vector<std::string> frames;  // names without folder or extension
    std::vector<float> alpha;         // transparency as stored
    std::vector<Vantrel::Vec3> colors;
    uint32_t frameTime = 100;
    uint32_t startTime = 0;
    // One key for the whole layer, or one per frame (written with the per-frame form).
    std::vector<EffectKeySource> keys;
};

struct EffectTemplateSource {
    uint32_t id = 0;
    std::vector<EffectLayerSource> layers;
};

struct SkillEffectLine {
    int32_t kind = 0, index = 0, motionId = 0, commandArgument = 0;
};

std::vector<uint8_t> writeEffectNameList(const std::vector<std::string>& names);
std::vector<uint8_t> writeMeshList(int32_t slotCount, const std::vector<EffectFiles::MeshListEntry>& entries);
// The vertices' v is written as the file keeps it (1 - the value the game uses).
std::vector<uint8_t> writeMeshFile(const EffectFiles::MeshData& mesh);
EffectFiles::MeshData unitQuadMesh();
std::vector<uint8_t> writeEffectTemplate(const EffectTemplateSource& source);
std::vector<uint8_t> writeSkillEffects(const std::vector<SkillEffectLine>& lines);
std::vector<uint8_t> writeEmitterFile(const std::vector<EffectFiles::EmitterRecordData>& records);

struct MobJointSource {
    int32_t kind = 0, index = 0;
    EffectLists::MobJointLine line;  // species id unused: kind and index name it
};
// The joint, trail and map-effect lists: a count line, then one tab-separated line each; a trail's
// texture name last on its line.
std::vector<uint8_t> writeMobJointList(const std::vector<MobJointSource>& lines);
std::vector<uint8_t> writeItemJointList(const std::vector<EffectLists::ItemJointLine>& lines);
std::vector<uint8_t> writeTrailList(const std::vector<EffectLists::TrailLine>& lines);
std::vector<uint8_t> writeMapEffectList(const std::vector<EffectLists::MapEffectLine>& lines);

bool isEffectSource(const std::string& source);
bool buildEffectSet(const std::string& source, std::vector<MapFile>& out, std::string* error);

}  // namespace MkData
