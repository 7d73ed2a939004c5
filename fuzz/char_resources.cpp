// Feeds arbitrary bytes to the character resource readers (bind poses, motions, skins, item meshes),
// the character lists and the item skin script. The first byte picks the reader; the rest is the file. What
// loads is used the way the game uses it (joint lookups, sampling, binding), so a bad bound shows up
// under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/tablecore.h"

namespace {

// A five-joint chain for binding loaded skins to.
CorePose& bindingPose() {
    // The pose is built once, from a file image in memory: 12 header bytes with the joint count at
    // byte 8, then 36 bytes a joint. Joint 3's record starts at 12 + 108 = 120 and names joint 2
    // as its parent; joint 0 names itself.
    static CorePose pose = [] {
        CorePose p;
        uint8_t bytes[4 + 4 + 4 + 5 * 36] = {};
        bytes[8] = 5;
        for (int j = 0; j < 5; ++j) {
            uint8_t* rec = bytes + 12 + 36 * j;
            rec[0] = static_cast<uint8_t>(j);
            rec[4] = static_cast<uint8_t>(j == 0 ? 0 : j - 1);
            // Bytes 34 and 35 are the high half of the record's last little-endian float; left at
            // zero, the rotation would be no valid quaternion.
            rec[8 + 4 * 6 + 2] = 0x80;  // w = 1.0f (0x3F800000)
            rec[8 + 4 * 6 + 3] = 0x3F;
        }
        p.load(bytes, sizeof bytes, nullptr);
        return p;
    }();
    return pose;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const uint8_t* file = input + 1;
    size_t length = size - 1;
    // The lists read the fuzzed bytes as "list"; every file a list names is missing.
    std::vector<uint8_t> listBytes(file, file + length);
    setTableFileSource([&listBytes](const std::string& path, std::vector<uint8_t>& bytes) {
        if (path != "list") return false;
        bytes = listBytes;
        return true;
    });
    CharacterDataTable& table = CharacterDataTable::instance();
    switch (input[0] % 10) {
        case 0: {
            CorePose pose;
            if (!pose.load(file, length, nullptr)) break;
            // The ids run one past each end of a byte's range. A lookup may return null, but a
            // joint it does return must lie in the pose's own array.
            for (int id = -1; id <= 256; ++id) {
                const CoreJoint* j = pose.getJoint(id);
                if (j && (j < pose.jointAt(0) || j > pose.jointAt(pose.getJointCount() - 1)))
                    __builtin_trap();
            }
            pose.computeWorld();
            break;
        }
        case 1: {
            CoreAnimation animation;
            if (!animation.load(file, length, nullptr)) break;
            Vantrel::Vec3 p;
            Vantrel::Quaternion q;
            for (int t = 0; t < animation.getTrackCount(); ++t) {
                const CoreTrack& track = animation.getTrack(t);
                // The times cover before the start, the start, the exact end and far past it; 1e30
                // is too large for a 32-bit integer.
                for (float s : {-1.0f, 0.0f, 0.05f, animation.getDuration(), 30.0f, 1e30f})
                    track.sample(s, p, q);
            }
            break;
        }
        case 2: {
            // The skin is declared before the actor, so the actor, which may hold a plain pointer
            // to it, is destroyed first.
            auto skin = std::make_unique<CoreSkin>();
            if (!skin->load(file, length, nullptr)) break;
            CoreActor actor;
            actor.setPose(&bindingPose());
            // A skin made for another pose id is not bound, but its weights and indices are still
            // checked below.
            if (skin->getPoseId() == bindingPose().getId()) actor.addSkin(skin.get());
            for (const CoreSkin::Weight& w : skin->majorWeights()) {
                if (w.vertex < 0 || w.vertex >= skin->getVertexCount()) __builtin_trap();
            }
            for (uint32_t index : skin->indices()) {
                if (index >= static_cast<uint32_t>(skin->getVertexCount())) __builtin_trap();
            }
            break;
        }
        case 3: {
            CoreStaticSkin skin;
            if (!skin.load(file, length, nullptr)) break;
            for (uint16_t index : skin.indices()) {
                if (index >= skin.getVertexCount()) __builtin_trap();
            }
            break;
        }
        case 4:
            table.loadResourceList("list", "data/char/bind/", CharacterDataTable::ResourceKind::POSE);
            break;
        case 5:
            table.loadTextureList("list", "data/char/tex256256/", 256, 256, 2, 0);
            // Textures go into a manager that outlives this call, so they are dropped here.
            GTextureManager::instance().clear();
            break;
        case 6:
            table.loadEmotes("list");
            // The second motion argument cycles through 1 to 4, so i = 5 passes 2. The volatile
            // store keeps the compiler from discarding the reads.
            for (int i = 0; i < CharacterDataTable::EMOTE_COUNT; ++i) {
                volatile size_t n =
                    table.emote(i)->word.size() + static_cast<size_t>(table.emoteMotion(i, 1 + i % 4));
                (void)n;
            }
            break;
        case 7:
            table.loadItemSkins("list");
            break;
        case 8:
            table.loadSpecies("list");
            table.loadUserJoints("list");
            break;
        case 9:
            // The bytes carry no terminating NUL, so the script is passed with its length.
            StaticSkinDataManager::instance().parseScript(
                std::string_view(reinterpret_cast<const char*>(file), length));
            StaticSkinDataManager::instance().clear();
            GTextureManager::instance().clear();
            break;
    }
    // The table and the skeletal resources outlive the call. Each case leaves by break, not
    // return, so that this cleanup runs and the next input does not meet this one's entries.
    table.clear();
    clearSkeletalResources();
    // The source holds a reference to the local listBytes, so it must be removed before the
    // function returns.
    setTableFileSource(nullptr);
    return 0;
}
