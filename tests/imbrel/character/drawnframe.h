#pragma once
// What the drawn tests of the game's figures share: the engine's device on a hidden window, every
// texture flat, the scene pass's render states made, the engine's frame drawn at a time of an
// injected clock and read back; and, for a test that needs no camera of its own, a scene holding one
// node seen from the origin along -z through a view that clears to blue.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../support/enginegl.h"
#include "imbrel/world/skymaterial.h"
#include "platform/pclock.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

namespace chartest {

class DrawnFrameTest : public ::testing::Test {
protected:
    // In SetUp, first: false when there is no display or no device.
    bool openFrame(const char* title, int w, int h, uint32_t now, uint32_t textureArgb = 0xFFFFFFFFu) {
        frameW_ = w;
        frameH_ = h;
        if (!window_.open(title, w, h)) return false;
        enginegl::loadFlatTextures(textureArgb);
        Vantrel::installSceneStateHooks();
        SkyMaterialTable::createRenderStates();
        clock_.now = now;
        clock_.install();
        return true;
    }
    // In TearDown, last: the clock, the texture loader and the device given back.
    void closeFrame() {
        Platform::setClockForTest(nullptr);
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        window_.close();
    }
    // The engine's frame at `ms`, read back.
    std::vector<uint32_t> frameAt(uint32_t ms) {
        clock_.now = ms;
        Vantrel::Engine::instance().frame();
        return enginegl::frontPicture(frameW_, frameH_);
    }

    // `content` in a new scene under a 45-degree camera (near 1, far 100) at the origin, drawn by
    // the engine's frame. The content gets a bound the groups above never cull: a map's own bound,
    // from no geometries of its own, is empty.
    void showInView(Vantrel::GNode* content) {
        scene_ = new Vantrel::GScene;
        Vantrel::GBoundingSphere everywhere;
        everywhere.setInfinite();
        content->setBound(&everywhere, 0);
        scene_->addChild(content);
        camera_ = new Vantrel::GPerspectiveCamera;
        camera_->setPerspective(0.7853982f, float(frameW_) / float(frameH_), 1.0f, 100.0f);
        auto* platform = new Vantrel::GViewPlatform(camera_);
        scene_->addChild(platform);
        view_ = new Vantrel::GView;
        view_->setSceneAndPlatform(scene_, platform);
        view_->setClearColor(0, 0, 255, 255);
        Vantrel::Engine::instance().addView(view_);
    }
    // The view out of the engine's frame; the scene goes with what only it holds.
    void closeView() {
        if (view_) Vantrel::Engine::instance().removeView(view_);
        delete view_;
        delete scene_;
        delete camera_;
        view_ = nullptr;
        scene_ = nullptr;
        camera_ = nullptr;
    }

    enginegl::Window window_;
    Platform::FakeClock clock_;
    Vantrel::GScene* scene_ = nullptr;
    Vantrel::GPerspectiveCamera* camera_ = nullptr;
    Vantrel::GView* view_ = nullptr;

private:
    int frameW_ = 0, frameH_ = 0;
};

}  // namespace chartest
