#pragma once
// GUPanel: a component that owns an ordered list of children, draws them in list order (the last is
// the front-most) and routes input to them. GUWindow: a top-level panel that is also an event
// handler, the base of the game's screens; a visible modal panel directly under it takes its events
// alone.
#include <cstdint>
#include <vector>

#include "vantrel/gui/vgucomponent.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vevent.h"

namespace Vantrel {

class GUPanel : public GUComponent {
public:
    GUPanel();
    GUPanel(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
            bool modal, uint32_t color);
    ~GUPanel() override;

    bool onEvent(Event* event) override;
    void draw() override;
    void updateTransform() override;
    int getActiveId() const override { return activeId_; }
    // Moves the children that asked to be raised to the end of the list, in their order.
    virtual void raiseChildren();

    // The panel owns what it is given.
    void addChild(GUComponent* child);
    void addChild(GUComponent* child, int id);
    // Take children out of the list without deleting them.
    void removeChild(GUComponent* child);
    void removeChildById(int id);
    // Take the first match out of the list and delete it.
    void deleteChild(GUComponent* child);
    void deleteChildById(int id);
    void deleteAllChildren();
    GUComponent* findChild(int id) const;
    // Fixed when the panel is made.
    bool isModal() const { return modal_ != 0; }
    // The modal panels among the children, in list order, kept as children are added, taken out and
    // raised: routing asks these few whether one is shown instead of casting every child per event.
    const std::vector<GUPanel*>& modalChildren() const { return modalChildren_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GUComponent* childAt(int index) const { return children_.at(static_cast<size_t>(index)); }
    void setActiveId(int id) { activeId_ = id; }

protected:
    std::vector<GUComponent*> children_;
    int activeId_ = -1;
    uint8_t modal_ = 0;

private:
    // After `child` left the list: its first entry here goes too (every entry when `all`).
    void forgetModal(const GUComponent* child, bool all);

    std::vector<GUPanel*> modalChildren_;
};

class GView;

class GUWindow : public GUPanel, public EventHandler {
public:
    GUWindow(const char* name, int32_t level, uint32_t mask);
    ~GUWindow() override;

    // Makes the window the screen's interface: its view covers the back buffer with an opaque black
    // clear and joins the engine's views (the screen then installs its frame callback, which calls
    // drawUi), and the Korean text entry listens to the application's events from here on.
    virtual void activate();
    bool handleEvent(Event* event) override;
    // The 2D pass: the interface's render state, the text batch opened, the window drawn, closed.
    static void drawUi(GUWindow* window);

    GUTextureList& textures() { return textures_; }
    GView* getView() const { return view_; }

private:
    GView* view_;
    GUTextureList textures_;
};

}  // namespace Vantrel
