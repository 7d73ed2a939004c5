/*
 * Runs the diffuse dialog: its messages all arrive in one procedure, which keeps the chosen
 * colour, shows it in three read-only boxes and starts the light-map save. The dialog itself
 * belongs to the caller of createDialog; the tool holds a plain pointer to it that is valid from
 * TOOL_INIT to TOOL_DESTROY. The save reaches the terrain through DiffuseBlocks, so the source of
 * the blocks can be exchanged.
 */
#include "imbrel/tools/tooldiffuse.h"

#include <string>

#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolservices.h"
#include "imbrel/world/terrain.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/tileterrain.h"
#include "platform/pcodepage.h"

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;

namespace {

class GameDiffuseBlocks : public DiffuseBlocks {
public:
    bool centre(int& bx, int& bz) override {
        // Slot 12 is the middle of the manager's 5 x 5 window: 5 * (0 + 2) + (0 + 2). When it is
        // empty there is no centre, and the save does nothing.
        Terrain* c = TerrainManager::instance().slot(12);
        if (!c) return false;
        bx = c->blockX();
        bz = c->blockZ();
        return true;
    }
    Terrain* block(int bx, int bz) override { return TerrainManager::instance().getBlock(bx, bz); }
};

}  // namespace

DiffuseBlocks& DiffuseBlocks::game() {
    static GameDiffuseBlocks blocks;
    return blocks;
}

ToolDiffuse& ToolDiffuse::instance() {
    static ToolDiffuse tool;
    return tool;
}

std::unique_ptr<ToolDialog> ToolDiffuse::createDialog(ToolServices& services) {
    services_ = &services;
    auto d = std::make_unique<ToolDialog>(DIALOG, "DIFFUSE");
    d->add(CHOOSE, ControlKind::BUTTON, Platform::utf8ToCp949("색 선택"));
    struct Box {
        int id;
        const char* label;
    };
    for (const Box& b : {Box{RED, "red"}, Box{GREEN, "green"}, Box{BLUE, "blue"}}) {
        // Labels take the negated id of their box (-1039 for red), so that setText by the box's id
        // cannot land on the label.
        d->add(-b.id, ControlKind::LABEL, b.label);
        Platform::ToolControl& e = d->add(b.id, ControlKind::EDIT);
        e.sameRow = true;
        e.readOnly = true;
        e.numbers = true;
    }
    d->add(WIRE_VIEW, ControlKind::CHECK_BOX, "Wire View");
    d->add(SAVE, ControlKind::BUTTON, "save");
    // Must come after the controls are added: the TOOL_INIT it sends runs showColour, which writes
    // into the three boxes.
    services.start(*d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
    return d;
}

void ToolDiffuse::showColour() {
    // The colour chooser can answer after the dialog was destroyed, when there are no boxes to
    // fill.
    if (!dialog_) return;
    dialog_->setText(RED, std::to_string(colour_[2]));
    dialog_->setText(GREEN, std::to_string(colour_[1]));
    dialog_->setText(BLUE, std::to_string(colour_[0]));
}

void ToolDiffuse::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            dialog_ = &dialog;
            custom_[0] = 0;
            colour_ = {0, 0, 0, 255};
            showColour();
            return;
        case Platform::TOOL_DESTROY:
            // Tool::close destroys the dialog before detaching it, so the services can still ask
            // here. At program exit Tool's destructor removes the procedure first, and the
            // question is not asked.
            if (services_ && services_->askOkCancel(Platform::utf8ToCp949("저장하시겠습니까?").c_str()))
                saveLightMaps();
            dialog_ = nullptr;
            return;
        case Platform::TOOL_CLOSE:
            // The title bar's close is the dispatcher's close: the save question, then no tool.
            Tool::instance().init(0);
            return;
        case Platform::TOOL_COMMAND:
            break;
        default:
            return;
    }
    if (m.code != Platform::BUTTON_CLICKED) return;
    switch (m.id) {
        case CHOOSE:
            if (!services_) return;
            // The chooser answers after the frame it was closed in; the dialog may be gone by then.
            services_->chooseColour({colour_[2], colour_[1], colour_[0]}, &custom_,
                                    [this](bool chosen, const std::array<uint8_t, 3>& rgb) {
                                        if (!chosen) return;
                                        // Packs red into the lowest byte: 255, 128, 0 becomes 255
                                        // + 128 * 256 = 33023. The chooser is given this array
                                        // again next time.
                                        custom_[0] =
                                            static_cast<uint32_t>(rgb[0]) | (rgb[1] << 8) | (rgb[2] << 16);
                                        colour_[2] = rgb[0];
                                        colour_[1] = rgb[1];
                                        colour_[0] = rgb[2];
                                        showColour();
                                    });
            return;
        case WIRE_VIEW:
            Tool::instance().wireView_ = dialog.checked(WIRE_VIEW);
            return;
        case SAVE:
            saveLightMaps();
            return;
        default:
            return;
    }
}

void ToolDiffuse::saveLightMaps() {
    DiffuseBlocks& blocks = blocks_ ? *blocks_ : DiffuseBlocks::game();
    int cx = 0, cz = 0;
    if (!blocks.centre(cx, cz)) return;
    // Slot order of the manager's window (5 (dx + 2) + (dz + 2)): 6-8, 11-13, 16-18.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dz = -1; dz <= 1; ++dz) {
            // With the centre at (10, 20) this visits x 9 to 11 and z 19 to 21; a place without a
            // loaded block returns null.
            if (Terrain* t = blocks.block(cx + dx, cz + dz)) t->tile().saveLightMap();
        }
    }
}
