// Feeds arbitrary bytes to the character resource readers: bind poses, motions, skins and item
// meshes, then to the character lists. The first byte picks the reader; the rest is the file. What
// loads is used the way the game uses it (joint lookups, sampling, binding), so a bad bound shows up
// under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imbrel/character/coreresources.h"
#include "imbrel/character/coreskin.h"

namespace {

// A five-joint chain for binding loaded skins to.
CorePose& bindingPose() {
    static CorePose pose = [] {
        CorePose p;
        uint8_t bytes[4 + 4 + 4 + 5 * 36] = {};
        bytes[8] = 5;
        for (int j = 0; j < 5; ++j) {
            uint8_t* rec = bytes + 12 + 36 * j;
            rec[0] = static_cast<uint8_t>(j);
            rec[4] = static_cast<uint8_t>(j == 0 ? 0 : j - 1);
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
    switch (input[0] % 4) {
        case 0: {
            CorePose pose;
            if (!pose.load(file, length, nullptr)) break;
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
                for (float s : {-1.0f, 0.0f, 0.05f, animation.getDuration(), 30.0f, 1e30f})
                    track.sample(s, p, q);
            }
            break;
        }
        case 2: {
            auto skin = std::make_unique<CoreSkin>();
            if (!skin->load(file, length, nullptr)) break;
            CoreActor actor;
            actor.setPose(&bindingPose());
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
    }
    return 0;
}
