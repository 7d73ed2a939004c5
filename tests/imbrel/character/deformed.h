#pragma once
// A skin deformed from its pose as the pose stands, into vertices of the test's own: what an actor
// writes into its vertex buffer at the skin's base vertex.
#include <vector>

#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"

namespace chartest {

// `pose` is the one the skin was given.
inline std::vector<SkinVertex> deformedVertices(Skin& skin, const Pose& pose) {
    std::vector<SkinJointFrame> frames;
    computeSkinJointFrames(pose, frames);
    std::vector<SkinVertex> out(static_cast<size_t>(skin.getVertexCount()));
    skin.deform(frames, out.data());
    return out;
}

}  // namespace chartest
