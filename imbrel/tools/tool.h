#pragma once
// The developer tools' common entry: at most one tool dialog open, another opened by kind.
//   0 none (closes the open tool), 1 item graphics, 2 diffuse, 3 particle, 4 light, 5 FX view.
// Reached through `zerath --tool N` and the tool window's top row (toolsession.h).
#include <memory>

#include "platform/tooldialog/tooldialog.h"

class ToolServices;

class Tool {
public:
    static Tool& instance();
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Where the dialogs go; without services a tool cannot open (init traces and closes only).
    void setServices(ToolServices* services) { services_ = services; }
    ToolServices* services() const { return services_; }

    // Opens the tool of `kind`, closing the open one first (also of the same kind). A kind outside
    // 0 to 5 is refused with a debug trace and changes nothing.
    void init(int kind);
    // Destroys the open dialog (its tool hears TOOL_DESTROY first), clears the wire view and the kind.
    void close();

    int kind() const { return kind_; }
    Platform::ToolDialog* dialog() const { return dialog_.get(); }

    // The diffuse tool's "Wire View"; nothing draws from it.
    bool wireView_ = false;

private:
    Tool();

    ToolServices* services_ = nullptr;
    std::unique_ptr<Platform::ToolDialog> dialog_;
    int kind_ = 0;
};

// The game window's title of each kind (0: none, the title stays).
const char* toolTitle(int kind);
