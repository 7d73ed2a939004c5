// The scene's cull forms that need the cameras and the concrete traverser; they live with the render
// code so that the scene graph itself stays free of it.
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vcull.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

namespace Vantrel {

void GScene::cull(GCullVisitor* traverser, const GViewPlatform& platform, int width, int height,
                  const GVector<GRenderState*>* overrideStates, std::uint32_t nodeMask,
                  std::uint32_t stateGroupMask) {
    float fovX = Math::PI / 4, fovY = Math::PI / 4;
    GFrustum frustum;
    if (auto* camera = dynamic_cast<GCamera*>(platform.getCamera())) {
        frustum = camera->getFrustum();
        if (auto* perspective = dynamic_cast<GPerspectiveCamera*>(camera)) {
            fovX = perspective->getFovX();
            fovY = perspective->getFovY();
        }
    }
    Matrix4 view;
    platform.getViewMatrix(view);
    cull(traverser, fovX, fovY, width, height, frustum, view, overrideStates, nodeMask, stateGroupMask);
}

void GScene::cullAndDraw(float fovX, float fovY, int width, int height, const GFrustum& frustum,
                         const Matrix4& viewMatrix, const GVector<GRenderState*>* overrideStates,
                         std::uint32_t nodeMask, std::uint32_t stateGroupMask) {
    GCull traverser;
    cull(&traverser, fovX, fovY, width, height, frustum, viewMatrix, overrideStates, nodeMask,
         stateGroupMask);
    traverser.draw();
}

}  // namespace Vantrel
