#pragma once
// The FX view (dialog 131) with its vertex editor (dialog 133) and its file-name prompt (dialog 134):
// the overlay meshes of one layer (Fx1 to Fx6) in the block where the player stands, the five nearest
// listed by distance; the chosen one's animation values and vertices shown, edited and written back
// into the mesh, marked red, and written out as a text file tool/fx/<name> (nothing reads it).
//
// The tool edits the centre block's meshes in place and keeps links to them (the chosen meshes, the
// colours kept by the red mark). It listens to the terrain window: before the window changes, the
// mark goes back into its mesh and the tool forgets every link, so none outlives its block.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/world/terrainmanager.h"
#include "platform/tooldialog/tooldialog.h"
#include "vantrel/scene/vmath.h"

class ToolServices;

// What the FX view reads of the world: the terrain window whose centre block it edits and where the
// local player stands. The game's is the program's terrain manager and player; the tests give theirs.
class FxViewWorld {
public:
    virtual ~FxViewWorld() = default;
    virtual TerrainManager* terrain() = 0;
    // False when there is no local player.
    virtual bool playerPosition(Vantrel::Vec3& out) = 0;
    static FxViewWorld& game();
};

class ToolFxVertexEdit {
public:
    enum : int {
        DIALOG = 133,
        X = 1333,
        Y = 1334,
        Z = 1335,
        RED = 1336,
        GREEN = 1337,
        BLUE = 1338,
        ALPHA = 1339,
        OK = 1340,
        CANCEL = 1341,
    };

    static ToolFxVertexEdit& instance();
    virtual ~ToolFxVertexEdit() = default;

    // Dialog 133, hidden; owned here until destroyDialog.
    void createDialog(ToolServices& services);
    void destroyDialog();
    Platform::ToolDialog* dialog() const { return dialog_.get(); }
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);

    // Shows the vertex of list row `row`: its position and, when `colour` is set, its colour bytes
    // (blue, green, red, alpha). The values are copied: the editor holds no link into the mesh, and
    // its OK writes only the list row.
    void open(const float* position, const uint8_t* colour, int row);
    // Hides the dialog and forgets the vertex (the FX view's own dialog is enabled again).
    void close();
    bool isOpen() const { return dialog_ && dialog_->shown(); }
    int row() const { return row_; }

private:
    ToolFxVertexEdit() = default;
    void accept();

    std::unique_ptr<Platform::ToolDialog> dialog_;
    ToolServices* services_ = nullptr;
    int row_ = -1;
    bool colour_ = false;
};

class ToolFxLogName {
public:
    enum : int {
        DIALOG = 134,
        NAME = 1342,
        SAVE = 1343,
    };

    static ToolFxLogName& instance();
    virtual ~ToolFxLogName() = default;

    void createDialog(ToolServices& services);
    void destroyDialog();
    Platform::ToolDialog* dialog() const { return dialog_.get(); }
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);

    // Shows the prompt with an empty name and disables the FX view's dialog.
    void open();
    void close();
    bool isOpen() const { return dialog_ && dialog_->shown(); }

private:
    ToolFxLogName() = default;
    void save();

    std::unique_ptr<Platform::ToolDialog> dialog_;
    ToolServices* services_ = nullptr;
};

class ToolFx : public TerrainWindowListener {
public:
    enum : int {
        DIALOG = 131,
        KIND = 1321,
        SEARCH = 1322,
        NEAR_TARGET = 1323,
        SAVE_TEXT = 1324,
        RED_MARK = 1325,
        AZIMUTH_MARK = 1326,
        APPLY = 1327,
        CHOOSE = 1328,
        CENTRE_X = 1330,
        CENTRE_Y = 1331,
        CENTRE_Z = 1332,
        UV_SPEED = 1333,
        SWING_SPEED = 1334,
        SWING_LIMIT = 1335,
        SWING_TYPE = 1336,
        SWING_X = 1337,
        SWING_Y = 1338,
        SWING_Z = 1339,
        SWING_ALPHA = 1340,
        RENDER_TYPE = 1341,
        VERTEX_LIST = 1400,
    };
    // The list's columns after "No": x, y, z, blue, green, red, alpha.
    static constexpr int LIST_COLUMNS = 8;

    static ToolFx& instance();
    ~ToolFx() override;

    // Builds dialog 131 (and the hidden 133 and 134), attaches it and sends it TOOL_INIT.
    std::unique_ptr<Platform::ToolDialog> createDialog(ToolServices& services);
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);
    // Null: the game's.
    void setWorld(FxViewWorld* world) { world_ = world; }
    // Where tool/fx/<name> goes (the working folder in the game); empty: nowhere, every save fails.
    void setFileRoot(std::string root) { fileRoot_ = std::move(root); }
    const std::string& fileRoot() const { return fileRoot_; }

    // " 검색 초기화 ", "선택 ", " 적용 " and the red mark, as the dialog's buttons run them.
    void search();
    void choose();
    void apply();
    void markRed(bool on);
    // Puts the red mark back into its mesh, then empties the target list and forgets the kind, the
    // chosen meshes and the kept colours; the vertex editor closes.
    void reset();
    // The terrain window is about to change: the mark goes back and the tool resets.
    void windowChanging() override;
    // Writes tool/fx/<name> from the boxes and the list; false with a notice when it cannot.
    bool writeTextFile(const std::string& name);

    // The vertex editor's OK: one list row's texts.
    void setRow(int row, const std::array<std::string, LIST_COLUMNS - 1>& cells);

    Platform::ToolDialog* dialog() const { return dialog_; }
    int kind() const { return kind_; }
    // The chosen mesh of a kind (1 to 6), null when none.
    void* chosen(int kind) const { return kind >= 1 && kind <= 6 ? chosen_[kind - 1] : nullptr; }
    bool hasMark() const { return mark_.mesh != nullptr; }

private:
    // The colours the red mark keeps, with the mesh they belong to: they go back only into it.
    struct Mark {
        int kind = 0;
        void* mesh = nullptr;
        std::vector<uint32_t> colours;
    };

    ToolFx() = default;
    FxViewWorld& world() { return world_ ? *world_ : FxViewWorld::game(); }
    void notice(const char* captionUtf8, const std::string& textCp949);
    template <int N>
    void searchLayer();
    template <int N>
    void show(FxMesh<N>& mesh);
    template <int N>
    void applyTo(FxMesh<N>& mesh);
    template <int N>
    void keepAndRed(FxMesh<N>& mesh);
    void restoreMark();
    void vertexDoubleClicked(int row);

    Platform::ToolDialog* dialog_ = nullptr;
    ToolServices* services_ = nullptr;
    ToolFxVertexEdit* vertexEditor_ = nullptr;
    ToolFxLogName* namePrompt_ = nullptr;
    FxViewWorld* world_ = nullptr;
    std::string fileRoot_;
    int kind_ = 0;
    std::array<void*, 6> chosen_{};
    Mark mark_;
};
