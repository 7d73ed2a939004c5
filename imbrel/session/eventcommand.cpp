/*
 * Runs registered commands in list order and returns base stats to their starting value, handing
 * the freed points back and refreshing through the installed link.
 */
#include "imbrel/session/eventcommand.h"

#include <algorithm>

#include "imbrel/character/playerdata.h"

namespace {

constexpr int BASE_STAT = 10;

StatusRefreshLink* installedStatusRefresh = nullptr;

}  // namespace

StatusRefreshLink* StatusRefreshLink::current() {
    return installedStatusRefresh;
}

void StatusRefreshLink::install(StatusRefreshLink* link) {
    installedStatusRefresh = link;
}

EvtCmdManager& EvtCmdManager::instance() {
    static EvtCmdManager manager;
    return manager;
}

void EvtCmdManager::execute() {
    // A copy: a command may add or remove commands while the list runs.
    const std::vector<EventCommand*> running = commands_;
    // A command removed during the run is still called from the copy, so it must outlive the run;
    // one added waits for the next.
    for (EventCommand* command : running) command->execute();
}

void EvtCmdManager::add(EventCommand* command) {
    commands_.push_back(command);
}

void EvtCmdManager::remove(EventCommand* command) {
    auto it = std::find(commands_.begin(), commands_.end(), command);
    if (it != commands_.end()) commands_.erase(it);
}

// The link is read once here: a command built before install() keeps null, and its reset does
// nothing.
StatInitEventCommand::StatInitEventCommand()
    : data_(&PlayerData::instance()), status_(StatusRefreshLink::current()) {}

void StatInitEventCommand::resetStats() {
    if (data_ == nullptr || status_ == nullptr) return;
    PlayerData::Stats& s = data_->stats;
    // Summed before the stats are overwritten: 3 unspent with 15, 12, 10 and 10 gives 3 + 47 - 40
    // = 10.
    const int points = s.statPoints + s.str + s.dex + s.vital + s.inte - 4 * BASE_STAT;
    s.str = s.dex = s.vital = s.inte = BASE_STAT;
    s.statPoints = static_cast<int16_t>(points);
    status_->refresh();
}
