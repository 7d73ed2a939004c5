/*
 * Finds the overlay meshes nearest the player, shows one of them as text in a dialog and writes
 * the edited text back into the mesh. search() sets kind_, choose() fills chosen_ for that kind,
 * and the apply, red mark and vertex steps do nothing useful until both are set. The dialog's
 * texts are the working copy: the vertex editor changes only a list row, apply() turns texts into
 * mesh values, and the saved file is built from the texts. Meshes are kept as void* with a kind
 * number, and withFxKind() brings the template type back. These pointers lead into the terrain's
 * own meshes, so reset() must restore the marked colours and drop them before the terrain window
 * changes.
 */
#include "imbrel/tools/toolfx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolservices.h"
#include "platform/pcodepage.h"
#include "tovask/terrorlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vtoolfile.h"

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;

namespace {

// The source used when setWorld() was given none. It looks up the terrain and the player at each
// call and keeps no pointer of its own between calls.
class GameFxViewWorld : public FxViewWorld {
public:
    TerrainManager* terrain() override { return &TerrainManager::instance(); }
    // With no local actor the result is false and out keeps whatever it held, so a caller must
    // test the result before reading out.
    bool playerPosition(Vantrel::Vec3& out) override {
        const Actor* actor = localActor(ActorWorld::current().playerData());
        if (!actor) return false;
        out = actor->getPosition();
        return true;
    }
};

// Box texts are read as the dialog's 30-character buffers held them.
constexpr size_t FX_BOX_CHARACTERS = 30;
// Used twice for the log name: as the edit control's limit and again as a cut in save().
constexpr size_t FX_NAME_CHARACTERS = 126;
// The 48-dash rule that separates the heading, the values and the vertex rows in the text file.
const std::string FX_DASHES(48, '-');

// Returns the raw text and not a number, so the text file shows what was typed even where apply()
// would read 0. The cut counts bytes, not letters.
std::string fxBoxText(const ToolDialog& dialog, int id) {
    std::string t = dialog.text(id);
    if (t.size() > FX_BOX_CHARACTERS) t.resize(FX_BOX_CHARACTERS);
    return t;
}

// A box's or cell's text converted as a number, as the dialog's 30-character buffers held it
// (nothing numeric reads 0).
double fxNumber(const std::string& text) {
    // The cut comes before the conversion, so digits past the 30th byte have no effect on the
    // value.
    const std::string t = text.size() > FX_BOX_CHARACTERS ? text.substr(0, FX_BOX_CHARACTERS) : text;
    // strtod stops at the first character that does not fit: "12abc" reads 12, while "abc" and an
    // empty box read 0.
    const double v = std::strtod(t.c_str(), nullptr);
    // strtod also accepts "inf" and "nan", and overflows to infinity on a text like "1e999"; all
    // of these become 0 here, so fxInt() never compares or converts a NaN.
    return std::isfinite(v) ? v : 0.0;
}

// Integers cut toward zero, kept within int (a huge text is no undefined conversion).
int fxInt(const std::string& text) {
    // "3.9" gives 3 and "-3.9" gives -3. The range tests below must run before the cast; "1e12"
    // comes out as 2147483647.
    const double v = std::trunc(fxNumber(text));
    if (v >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int, so the lowest int cannot
    // be spelled as one negated int literal.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

float fxFloat(const std::string& text) {
    return static_cast<float>(fxNumber(text));
}

// The colour bytes of a vertex: blue, green, red, alpha as the file stores them.
uint32_t fxPackColour(const uint8_t bgra[4]) {
    // Each byte is widened before the shift, since a uint8_t would otherwise be promoted to a
    // signed int and bit 31 would be its sign. Bytes 48, 32, 16, 255 give 0xFF102030; show() and
    // vertexDoubleClicked() take the value apart in the same order.
    return static_cast<uint32_t>(bgra[0]) | (static_cast<uint32_t>(bgra[1]) << 8) |
           (static_cast<uint32_t>(bgra[2]) << 16) | (static_cast<uint32_t>(bgra[3]) << 24);
}

// Layers 1 to 5 carry a vertex colour and layer 6 does not. Used in `if constexpr`, it keeps the
// colour code out of the Fx6 instantiations altogether.
template <int N>
constexpr bool HAS_COLOURS = N <= 5;

// Runs f with the kind as a compile-time layer number; false for a kind outside 1 to 6.
template <typename F>
bool withFxKind(int kind, F&& f) {
    // The argument's type carries the number, so a generic lambda reads it back with
    // decltype(n)::value and can cast a void* to FxMesh<N>. f is instantiated for all six layers
    // whatever kind is at run time, so code that suits only some layers must sit behind `if
    // constexpr`.
    switch (kind) {
        case 1:
            f(std::integral_constant<int, 1>{});
            return true;
        case 2:
            f(std::integral_constant<int, 2>{});
            return true;
        case 3:
            f(std::integral_constant<int, 3>{});
            return true;
        case 4:
            f(std::integral_constant<int, 4>{});
            return true;
        case 5:
            f(std::integral_constant<int, 5>{});
            return true;
        case 6:
            f(std::integral_constant<int, 6>{});
            return true;
        default:
            return false;
    }
}

// The two small dialogs: attached hidden (their TOOL_INIT hides them), dropped with their messages.
void fxDrop(std::unique_ptr<ToolDialog>& dialog, ToolServices* services) {
    // A null pointer returns at once, which lets createDialog() call this before any dialog was
    // made.
    if (!dialog) return;
    // The member is emptied before destroy() runs, so a method reached during it that tests
    // dialog_ finds null. The local pointer keeps the object alive until detach() has used it.
    std::unique_ptr<ToolDialog> d = std::move(dialog);
    d->destroy();
    if (services) services->detach(*d);
}

// A small dialog shown over the FX view holds it disabled until it hides again.
void fxShowOver(ToolDialog& d, bool shown) {
    // Showing and disabling are tied together here, so each show needs its matching hide or the FX
    // view stays disabled. Both close() methods test shown() first, so hiding a dialog that is
    // already hidden does not enable the view a second time.
    d.show(shown);
    if (ToolDialog* owner = ToolFx::instance().dialog()) owner->enable(!shown);
}

// The midpoint on each axis: a box from 2 to 6 has its centre at 4. Search distances and the
// centre boxes both use this point.
void fxBoxCentre(const Vantrel::GBoundingBox& box, Vantrel::Vec3& out) {
    out.set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
}

}  // namespace

// The object is built at the first call and lives until the program ends, so the reference may be
// kept.
FxViewWorld& FxViewWorld::game() {
    static GameFxViewWorld world;
    return world;
}

// ---- the vertex editor

ToolFxVertexEdit& ToolFxVertexEdit::instance() {
    static ToolFxVertexEdit editor;
    return editor;
}

// A second call drops the earlier dialog first. The services pointer is kept, not owned, because
// fxDrop() needs it later to detach the dialog.
void ToolFxVertexEdit::createDialog(ToolServices& services) {
    destroyDialog();
    services_ = &services;
    dialog_ = std::make_unique<ToolDialog>(DIALOG, "Vertex");
    ToolDialog& d = *dialog_;
    d.add(-DIALOG, ControlKind::GROUP_BOX, "Vertex");
    for (int id : {X, Y, Z}) {
        Platform::ToolControl& e = d.add(id, ControlKind::EDIT);
        // X opens a new row, and Y and Z continue it.
        e.sameRow = id != X;
        e.width = 90;
    }
    d.add(-DIALOG - 1, ControlKind::GROUP_BOX, "Color");
    struct Box {
        int id;
        const char* label;
    };
    bool first = true;
    for (const Box& b : {Box{RED, "red"}, Box{GREEN, "greeen"}, Box{BLUE, "blue"}, Box{ALPHA, "alpha"}}) {
        // A label takes the negated id of its edit box, which keeps the two ids distinct within
        // the dialog.
        Platform::ToolControl& label = d.add(-b.id, ControlKind::LABEL, b.label);
        label.sameRow = !first;
        first = false;
        Platform::ToolControl& e = d.add(b.id, ControlKind::EDIT);
        e.sameRow = true;
        e.width = 40;
        e.numbers = true;
    }
    d.add(OK, ControlKind::BUTTON, "OK").width = 80;
    Platform::ToolControl& cancel = d.add(CANCEL, ControlKind::BUTTON, "Cancel");
    cancel.width = 80;
    cancel.sameRow = true;
    // The handler captures this, which stays valid because the editor is a function-local static
    // and not a passing object.
    services.start(d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
}

void ToolFxVertexEdit::destroyDialog() {
    // With the row forgotten, nothing left over from the old dialog can name a list row.
    row_ = -1;
    fxDrop(dialog_, services_);
}

void ToolFxVertexEdit::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            dialog.show(false);
            return;
        case Platform::TOOL_CLOSE:
            close();
            return;
        case Platform::TOOL_COMMAND:
            // Other notifications of the same controls, such as a change of text in a box, arrive
            // as commands too and are dropped here.
            if (m.code != Platform::BUTTON_CLICKED) return;
            if (m.id == OK) accept();
            if (m.id == CANCEL) close();
            return;
        default:
            return;
    }
}

// The values come from the mesh and not from the list, so an edit that was accepted but not yet
// applied is not what the boxes show. Without a dialog or a position nothing changes, not even the
// remembered row.
void ToolFxVertexEdit::open(const float* position, const uint8_t* colour, int row) {
    if (!dialog_ || !position) return;
    row_ = row;
    // Remembered for accept(), which has no other way to tell an Fx6 vertex from one with colours.
    colour_ = colour != nullptr;
    fxShowOver(*dialog_, true);
    dialog_->setText(X, Tovask::formatString("%.4f", static_cast<double>(position[0])));
    dialog_->setText(Y, Tovask::formatString("%.4f", static_cast<double>(position[1])));
    dialog_->setText(Z, Tovask::formatString("%.4f", static_cast<double>(position[2])));
    // Emptied first so that a vertex without colours does not show those of the vertex opened
    // before it.
    for (int id : {RED, GREEN, BLUE, ALPHA}) dialog_->setText(id, "");
    if (colour) {
        // The bytes are ordered blue, green, red, alpha, so red is index 2 and blue index 0, while
        // the boxes run red, green, blue, alpha.
        dialog_->setText(RED, Tovask::formatString("%d", colour[2]));
        dialog_->setText(GREEN, Tovask::formatString("%d", colour[1]));
        dialog_->setText(BLUE, Tovask::formatString("%d", colour[0]));
        dialog_->setText(ALPHA, Tovask::formatString("%d", colour[3]));
    }
}

// Safe to repeat: the row is cleared each time, but the FX view is enabled again only if the
// editor was really on screen.
void ToolFxVertexEdit::close() {
    row_ = -1;
    if (dialog_ && dialog_->shown()) fxShowOver(*dialog_, false);
}

// Turns the boxes into list texts by way of numbers, so the row holds a clean number whatever was
// typed: "1.23456" becomes "1.235" and "abc" becomes "0.000". The mesh itself changes only when
// the FX view applies its list.
void ToolFxVertexEdit::accept() {
    if (!dialog_ || !dialog_->shown()) return;
    // Copied now because close() below sets row_ to -1, and setRow() would then refuse the row.
    const int row = row_;
    ToolDialog& d = *dialog_;
    // One text for each list column after "No", so cell 0 is x and cell 6 is alpha. Cells not
    // filled below stay empty strings.
    std::array<std::string, ToolFx::LIST_COLUMNS - 1> cells;
    cells[0] = Tovask::formatString("%.3f", static_cast<double>(fxFloat(d.text(X))));
    cells[1] = Tovask::formatString("%.3f", static_cast<double>(fxFloat(d.text(Y))));
    cells[2] = Tovask::formatString("%.3f", static_cast<double>(fxFloat(d.text(Z))));
    // A kind without colours (Fx6) has no colour cells to write.
    if (colour_) {
        // The list's order is blue, green, red, alpha, which is not the order of the boxes. Values
        // are not limited to 0..255 here; applyTo() keeps the low byte.
        cells[3] = Tovask::formatString("%d", fxInt(d.text(BLUE)));
        cells[4] = Tovask::formatString("%d", fxInt(d.text(GREEN)));
        cells[5] = Tovask::formatString("%d", fxInt(d.text(RED)));
        cells[6] = Tovask::formatString("%d", fxInt(d.text(ALPHA)));
    }
    // The texts were read above, so the dialog can be hidden before the row is written; this also
    // enables the FX view again.
    close();
    ToolFx::instance().setRow(row, cells);
}

// ---- the file-name prompt

ToolFxLogName& ToolFxLogName::instance() {
    static ToolFxLogName prompt;
    return prompt;
}

void ToolFxLogName::createDialog(ToolServices& services) {
    destroyDialog();
    services_ = &services;
    dialog_ = std::make_unique<ToolDialog>(DIALOG, "");
    ToolDialog& d = *dialog_;
    d.add(-NAME, ControlKind::LABEL, "Log Name");
    Platform::ToolControl& name = d.add(NAME, ControlKind::EDIT);
    name.sameRow = true;
    name.width = 200;
    name.limit = static_cast<int>(FX_NAME_CHARACTERS);
    d.add(SAVE, ControlKind::BUTTON, "SAVE").sameRow = true;
    services.start(d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
}

void ToolFxLogName::destroyDialog() {
    fxDrop(dialog_, services_);
}

void ToolFxLogName::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            dialog.show(false);
            return;
        case Platform::TOOL_CLOSE:
            close();
            return;
        case Platform::TOOL_COMMAND:
            if (m.code == Platform::BUTTON_CLICKED && m.id == SAVE) save();
            return;
        default:
            return;
    }
}

// The name is emptied at each opening, so an earlier name is never offered again.
void ToolFxLogName::open() {
    if (!dialog_) return;
    dialog_->setText(NAME, "");
    fxShowOver(*dialog_, true);
}

void ToolFxLogName::close() {
    if (dialog_ && dialog_->shown()) fxShowOver(*dialog_, false);
}

// Checks the name, asks before replacing a file and then hands the writing to the FX view. An
// empty name or a "no" to the question returns before close(), so the prompt stays up for another
// try.
void ToolFxLogName::save() {
    if (!dialog_ || !services_) return;
    std::string name = dialog_->text(NAME);
    // The edit control has the same limit; the cut here holds even when the text was set in
    // another way.
    if (name.size() > FX_NAME_CHARACTERS) name.resize(FX_NAME_CHARACTERS);
    if (name.empty()) {
        services_->tell(Platform::utf8ToCp949("알림").c_str(),
                        Platform::utf8ToCp949("화일 이름이 필요합니다").c_str());
        return;
    }
    // Must be built the same way as in writeTextFile(), or the question about overwriting would
    // concern a different file.
    const std::string path = "tool/fx/" + name;
    // Opened for reading only to learn whether the file exists; nothing is read from it.
    Vantrel::ToolFile existing(ToolFx::instance().fileRoot(), path.c_str(), Vantrel::FILE_READ);
    if (existing.isOpen() && !services_->askYesNo(Platform::utf8ToCp949("알림").c_str(),
                                                  Platform::utf8ToCp949("덮어 쓰시겠습니까?").c_str()))
        return;
    // Hidden before writing, so that the FX view is enabled again by the time a failure notice
    // appears.
    close();
    ToolFx::instance().writeTextFile(name);
}

// ---- the FX view

ToolFx& ToolFx::instance() {
    static ToolFx tool;
    return tool;
}

ToolFx::~ToolFx() {
    // The listener is taken away only if it is still this object, so another listener set since
    // then is left in place.
    if (terrainWindowListener() == this) setTerrainWindowListener(nullptr);
}

// The caller owns the returned dialog; this class keeps only a plain pointer, taken at TOOL_INIT
// and cleared at TOOL_DESTROY. services_ has to be set before start(), because the TOOL_INIT
// handler uses it to build the two small dialogs.
std::unique_ptr<ToolDialog> ToolFx::createDialog(ToolServices& services) {
    services_ = &services;
    auto d = std::make_unique<ToolDialog>(DIALOG, "FX View");
    d->add(-DIALOG, ControlKind::GROUP_BOX, "Target Select");
    d->add(-KIND, ControlKind::LABEL, "FX");
    Platform::ToolControl& kind = d->add(KIND, ControlKind::COMBO);
    kind.sameRow = true;
    kind.width = 60;
    d->add(SEARCH, ControlKind::BUTTON, Platform::utf8ToCp949(" 검색 초기화 ")).sameRow = true;
    d->add(-NEAR_TARGET, ControlKind::LABEL, "Near Target");
    Platform::ToolControl& near = d->add(NEAR_TARGET, ControlKind::COMBO);
    near.sameRow = true;
    near.width = 120;
    d->add(CHOOSE, ControlKind::BUTTON, Platform::utf8ToCp949("선택 ")).sameRow = true;
    d->add(RED_MARK, ControlKind::CHECK_BOX, "RED Mark");
    d->add(AZIMUTH_MARK, ControlKind::CHECK_BOX, "Azimuth Mark").sameRow = true;
    d->add(-CENTRE_X, ControlKind::LABEL, "Object Center");
    for (int id : {CENTRE_X, CENTRE_Y, CENTRE_Z}) {
        Platform::ToolControl& e = d->add(id, ControlKind::EDIT);
        e.sameRow = true;
        e.width = 70;
        // The centre is worked out from the mesh's box and is only shown; apply() does not read
        // these three.
        e.enabled = false;
    }
    d->add(-VERTEX_LIST, ControlKind::GROUP_BOX, "Vertex Info");
    Platform::ToolControl& list = d->add(VERTEX_LIST, ControlKind::LIST_VIEW);
    // Eight headings, matching LIST_COLUMNS. Code that fills or reads rows relies on this order,
    // with the colours starting at index 4.
    list.columns = {"No", "x", "y", "z", "blue", "green", "red", "alpha"};
    d->add(-APPLY, ControlKind::GROUP_BOX, "FX Plug");
    struct Box {
        int id;
        const char* label;
        bool sameRow;
    };
    for (const Box& b :
         {Box{RENDER_TYPE, "rendertype", false}, Box{UV_SPEED, "uvspeed", true},
          Box{SWING_SPEED, "swingspeed", false}, Box{SWING_LIMIT, "swinglimit", true},
          Box{SWING_TYPE, "swingtype", true}, Box{SWING_X, "swingx", false}, Box{SWING_Y, "swingy", true},
          Box{SWING_Z, "swingz", true}, Box{SWING_ALPHA, "swingalpha", false}}) {
        Platform::ToolControl& label = d->add(-b.id, ControlKind::LABEL, b.label);
        label.sameRow = b.sameRow;
        Platform::ToolControl& e = d->add(b.id, ControlKind::EDIT);
        e.sameRow = true;
        e.width = 60;
        // The same 30 as the cut made when the box is read, so typing cannot go past what will be
        // used.
        e.limit = static_cast<int>(FX_BOX_CHARACTERS);
    }
    d->add(APPLY, ControlKind::BUTTON, Platform::utf8ToCp949(" 적용 "));
    d->add(SAVE_TEXT, ControlKind::BUTTON, Platform::utf8ToCp949(" .txt 저장 ")).sameRow = true;
    services.start(*d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
    return d;
}

// The two arguments differ in encoding: the caption is converted here, while the text must already
// be CP949. That lets writeTextFile() pass a typed file name through unconverted. Before
// createDialog() has set the services, a notice is silently dropped.
void ToolFx::notice(const char* captionUtf8, const std::string& textCp949) {
    if (services_) services_->tell(Platform::utf8ToCp949(captionUtf8).c_str(), textCp949.c_str());
}

void ToolFx::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            dialog_ = &dialog;
            dialog.resetContent(KIND);
            for (int k = 1; k <= 6; ++k) {
                const int index = dialog.addString(KIND, std::to_string(k));
                // The layer number travels as item data, so search() does not depend on the
                // position of the entry in the list.
                dialog.setItemData(KIND, index, k);
            }
            vertexEditor_ = &ToolFxVertexEdit::instance();
            namePrompt_ = &ToolFxLogName::instance();
            if (services_) {
                vertexEditor_->createDialog(*services_);
                namePrompt_->createDialog(*services_);
            }
            // From here on the terrain window reports its changes, which is what keeps the stored
            // mesh pointers from outliving their block.
            setTerrainWindowListener(this);
            return;
        case Platform::TOOL_DESTROY:
            // The mark goes back while the meshes are there; the two small dialogs go with this one.
            reset();
            // Comes after reset(), which has already given up every mesh pointer, so no further
            // window report is needed.
            if (terrainWindowListener() == this) setTerrainWindowListener(nullptr);
            if (vertexEditor_) vertexEditor_->destroyDialog();
            if (namePrompt_) namePrompt_->destroyDialog();
            vertexEditor_ = nullptr;
            namePrompt_ = nullptr;
            dialog_ = nullptr;
            return;
        case Platform::TOOL_CLOSE:
            Tool::instance().init(0);
            return;
        case Platform::TOOL_NOTIFY:
            if (m.id == VERTEX_LIST && m.code == Platform::LIST_DOUBLE_CLICK) vertexDoubleClicked(m.row);
            return;
        case Platform::TOOL_COMMAND:
            break;
        default:
            return;
    }
    if (m.code != Platform::BUTTON_CLICKED) return;
    switch (m.id) {
        case SEARCH:
            search();
            return;
        case CHOOSE:
            choose();
            return;
        case RED_MARK:
            markRed(dialog.checked(RED_MARK));
            return;
        case APPLY:
            apply();
            return;
        case SAVE_TEXT:
            // kind_ is 0 until a search succeeds, so the range test also guards the index kind_ -
            // 1. Saving needs a chosen mesh, because otherwise the boxes and the list would not
            // describe one.
            if (kind_ >= 1 && kind_ <= 6 && chosen_[static_cast<size_t>(kind_ - 1)] && namePrompt_)
                namePrompt_->open();
            return;
        default:
            // "Azimuth Mark" does nothing.
            return;
    }
}

void ToolFx::restoreMark() {
    // No mark was ever set, or reset() has dropped it.
    if (!mark_.mesh) return;
    // Uses the kind stored with the mark, because the void* may be cast only to the type it was
    // taken from.
    withFxKind(mark_.kind, [&](auto n) {
        constexpr int N = decltype(n)::value;
        if constexpr (HAS_COLOURS<N>) {
            auto* mesh = static_cast<FxMesh<N>*>(mark_.mesh);
            // The kept colours fit only the mesh they came from.
            const size_t count =
                std::min({mark_.colours.size(), mesh->vertices_.size(), mesh->drawvertices_.size()});
            for (size_t v = 0; v < count; ++v) {
                // Both copies were turned red, so both get the kept colour back. The mark is not
                // cleared here; reset() does that.
                mesh->vertices_[v].diffuse = mark_.colours[v];
                mesh->drawvertices_[v].diffuse = mark_.colours[v];
            }
        }
    });
}

void ToolFx::reset() {
    // Must come before the mark is emptied on the next line, or the mesh would stay red with its
    // colours lost.
    restoreMark();
    mark_ = Mark{};
    if (vertexEditor_) vertexEditor_->close();
    if (dialog_) {
        // The entries hold mesh addresses as item data, so they have to go together with chosen_.
        dialog_->resetContent(NEAR_TARGET);
        dialog_->setChecked(RED_MARK, false);
    }
    kind_ = 0;
    chosen_.fill(nullptr);
}

void ToolFx::windowChanging() {
    reset();
}

// Lists up to five meshes of the centre block's layer N, nearest first, and sets kind_ only at the
// end. The caller has already run reset(), so each early return leaves kind_ at 0 and choose()
// then asks for a new search.
template <int N>
void ToolFx::searchLayer() {
    TerrainManager* terrain = world().terrain();
    FxMesh<N>* meshes = nullptr;
    FxTerrain<N>* layer = terrain ? terrain->centreFxLayer<N>() : nullptr;
    // A missing layer and a layer without meshes both lead to the same notice.
    const int count = layer ? layer->getMeshes(&meshes) : 0;
    if (count <= 0 || !meshes) {
        notice("알림", Platform::utf8ToCp949(Tovask::formatString("현재 Terrain에 FX%d이 없습니다", N)));
        return;
    }
    Vantrel::Vec3 player;
    if (!world().playerPosition(player)) {
        Tovask::debugTrace("[ToolFx::search] no local player\n");
        return;
    }
    std::vector<bool> picked(static_cast<size_t>(count), false);
    // Each pass takes the nearest mesh not yet picked, so entries come out in order of distance
    // without sorting or moving the layer's own array.
    for (int pass = 0; pass < 5; ++pass) {
        int best = -1;
        float bestDistance = 0.0f;
        for (int k = 0; k < count; ++k) {
            if (picked[static_cast<size_t>(k)]) continue;
            Vantrel::Vec3 c;
            fxBoxCentre(meshes[k].bound_, c);
            const float dx = c.x - player.x, dy = c.y - player.y, dz = c.z - player.z;
            // The square is enough for comparing; the root is taken only for the five shown.
            // Offsets 3, 4 and 0 give 25 here and a distance of 5 in the list.
            const float d = dx * dx + dy * dy + dz * dz;
            // Ties keep the earlier mesh.
            if (best < 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        // Fewer than five meshes: all are picked and the list ends early.
        if (best < 0) break;
        picked[static_cast<size_t>(best)] = true;
        // The distance is cut to a whole number, so 12.9 shows as 12 and two entries can read
        // alike.
        const int index = dialog_->addString(
            NEAR_TARGET, Platform::utf8ToCp949(Tovask::formatString(
                             "거리:%d", static_cast<int>(std::sqrt(static_cast<double>(bestDistance))))));
        // The address of the mesh itself is the item data; choose() turns it back into a pointer.
        // It holds only as long as the block does, hence the reset on a window change.
        dialog_->setItemData(NEAR_TARGET, index, reinterpret_cast<intptr_t>(&meshes[best]));
    }
    // The listed addresses are now known to be FxMesh<N>, and every later cast relies on this
    // number.
    kind_ = N;
}

void ToolFx::search() {
    if (!dialog_) return;
    const int selected = dialog_->selection(KIND);
    if (selected < 0) {
        notice("알림", Platform::utf8ToCp949("FX 종류를 선택하지 않았네유"));
        return;
    }
    // The number stored at TOOL_INIT, not the index of the selection.
    const int kind = static_cast<int>(dialog_->itemData(KIND, selected));
    if (kind < 1 || kind > 6) {
        notice("ERROR", Platform::utf8ToCp949("FX kind error"));
        return;
    }
    // Comes after the checks above, so a search without a valid kind leaves the current choice and
    // mark alone.
    reset();
    // Relies on the ids from SWING_SPEED to SWING_ALPHA being consecutive, 1334 to 1340. Kinds 1
    // and 2 disable all seven, kinds 3 and 4 enable all but SWING_ALPHA, and kinds 5 and 6 enable
    // all.
    for (int id = SWING_SPEED; id <= SWING_ALPHA; ++id)
        dialog_->enableControl(id, kind >= 5 || (kind >= 3 && id != SWING_ALPHA));
    withFxKind(kind, [&](auto n) { searchLayer<decltype(n)::value>(); });
}

// Fills the boxes and the vertex list from the mesh. Boxes for values the layer does not have are
// not touched. The caller must have checked dialog_.
template <int N>
void ToolFx::show(FxMesh<N>& mesh) {
    ToolDialog& d = *dialog_;
    Vantrel::Vec3 c;
    fxBoxCentre(mesh.bound_, c);
    d.setText(CENTRE_X, Tovask::formatString("%d", static_cast<int>(c.x)));
    d.setText(CENTRE_Y, Tovask::formatString("%d", static_cast<int>(c.y)));
    d.setText(CENTRE_Z, Tovask::formatString("%d", static_cast<int>(c.z)));
    if constexpr (N <= 5) {
        d.setText(RENDER_TYPE, Tovask::formatString("%d", mesh.rendertype_));
        d.setText(UV_SPEED, Tovask::formatString("%d", mesh.scrollspeed_));
    }
    if constexpr (N >= 3) {
        d.setText(SWING_SPEED, Tovask::formatString("%d", mesh.swingspeed_));
        d.setText(SWING_LIMIT, Tovask::formatString("%d", mesh.swinglimit_));
        d.setText(SWING_TYPE, Tovask::formatString("%d", mesh.swingtype_));
        // Shown with three decimals, and apply() reads this text back: 0.12345 returns to the mesh
        // as 0.123.
        d.setText(SWING_X, Tovask::formatString("%.3f", static_cast<double>(mesh.swingdirection_[0])));
        d.setText(SWING_Y, Tovask::formatString("%.3f", static_cast<double>(mesh.swingdirection_[1])));
        d.setText(SWING_Z, Tovask::formatString("%.3f", static_cast<double>(mesh.swingdirection_[2])));
    }
    if constexpr (N == 5) d.setText(SWING_ALPHA, Tovask::formatString("%d", mesh.fadespeed_));
    Platform::ToolControl* list = d.find(VERTEX_LIST);
    if (!list) return;
    list->rows.clear();
    // The old selection pointed into the rows just cleared.
    list->selection = -1;
    for (size_t v = 0; v < mesh.vertices_.size(); ++v) {
        const auto& vertex = mesh.vertices_[v];
        // Cell 0 is the vertex number, which vertexDoubleClicked() reads back to find the vertex.
        std::vector<std::string> row = {Tovask::formatString("%d", static_cast<int>(v))};
        for (int f = 0; f < 3; ++f)
            row.push_back(Tovask::formatString("%.3f", static_cast<double>(vertex.position[f])));
        if constexpr (HAS_COLOURS<N>) {
            // Blue is the lowest byte, so 0xFF102030 gives the cells 48, 32, 16 and 255.
            for (int b = 0; b < 4; ++b)
                row.push_back(
                    Tovask::formatString("%d", static_cast<int>((vertex.diffuse >> (8 * b)) & 0xFF)));
        } else {
            row.resize(LIST_COLUMNS);
        }
        list->rows.push_back(std::move(row));
    }
}

// Needs an earlier search that succeeded; kind_ then tells which type the listed addresses have.
// Choosing does not move the red mark, which stays on its own mesh until it is cleared or
// replaced.
void ToolFx::choose() {
    if (!dialog_) return;
    if (kind_ == 0) {
        notice("알림", Platform::utf8ToCp949("FX 종류를 선택하고 초기화 하세요"));
        return;
    }
    const Platform::ToolControl* targets = dialog_->find(NEAR_TARGET);
    if (!targets || targets->items.empty()) {
        notice("ERROR", Platform::utf8ToCp949("Terrain에 FX가 없다니까!!"));
        return;
    }
    const int selected = dialog_->selection(NEAR_TARGET);
    if (selected < 0) {
        notice("ERROR", Platform::utf8ToCp949("FX Target Select Error"));
        return;
    }
    const intptr_t data = dialog_->itemData(NEAR_TARGET, selected);
    // Neither value can be a listed mesh, so both are refused before the cast to a pointer.
    if (data == 0 || data == -1) {
        notice("ERROR", Platform::utf8ToCp949("FX Target Select point Error"));
        return;
    }
    void* mesh = reinterpret_cast<void*>(data);
    // Slot 0 belongs to Fx1, so the index is the kind less one.
    chosen_[static_cast<size_t>(kind_ - 1)] = mesh;
    withFxKind(kind_, [&](auto n) {
        constexpr int N = decltype(n)::value;
        show(*static_cast<FxMesh<N>*>(mesh));
    });
}

// Keeps the colours and then paints the mesh red. An earlier mark must already be restored, since
// its kept colours are overwritten here; on a mesh that is still red, the red itself would be kept
// as the original.
template <int N>
void ToolFx::keepAndRed(FxMesh<N>& mesh) {
    mark_.kind = N;
    mark_.mesh = &mesh;
    mark_.colours.clear();
    // Only the colours of vertices_ are kept; restoreMark() writes them to both copies.
    for (const auto& v : mesh.vertices_) mark_.colours.push_back(v.diffuse);
    const size_t count = std::min(mesh.vertices_.size(), mesh.drawvertices_.size());
    for (size_t v = 0; v < count; ++v) {
        // Blue 0, green 0, red 255, the alpha kept.
        mesh.vertices_[v].diffuse = (mesh.vertices_[v].diffuse & 0xFF000000u) | 0x00FF0000u;
        mesh.drawvertices_[v].diffuse = (mesh.drawvertices_[v].diffuse & 0xFF000000u) | 0x00FF0000u;
    }
}

void ToolFx::markRed(bool on) {
    if (kind_ == 0) {
        notice("알림", Platform::utf8ToCp949("FX 종류를 선택하고 초기화 하세요"));
        return;
    }
    // Fx6 vertices have no colour to change.
    if (kind_ > 5) return;
    void* mesh = chosen_[static_cast<size_t>(kind_ - 1)];
    if (!on) {
        // The colours go back into the mesh they were kept from, whichever is chosen now; they stay
        // kept, so clearing twice writes the same colours.
        restoreMark();
        return;
    }
    // Nothing is chosen yet, so there is nothing to paint.
    if (!mesh) return;
    // A mark on another mesh goes back before its colours are dropped.
    restoreMark();
    // Reads the colours only after the restore above, so marking the same mesh twice still keeps
    // its real colours.
    withFxKind(kind_, [&](auto n) {
        constexpr int N = decltype(n)::value;
        if constexpr (HAS_COLOURS<N>) keepAndRed(*static_cast<FxMesh<N>*>(mesh));
    });
}

// Reads every box and list row back into the mesh, then restarts its animation. The limit has to
// be read before the swing range at the end is worked out from it. The caller must have checked
// dialog_.
template <int N>
void ToolFx::applyTo(FxMesh<N>& mesh) {
    ToolDialog& d = *dialog_;
    if constexpr (N <= 5) {
        // A box that holds no number gives 0, here and for the other values.
        const int rendertype = fxInt(d.text(RENDER_TYPE));
        TerrainManager* terrain = world().terrain();
        FxTerrain<N>* layer = terrain ? terrain->centreFxLayer<N>() : nullptr;
        // The node changes list with the value; a mesh of no current layer only takes the value.
        if (!layer || !layer->setRenderType(mesh, rendertype))
            mesh.rendertype_ = FxMesh<N>::validRenderType(rendertype);
        mesh.scrollspeed_ = fxInt(d.text(UV_SPEED));
    }
    if constexpr (N >= 3) {
        mesh.swingspeed_ = fxInt(d.text(SWING_SPEED));
        mesh.swinglimit_ = fxInt(d.text(SWING_LIMIT));
        mesh.swingtype_ = fxInt(d.text(SWING_TYPE));
        mesh.swingdirection_[0] = fxFloat(d.text(SWING_X));
        mesh.swingdirection_[1] = fxFloat(d.text(SWING_Y));
        mesh.swingdirection_[2] = fxFloat(d.text(SWING_Z));
        // Only 0 and 1 are kept as swing types; an entry of 2 or -1 becomes 0.
        if (mesh.swingtype_ != 0 && mesh.swingtype_ != 1) mesh.swingtype_ = 0;
    }
    if constexpr (N == 5) mesh.fadespeed_ = fxInt(d.text(SWING_ALPHA));
    const Platform::ToolControl* list = d.find(VERTEX_LIST);
    if (list) {
        // The shortest of the three sets the bound, so neither vertex array is written past its
        // end.
        const size_t rows = std::min({list->rows.size(), mesh.vertices_.size(), mesh.drawvertices_.size()});
        for (size_t r = 0; r < rows; ++r) {
            const std::vector<std::string>& cells = list->rows[r];
            // A short row is passed over, which leaves its vertex unchanged.
            if (cells.size() < LIST_COLUMNS) continue;
            for (int f = 0; f < 3; ++f) {
                // Both copies: the animation writes the draw copy from the other only when it runs (an
                // Fx1 mesh without scrolling never does), and the swing restarts at 0 below.
                const float p = fxFloat(cells[static_cast<size_t>(1 + f)]);
                // Row r is written to vertex r: the position in the list counts here, not the text
                // in "No".
                mesh.vertices_[r].position[f] = p;
                mesh.drawvertices_[r].position[f] = p;
            }
            if constexpr (HAS_COLOURS<N>) {
                uint8_t bgra[4];
                // The cast keeps the low 8 bits, so 255 stays 255 while 256 becomes 0 and -1
                // becomes 255.
                for (int b = 0; b < 4; ++b)
                    bgra[b] = static_cast<uint8_t>(fxInt(cells[static_cast<size_t>(4 + b)]));
                mesh.vertices_[r].diffuse = fxPackColour(bgra);
                mesh.drawvertices_[r].diffuse = fxPackColour(bgra);
            }
        }
    }
    if constexpr (N <= 2) {
        // Layers 1 and 2 only scroll, so the scroll offset is all there is to restart.
        mesh.scroll_ = 0.0f;
    } else {
        // The limit counts in tenths: 5 gives a swing from -0.5 to 0.5. Both ends are derived
        // values and have to be set again whenever the limit changes.
        mesh.swingmin_ = -0.1f * static_cast<float>(mesh.swinglimit_);
        mesh.swingmax_ = 0.1f * static_cast<float>(mesh.swinglimit_);
        mesh.swing_ = 0.0f;
        mesh.swingstep_ = 100.0f;
        if constexpr (N == 5) mesh.fade_ = 0.0f;
    }
}

void ToolFx::apply() {
    if (!dialog_ || kind_ < 1 || kind_ > 6) return;
    // Empty until choose() has run for this kind; apply then does nothing.
    void* mesh = chosen_[static_cast<size_t>(kind_ - 1)];
    if (!mesh) return;
    withFxKind(kind_, [&](auto n) {
        constexpr int N = decltype(n)::value;
        applyTo(*static_cast<FxMesh<N>*>(mesh));
    });
}

// Opens the editor on the vertex behind a list row. The row index is passed on as well, because
// the edited texts return to that row through setRow().
void ToolFx::vertexDoubleClicked(int row) {
    if (!dialog_ || !vertexEditor_ || kind_ < 1 || kind_ > 6) return;
    void* chosen = chosen_[static_cast<size_t>(kind_ - 1)];
    const Platform::ToolControl* list = dialog_->find(VERTEX_LIST);
    if (!chosen || !list || row < 0 || static_cast<size_t>(row) >= list->rows.size() ||
        list->rows[static_cast<size_t>(row)].empty())
        return;
    // The row's "No" names the vertex.
    const int vertex = fxInt(list->rows[static_cast<size_t>(row)][0]);
    withFxKind(kind_, [&](auto n) {
        constexpr int N = decltype(n)::value;
        auto* mesh = static_cast<FxMesh<N>*>(chosen);
        // The number was read from text, so it is checked against the mesh before it is used as an
        // index.
        if (vertex < 0 || static_cast<size_t>(vertex) >= mesh->vertices_.size()) return;
        const auto& v = mesh->vertices_[static_cast<size_t>(vertex)];
        if constexpr (HAS_COLOURS<N>) {
            // Unpacks the colour as fxPackColour() packs it: blue from the low byte, alpha from
            // the high one.
            const uint8_t bgra[4] = {static_cast<uint8_t>(v.diffuse), static_cast<uint8_t>(v.diffuse >> 8),
                                     static_cast<uint8_t>(v.diffuse >> 16),
                                     static_cast<uint8_t>(v.diffuse >> 24)};
            vertexEditor_->open(v.position, bgra, row);
        } else {
            vertexEditor_->open(v.position, nullptr, row);
        }
    });
}

// Changes only the list; apply() carries the row into the mesh. A row of -1 or one past the end is
// ignored.
void ToolFx::setRow(int row, const std::array<std::string, LIST_COLUMNS - 1>& cells) {
    if (!dialog_) return;
    Platform::ToolControl* list = dialog_->find(VERTEX_LIST);
    if (!list || row < 0 || static_cast<size_t>(row) >= list->rows.size()) return;
    std::vector<std::string>& target = list->rows[static_cast<size_t>(row)];
    target.resize(LIST_COLUMNS);
    // Shifted by one so that "No" in cell 0 survives.
    for (size_t c = 0; c < cells.size(); ++c) target[c + 1] = cells[c];
}

// Writes what the dialog shows at this moment, whether or not it was applied to the mesh. The
// whole text is built in memory first and written in one call.
bool ToolFx::writeTextFile(const std::string& name) {
    if (!dialog_) return false;
    const std::string path = "tool/fx/" + name;
    // The name is the developer's CP949 as typed.
    const std::string failed = Platform::utf8ToCp949("화일 생성실패 (") + path + ")";
    // Checked before any file is opened, because an empty root means there is nowhere to save.
    if (fileRoot_.empty()) {
        notice("알림", failed);
        return false;
    }
    Vantrel::ToolFile file(fileRoot_, path.c_str(), Vantrel::FILE_WRITE | Vantrel::FILE_TEXT);
    if (!file.isOpen()) {
        notice("알림", failed);
        return false;
    }
    const ToolDialog& d = *dialog_;
    std::string text = Tovask::formatString("FX%d\n", kind_) + FX_DASHES + "\n";
    // The thresholds as the tool always wrote them: kind 1 writes no rendertype line, kind 6 writes
    // every line (the game never reads the file).
    if (kind_ > 1) {
        // Kinds 2 and 3 write these two lines and none of the swing lines.
        text += "rendertype\t" + fxBoxText(d, RENDER_TYPE) + "\n";
        text += "uvspeed\t" + fxBoxText(d, UV_SPEED) + "\n";
    }
    // Kinds 4 and 5 add the six swing lines, and swingalpha below comes only with kind 6.
    if (kind_ > 3) {
        text += "swingspeed\t" + fxBoxText(d, SWING_SPEED) + "\n";
        text += "swinglimit\t" + fxBoxText(d, SWING_LIMIT) + "\n";
        text += "swingtype\t" + fxBoxText(d, SWING_TYPE) + "\n";
        text += "swingx\t" + fxBoxText(d, SWING_X) + "\n";
        text += "swingy\t" + fxBoxText(d, SWING_Y) + "\n";
        text += "swingz\t" + fxBoxText(d, SWING_Z) + "\n";
    }
    if (kind_ > 5) text += "swingalpha\t" + fxBoxText(d, SWING_ALPHA) + "\n";
    text += FX_DASHES + "\n";
    if (const Platform::ToolControl* list = d.find(VERTEX_LIST)) {
        for (const std::vector<std::string>& row : list->rows) {
            // Starts at 1, so the vertex number is not written; a row's place in the file stands
            // for it. A cell that is absent still writes its tab, which keeps seven columns in
            // each row.
            for (size_t c = 1; c < LIST_COLUMNS; ++c) {
                std::string cell = c < row.size() ? row[c] : std::string();
                if (cell.size() > FX_BOX_CHARACTERS) cell.resize(FX_BOX_CHARACTERS);
                text += cell + "\t";
            }
            text += "\n";
        }
    }
    text += FX_DASHES + "\n";
    file.writeString(text.c_str());
    // The result of writeString() is not looked at; close() is where a failed write is noticed, so
    // success is reported only after it.
    if (!file.close()) {
        Tovask::writeErrorLog("[ToolFx] %s not written\n", path.c_str());
        notice("알림", failed);
        return false;
    }
    return true;
}
