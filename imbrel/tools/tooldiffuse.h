#pragma once
// The diffuse tool (dialog 115): a colour from the chooser, the dispatcher's wire-view flag, and the
// save of the light maps of the terrain blocks around the player, on request or, after a question,
// when the dialog closes.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/tooldialog/tooldialog.h"

class Terrain;
class ToolServices;

// The blocks the save walks: the centre block's indices and the inner 3 x 3 by indices. The game's
// is the terrain manager's; the tests give their own.
class DiffuseBlocks {
public:
    virtual ~DiffuseBlocks() = default;
    virtual bool centre(int& bx, int& bz) = 0;
    virtual Terrain* block(int bx, int bz) = 0;
    static DiffuseBlocks& game();
};

class ToolDiffuse {
public:
    enum : int {
        DIALOG = 115,
        CHOOSE = 1036,
        RED = 1039,
        GREEN = 1040,
        BLUE = 1041,
        WIRE_VIEW = 1318,
        SAVE = 1042,
    };

    static ToolDiffuse& instance();
    virtual ~ToolDiffuse() = default;

    // Builds dialog 115, attaches it and sends it TOOL_INIT.
    std::unique_ptr<Platform::ToolDialog> createDialog(ToolServices& services);
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);
    // Saves the light maps of the inner 3 x 3 blocks, in row order, skipping empty places.
    void saveLightMaps();
    void setBlocks(DiffuseBlocks* blocks) { blocks_ = blocks; }

    // Blue, green, red, alpha.
    std::array<uint8_t, 4> colour_{0, 0, 0, 255};
    std::array<uint32_t, 16> custom_{};

private:
    ToolDiffuse() = default;
    void showColour();

    Platform::ToolDialog* dialog_ = nullptr;
    ToolServices* services_ = nullptr;
    DiffuseBlocks* blocks_ = nullptr;
};
