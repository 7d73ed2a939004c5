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

// What the stat reset asks of the status window: its refresh, while the in-game screen is built
// (defined with the window's other links, imbrel/windows/statuswindowlinks.cpp).
class StatusRefreshLink {
public:
    virtual ~StatusRefreshLink() = default;
    virtual void refresh();
};

// Resets the player's base stats. Its execute stays abstract: which event resets the stats is not
// settled.
class StatInitEventCommand : public EventCommand {
public:
    // The player data and the in-game screen's status window, when the screen exists (defined with
    // the screen's other links, imbrel/screen/sessionwindows.cpp).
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
