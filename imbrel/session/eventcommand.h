#pragma once
// Event commands: small command objects a manager keeps in a list and runs together, for a game event
// system that nothing wires up yet. The only concrete behaviour is the base-stat reset; what an
// event's execute should do is left to the command that derives from these.
#include <vector>

class PlayerData;

class EventCommand {
public:
    virtual ~EventCommand() = default;
    virtual void execute() = 0;
};

// The list of commands. Not owning: whoever adds a command removes it before deleting it.
class EvtCmdManager : public EventCommand {
public:
    static EvtCmdManager& instance();
    EvtCmdManager() = default;

    // Runs every command in list order.
    void execute() override;
    virtual void add(EventCommand* command);
    // The first entry equal to `command` goes and the rest close up; nothing when it is absent.
    virtual void remove(EventCommand* command);
    const std::vector<EventCommand*>& commands() const { return commands_; }

private:
    std::vector<EventCommand*> commands_;
};

// What the stat reset asks of the status window: its refresh. The program's (WindowStatusRefresh,
// imbrel/windows/statusrefresh.h) is installed with the game windows and reaches the window while
// the in-game screen is built.
class StatusRefreshLink {
public:
    virtual ~StatusRefreshLink() = default;
    virtual void refresh() = 0;

    // The installed link; null while none is (there is no status window to refresh).
    static StatusRefreshLink* current();
    // Null: none. The caller keeps ownership.
    static void install(StatusRefreshLink* link);
};

// Resets the player's base stats. Its execute stays abstract: which event resets the stats is not
// settled.
class StatInitEventCommand : public EventCommand {
public:
    // The player data and the installed status window's refresh (StatusRefreshLink::current()).
    StatInitEventCommand();
    // Either may be null: the reset then does nothing.
    StatInitEventCommand(PlayerData* data, StatusRefreshLink* status) : data_(data), status_(status) {}

    // STR, DEX, VITAL and INTE back to 10, what they had above 10 added to the unspent points (AGIL
    // keeps its value), then the status window refreshes.
    virtual void resetStats();

private:
    PlayerData* data_;
    StatusRefreshLink* status_;
};
