// Event commands: the manager's list (run order, add, remove of the first equal entry) and the stat
// reset against a player data and a recording status window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/session/eventcommand.h"

namespace {

class NamedCommand : public EventCommand {
public:
    NamedCommand(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void execute() override { log_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class CountingStatus : public StatusRefreshLink {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// The reset is the command's own operation; what execute does is left to a derived command.
class ResetOnEvent : public StatInitEventCommand {
public:
    using StatInitEventCommand::StatInitEventCommand;
    void execute() override { resetStats(); }
};

TEST(EvtCmdManager, RunsInOrderAndRemovesOnlyTheFirstEqualEntry) {
    std::vector<std::string> log;
    NamedCommand a("a", log), b("b", log), c("c", log);
    EvtCmdManager manager;
    manager.add(&a);
    manager.add(&b);
    manager.add(&a);
    manager.add(&c);
    manager.execute();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "c"}));

    manager.remove(&a);
    EXPECT_EQ(manager.commands(), (std::vector<EventCommand*>{&b, &a, &c}));
    NamedCommand absent("x", log);
    manager.remove(&absent);
    EXPECT_EQ(manager.commands(), (std::vector<EventCommand*>{&b, &a, &c}));
    manager.remove(&c);
    manager.remove(&b);
    manager.remove(&a);
    EXPECT_TRUE(manager.commands().empty());
    manager.remove(&a);  // an empty list stays empty
    log.clear();
    manager.execute();
    EXPECT_TRUE(log.empty());
}

// A command that removes itself while the list runs does not cut the run short or skip the next.
TEST(EvtCmdManager, ACommandMayRemoveItselfWhileTheListRuns) {
    std::vector<std::string> log;
    EvtCmdManager manager;
    class Once : public EventCommand {
    public:
        Once(EvtCmdManager& m, std::vector<std::string>& l) : m_(m), l_(l) {}
        void execute() override {
            l_.push_back("once");
            m_.remove(this);
        }
        EvtCmdManager& m_;
        std::vector<std::string>& l_;
    } once(manager, log);
    NamedCommand after("after", log);
    manager.add(&once);
    manager.add(&after);
    manager.execute();
    manager.execute();
    EXPECT_EQ(log, (std::vector<std::string>{"once", "after", "after"}));
}

TEST(StatInitEventCommand, ResetsFourStatsToTenAndReturnsTheirPoints) {
    PlayerData data;
    data.stats.str = 14;
    data.stats.dex = 12;
    data.stats.vital = 10;
    data.stats.inte = 11;
    data.stats.agil = 17;
    data.stats.statPoints = 2;
    CountingStatus status;
    ResetOnEvent command(&data, &status);
    EvtCmdManager manager;
    manager.add(&command);
    manager.execute();
    EXPECT_EQ(data.stats.str, 10);
    EXPECT_EQ(data.stats.dex, 10);
    EXPECT_EQ(data.stats.vital, 10);
    EXPECT_EQ(data.stats.inte, 10);
    EXPECT_EQ(data.stats.agil, 17);
    EXPECT_EQ(data.stats.statPoints, 9);  // 2 + 4 + 2 + 0 + 1
    EXPECT_EQ(status.refreshes, 1);

    // Without the status window (no in-game screen) nothing changes.
    data.stats.str = 20;
    ResetOnEvent noScreen(&data, nullptr);
    noScreen.resetStats();
    EXPECT_EQ(data.stats.str, 20);
    EXPECT_EQ(data.stats.statPoints, 9);
}

// A command made without arguments resets the program's player data and refreshes through the
// installed status link; with none installed it does nothing.
TEST(StatInitEventCommand, TheDefaultCommandUsesTheInstalledRefresh) {
    PlayerData& data = PlayerData::instance();
    const PlayerData::Stats kept = data.stats;
    data.stats.str = 13;
    data.stats.dex = 10;
    data.stats.vital = 10;
    data.stats.inte = 10;
    data.stats.statPoints = 1;

    ResetOnEvent none;
    none.execute();
    EXPECT_EQ(data.stats.str, 13);

    CountingStatus status;
    StatusRefreshLink::install(&status);
    ResetOnEvent installed;
    StatusRefreshLink::install(nullptr);
    installed.execute();
    EXPECT_EQ(data.stats.str, 10);
    EXPECT_EQ(data.stats.statPoints, 4);
    EXPECT_EQ(status.refreshes, 1);
    data.stats = kept;
}

}  // namespace
