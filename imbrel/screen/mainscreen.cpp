/*
 * Runs a full-screen window that draws the world and keeps one notice popup for it. The popup is
 * built and published in the hud links before the world is entered on the window's view; from then
 * on the view's overlay callback draws the controls and advances the sounds each frame. Leaving
 * withdraws the popup's link, leaves the world, detaches the view and deletes the player's actor.
 */
#include "imbrel/screen/mainscreen.h"

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudpanels.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/world/soundmanager.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"

namespace {

constexpr const char* MAIN_DIALOG_ATLAS = "data/ui/InventWindow.dds";

}  // namespace

MainWindow::MainWindow(MainHandler& handler)
    : Vantrel::GUWindow("MainWindow", 1000, EVENT_MASK), handler_(handler) {}

void MainWindow::create() {
    activate();
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    handler_.setupScene(getView());
    getView()->setCallback(Vantrel::GView::ON_OVERLAY, &MainWindow::onFrame, this);

    Platform::GfxTexture* dialogs = textures().load(MAIN_DIALOG_ATLAS, Platform::FMT_A8R8G8B8);
    errorPanel_ = new ErrorPanel(dialogs, true);
    errorPanel_->createChildren();
    errorPanel_->setVisible(false);
    addChild(errorPanel_);
    hudLinks().errorPanel = errorPanel_;

    world_.enter(getView(), handler_.camera());
    updateTransform();
}

bool MainWindow::handleEvent(Vantrel::Event* event) {
    MessageNotifier::instance().releaseStale(Platform::timeGetTime());
    return Vantrel::GUWindow::handleEvent(event);
}

void MainWindow::onFrame(void* window) {
    auto* self = static_cast<MainWindow*>(window);
    if (!self) return;
    Vantrel::GUWindow::drawUi(self);
    if (SoundManager* sounds = SoundManager::existing()) sounds->update();
}

void MainWindow::teardown() {
    // Only this window's own popup is withdrawn; a link that another screen has set since stays.
    if (hudLinks().errorPanel == errorPanel_) hudLinks().errorPanel = nullptr;
    world_.leave();
    Vantrel::GView* view = getView();
    if (view != nullptr) {
        // ON_OVERLAY carries this window's pointer, so the slots are emptied before the engine
        // lets go of the view.
        for (auto slot :
             {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST, Vantrel::GView::ON_DRAW_SECOND,
              Vantrel::GView::ON_DRAW_AFTER, Vantrel::GView::ON_OVERLAY}) {
            view->setCallback(slot, nullptr, nullptr);
        }
        Vantrel::Engine::instance().removeView(view);
    }
    // The next world entry starts from the select screen with no actor of the last one left.
    ActorManager::instance().clear();
    PlayerData& data = PlayerData::instance();
    // The pointer in the player data is cleared before the delete, so the data does not lead to a
    // freed actor.
    if (Actor* own = localActor(data)) {
        data.actor = nullptr;
        ActorMap::detach(own);
        delete own;
    }
}
