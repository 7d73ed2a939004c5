#include "imbrel/tools/tool.h"

#include "imbrel/tools/tooldiffuse.h"
#include "imbrel/tools/toolfx.h"
#include "imbrel/tools/toolitem.h"
#include "imbrel/tools/toollightedit.h"
#include "imbrel/tools/toolparticleedit.h"
#include "imbrel/tools/toolservices.h"
#include "tovask/terrorlog.h"

namespace {

constexpr const char* TOOL_TITLES[6] = {nullptr, "ITEM", "DIFFUSE", "PARTICLE", "LIGHT", "FX"};

}  // namespace

const char* toolTitle(int kind) {
    return kind >= 0 && kind <= 5 ? TOOL_TITLES[kind] : nullptr;
}

Tool& Tool::instance() {
    static Tool tool;
    return tool;
}

Tool::Tool() {
    close();
}

Tool::~Tool() {
    // At exit the tools' singletons and the tool window may already be gone (the program closes the
    // tool with init(0) while they live): an open dialog is dropped without its messages.
    if (dialog_) dialog_->setProcedure(nullptr);
    services_ = nullptr;
    close();
}

void Tool::close() {
    if (dialog_) {
        // The dialog hears its destruction while its tool and the services are still there.
        std::unique_ptr<Platform::ToolDialog> dialog = std::move(dialog_);
        dialog->destroy();
        if (services_) services_->detach(*dialog);
    }
    wireView_ = false;
    kind_ = 0;
}

void Tool::init(int kind) {
    if (kind < 0 || kind > 5) {
        Tovask::debugTrace("[Tool::init] tool kind fail (%d)\n", kind);
        return;
    }
    close();
    kind_ = kind;
    if (kind == 0) return;
    if (!services_) {
        Tovask::debugTrace("[Tool::init] no tool window (%d)\n", kind);
        return;
    }
    services_->setGameTitle(TOOL_TITLES[kind]);
    switch (kind) {
        case 1:
            dialog_ = ToolItem::instance().createDialog(*services_);
            break;
        case 2:
            dialog_ = ToolDiffuse::instance().createDialog(*services_);
            break;
        case 3:
            dialog_ = ToolParticleEdit::instance().createDialog(*services_);
            break;
        case 4:
            dialog_ = ToolLightEdit::instance().createDialog(*services_);
            break;
        case 5:
            dialog_ = ToolFx::instance().createDialog(*services_);
            break;
    }
}
