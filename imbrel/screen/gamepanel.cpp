/*
 * Gives game windows shared event rules and the side windows their slide. onEvent lets the toolkit
 * route first, then turns the outcome into a call to onEscape, onControl or onHover, which derived
 * windows override. A SideWindow moves one step per draw, so its speed follows the frame rate, and
 * setOpen only sets the direction.
 */
#include "imbrel/screen/gamepanel.h"

#include "imbrel/character/texturecaches.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/screenservices.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::Event;

GamePanel::GamePanel(Platform::GfxTexture* atlas, int x, int y, int width, int height, int atlasX, int atlasY,
                     bool modal)
    : Vantrel::GUPanel(atlas, x, y, width, height, atlasX, atlasY, modal, 0xFFFFFFFFu) {}

const UiTexEntry* GamePanel::uiEntry(int32_t uiTextureId) {
    return UITexCollector::instance().lookUp(uiTextureId);
}

Platform::GfxTexture* GamePanel::uiAtlas(int32_t uiTextureId) {
    const UiTexEntry* entry = uiEntry(uiTextureId);
    return entry ? TextureManager::deviceTexture(entry->texture) : nullptr;
}

int GamePanel::centerX(int width) {
    return (Vantrel::guiScreenWidth() - width) / 2;
}

int GamePanel::centerY(int height) {
    return (Vantrel::guiScreenHeight() - height) / 2;
}

void GamePanel::playOpenCloseSound() {
    ScreenServices::current().playSound(SOUND_WINDOW_OPEN_CLOSE);
}

bool GamePanel::onEvent(Event* event) {
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    const bool escape =
        closesOnEscape() && event->type == Vantrel::EVENT_KEY_UP && event->args[0] == KEY_ESCAPE;
    const uint8_t activation = menuBarWindow_ ? static_cast<uint8_t>(Vantrel::EVENT_MOUSE_UP) : activation_;
    const bool press = taken && event->type == activation && event->args[2] == 1;
    // Checked before Esc or a button acts, so a guarded window does nothing but show the notice;
    // false is returned even though the toolkit may have taken the event.
    if ((escape || press) && (menuBarWindow_ || revivalGuard_) &&
        ScreenServices::current().waitingForRevival()) {
        ScreenServices::current().showNotice(NOTICE_WAITING_FOR_REVIVAL);
        return false;
    }
    if (escape) {
        onEscape();
        return true;
    }
    // press already implies taken, so the result is true whatever onControl returns; the call is
    // there for its effect.
    if (press) return (getActiveId() != -1 && onControl(getActiveId())) || taken;
    if (event->type == Vantrel::EVENT_MOUSE_MOVE) onHover(getActiveId());
    return taken;
}

SideWindow::SideWindow() : SideWindow(Vantrel::guiScreenWidth() + WIDTH, 0, WIDTH, HEIGHT, false) {}

SideWindow::SideWindow(int x, int y, int width, int height, bool modal)
    : GamePanel(nullptr, x, y, width, height, 0, 0, modal) {}

void SideWindow::setOpen(bool open) {
    // Closing leaves the window visible: slideStep hides it once it reaches the edge.
    if (open) setVisible(true);
    open_ = open;
}

void SideWindow::slideStep() {
    const int screenWidth = Vantrel::guiScreenWidth();
    // On a screen 1024 wide the default window starts at 1342 and rests at 706: 25 steps of 25
    // reach 717, then the last 11 pixels snap.
    if (open_) {
        const int rest = screenWidth - restOffset_;
        if (x_ <= rest) return;
        const int past = x_ - rest;
        // Far out (or, for a window narrower than its rest offset, not out at all) it moves a whole
        // step; the last few pixels snap so the window never overshoots its resting place.
        if (past > step_ - 1 || past < 1)
            x_ -= step_;
        else
            x_ = rest;
    } else {
        x_ += step_;
        if (x_ >= screenWidth) setVisible(false);
    }
    updateTransform();
}

void SideWindow::draw() {
    slideStep();
    // slideStep may just have hidden the window.
    if (isVisible()) Vantrel::GUPanel::draw();
}
