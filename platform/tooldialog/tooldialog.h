#pragma once
// The developer tools' dialogs as plain data: one ToolDialog per dialog template, its controls by id
// (kind, CP949 text, shown, enabled and what the kind holds), and the procedure that receives the
// dialog's messages. The tools read and set controls by id; the tool window (toolui.h) draws the
// dialogs and turns the developer's input into messages. A procedure's own sets send no message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

enum class ControlKind { BUTTON, CHECK_BOX, EDIT, COMBO, SCROLL_BAR, LIST_VIEW, LABEL, GROUP_BOX };

// Message kinds and notification codes, with the values the tools' procedures were written against.
enum ToolMessageKind : int {
    TOOL_INIT = 0x0110,
    TOOL_DESTROY = 0x0002,
    TOOL_CLOSE = 0x0010,
    TOOL_COMMAND = 0x0111,
    TOOL_HSCROLL = 0x0114,
    TOOL_NOTIFY = 0x004E,
    TOOL_ACTIVATE = 0x0006,
};
enum ToolNotifyCode : int {
    BUTTON_CLICKED = 0,
    COMBO_SELECTION_CHANGED = 1,
    EDIT_SET_FOCUS = 256,
    EDIT_KILL_FOCUS = 512,
    EDIT_CHANGE = 768,
    LIST_DOUBLE_CLICK = -3,
};
enum ToolScrollCode : int {
    SCROLL_LINE_LEFT = 0,
    SCROLL_LINE_RIGHT = 1,
    SCROLL_PAGE_LEFT = 2,
    SCROLL_PAGE_RIGHT = 3,
    SCROLL_THUMB_POSITION = 4,
    SCROLL_THUMB_TRACK = 5,
};

struct ToolMessage {
    int kind = TOOL_COMMAND;
    int id = 0;        // the control
    int code = 0;      // notification or scroll code
    int position = 0;  // scroll: the thumb position
    int row = -1;      // list view: the row
    bool operator==(const ToolMessage&) const = default;
};

struct ToolControl {
    int id = 0;
    ControlKind kind = ControlKind::LABEL;
    std::string text;  // CP949
    bool shown = true;
    bool enabled = true;
    // Placed on the row of the control before it.
    bool sameRow = false;
    float width = 0;  // pixels; 0: the kind's own
    // Edit.
    bool readOnly = false;
    bool numbers = false;
    int limit = 0;  // bytes; 0: none
    // Check box.
    bool checked = false;
    // Combo box.
    std::vector<std::string> items;
    std::vector<intptr_t> itemData;
    int selection = -1;
    // Scroll bar.
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    // List view.
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

class ToolDialog {
public:
    using Procedure = std::function<void(ToolDialog&, const ToolMessage&)>;

    ToolDialog(int templateId, std::string caption) : templateId_(templateId), caption_(std::move(caption)) {}

    ToolControl& add(int id, ControlKind kind, std::string text = {});
    // The control of `id`; null when the dialog has none (a call through a missing id changes nothing).
    ToolControl* find(int id);
    const ToolControl* find(int id) const;
    std::vector<ToolControl>& controls() { return controls_; }

    void setText(int id, std::string cp949);
    std::string text(int id) const;
    void setChecked(int id, bool checked);
    bool checked(int id) const;
    void showControl(int id, bool shown);
    void enableControl(int id, bool enabled);
    // Combo boxes.
    void resetContent(int id);
    int addString(int id, std::string cp949);  // the new item's index, -1 without the control
    void setItemData(int id, int index, intptr_t data);
    intptr_t itemData(int id, int index) const;  // -1 out of range
    void setSelection(int id, int index);        // out of range: none
    int selection(int id) const;
    // Scroll bars.
    void setRange(int id, int minimum, int maximum);
    void setPosition(int id, int position);  // kept within the range
    int position(int id) const;

    // The whole dialog.
    int templateId() const { return templateId_; }
    const std::string& caption() const { return caption_; }
    bool shown() const { return shown_; }
    void show(bool shown) { shown_ = shown; }
    bool enabled() const { return enabled_; }
    void enable(bool enabled) { enabled_ = enabled; }
    // Destroyed dialogs draw nothing and take no messages; the owner removes them.
    bool destroyed() const { return destroyed_; }
    void setProcedure(Procedure p) { procedure_ = std::move(p); }
    // Hands a message to the procedure (nothing after destruction).
    void send(const ToolMessage& message);
    // Sends TOOL_DESTROY once and marks the dialog destroyed.
    void destroy();

private:
    int templateId_;
    std::string caption_;
    std::vector<ToolControl> controls_;
    Procedure procedure_;
    bool shown_ = true;
    bool enabled_ = true;
    bool destroyed_ = false;
};

}  // namespace Platform
