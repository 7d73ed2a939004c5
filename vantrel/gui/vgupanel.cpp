/*
 * Keeps a tree of components: a panel owns its children, draws them from first to last and offers
 * input from last to first, so what is drawn on top is asked first. The modal list is a borrowed
 * subset of the child list in the same order, and each change to one must be carried into the
 * other. A window asks its front-most shown modal panel before anything else and falls back to the
 * ordinary routing when there is none. activeId_ carries the id of the component that took the
 * last event up through the levels.
 */
#include "vantrel/gui/vgupanel.h"

#include <algorithm>

#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"

namespace Vantrel {

namespace {

// Holds only while the mouse event types form one unbroken run between these two constants.
bool isMouseEvent(uint8_t type) {
    return type >= EVENT_MOUSE_MOVE && type <= EVENT_MOUSE_DOUBLE_CLICK;
}

}  // namespace

GUPanel::GUPanel() = default;

GUPanel::GUPanel(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                 int textureY, bool modal, uint32_t color)
    : GUComponent(texture, x, y, width, height, textureX, textureY, color), modal_(modal ? 1 : 0) {}

// Deletes what is still in the list. A child taken out with removeChild is no longer reached from
// here, so its deletion falls to whoever took it out.
GUPanel::~GUPanel() {
    for (GUComponent* c : children_) delete c;
    children_.clear();
    modalChildren_.clear();
}

// A child goes in once: duplicates are not looked for, and the destructor deletes each entry. It
// has to come from new.
void GUPanel::addChild(GUComponent* child) {
    if (!child) return;
    child->setParent(this);
    children_.push_back(child);
    // One cast when the child comes, none per event.
    auto* panel = dynamic_cast<GUPanel*>(child);
    if (panel && panel->isModal()) modalChildren_.push_back(panel);
}

// Pointers are only compared, never followed. erase returns the entry after the removed one, so
// the loop steps forward only on a mismatch.
void GUPanel::forgetModal(const GUComponent* child, bool all) {
    for (auto it = modalChildren_.begin(); it != modalChildren_.end();) {
        if (*it != child) {
            ++it;
            continue;
        }
        it = modalChildren_.erase(it);
        if (!all) return;
    }
}

void GUPanel::addChild(GUComponent* child, int id) {
    if (!child) return;
    child->setId(id);
    addChild(child);
}

void GUPanel::removeChild(GUComponent* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    forgetModal(child, true);
}

// Ids need not be unique: the first match in list order goes, which is the one furthest back. The
// modal entry is dropped first, while the iterator still points at the child.
void GUPanel::removeChildById(int id) {
    auto it =
        std::find_if(children_.begin(), children_.end(), [id](GUComponent* c) { return c->getId() == id; });
    if (it == children_.end()) return;
    forgetModal(*it, false);
    children_.erase(it);
}

// The child leaves both lists before it is deleted, so neither holds a dead pointer while its
// destructor runs. A pointer that is not in the list is ignored.
void GUPanel::deleteChild(GUComponent* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    forgetModal(child, false);
    delete child;
}

void GUPanel::deleteChildById(int id) {
    auto it =
        std::find_if(children_.begin(), children_.end(), [id](GUComponent* c) { return c->getId() == id; });
    if (it == children_.end()) return;
    GUComponent* child = *it;
    children_.erase(it);
    forgetModal(child, false);
    delete child;
}

void GUPanel::deleteAllChildren() {
    for (GUComponent* child : children_) delete child;
    children_.clear();
    modalChildren_.clear();
}

GUComponent* GUPanel::findChild(int id) const {
    for (GUComponent* c : children_)
        if (c->getId() == id) return c;
    return nullptr;
}

bool GUPanel::onEvent(Event* event) {
    if (!isVisible()) return false;
    const uint8_t type = event->type;
    if (type == EVENT_KEY_DOWN || type == EVENT_KEY_UP) {
        // Children may add or remove children while they handle the event: walk by index.
        for (size_t i = children_.size(); i-- > 0;) {
            // A handler may have shortened the list. If the child at index 4 of 5 removes three,
            // indices 3 and 2 are skipped and the walk goes on at 1.
            if (i >= children_.size()) continue;
            GUComponent* c = children_[i];
            if (!c->isVisible()) continue;
            if (c->onEvent(event)) {
                // The child is read again after its handler returns, so one that returns true must
                // still exist.
                activeId_ = c->getActiveId();
                return true;
            }
        }
        activeId_ = -1;
        return false;
    }
    if (isMouseEvent(type)) {
        const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
        activeId_ = -1;
        bool taken = false;
        for (size_t i = children_.size(); i-- > 0;) {
            if (i >= children_.size()) continue;
            GUComponent* c = children_[i];
            if (!c->isVisible() || !c->hitTest(x, y)) continue;
            if (c->onEvent(event)) {
                // A move goes on to the other children under the pointer too, and the front-most
                // taker gives the id. Any other mouse event stops at its first taker.
                if (!taken) activeId_ = c->getActiveId();
                taken = true;
                if (type != EVENT_MOUSE_MOVE) return true;
            }
        }
        // A press on the panel's bare area counts as taken with an id of -1, so a parent panel
        // does not pass it to what lies behind.
        return hitTest(x, y);
    }
    activeId_ = -1;
    return false;
}

void GUPanel::draw() {
    GUComponent::draw();
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->isVisible()) children_[i]->draw();
}

void GUPanel::updateTransform() {
    GUComponent::updateTransform();
    for (GUComponent* c : children_) c->updateTransform();
}

// A stable split: A B C D with B and D marked becomes A C B D. The marks are cleared, so the next
// call moves nothing unless a child asks again.
void GUPanel::raiseChildren() {
    std::vector<GUComponent*> stay, raised;
    for (GUComponent* c : children_) (c->getRaise() ? raised : stay).push_back(c);
    for (GUComponent* c : raised) {
        c->setRaise(false);
        stay.push_back(c);
    }
    children_.swap(stay);
    if (modalChildren_.empty()) return;
    // The modal list follows the new order, so the front-most shown one is still found first.
    std::vector<GUPanel*> modal;
    for (GUComponent* c : children_)
        for (GUPanel* p : modalChildren_)
            if (p == c) {
                modal.push_back(p);
                break;
            }
    modalChildren_.swap(modal);
}

// ---- GUWindow

namespace {
void noReset(void*) {}
}  // namespace

GUWindow::GUWindow(const char* name, int32_t level, uint32_t mask)
    : EventHandler(name, level, mask), view_(new GView()) {}

// The view leaves the engine before it is deleted. The children go later, in the base destructor.
GUWindow::~GUWindow() {
    Engine::instance().removeView(view_);
    textures_.releaseAll();
    delete view_;
}

void GUWindow::activate() {
    view_->setViewport(0, 0, static_cast<uint32_t>(guiScreenWidth()),
                       static_cast<uint32_t>(guiScreenHeight()));
    view_->setClearColor(0, 0, 0, 255);
    Engine::instance().addView(view_);
    view_->setCallback(GView::ON_RESET, noReset, this);
    // Clears the slots from ON_CULLED to ON_OVERLAY, so a screen must install a callback in that
    // range after this call, not before.
    for (int slot = GView::ON_CULLED; slot <= GView::ON_OVERLAY; ++slot)
        view_->setCallback(static_cast<GView::CallbackSlot>(slot), nullptr, this);
    ImeInput::instance().attach(Application::instance().eventManager());
    Application::instance().setTextInputListener(ImeInput::instance().windowListener());
}

bool GUWindow::handleEvent(Event* event) {
    const std::vector<GUPanel*>& modal = modalChildren();
    for (size_t i = modal.size(); i-- > 0;) {
        GUPanel* panel = modal[i];
        if (panel->getParent() != this || !panel->isVisible()) continue;
        if (!panel->onEvent(event)) return false;
        activeId_ = panel->getActiveId();
        // A modal panel can take an event on its bare area with an id of -1; the window then
        // reports it as not handled. In either case the controls behind the panel are not asked.
        return activeId_ != -1;
    }
    return GUPanel::onEvent(event);
}

void GUWindow::drawUi(GUWindow* window) {
    if (!window) return;
    guiPrepare2DState();
    FontManager& fonts = FontManager::instance();
    fonts.begin();
    window->draw();
    fonts.end();
}

}  // namespace Vantrel
