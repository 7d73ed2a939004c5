/*
 * Holds a dialog's controls and their state, found by a linear search on the id, and passes
 * messages to the dialog's procedure. The setters only change data, so a procedure may use them
 * while it handles a message without being called again. destroy() sends its message while the
 * dialog still counts as alive, because send() drops whatever comes after the flag is set.
 */
#include "platform/tooldialog/tooldialog.h"

#include <algorithm>

namespace Platform {

ToolControl& ToolDialog::add(int id, ControlKind kind, std::string text) {
    // The reference points into a vector, so it is good only until the next add(), which may move
    // the controls.
    ToolControl& c = controls_.emplace_back();
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    return c;
}

ToolControl* ToolDialog::find(int id) {
    // When two controls share an id, the one added first is found.
    for (ToolControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

const ToolControl* ToolDialog::find(int id) const {
    for (const ToolControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

void ToolDialog::setText(int id, std::string cp949) {
    if (ToolControl* c = find(id)) {
        if (c->limit > 0 && static_cast<int>(cp949.size()) > c->limit)
            cp949.resize(static_cast<size_t>(c->limit));
        c->text = std::move(cp949);
    }
}

std::string ToolDialog::text(int id) const {
    const ToolControl* c = find(id);
    return c ? c->text : std::string();
}

void ToolDialog::setChecked(int id, bool checked) {
    if (ToolControl* c = find(id)) c->checked = checked;
}

bool ToolDialog::checked(int id) const {
    const ToolControl* c = find(id);
    return c && c->checked;
}

void ToolDialog::showControl(int id, bool shown) {
    if (ToolControl* c = find(id)) c->shown = shown;
}

void ToolDialog::enableControl(int id, bool enabled) {
    if (ToolControl* c = find(id)) c->enabled = enabled;
}

void ToolDialog::resetContent(int id) {
    if (ToolControl* c = find(id)) {
        c->items.clear();
        c->itemData.clear();
        // The old index would point into a list that is now empty.
        c->selection = -1;
    }
}

int ToolDialog::addString(int id, std::string cp949) {
    ToolControl* c = find(id);
    if (!c) return -1;
    c->items.push_back(std::move(cp949));
    // Item texts and item data run in parallel, so each new text gets a data entry, 0 until
    // setItemData() changes it.
    c->itemData.push_back(0);
    return static_cast<int>(c->items.size()) - 1;
}

void ToolDialog::setItemData(int id, int index, intptr_t data) {
    ToolControl* c = find(id);
    if (c && index >= 0 && index < static_cast<int>(c->itemData.size()))
        c->itemData[static_cast<size_t>(index)] = data;
}

intptr_t ToolDialog::itemData(int id, int index) const {
    const ToolControl* c = find(id);
    // A stored -1 cannot be told from a missing item.
    if (!c || index < 0 || index >= static_cast<int>(c->itemData.size())) return -1;
    return c->itemData[static_cast<size_t>(index)];
}

void ToolDialog::setSelection(int id, int index) {
    ToolControl* c = find(id);
    if (!c) return;
    // The index is checked against the present items, so the list has to be filled before a
    // selection is set.
    c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int ToolDialog::selection(int id) const {
    const ToolControl* c = find(id);
    return c ? c->selection : -1;
}

void ToolDialog::setRange(int id, int minimum, int maximum) {
    if (ToolControl* c = find(id)) {
        c->minimum = minimum;
        // An inverted range shrinks to its minimum, as clamp needs low <= high: 10 to 5 becomes 10
        // to 10, and a position of 3 moves to 10.
        c->maximum = std::max(minimum, maximum);
        c->position = std::clamp(c->position, c->minimum, c->maximum);
    }
}

void ToolDialog::setPosition(int id, int position) {
    if (ToolControl* c = find(id)) c->position = std::clamp(position, c->minimum, c->maximum);
}

int ToolDialog::position(int id) const {
    const ToolControl* c = find(id);
    return c ? c->position : 0;
}

void ToolDialog::send(const ToolMessage& message) {
    if (destroyed_ || !procedure_) return;
    // A copy: the procedure may replace itself or destroy the dialog.
    Procedure p = procedure_;
    p(*this, message);
}

void ToolDialog::destroy() {
    if (destroyed_) return;
    ToolMessage m;
    m.kind = TOOL_DESTROY;
    send(m);
    destroyed_ = true;
    shown_ = false;
}

}  // namespace Platform
