#pragma once
// The particle editor (dialog 122): picks a listed particle script or a new one from the template,
// edits every emitter and sprite value while a preview emitter runs where the local player stands,
// saves the script and exports every script into the game's emitter file (toolparticlefile.h).
//
// The preview reads its place through a position the editor owns, copied from the local player's
// actor once a frame (the services' frame step): a job change replaces that actor, and the next
// frame follows the new one. Without a player's actor, or without a texture, no preview runs.
#include <functional>
#include <memory>
#include <vector>

#include "imbrel/tools/toolparticlefile.h"
#include "platform/tooldialog/tooldialog.h"
#include "vantrel/scene/vmath.h"

class ToolServices;

namespace Vantrel {
class ParticleEmitter;
}

class ToolParticleEdit : public ToolParticleFile {
public:
    enum : int {
        DIALOG = 122,
        SCRIPT_BOX = 1174,
        NEW_SCRIPT = 1186,
        DELETE_SCRIPT = 1184,
        COMMENT = 1208,
        CANCEL_SCRIPT = 1195,
        SAVE_SCRIPT = 1193,
        SAVE_BINARY = 1194,
        TEXTURE = 1227,
        MAX_SIZE = 1159,
        MIN_SIZE = 1161,
        DRAW_EMIT = 1188,
        BLEND_ONE = 1320,
        PARTICLE_BOX = 1173,
        NEW_PARTICLE = 1182,
        DELETE_PARTICLE = 1181,
        DRAW_ONLY = 1187,
        INIT_DELAY = 1163,
        WAIT_TIME = 1164,
        PLAY_TIME = 1165,
        START_SIZE = 1166,
        ALPHA_CHANGE = 1167,
        START_ALPHA = 1203,
        START_RED = 1221,
        START_GREEN = 1222,
        START_BLUE = 1223,
        START_X = 1214,
        START_Y = 1213,
        START_Z = 1212,
        SIZE_CHANGE = 1183,
        RED_CHANGE = 1224,
        GREEN_CHANGE = 1225,
        BLUE_CHANGE = 1226,
        MOVE_X = 1217,
        MOVE_Y = 1216,
        MOVE_Z = 1215,
        ACCELERATION = 1185,
        INIT_LABEL = 1209,
    };
    static constexpr const char* DEFAULT_SAMPLE = "^^ default sample ^^";

    // Where the local player's actor stands now; false without one.
    using PlayerPosition = std::function<bool(Vantrel::Vec3&)>;

    static ToolParticleEdit& instance();
    virtual ~ToolParticleEdit() = default;

    // Builds dialog 122, attaches it and sends it TOOL_INIT.
    std::unique_ptr<Platform::ToolDialog> createDialog(ToolServices& services);
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);
    // Null: the game's (PlayerData's actor, read afresh each time).
    void setPlayerPosition(PlayerPosition reader);

    // Copies the player's place into the preview's position (the frame step).
    void followPlayer();
    // Rebuilds the preview from the whole edited emitter (a single drawn sprite is put back first).
    void startPreview();
    void stopPreview();
    void showParticle(uint32_t index);

    Platform::ToolDialog* dialog() const { return dialog_; }
    Vantrel::ParticleEmitter* preview() const { return preview_.get(); }
    const Vantrel::Vec3& previewPosition() const { return previewPosition_; }
    // Only the shown sprite is drawn ("Draw only").
    bool drawingOne() const { return !savedRecords_.empty(); }

    uint32_t selectedScript_ = 0;
    uint32_t selectedParticle_ = 0;
    // The whole sprite array while only one sprite is drawn (that one is current_'s only sprite).
    std::vector<Vantrel::ParticleDescription> savedRecords_;

private:
    ToolParticleEdit();
    void opening(Platform::ToolDialog& dialog);
    void closing();
    void command(const Platform::ToolMessage& message);
    // The preview of current_ as it is now, at the player; none (with a log line) without a texture.
    void createPreview();
    // A single drawn sprite goes back into the whole array.
    void restoreSaved();
    // The preview again after a change, staying with a single drawn sprite.
    void rebuildPreview();
    void enableEmitterControls(bool on);
    void enable(std::initializer_list<int> ids, bool on);
    void fillScriptBox();
    void fillParticleBox();
    Vantrel::ParticleDescription& particle();
    void selectScript();
    void newScript();
    void cancelScript();
    void newParticle();
    void deleteParticle();
    void drawOnly();
    void drawEmit();
    void chooseTexture();
    void editSize(int id);
    void editParticleValue(int id);

    Platform::ToolDialog* dialog_ = nullptr;
    ToolServices* services_ = nullptr;
    std::unique_ptr<Vantrel::ParticleEmitter> preview_;
    Vantrel::Vec3 previewPosition_;
    PlayerPosition playerPosition_;
};
