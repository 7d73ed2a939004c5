#include "imbrel/screen/mainscreen.h"

#include "vantrel/gui/vgudraw.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"

MainWindow::MainWindow(MainHandler& handler)
    : Vantrel::GUWindow("MainWindow", 1000, EVENT_MASK), handler_(handler) {}

void MainWindow::create() {
    activate();
    setRect(0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight());
    handler_.setupScene(getView());
}

void MainWindow::teardown() {
    Vantrel::GView* view = getView();
    if (view == nullptr) return;
    for (auto slot : {Vantrel::GView::ON_CULLED, Vantrel::GView::ON_DRAW_FIRST,
                      Vantrel::GView::ON_DRAW_SECOND, Vantrel::GView::ON_DRAW_AFTER}) {
        view->setCallback(slot, nullptr, nullptr);
    }
    Vantrel::Engine::instance().removeView(view);
}
