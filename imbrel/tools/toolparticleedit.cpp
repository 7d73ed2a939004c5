/*
 * Runs the particle script dialog: builds its controls, turns their notifications into changes of
 * one emitter held in current_, and previews that emitter at the player's position. Control enters
 * through procedure; opening sets dialog_, and command passes control ids on to the handlers.
 * Reading a script replaces current_, and a change that needs a new emitter stops the preview and
 * makes it again. While one sprite is drawn alone, the full array waits in savedRecords_ and
 * selectedParticle_ marks the place the drawn one returns to, so the two must stay in step until
 * restoreSaved has run.
 */
#include "imbrel/tools/toolparticleedit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/particleeffects.h"
#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolservices.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"
#include "vantrel/render/vtexture.h"

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;

namespace {

// The four boxes opening fills with the values 0 to 255. A sprite keeps these bytes in the
// opposite order: startColor[0] is blue, [1] green, [2] red and [3] alpha.
constexpr int COLOUR_BOXES[4] = {ToolParticleEdit::START_ALPHA, ToolParticleEdit::START_RED,
                                 ToolParticleEdit::START_GREEN, ToolParticleEdit::START_BLUE};

// Every control the emitter controls switch together.
constexpr int EMITTER_CONTROLS[] = {
    ToolParticleEdit::TEXTURE,      ToolParticleEdit::MAX_SIZE,     ToolParticleEdit::MIN_SIZE,
    ToolParticleEdit::DRAW_EMIT,    ToolParticleEdit::NEW_PARTICLE, ToolParticleEdit::DELETE_PARTICLE,
    ToolParticleEdit::PARTICLE_BOX, ToolParticleEdit::DRAW_ONLY,    ToolParticleEdit::INIT_DELAY,
    ToolParticleEdit::WAIT_TIME,    ToolParticleEdit::PLAY_TIME,    ToolParticleEdit::START_SIZE,
    ToolParticleEdit::ALPHA_CHANGE, ToolParticleEdit::START_ALPHA,  ToolParticleEdit::START_RED,
    ToolParticleEdit::START_GREEN,  ToolParticleEdit::START_BLUE,   ToolParticleEdit::RED_CHANGE,
    ToolParticleEdit::GREEN_CHANGE, ToolParticleEdit::BLUE_CHANGE,  ToolParticleEdit::START_Z,
    ToolParticleEdit::START_Y,      ToolParticleEdit::START_X,      ToolParticleEdit::MOVE_Z,
    ToolParticleEdit::MOVE_Y,       ToolParticleEdit::MOVE_X,       ToolParticleEdit::SIZE_CHANGE,
    ToolParticleEdit::ACCELERATION,
};

void particleEditLog(const std::string& text) {
    Tovask::logWrite("ToolParticleEdit", Tovask::LOG_NOTICE, text.c_str(), -1);
}

// Returns false and leaves position untouched when there is no local actor, so callers must test
// the result before they use the position.
bool gamePlayerPosition(Vantrel::Vec3& position) {
    const Actor* actor = localActor(ActorWorld::current().playerData());
    if (!actor) return false;
    position = actor->getPosition();
    return true;
}

// A typed decimal number, kept within the 32-bit range (no digits: 0), as the item editor reads its boxes.
int32_t typedInt(const std::string& text) {
    return Tovask::StringBuffer(text).toInt();
}

// Text without leading digits gives 0, a negative number is raised to 0 and a huge one is lowered
// to UINT32_MAX: "-5" gives 0. The wider type is needed to see both cases before the value is
// narrowed.
uint32_t typedUnsigned(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<uint32_t>(std::clamp<long long>(v, 0, UINT32_MAX));
}

// A size box shows the stored size with its fraction cut.
std::string sizeText(float size) {
    // Converting a float outside the 32-bit range to an unsigned integer is undefined, so both
    // bounds are tested first. NaN fails the comparisons and shows 0 as well. A stored 12.75 shows
    // as "12".
    const uint32_t v = size > 0.0f && size < 4294967040.0f ? static_cast<uint32_t>(size) : 0;
    return Tovask::formatString("%u", v);
}

// The colour changes are kept as unsigned words but mean signed amounts: 65526 shows as "-10", and
// "-10" typed back is cut to 65526 again in editParticleValue.
std::string signedText(uint16_t bits) {
    return Tovask::formatString("%d", static_cast<int>(static_cast<int16_t>(bits)));
}

std::string floatText(float v) {
    return Tovask::formatString("%f", static_cast<double>(v));
}

}  // namespace

ToolParticleEdit& ToolParticleEdit::instance() {
    static ToolParticleEdit editor;
    return editor;
}

ToolParticleEdit::ToolParticleEdit() {
    // The emitters' list is made first, so that it outlives the editor: a preview still running at
    // exit leaves a list that is still there.
    Vantrel::ParticleEmitter::all();
}

// Sets where the preview takes its position from. With an empty reader, followPlayer and
// createPreview fall back to the local actor.
void ToolParticleEdit::setPlayerPosition(PlayerPosition reader) {
    playerPosition_ = std::move(reader);
}

// Builds the dialog and hands its ownership to the caller; the editor itself keeps a plain
// pointer, set when TOOL_INIT arrives and cleared on TOOL_DESTROY. The services object is kept by
// address and used again in opening and closing, so it must live at least until the dialog is
// destroyed.
std::unique_ptr<ToolDialog> ToolParticleEdit::createDialog(ToolServices& services) {
    services_ = &services;
    auto d = std::make_unique<ToolDialog>(DIALOG, "Dialog");
    // A caption gets the negated id of the control it belongs to, so that find and the command
    // switch, which work with the positive id, reach the control and not its caption.
    auto label = [&](int id, const char* utf8, bool sameRow = false) {
        d->add(-id, ControlKind::LABEL, Platform::utf8ToCp949(utf8)).sameRow = sameRow;
    };
    // Adds a control on the same row as the one before it. The returned reference lets the caller
    // set a limit or the numbers flag in the same statement.
    auto next = [&](int id, ControlKind kind, const char* text = "",
                    float width = 0) -> Platform::ToolControl& {
        Platform::ToolControl& c = d->add(id, kind, text);
        c.sameRow = true;
        c.width = width;
        return c;
    };
    d->add(-1, ControlKind::GROUP_BOX, "File");
    label(SCRIPT_BOX, "Script ID");
    next(SCRIPT_BOX, ControlKind::COMBO, "", 90);
    next(NEW_SCRIPT, ControlKind::BUTTON, " New ");
    next(DELETE_SCRIPT, ControlKind::BUTTON, "Delete");
    label(COMMENT, "주석");
    next(COMMENT, ControlKind::EDIT, "", 260).limit = static_cast<int>(COMMENT_BYTES);
    d->add(CANCEL_SCRIPT, ControlKind::BUTTON, "CANCEL SCRIPT");
    next(SAVE_SCRIPT, ControlKind::BUTTON, "SAVE SCRIPT");
    next(SAVE_BINARY, ControlKind::BUTTON, "SAVE BINARY");
    d->add(1155, ControlKind::GROUP_BOX, "Emitter");
    label(TEXTURE, "Texture");
    next(TEXTURE, ControlKind::COMBO, "", 260);
    label(MAX_SIZE, "Max Size");
    next(MAX_SIZE, ControlKind::EDIT, "", 60).numbers = true;
    label(MIN_SIZE, "Min Size", true);
    next(MIN_SIZE, ControlKind::EDIT, "", 60).numbers = true;
    d->add(DRAW_EMIT, ControlKind::BUTTON, "Draw Emit");
    next(BLEND_ONE, ControlKind::CHECK_BOX, "Bliend One");
    d->add(1201, ControlKind::GROUP_BOX, "Sprite");
    label(PARTICLE_BOX, "Count");
    next(PARTICLE_BOX, ControlKind::COMBO, "", 60);
    next(NEW_PARTICLE, ControlKind::BUTTON, "New ");
    next(DELETE_PARTICLE, ControlKind::BUTTON, "Delete");
    next(DRAW_ONLY, ControlKind::BUTTON, "Draw only");
    d->add(INIT_LABEL, ControlKind::LABEL, Platform::utf8ToCp949("초기화"));
    label(INIT_DELAY, "초기화 시간");
    next(INIT_DELAY, ControlKind::EDIT, "", 60).numbers = true;
    label(WAIT_TIME, "대기 시간", true);
    next(WAIT_TIME, ControlKind::EDIT, "", 60).numbers = true;
    label(PLAY_TIME, "재생 시간");
    next(PLAY_TIME, ControlKind::EDIT, "", 60).numbers = true;
    label(START_SIZE, "시작 크기", true);
    next(START_SIZE, ControlKind::EDIT, "", 60).numbers = true;
    label(START_ALPHA, "시작 알파");
    next(START_ALPHA, ControlKind::COMBO, "", 60);
    label(START_RED, "시작 색깔");
    for (int id : {START_RED, START_GREEN, START_BLUE}) next(id, ControlKind::COMBO, "", 60);
    label(START_X, "시작 상대위치");
    for (int id : {START_X, START_Y, START_Z}) next(id, ControlKind::EDIT, "", 80);
    label(SIZE_CHANGE, "변환 크기");
    next(SIZE_CHANGE, ControlKind::EDIT, "", 80);
    label(RED_CHANGE, "변환 색깔");
    for (int id : {RED_CHANGE, GREEN_CHANGE, BLUE_CHANGE}) next(id, ControlKind::EDIT, "", 60);
    label(ALPHA_CHANGE, "변환 알파");
    next(ALPHA_CHANGE, ControlKind::EDIT, "", 60);
    label(MOVE_X, "변환 상대위치");
    for (int id : {MOVE_X, MOVE_Y, MOVE_Z}) next(id, ControlKind::EDIT, "", 80);
    label(ACCELERATION, "변환 가속도");
    next(ACCELERATION, ControlKind::EDIT, "", 80);
    // Only the script box, " New ", the export and the blend start enabled.
    for (Platform::ToolControl& c : d->controls()) {
        // Captions and group boxes keep the state they were added with; the rule below is for
        // controls the user can operate. The others are switched on later by selectScript or
        // newScript.
        if (c.kind == ControlKind::LABEL || c.kind == ControlKind::GROUP_BOX) continue;
        c.enabled = c.id == SCRIPT_BOX || c.id == NEW_SCRIPT || c.id == SAVE_BINARY || c.id == BLEND_ONE;
    }
    services.start(*d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
    return d;
}

void ToolParticleEdit::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            opening(dialog);
            return;
        case Platform::TOOL_DESTROY:
            closing();
            return;
        case Platform::TOOL_CLOSE:
            // The title bar's close is the dispatcher's close.
            Tool::instance().init(0);
            return;
        case Platform::TOOL_ACTIVATE:
            // The dialog lives in the tool window, a window of its own: while it has the focus the
            // game's window takes no input already.
            return;
        case Platform::TOOL_COMMAND:
            // Commands count just between TOOL_INIT and TOOL_DESTROY, while dialog_ points at this
            // dialog. The handlers use dialog_ without a null test and rely on this check.
            if (dialog_ == &dialog) command(m);
            return;
        default:
            return;
    }
}

void ToolParticleEdit::opening(ToolDialog& dialog) {
    dialog_ = &dialog;
    stopPreview();
    selectedScript_ = 0;
    selectedParticle_ = 0;
    savedRecords_.clear();
    // Adding 0 to 255 in order makes an item's position equal to its value. showParticle depends
    // on that, as it selects by the colour byte itself, while editParticleValue reads the value
    // back from the item data.
    for (int box : COLOUR_BOXES) {
        dialog.resetContent(box);
        for (int v = 0; v < 256; ++v) dialog.setItemData(box, dialog.addString(box, std::to_string(v)), v);
    }
    loadList();
    fillScriptBox();
    dialog.resetContent(TEXTURE);
    const EffectManager& effects = EffectManager::instance();
    for (size_t i = 0; i < effects.textureCount(); ++i)
        dialog.addString(TEXTURE, effects.texture(i)->getName());
    // The step keeps previewPosition_ at the player while the dialog is open. It captures this
    // editor, and closing takes it away again.
    if (services_) services_->setFrameStep([this] { followPlayer(); });
}

// The order matters: restoreSaved needs selectedParticle_ to find the place of the drawn sprite,
// so it has to run before the selection is set to 0. dialog_ is cleared last, after which
// procedure ignores further commands.
void ToolParticleEdit::closing() {
    stopPreview();
    // A single drawn sprite's array goes back into the edited emitter, so the next script read
    // replaces a whole emitter.
    restoreSaved();
    selectedScript_ = 0;
    selectedParticle_ = 0;
    if (services_) services_->setFrameStep(nullptr);
    dialog_ = nullptr;
}

void ToolParticleEdit::command(const ToolMessage& m) {
    const Platform::ToolControl* control = dialog_->find(m.id);
    if (!control) return;
    // Edits act when they lose the focus, combo boxes on a new selection, buttons when clicked.
    const int wanted = control->kind == ControlKind::EDIT    ? Platform::EDIT_KILL_FOCUS
                       : control->kind == ControlKind::COMBO ? Platform::COMBO_SELECTION_CHANGED
                                                             : Platform::BUTTON_CLICKED;
    // Other notifications of the same control end here, so typing in an edit box does not restart
    // the preview at each key; the value is taken once the box loses the focus.
    if (m.code != wanted) return;
    switch (m.id) {
        case SCRIPT_BOX:
            selectScript();
            return;
        case NEW_SCRIPT:
            newScript();
            return;
        case DELETE_SCRIPT:
            // The number is needed for the removal and is set to 0 by cancelScript, so the removal
            // comes first. Without a selected script there is nothing to remove.
            if (selectedScript_ == 0) return;
            stopPreview();
            removeScript(selectedScript_);
            cancelScript();
            return;
        case COMMENT: {
            std::string text = dialog_->text(COMMENT);
            // CP949 characters take one or two bytes, so the length to keep comes from cp949CutAt
            // and not straight from COMMENT_BYTES.
            text.resize(Platform::cp949CutAt(text, COMMENT_BYTES));
            // A tab or a line end would split the list file's line.
            std::replace_if(
                text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
            // With currentScript_ at 0 the text goes into prepared_, the entry newScript has set
            // up, because the new number is not in the list yet. Otherwise it goes into the list
            // entry found by selectedScript_; if there is no such entry, the text is dropped.
            if (currentScript_ == 0)
                prepared_.comment = text;
            else if (ParticleScriptEntry* e = findScript(selectedScript_))
                e->comment = text;
            return;
        }
        case CANCEL_SCRIPT:
            cancelScript();
            return;
        case SAVE_SCRIPT:
            writeScript(selectedScript_);
            // newScript switches the script box and " New " off until the new script is saved or
            // cancelled; here they come back.
            enable({SCRIPT_BOX, NEW_SCRIPT, DELETE_SCRIPT}, true);
            return;
        case SAVE_BINARY:
            if (!scripts_.empty()) exportBinary();
            return;
        case TEXTURE:
            chooseTexture();
            return;
        case MAX_SIZE:
        case MIN_SIZE:
            editSize(m.id);
            return;
        case BLEND_ONE: {
            const int32_t blend = dialog_->checked(BLEND_ONE) ? 1 : 0;
            if (blend == current_.blendOne) return;
            current_.blendOne = blend;
            rebuildPreview();
            return;
        }
        case PARTICLE_BOX: {
            const int selected = dialog_->selection(PARTICLE_BOX);
            // The item data holds the sprite's index from 0. Without a selection the first sprite
            // is shown.
            showParticle(selected < 0 ? 0 : static_cast<uint32_t>(dialog_->itemData(PARTICLE_BOX, selected)));
            return;
        }
        case NEW_PARTICLE:
            newParticle();
            return;
        case DELETE_PARTICLE:
            deleteParticle();
            return;
        case DRAW_ONLY:
            drawOnly();
            return;
        case DRAW_EMIT:
            drawEmit();
            return;
        default:
            // The remaining ids belong to the values of a single sprite. An id that
            // editParticleValue does not know falls through its tables and changes nothing.
            editParticleValue(m.id);
            return;
    }
}

void ToolParticleEdit::enable(std::initializer_list<int> ids, bool on) {
    for (int id : ids) dialog_->enableControl(id, on);
}

void ToolParticleEdit::enableEmitterControls(bool on) {
    for (int id : EMITTER_CONTROLS) dialog_->enableControl(id, on);
}

// The item data carries the script number, which selectScript reads back instead of parsing the
// text. Refilling also removes a number that newScript added but that is not in scripts_.
void ToolParticleEdit::fillScriptBox() {
    dialog_->resetContent(SCRIPT_BOX);
    for (const ParticleScriptEntry& e : scripts_)
        dialog_->setItemData(SCRIPT_BOX, dialog_->addString(SCRIPT_BOX, std::to_string(e.number)), e.number);
}

// Sprites are shown counted from 1 and stored counted from 0: three sprites give the texts "1",
// "2", "3" with the data 0, 1, 2. Item position and data are equal, so showParticle can select by
// index.
void ToolParticleEdit::fillParticleBox() {
    dialog_->resetContent(PARTICLE_BOX);
    for (size_t i = 0; i < current_.sprites.size(); ++i)
        dialog_->setItemData(PARTICLE_BOX, dialog_->addString(PARTICLE_BOX, std::to_string(i + 1)),
                             static_cast<intptr_t>(i));
}

// The sprite that edits apply to. While one is drawn alone, selectedParticle_ is still its index
// in the saved array, for example 3, but current_.sprites has one record, hence the front. The
// array must not be empty: front would be undefined and size() - 1 would wrap. Callers test that
// first.
Vantrel::ParticleDescription& ToolParticleEdit::particle() {
    if (drawingOne()) return current_.sprites.front();
    return current_.sprites[std::min<size_t>(selectedParticle_, current_.sprites.size() - 1)];
}

// ---- the preview

void ToolParticleEdit::followPlayer() {
    Vantrel::Vec3 p;
    // p is copied over just when a position was read; without a player the preview keeps its last
    // position.
    if (playerPosition_ ? playerPosition_(p) : gamePlayerPosition(p)) previewPosition_ = p;
}

// Does nothing when no preview runs, so the handlers call it without asking first.
void ToolParticleEdit::stopPreview() {
    if (!preview_) return;
    preview_->release();
    preview_.reset();
}

void ToolParticleEdit::restoreSaved() {
    // A filled savedRecords_ is what tells that there is something to put back, so a second call
    // does nothing. With the second of five sprites drawn alone, selectedParticle_ is 1: the
    // edited record goes to savedRecords_[1], the five records move back, and particleCount
    // becomes 5.
    if (savedRecords_.empty()) return;
    // The drawn sprite may have been edited meanwhile: its record goes back into its place.
    if (!current_.sprites.empty() && selectedParticle_ < savedRecords_.size())
        savedRecords_[selectedParticle_] = current_.sprites.front();
    current_.sprites = std::move(savedRecords_);
    // A moved-from vector has no promised content. Clearing it makes sure that the next call finds
    // it empty and does not overwrite the sprites.
    savedRecords_.clear();
    current_.particleCount = static_cast<int32_t>(current_.sprites.size());
}

// Makes a preview from the sprites current_ holds now, be it the whole emitter or one drawn alone.
// It neither stops a running preview nor restores the saved array; the caller does so beforehand.
// preview_ stays empty when there is no script, sprite, texture or player position.
void ToolParticleEdit::createPreview() {
    if (selectedScript_ == 0 || current_.sprites.empty()) return;
    // The emitter needs a texture (it asserts one): a script read without any effect texture shows none.
    if (!current_.texture) {
        particleEditLog(Tovask::formatString("script %u has no texture: no preview\n", selectedScript_));
        return;
    }
    Vantrel::Vec3 player;
    if (!(playerPosition_ ? playerPosition_(player) : gamePlayerPosition(player))) {
        particleEditLog("no player's actor: no preview\n");
        return;
    }
    previewPosition_ = player;
    current_.particleCount = static_cast<int32_t>(current_.sprites.size());
    // The emitter is given the address of previewPosition_, which followPlayer updates each frame.
    // The position is therefore set before this call.
    preview_ = ParticleEffectManager::createEmitter(current_, &previewPosition_);
}

// Previews the whole emitter: a sprite drawn alone is first put back among the others. Use
// rebuildPreview where the single drawing has to go on.
void ToolParticleEdit::startPreview() {
    if (selectedScript_ == 0) return;
    stopPreview();
    restoreSaved();
    createPreview();
}

void ToolParticleEdit::rebuildPreview() {
    // With a single drawn sprite the change applies to it, and it stays the one drawn.
    if (selectedScript_ == 0) return;
    stopPreview();
    createPreview();
}

// ---- showing a sprite

void ToolParticleEdit::showParticle(uint32_t index) {
    if (!dialog_ || current_.sprites.empty()) return;
    // While one sprite is drawn alone, the index refers to the saved array and may be larger than
    // the one-record array here, so the range is not tested then.
    if (!drawingOne() && index >= current_.sprites.size()) return;
    if (currentScript_ != 0) {
        const ParticleScriptEntry* e = findScript(selectedScript_);
        dialog_->setText(COMMENT, e ? e->comment : std::string());
    } else {
        dialog_->setText(COMMENT, DEFAULT_SAMPLE);
    }
    // chooseTexture keeps the texture's name cut to TEXTURE_BYTES, so the items are compared by
    // that prefix, not by the full name. The first match ends the search; without one the
    // selection is set to -1.
    const Platform::ToolControl* textures = dialog_->find(TEXTURE);
    int texture = -1;
    for (size_t i = 0; textures && i < textures->items.size() && texture < 0; ++i)
        if (textures->items[i].compare(0, currentTexture_.size(), currentTexture_) == 0)
            texture = static_cast<int>(i);
    dialog_->setSelection(TEXTURE, texture);
    dialog_->setText(MAX_SIZE, sizeText(current_.maxSize));
    dialog_->setText(MIN_SIZE, sizeText(current_.minSize));
    dialog_->setChecked(BLEND_ONE, current_.blendOne != 0);
    dialog_->setSelection(PARTICLE_BOX, static_cast<int>(index));
    // Must be set before particle() is called, which picks the sprite by it. The boxes below are
    // filled from that sprite.
    selectedParticle_ = index;
    const Vantrel::ParticleDescription& d = particle();
    dialog_->setText(INIT_DELAY, std::to_string(d.firstDelay));
    dialog_->setText(WAIT_TIME, std::to_string(d.wait));
    dialog_->setText(PLAY_TIME, std::to_string(d.lifetime));
    // The size is stored as a signed word but shown unsigned: 40000 typed is stored as -25536 and
    // shows as 40000 again.
    dialog_->setText(START_SIZE, std::to_string(static_cast<uint16_t>(d.startSize)));
    dialog_->setSelection(START_ALPHA, d.startColor[3]);
    dialog_->setSelection(START_RED, d.startColor[2]);
    dialog_->setSelection(START_GREEN, d.startColor[1]);
    dialog_->setSelection(START_BLUE, d.startColor[0]);
    dialog_->setText(START_X, floatText(d.startOffset[0]));
    dialog_->setText(START_Y, floatText(d.startOffset[1]));
    dialog_->setText(START_Z, floatText(d.startOffset[2]));
    dialog_->setText(SIZE_CHANGE, floatText(d.sizeChange));
    dialog_->setText(ALPHA_CHANGE, signedText(d.colorChange[3]));
    dialog_->setText(RED_CHANGE, signedText(d.colorChange[2]));
    dialog_->setText(GREEN_CHANGE, signedText(d.colorChange[1]));
    dialog_->setText(BLUE_CHANGE, signedText(d.colorChange[0]));
    dialog_->setText(MOVE_X, floatText(d.startVelocity[0]));
    dialog_->setText(MOVE_Y, floatText(d.startVelocity[1]));
    dialog_->setText(MOVE_Z, floatText(d.startVelocity[2]));
    dialog_->setText(ACCELERATION, floatText(d.velocityFactor));
}

// ---- script commands

void ToolParticleEdit::selectScript() {
    const int selected = dialog_->selection(SCRIPT_BOX);
    if (selected < 0) return;
    const uint32_t number = static_cast<uint32_t>(dialog_->itemData(SCRIPT_BOX, selected));
    // The preview goes before readScript replaces the emitter it was made from. If the read fails,
    // selectedScript_ and the boxes stay as they were.
    stopPreview();
    if (!readScript(number, false)) return;
    // The sprites a single drawn one came from went with the emitter just replaced.
    savedRecords_.clear();
    selectedScript_ = number;
    fillParticleBox();
    showParticle(0);
    enable({SCRIPT_BOX, NEW_SCRIPT, DELETE_SCRIPT, DRAW_EMIT, CANCEL_SCRIPT, SAVE_SCRIPT, COMMENT}, true);
    enableEmitterControls(true);
    startPreview();
}

// Starts a script from the sample read as number 0, under the first unused number. selectedScript_
// has to be set before startPreview, which does nothing while it is 0.
void ToolParticleEdit::newScript() {
    stopPreview();
    if (!readScript(0, false) || current_.sprites.empty()) return;
    // startPreview below runs restoreSaved, which would put an old saved array over the sprites
    // just read. The clear has to come first, and after a successful read, because a failed one
    // may leave the old array in use.
    savedRecords_.clear();
    const uint32_t number = firstUnusedNumber();
    selectedScript_ = number;
    prepared_ = {number, std::string()};
    // The box shows the list and, after it, the new number (listed once saved).
    fillScriptBox();
    const int index = dialog_->addString(SCRIPT_BOX, std::to_string(number));
    dialog_->setItemData(SCRIPT_BOX, index, number);
    dialog_->setSelection(SCRIPT_BOX, index);
    fillParticleBox();
    showParticle(0);
    // A second new script or a change of script would replace the unsaved one, so both ways are
    // shut until SAVE SCRIPT or cancelScript opens them.
    enable({NEW_SCRIPT, SCRIPT_BOX}, false);
    enable({CANCEL_SCRIPT, SAVE_SCRIPT, COMMENT, DRAW_EMIT}, true);
    enableEmitterControls(true);
    startPreview();
}

// Leaves the script without writing it. The sprites stay in current_, but with selectedScript_ at
// 0 the sprite handlers return early and no preview is made. The saved array goes back first,
// while selectedParticle_ still names the drawn sprite.
void ToolParticleEdit::cancelScript() {
    stopPreview();
    restoreSaved();
    selectedScript_ = 0;
    fillScriptBox();
    dialog_->setText(COMMENT, "");
    enableEmitterControls(false);
    enable({NEW_SCRIPT, SCRIPT_BOX}, true);
    enable({CANCEL_SCRIPT, SAVE_SCRIPT, COMMENT}, false);
}

// ---- emitter values

void ToolParticleEdit::chooseTexture() {
    const int selected = dialog_->selection(TEXTURE);
    const Platform::ToolControl* box = dialog_->find(TEXTURE);
    if (selected < 0 || !box) return;
    const std::string name = box->items[static_cast<size_t>(selected)];
    stopPreview();
    // The texture is looked up by its full name; the shortened one is kept for showParticle's
    // comparison.
    current_.texture = effectTexture(name);
    currentTexture_ = name.substr(0, TEXTURE_BYTES);
    startPreview();
}

void ToolParticleEdit::editSize(int id) {
    const uint32_t typed = typedUnsigned(dialog_->text(id));
    float& stored = id == MAX_SIZE ? current_.maxSize : current_.minSize;
    // The largest size must be at least 2 and the smallest at least 1. A lower entry is refused
    // and the stored value is written back into the box: 1 typed for MAX_SIZE changes nothing.
    if (typed < (id == MAX_SIZE ? 2u : 1u)) {
        dialog_->setText(id, sizeText(stored));
        return;
    }
    const float value = static_cast<float>(typed);
    // Leaving the box also brings us here, so an unchanged value returns before the preview is
    // restarted for nothing.
    if (value == stored) return;
    stopPreview();
    stored = value;
    startPreview();
}

// ---- sprite values and commands

void ToolParticleEdit::editParticleValue(int id) {
    // Writes one box into the sprite given by particle(). The id selects one of four ways: the
    // first delay with a preview restart, a 16-bit word, a colour byte from a combo box, or a
    // float. The values other than INIT_DELAY are stored without a restart. While one sprite is
    // drawn alone, the change lands in its record and restoreSaved carries it back.
    if (selectedScript_ == 0 || current_.sprites.empty()) return;
    Vantrel::ParticleDescription& d = particle();
    uint16_t* word = nullptr;
    switch (id) {
        case INIT_DELAY: {
            const uint16_t v = static_cast<uint16_t>(typedInt(dialog_->text(id)));
            if (v == d.firstDelay) return;
            // The first wait is counted when the emitter is made: the preview starts again.
            stopPreview();
            d.firstDelay = v;
            rebuildPreview();
            return;
        }
        case WAIT_TIME:
            word = &d.wait;
            break;
        case PLAY_TIME:
            word = &d.lifetime;
            break;
        case START_SIZE: {
            const int16_t v = static_cast<int16_t>(typedInt(dialog_->text(id)));
            if (v != d.startSize) d.startSize = v;
            return;
        }
        case ALPHA_CHANGE:
            word = &d.colorChange[3];
            break;
        case RED_CHANGE:
            word = &d.colorChange[2];
            break;
        case GREEN_CHANGE:
            word = &d.colorChange[1];
            break;
        case BLUE_CHANGE:
            word = &d.colorChange[0];
            break;
        default:
            break;
    }
    if (word) {
        // The cut to 16 bits keeps the pattern of a negative number, so the colour changes can
        // share this path with the unsigned times.
        const uint16_t v = static_cast<uint16_t>(typedInt(dialog_->text(id)));
        if (v != *word) *word = v;
        return;
    }
    uint8_t* byte = id == START_ALPHA   ? &d.startColor[3]
                    : id == START_RED   ? &d.startColor[2]
                    : id == START_GREEN ? &d.startColor[1]
                    : id == START_BLUE  ? &d.startColor[0]
                                        : nullptr;
    if (byte) {
        const int selected = dialog_->selection(id);
        const uint8_t v = selected < 0 ? 0 : static_cast<uint8_t>(dialog_->itemData(id, selected));
        if (v != *byte) *byte = v;
        return;
    }
    float* value = id == START_X        ? &d.startOffset[0]
                   : id == START_Y      ? &d.startOffset[1]
                   : id == START_Z      ? &d.startOffset[2]
                   : id == SIZE_CHANGE  ? &d.sizeChange
                   : id == MOVE_X       ? &d.startVelocity[0]
                   : id == MOVE_Y       ? &d.startVelocity[1]
                   : id == MOVE_Z       ? &d.startVelocity[2]
                   : id == ACCELERATION ? &d.velocityFactor
                                        : nullptr;
    if (!value) return;
    // Text that does not start with a number reads as 0. With 1.5 stored, "abc" stores 0 and the
    // box is rewritten as "0.0", so it shows what was taken.
    const float v = std::strtof(dialog_->text(id).substr(0, 30).c_str(), nullptr);
    if (v == *value) return;
    *value = v;
    if (v == 0.0f) dialog_->setText(id, "0.0");
}

// Inserts a copy of the selected sprite right after it and keeps the original selected. With three
// sprites and the second selected, w is 1: the copy gets index 2, the old third moves to 3, and
// the count becomes 4. At MAX_PARTICLES the button is switched off instead; deleteParticle
// switches it on again.
void ToolParticleEdit::newParticle() {
    if (selectedScript_ == 0 || current_.sprites.empty()) return;
    if (current_.sprites.size() >= static_cast<size_t>(MAX_PARTICLES)) {
        dialog_->enableControl(NEW_PARTICLE, false);
        return;
    }
    stopPreview();
    const int selected = dialog_->selection(PARTICLE_BOX);
    size_t w = selected < 0 ? 0 : static_cast<size_t>(dialog_->itemData(PARTICLE_BOX, selected));
    w = std::min(w, current_.sprites.size() - 1);
    const Vantrel::ParticleDescription copy = current_.sprites[w];
    current_.sprites.insert(current_.sprites.begin() + static_cast<long>(w) + 1, copy);
    current_.particleCount = static_cast<int32_t>(current_.sprites.size());
    // There are two now: the one "Delete" may have switched off can go again.
    dialog_->enableControl(DELETE_PARTICLE, true);
    fillParticleBox();
    showParticle(static_cast<uint32_t>(w));
    startPreview();
}

// Removes the selected sprite but keeps at least one, since particle() and the preview need a
// record. With a single sprite left the button is switched off until newParticle adds another.
void ToolParticleEdit::deleteParticle() {
    if (selectedScript_ == 0 || current_.sprites.empty()) return;
    if (current_.sprites.size() <= 1) {
        dialog_->enableControl(DELETE_PARTICLE, false);
        return;
    }
    stopPreview();
    const int selected = dialog_->selection(PARTICLE_BOX);
    size_t w = selected < 0 ? 0 : static_cast<size_t>(dialog_->itemData(PARTICLE_BOX, selected));
    w = std::min(w, current_.sprites.size() - 1);
    current_.sprites.erase(current_.sprites.begin() + static_cast<long>(w));
    current_.particleCount = static_cast<int32_t>(current_.sprites.size());
    dialog_->enableControl(NEW_PARTICLE, true);
    fillParticleBox();
    // The sprite that moved into the gap is shown, or the new last one if the end was removed:
    // deleting index 2 of three leaves two, so index 1 is shown. w - 1 cannot wrap, because one
    // sprite or more remains and w = 0 takes the first branch.
    showParticle(static_cast<uint32_t>(w < current_.sprites.size() ? w : w - 1));
    startPreview();
}

void ToolParticleEdit::drawOnly() {
    if (drawingOne() || current_.sprites.size() < 2 || selectedScript_ == 0) return;
    stopPreview();
    // These controls would change the script, the sprite array or selectedParticle_, or, like
    // TEXTURE and the sizes, call startPreview and so end the single drawing. The sprite's own
    // values stay open for editing.
    enable({NEW_SCRIPT, DELETE_SCRIPT, SCRIPT_BOX, CANCEL_SCRIPT, SAVE_SCRIPT, COMMENT, TEXTURE, MAX_SIZE,
            MIN_SIZE, PARTICLE_BOX, NEW_PARTICLE, DELETE_PARTICLE},
           false);
    const size_t shown = std::min<size_t>(selectedParticle_, current_.sprites.size() - 1);
    // The whole array moves into savedRecords_ and one record is copied back from there. With
    // index 2 of four sprites shown, savedRecords_ holds four and current_.sprites holds a copy of
    // record 2.
    savedRecords_ = std::move(current_.sprites);
    current_.sprites = {savedRecords_[shown]};
    current_.particleCount = 1;
    // startPreview would restore the saved array at once and draw the whole emitter, so the
    // preview is made directly.
    createPreview();
}

void ToolParticleEdit::drawEmit() {
    if (!drawingOne()) return;
    stopPreview();
    // For a new, unsaved script currentScript_ is 0, and the script controls stay off as its
    // sprites could otherwise be replaced by another script.
    enable({SCRIPT_BOX, NEW_SCRIPT, DELETE_SCRIPT}, currentScript_ != 0);
    enable({CANCEL_SCRIPT, SAVE_SCRIPT, COMMENT, TEXTURE, MAX_SIZE, MIN_SIZE, PARTICLE_BOX, NEW_PARTICLE,
            DELETE_PARTICLE},
           true);
    // Its restoreSaved step returns the drawn sprite, with its edits, to the full array before the
    // preview is made.
    startPreview();
}
