/*
 * Tunes the light and material values of one time slot directly in the live tables. ToolLightEdit
 * shows the slot chosen by second_; a " Set  " button is looked up in LIGHT_ROWS, the boxes to
 * rewrite go into targetBoxes_, and pointers into the slot go to ToolLightScrollEdit. Each scroll
 * step writes through those pointers and re-lights the scene, so OK only has to copy the numbers
 * to the boxes, while Cancel writes the saved originals back. TOOL_INIT must come before the
 * commands, and destruction cancels an open edit first.
 */
#include "imbrel/tools/toollightedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolservices.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/maptables.h"
#include "tovask/tstring.h"

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;

namespace {

// Selects how a row reaches its data: three floats for SUN, CHARACTER and MATERIAL, one float for
// RANGE, NIGHT and POWER, three bytes for AMBIENT.
enum class LightValue { SUN, CHARACTER, RANGE, NIGHT, AMBIENT, MATERIAL, POWER, NONE };

// One row of the light dialog: the " Set  " button, the boxes beside it and the value it edits.
struct LightRow {
    const char* group;  // a group box opens before the row when set
    const char* label;
    // The button's id is also the key for lightRowOf() and the base of the negative ids given to
    // the group box and the label.
    int set;
    // In red, green, blue order. A row with a single value uses the first entry and leaves NO_BOX
    // in the others.
    int boxes[3];
    LightValue value;
    int index;  // the colour (0 ambient … 3 emissive) or the material set
    // The colour inside a material set; only MATERIAL rows read it.
    int colour;
    // Upper end of the bar for rows with a single value. Colour and byte rows leave it 0, since
    // openColour and openBytes set their own limits.
    float maximum;
    // How many steps the bar divides the maximum into: 10000 steps over 10000.0 move by 1.0, and
    // 65535 steps over 1.0 by about 0.000015.
    int steps;
};

constexpr int NO_BOX = 0;

// The order is the order in which createDialog lays the rows out, so a group's rows must stay
// together behind the one that names it.
constexpr LightRow LIGHT_ROWS[] = {
    {"Sun and Moon Light", "Ambient", 1230, {1231, 1232, 1240}, LightValue::SUN, 0, 0, 0, 0},
    {nullptr, "Diffuse", 1236, {1237, 1238, 1241}, LightValue::SUN, 1, 0, 0, 0},
    {nullptr, "Specular", 1239, {1242, 1243, 1244}, LightValue::SUN, 2, 0, 0, 0},
    {"Character Light", "Ambient", 1249, {1250, 1251, 1252}, LightValue::CHARACTER, 0, 0, 0, 0},
    {nullptr, "Diffuse", 1253, {1254, 1255, 1256}, LightValue::CHARACTER, 1, 0, 0, 0},
    {nullptr, "Specular", 1257, {1258, 1259, 1260}, LightValue::CHARACTER, 2, 0, 0, 0},
    {nullptr, "Length", 1261, {1262, NO_BOX, NO_BOX}, LightValue::RANGE, 0, 0, 10000.0f, 10000},
    {"StarDome", "Bright", 1323, {1324, NO_BOX, NO_BOX}, LightValue::NIGHT, 0, 0, 1.0f, 65535},
    {"Ambient Light", "Ambient", 1245, {1246, 1247, 1248}, LightValue::AMBIENT, 0, 0, 0, 0},
    {"Material Building",
     "Ambient",
     1263,
     {1264, 1265, 1266},
     LightValue::MATERIAL,
     SkyMaterialTable::TERRAIN,
     0,
     0,
     0},
    {nullptr, "Diffuse", 1267, {1268, 1269, 1270}, LightValue::MATERIAL, SkyMaterialTable::TERRAIN, 1, 0, 0},
    {nullptr, "Specular", 1271, {1272, 1273, 1274}, LightValue::MATERIAL, SkyMaterialTable::TERRAIN, 2, 0, 0},
    {nullptr, "Emissive", 1277, {1278, 1279, 1280}, LightValue::MATERIAL, SkyMaterialTable::TERRAIN, 3, 0, 0},
    {nullptr,
     "H-S",
     1275,
     {1276, NO_BOX, NO_BOX},
     LightValue::POWER,
     SkyMaterialTable::TERRAIN,
     0,
     10.0f,
     65535},
    {"Material Character",
     "Ambient",
     1281,
     {1282, 1283, 1284},
     LightValue::MATERIAL,
     SkyMaterialTable::CHARACTER,
     0,
     0,
     0},
    {nullptr,
     "Diffuse",
     1285,
     {1286, 1287, 1288},
     LightValue::MATERIAL,
     SkyMaterialTable::CHARACTER,
     1,
     0,
     0},
    {nullptr,
     "Specular",
     1289,
     {1290, 1291, 1292},
     LightValue::MATERIAL,
     SkyMaterialTable::CHARACTER,
     2,
     0,
     0},
    {nullptr,
     "Emissive",
     1295,
     {1296, 1297, 1298},
     LightValue::MATERIAL,
     SkyMaterialTable::CHARACTER,
     3,
     0,
     0},
    {nullptr,
     "H-S",
     1293,
     {1294, NO_BOX, NO_BOX},
     LightValue::POWER,
     SkyMaterialTable::CHARACTER,
     0,
     10.0f,
     65535},
    {"Material 3 [ Non - Lighting]",
     "Ambient",
     1299,
     {1300, 1301, 1302},
     LightValue::MATERIAL,
     SkyMaterialTable::THIRD,
     0,
     0,
     0},
    {nullptr, "Diffuse", 1303, {1304, 1305, 1306}, LightValue::MATERIAL, SkyMaterialTable::THIRD, 1, 0, 0},
    {nullptr, "Specular", 1307, {1308, 1309, 1310}, LightValue::MATERIAL, SkyMaterialTable::THIRD, 2, 0, 0},
    {nullptr, "Emissive", 1313, {1314, 1315, 1316}, LightValue::MATERIAL, SkyMaterialTable::THIRD, 3, 0, 0},
    {nullptr,
     "H-S",
     1311,
     {1312, NO_BOX, NO_BOX},
     LightValue::POWER,
     SkyMaterialTable::THIRD,
     0,
     10.0f,
     65535},
};

// Null for an id that is not a " Set  " button, which is how openEditorForRow ignores clicks on
// other controls.
const LightRow* lightRowOf(int setId) {
    for (const LightRow& r : LIGHT_ROWS)
        if (r.set == setId) return &r;
    return nullptr;
}

std::string threeDecimals(float v) {
    return Tovask::formatString("%.3f", static_cast<double>(v));
}

// The three floats a colour row edits in the slot of `second`.
std::array<float*, 3> colourOf(const LightRow& row, uint32_t second) {
    // The pointers returned below lead into the managers' own slot data, so a write through them
    // changes the live tables and not a copy.
    LightMapManager& lights = LightMapManager::instance();
    switch (row.value) {
        case LightValue::SUN: {
            Vantrel::GColor* c = lights.getSunColour(second, row.index);
            return {&c->r, &c->g, &c->b};
        }
        case LightValue::CHARACTER: {
            Vantrel::GColor* c = lights.getCharacterColour(second, row.index);
            return {&c->r, &c->g, &c->b};
        }
        case LightValue::MATERIAL: {
            // A material colour is reached as consecutive floats: red, green, blue.
            float* c = SkyMaterialTable::getColour(second, row.index, row.colour);
            return {c, c + 1, c + 2};
        }
        default:
            return {nullptr, nullptr, nullptr};
    }
}

// Null means that the row does not hold a single float; showSlot uses this to tell the two float
// forms apart.
float* valueOf(const LightRow& row, uint32_t second) {
    switch (row.value) {
        case LightValue::RANGE:
            return LightMapManager::instance().getCharacterRange(second);
        case LightValue::NIGHT:
            return LightMapManager::instance().getNightFactor(second);
        case LightValue::POWER:
            return SkyMaterialTable::getPower(second, row.index);
        default:
            return nullptr;
    }
}

// Points at the first of three bytes, so index 2 is red and index 0 is blue. Code that pairs them
// with bars or boxes has to reverse the order.
uint8_t* ambientBytes(uint32_t second) {
    // Stored blue, green, red.
    return &LightMapManager::instance().getAmbientColour(second)->b;
}

}  // namespace

// ---- the value editor

ToolLightScrollEdit& ToolLightScrollEdit::instance() {
    static ToolLightScrollEdit editor;
    return editor;
}

// Turns a value into a bar position, cut down to a whole step and held within 0 to range. For a
// colour of 1.0 between -2 and 2 with 65535 steps, 3 / (4 / 65535) is 49151.25, which gives 49151.
uint32_t ToolLightScrollEdit::startPosition(float value, float minimum, float step, uint32_t range) {
    const double p = (static_cast<double>(value) - minimum) / step;
    // NaN is caught here because converting it to an integer is undefined; negative results are
    // stopped for the same reason.
    if (std::isnan(p) || p <= 0.0) return 0;
    if (p >= static_cast<double>(range)) return range;
    return static_cast<uint32_t>(p);
}

void ToolLightScrollEdit::createDialog(ToolServices& services) {
    // Lets createDialog be called again: an earlier dialog is destroyed and detached before the
    // new one takes its place.
    destroyDialog();
    services_ = &services;
    dialog_ = std::make_unique<ToolDialog>(DIALOG, "Dialog");
    ToolDialog& d = *dialog_;
    // One line for each bar: the bar, its value, and the value as a byte. Both boxes are
    // read-only, so the bars are the only way to change a number.
    for (int k = 0; k < 3; ++k) {
        Platform::ToolControl& bar = d.add(BARS[k], ControlKind::SCROLL_BAR);
        bar.width = 300;
        Platform::ToolControl& value = d.add(VALUE_BOXES[k], ControlKind::EDIT);
        value.sameRow = true;
        value.readOnly = true;
        Platform::ToolControl& byte = d.add(BYTE_BOXES[k], ControlKind::EDIT);
        byte.sameRow = true;
        byte.readOnly = true;
        byte.width = 50;
    }
    d.add(-MIN_BOX, ControlKind::LABEL, "Min");
    d.add(MIN_BOX, ControlKind::EDIT).sameRow = true;
    d.find(MIN_BOX)->readOnly = true;
    Platform::ToolControl& maxLabel = d.add(-MAX_BOX, ControlKind::LABEL, "Max");
    maxLabel.sameRow = true;
    d.add(MAX_BOX, ControlKind::EDIT).sameRow = true;
    d.find(MAX_BOX)->readOnly = true;
    d.add(OK, ControlKind::BUTTON, "OK").width = 80;
    Platform::ToolControl& cancelButton = d.add(CANCEL, ControlKind::BUTTON, "Cancel");
    cancelButton.width = 80;
    cancelButton.sameRow = true;
    services.start(d, [this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
}

void ToolLightScrollEdit::destroyDialog() {
    if (!dialog_) return;
    // Ownership moves to a local first, so dialog_ is already null if destroy() leads back into
    // this object. The dialog itself lives until it has been detached.
    std::unique_ptr<ToolDialog> d = std::move(dialog_);
    d->destroy();
    if (services_) services_->detach(*d);
}

void ToolLightScrollEdit::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT:
            // Starts hidden; the dialog is built once and shown by open() for each edit.
            dialog.show(false);
            return;
        case Platform::TOOL_CLOSE:
            // Closing by the title bar counts as Cancel and puts the old values back.
            finish(false);
            return;
        case Platform::TOOL_HSCROLL:
            for (int b = 0; b < 3; ++b)
                if (m.id == BARS[b]) scroll(b, m.code, m.position);
            return;
        case Platform::TOOL_COMMAND:
            if (m.code != Platform::BUTTON_CLICKED) return;
            if (m.id == OK) finish(true);
            if (m.id == CANCEL) finish(false);
            return;
        default:
            return;
    }
}

// Shared last step of the three open functions. Mode 0 edits three floats, 1 three bytes and 2 one
// float; targets, limits, range_ and positions_ must be set before the call, because showBar()
// uses them at once.
void ToolLightScrollEdit::open(int mode, int usedBars) {
    if (!dialog_) return;
    ToolLightEdit& owner = ToolLightEdit::instance();
    mode_ = mode;
    // Every opening starts the thumb memory afresh: a position from the last edit is no repeat.
    lastThumb_ = {-1, -1, -1};
    dialog_->show(true);
    // The light dialog is disabled while a value is edited; finish() enables it again for OK and
    // Cancel alike.
    if (owner.dialog()) owner.dialog()->enable(false);
    for (int b = 0; b < 3; ++b) {
        const bool used = b < usedBars;
        dialog_->showControl(BARS[b], used);
        dialog_->showControl(VALUE_BOXES[b], used);
        // In mode 1 the value box already shows the byte, so the second box would only repeat it.
        dialog_->showControl(BYTE_BOXES[b], used && mode != 1);
    }
    if (mode == 1) {
        dialog_->setText(MIN_BOX, Tovask::formatString("%d", minInt_));
        dialog_->setText(MAX_BOX, Tovask::formatString("%d", maxInt_));
    } else {
        dialog_->setText(MIN_BOX, threeDecimals(minValue_));
        dialog_->setText(MAX_BOX, threeDecimals(maxValue_));
    }
    for (int b = 0; b < usedBars; ++b) {
        // The range goes in before showBar() sets the position, which may lie outside the range
        // left by the previous edit.
        dialog_->setRange(BARS[b], 0, static_cast<int>(range_));
        showBar(b);
    }
}

void ToolLightScrollEdit::openColour(float* red, float* green, float* blue) {
    floatTarget_ = {red, green, blue};
    // Kept for Cancel. open() already writes the rounded bar position into the target, so the
    // exact value has to be saved before it.
    for (size_t k = 0; k < 3; ++k) floatOriginal_[k] = *floatTarget_[k];
    minValue_ = -2.0f;
    maxValue_ = 2.0f;
    range_ = 65535;
    // With limits of -2 and 2 over 65535 steps, one step is about 0.000061.
    step_ = (maxValue_ - minValue_) / static_cast<float>(range_);
    for (size_t k = 0; k < 3; ++k) positions_[k] = startPosition(floatOriginal_[k], minValue_, step_, range_);
    open(0, 3);
}

void ToolLightScrollEdit::openBytes(uint8_t* bytes) {
    byteTarget_ = bytes;
    // Saved in stored order, blue first, unlike positions_, which follows the bars. Bytes 10, 20,
    // 30 give bar positions 30, 20, 10.
    for (size_t k = 0; k < 3; ++k) byteOriginal_[k] = bytes[k];
    minInt_ = 0;
    maxInt_ = 255;
    range_ = 255;
    // Bar 0 is red, the third stored byte.
    for (size_t k = 0; k < 3; ++k) positions_[k] = bytes[2 - k];
    open(1, 3);
}

// The steps must not be 0, since they divide the maximum. A length of 350.7 with 10000 steps over
// 10000.0 starts at position 350.
void ToolLightScrollEdit::openValue(float* value, float maximum, int steps) {
    valueTarget_ = value;
    valueOriginal_ = *value;
    minValue_ = 0.0f;
    maxValue_ = maximum;
    range_ = static_cast<uint32_t>(steps);
    step_ = (maxValue_ - minValue_) / static_cast<float>(steps);
    positions_[0] = startPosition(valueOriginal_, minValue_, step_, range_);
    open(2, 1);
}

// Writes the bar's position into its target and shows it (the re-lighting is the caller's).
void ToolLightScrollEdit::showBar(int bar) {
    const size_t b = static_cast<size_t>(bar);
    dialog_->setPosition(BARS[b], static_cast<int>(positions_[b]));
    if (mode_ == 1) {
        const int byte = static_cast<int>(positions_[b]) + minInt_;
        // Reverses the index to match the stored order: bar 0 writes byte 2, red.
        if (byteTarget_) byteTarget_[2 - b] = static_cast<uint8_t>(byte);
        dialog_->setText(VALUE_BOXES[b], Tovask::formatString("%d", byte));
        return;
    }
    // The inverse of startPosition(), exact only to one step: position 49151 of a colour gives
    // about 0.99998, which the box shows as 1.000.
    const float value = static_cast<float>(positions_[b]) * step_ + minValue_;
    float* target = mode_ == 0 ? floatTarget_[b] : valueTarget_;
    if (target) *target = value;
    dialog_->setText(VALUE_BOXES[b], threeDecimals(value));
    // The same value on a scale where 1.0 is 255. It is for display only and not limited, so
    // colours above 1 show more than 255 and negative ones fall below 0.
    dialog_->setText(BYTE_BOXES[b], Tovask::formatString("%d", static_cast<int>(value * 255.0f + 0.445f)));
}

void ToolLightScrollEdit::scroll(int bar, int code, int thumb) {
    const size_t b = static_cast<size_t>(bar);
    // Signed and wider than the stored position, so a step left from 0 becomes -1 and is clamped
    // to 0 instead of wrapping to a huge number.
    int64_t position = positions_[b];
    switch (code) {
        case Platform::SCROLL_LINE_LEFT:
            position -= 1;
            break;
        case Platform::SCROLL_LINE_RIGHT:
            position += 1;
            break;
        case Platform::SCROLL_PAGE_LEFT:
            position -= 20;
            break;
        case Platform::SCROLL_PAGE_RIGHT:
            position += 20;
            break;
        case Platform::SCROLL_THUMB_TRACK:
        case Platform::SCROLL_THUMB_POSITION:
            // A thumb message that repeats the last position is dropped, which saves writing the
            // value and re-lighting the scene again.
            if (thumb == lastThumb_[b]) return;
            lastThumb_[b] = thumb;
            position = thumb;
            break;
        default:
            return;
    }
    // Page steps stop at the ends: in a byte edit 250 + 20 becomes 255, and 10 - 20 becomes 0.
    positions_[b] = static_cast<uint32_t>(std::clamp<int64_t>(position, 0, range_));
    showBar(bar);
    // showBar() has only changed the table; this makes the change visible in the scene while the
    // bar is moving.
    ToolLightEdit::instance().applyLights();
}

void ToolLightScrollEdit::finish(bool keep) {
    // Does nothing unless an edit is open, so cancel() can be called at any time, also when no
    // target has been set.
    if (!dialog_ || !dialog_->shown()) return;
    dialog_->show(false);
    ToolLightEdit& owner = ToolLightEdit::instance();
    if (owner.dialog()) owner.dialog()->enable(true);
    // The targets hold the new values already, so keeping them only means refreshing the boxes
    // named in targetBoxes_.
    if (keep) {
        if (mode_ == 0) {
            const float v[3] = {*floatTarget_[0], *floatTarget_[1], *floatTarget_[2]};
            owner.writeTargets(v, 3);
        } else if (mode_ == 1) {
            owner.writeTargetBytes(byteTarget_);
        } else {
            owner.writeTargets(valueTarget_, 1);
        }
        return;
    }
    // Writes the saved originals back instead of recomputing them from positions, which would
    // leave the rounding of the bar in the table.
    if (mode_ == 0) {
        for (size_t k = 0; k < 3; ++k) *floatTarget_[k] = floatOriginal_[k];
    } else if (mode_ == 1) {
        for (size_t k = 0; k < 3; ++k) byteTarget_[k] = byteOriginal_[k];
    } else {
        *valueTarget_ = valueOriginal_;
    }
    // The scene still shows the abandoned values until the restored ones are applied.
    owner.applyLights();
}

void ToolLightScrollEdit::cancel() {
    finish(false);
}

// ---- the light dialog

ToolLightEdit& ToolLightEdit::instance() {
    static ToolLightEdit editor;
    return editor;
}

std::unique_ptr<ToolDialog> ToolLightEdit::createDialog(ToolServices& services) {
    auto d = std::make_unique<ToolDialog>(DIALOG, "");
    d->add(-TIME, ControlKind::LABEL, "TIME");
    Platform::ToolControl& time = d->add(TIME, ControlKind::COMBO);
    time.sameRow = true;
    time.width = 80;
    d->add(COPY, ControlKind::BUTTON, " Copy ").sameRow = true;
    d->add(PASTE, ControlKind::BUTTON, " Paste ").sameRow = true;
    d->add(SAVE, ControlKind::BUTTON, " SAVE ").sameRow = true;
    for (const LightRow& r : LIGHT_ROWS) {
        // The group box takes the negative of the button's id and the label a further 10000 off,
        // so the two differ: -1230 and -11230 for the first row.
        if (r.group) d->add(-r.set, ControlKind::GROUP_BOX, r.group);
        Platform::ToolControl& label = d->add(-r.set - 10000, ControlKind::LABEL, r.label);
        label.width = 60;
        d->add(r.set, ControlKind::BUTTON, " Set  ").sameRow = true;
        for (int box : r.boxes) {
            if (box == NO_BOX) continue;
            Platform::ToolControl& e = d->add(box, ControlKind::EDIT);
            e.sameRow = true;
        }
        // The check boxes follow the last colour row of their group.
        if (r.set == 1239) d->add(SUN_OFF, ControlKind::CHECK_BOX, "Light Off");
        if (r.set == 1261) d->add(CHARACTER_OFF, ControlKind::CHECK_BOX, "Light Off");
    }
    // The procedure, the attachment and the value editor are all set up before TOOL_INIT is sent
    // below, so its handler finds a complete dialog.
    d->setProcedure([this](ToolDialog& dialog, const ToolMessage& m) { procedure(dialog, m); });
    services.attach(*d);
    // A plain pointer; the caller owns the dialog, and TOOL_DESTROY clears this one.
    dialog_ = d.get();
    valueEditor_ = &ToolLightScrollEdit::instance();
    valueEditor_->createDialog(services);
    d->send(ToolMessage{Platform::TOOL_INIT});
    return d;
}

// Fills every box and both check boxes from the slot at second_. It only reads the tables, so
// callers that want the scene changed as well call applyLights() after it.
void ToolLightEdit::showSlot() {
    if (!dialog_) return;
    LightMapManager& lights = LightMapManager::instance();
    for (const LightRow& r : LIGHT_ROWS) {
        // Tested first because valueOf() and colourOf() both give null for this kind, and the last
        // branch reads through its pointers unchecked.
        if (r.value == LightValue::AMBIENT) {
            const uint8_t* bytes = ambientBytes(second_);
            dialog_->setText(r.boxes[0], Tovask::formatString("%d", bytes[2]));
            dialog_->setText(r.boxes[1], Tovask::formatString("%d", bytes[1]));
            dialog_->setText(r.boxes[2], Tovask::formatString("%d", bytes[0]));
        } else if (float* v = valueOf(r, second_)) {
            dialog_->setText(r.boxes[0], threeDecimals(*v));
        } else {
            const std::array<float*, 3> c = colourOf(r, second_);
            for (size_t k = 0; k < 3; ++k) dialog_->setText(r.boxes[k], threeDecimals(*c[k]));
        }
    }
    // The flags mean off, so a set flag shows as a checked "Light Off" box.
    dialog_->setChecked(SUN_OFF, *lights.getSunOffFlag(second_) != 0);
    dialog_->setChecked(CHARACTER_OFF, *lights.getCharacterOffFlag(second_) != 0);
}

void ToolLightEdit::applyLights() {
    // Both tables are applied for the same second, since the lights and the materials of a slot
    // are edited together here.
    LightMapManager::instance().update(second_);
    SkyMaterialTable::update(second_);
}

void ToolLightEdit::writeTargets(const float* values, int count) {
    if (!dialog_ || !values) return;
    // Values go to targetBoxes_ in order, and the count keeps a single-value edit away from the
    // unused entries, which are 0.
    for (int k = 0; k < count && k < 3; ++k)
        dialog_->setText(targetBoxes_[static_cast<size_t>(k)], threeDecimals(values[k]));
}

void ToolLightEdit::writeTargetBytes(const uint8_t* bytes) {
    if (!dialog_ || !bytes) return;
    // Takes the bytes in stored order, blue first; openEditorForRow has reversed the box ids to
    // suit.
    for (size_t k = 0; k < 3; ++k) dialog_->setText(targetBoxes_[k], Tovask::formatString("%d", bytes[k]));
}

void ToolLightEdit::openEditorForRow(int setId) {
    const LightRow* r = lightRowOf(setId);
    if (!r || !valueEditor_) return;
    switch (r->value) {
        case LightValue::AMBIENT:
            // Blue, green, red, to match the bytes that writeTargetBytes() receives. The row
            // itself lists its boxes red first.
            targetBoxes_ = {r->boxes[2], r->boxes[1], r->boxes[0]};
            valueEditor_->openBytes(ambientBytes(second_));
            return;
        case LightValue::RANGE:
        case LightValue::NIGHT:
        case LightValue::POWER:
            // Has to be set before the editor opens, because OK writes its result to these boxes.
            targetBoxes_ = {r->boxes[0], 0, 0};
            valueEditor_->openValue(valueOf(*r, second_), r->maximum, r->steps);
            return;
        // Handles the rows of three floats. colourOf() has real pointers for SUN, CHARACTER and
        // MATERIAL, and openColour() reads through them without a test.
        default: {
            targetBoxes_ = {r->boxes[0], r->boxes[1], r->boxes[2]};
            const std::array<float*, 3> c = colourOf(*r, second_);
            valueEditor_->openColour(c[0], c[1], c[2]);
            return;
        }
    }
}

void ToolLightEdit::procedure(ToolDialog& dialog, const ToolMessage& m) {
    switch (m.kind) {
        case Platform::TOOL_INIT: {
            dialog_ = &dialog;
            // Copies from an earlier session are dropped, so Paste does nothing until a slot has
            // been copied in this dialog.
            copiedLights_.reset();
            copiedMaterials_.reset();
            lights_ = &LightMapManager::instance();
            dialog.resetContent(TIME);
            for (int hour = 0; hour < 24; ++hour) {
                for (int half = 0; half < 2; ++half) {
                    const int index = dialog.addString(
                        TIME, Tovask::formatString("%d%d:%s", hour / 10, hour % 10, half ? "30" : "00"));
                    // Each entry carries its second of the day, which is what selects a slot:
                    // "13:30" holds 13 * 3600 + 1800 = 48600.
                    dialog.setItemData(TIME, index, hour * 3600 + half * 1800);
                }
            }
            // Midnight, the same time as the first entry of the list, which is selected below.
            second_ = 0;
            // The editor shows the map at a standing clock.
            gameClock.held_ = true;
            if (mapParts_)
                setMapAndTime(*mapParts_, currentMapId, 0, 0, 48);
            else
                setMapAndTime(currentMapId, 0, 0, 48);
            dialog.setSelection(TIME, 0);
            showSlot();
            applyLights();
            return;
        }
        case Platform::TOOL_DESTROY:
            if (valueEditor_) {
                // Cancelled before it is destroyed, so that an unfinished edit restores its
                // values. The light dialog's pointer is still set here, because finish() enables
                // that dialog again.
                valueEditor_->cancel();
                valueEditor_->destroyDialog();
            }
            copiedLights_.reset();
            copiedMaterials_.reset();
            // Releases the clock that TOOL_INIT stopped; without this the game's time would stand
            // still after the tool is gone.
            gameClock.held_ = false;
            dialog_ = nullptr;
            return;
        case Platform::TOOL_CLOSE:
            // The title bar's close is the dispatcher's close: the clock goes again, no tool open.
            Tool::instance().init(0);
            return;
        case Platform::TOOL_COMMAND:
            break;
        default:
            return;
    }
    LightMapManager& lights = lights_ ? *lights_ : LightMapManager::instance();
    switch (m.id) {
        case TIME: {
            if (m.code != Platform::COMBO_SELECTION_CHANGED) return;
            const int selected = dialog.selection(TIME);
            if (selected < 0) return;
            second_ = static_cast<uint32_t>(dialog.itemData(TIME, selected));
            // Moves the standing clock to the chosen time as well, keeping its day and speed, so
            // the clock and the edited slot agree.
            gameClock.set(gameClock.day_, second_, gameClock.speed_);
            showSlot();
            applyLights();
            return;
        }
        case SAVE:
            lights.saveColourTables();
            SkyMaterialTable::save();
            return;
        case COPY:
            // Takes the lights and the materials of the slot together; Paste needs both.
            copiedLights_ = lights.copySlot(second_);
            copiedMaterials_ = SkyMaterialTable::copySlot(second_);
            return;
        case PASTE:
            if (!copiedLights_ || !copiedMaterials_) return;
            // The copies are kept after pasting, so one slot can be pasted into several times of
            // day.
            lights.pasteSlot(second_, copiedLights_->data());
            SkyMaterialTable::pasteSlot(second_, copiedMaterials_->data());
            showSlot();
            applyLights();
            return;
        default:
            break;
    }
    // For the check boxes and the " Set  " buttons only a click counts; other notifications end
    // here.
    if (m.code != Platform::BUTTON_CLICKED) return;
    if (m.id == SUN_OFF || m.id == CHARACTER_OFF) {
        // The getters return a pointer to the slot's own flag, so the write below changes the
        // table directly and applyLights() then shows it.
        uint8_t* flag = m.id == SUN_OFF ? lights.getSunOffFlag(second_) : lights.getCharacterOffFlag(second_);
        *flag = dialog.checked(m.id) ? 1 : 0;
        applyLights();
        return;
    }
    openEditorForRow(m.id);
}
