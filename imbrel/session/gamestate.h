#pragma once
// Which screen the main loop runs next, why the program ends, and the texts it ends with. The value
// stored is always the *next* state: while the login screen runs it holds 2, while loading or the
// main game run 3, while character select runs 4; handlers read it to know which screen is up.
#include <string>

enum GameStateValue {
    STATE_INIT = 0,
    STATE_LOGIN = 1,
    STATE_LOAD = 2,
    STATE_SELECT = 3,
    STATE_GAME = 4,
    STATE_QUIT = 5,
    STATE_ERROR = 6,
    STATE_END = 7,
};

// Index into the error caption table.
enum GameErrorCode {
    ERR_DIRECTX = 0,
    ERR_ENGINE = 1,
    ERR_LOGIN = 2,
    ERR_CREATE_WINDOW = 3,
    ERR_LOAD = 4,
    ERR_SELECT = 5,
    ERR_GAME = 6,
    ERR_END = 7,
    ERR_UNKNOWN = 8,
};

// The server's exit reason for a connection that went away without one.
constexpr int EXIT_REASON_CONNECTION_LOST = 15;

class GameState {
public:
    static GameState& instance();

    // State 0, error 8, reason 0, server 0.
    void reset();

    int state() const { return state_; }
    int error() const { return error_; }
    int reason() const { return reason_; }
    int server() const { return server_; }
    void setState(int state) { state_ = state; }
    void setError(int error) { error_ = error; }
    void setReason(int reason) { reason_ = reason; }
    void setServer(int server) { server_ = server; }

private:
    GameState() { reset(); }

    int state_ = STATE_INIT;
    int error_ = ERR_UNKNOWN;
    int reason_ = 0;
    int server_ = 0;
};

// Every text below is CP949, as the game keeps texts; boxes convert at the edge.

// The caption of an error code; codes outside 0..8 get the unknown-error caption.
const char* errorCaptionText(int error);
// The text of a server exit reason, in one static buffer each call overwrites.
const char* exitReasonText(int code);
// What the error state shows: the exit reason's text when the error is 8 and a reason is stored,
// the caption of the error otherwise.
std::string errorStateText(int error, int reason);
// What the second box of the error state asks of the player: the machine's details for a fault of
// the client, patience for a server that ended or lost the connection, the other copy closed for a
// start that another copy refused, the data rebuilt for an archive that cannot be used.
enum class ErrorHelp { CLIENT, SERVER, SECOND_COPY, DAMAGED_DATA };
// The help for an error code and stored exit reason (never SECOND_COPY or DAMAGED_DATA: the codes do
// not tell them).
ErrorHelp errorHelpFor(int error, int reason);
// The second box of the error state; the line naming where to write is left out when `support` is
// empty.
std::string errorHelpText(const std::string& support, ErrorHelp help = ErrorHelp::CLIENT);
// The line the first box adds when another copy of the game runs.
std::string secondCopyLine();
// The second box after an exception.
std::string crashHelpText();
// The caption of both second boxes and of the first box's system default.
std::string noticeCaption();
std::string errorCaption();
