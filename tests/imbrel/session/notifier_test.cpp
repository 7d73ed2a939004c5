// Numbered notices and the one-pending-request flag with its 15-second release, and the queue of
// delayed commands, each across the 32-bit clock wrap.
#include <gtest/gtest.h>

#include <vector>

#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/world/interfacesound.h"

namespace {

// One call to the error panel, with defaulted equality so a test can compare the whole sequence of
// calls at once.
struct Shown {
    int code;
    bool popup;
    int flags;
    uint32_t duration;
    bool operator==(const Shown&) const = default;
};

class RecordingErrorPanel : public ErrorPanelLink {
public:
    void show(int code, bool asPopup, bool keepOpen, uint32_t durationMs) override {
        // keepOpen is stored as 1 or 0 in flags, so the rows expected below carry 0 for a notice
        // that is not kept open.
        shown.push_back({code, asPopup, keepOpen ? 1 : 0, durationMs});
    }
    std::vector<Shown> shown;
};

class RecordingSound : public InterfaceSound {
public:
    void play2D(int soundClass, uint32_t id) override { played.push_back({soundClass, id}); }
    std::vector<std::pair<int, uint32_t>> played;
};

class NotifierTest : public ::testing::Test {
protected:
    // The notifier, the HUD links and the interface sound outlive a single test, so each test
    // starts from a reset notifier and its own recorders.
    void SetUp() override {
        MessageNotifier::instance().reset();
        hudLinks().errorPanel = &panel;
        setInterfaceSound(&sound);
    }
    // The links point at members of this fixture, so they are cleared here, before those members
    // are destroyed.
    void TearDown() override {
        hudLinks().errorPanel = nullptr;
        setInterfaceSound(nullptr);
        MessageNotifier::instance().reset();
    }
    RecordingErrorPanel panel;
    RecordingSound sound;
};

TEST_F(NotifierTest, ShowErrorSoundsAndShowsEveryCodeButMinusOne) {
    MessageNotifier& n = MessageNotifier::instance();
    EXPECT_FALSE(n.showError(-1, false));
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(panel.shown.empty());

    // 1000 keeps the caller's choice, 1001 is always a popup; a code the table lacks still sounds.
    EXPECT_TRUE(n.showError(1000, false));
    EXPECT_TRUE(n.showError(1001, false));
    EXPECT_TRUE(n.showError(987654, true));
    // The callers pass no duration; the panel is handed 2000 ms and no keep-open for known and
    // unknown codes alike.
    const std::vector<Shown> expected = {
        {1000, false, 0, 2000}, {1001, true, 0, 2000}, {987654, true, 0, 2000}};
    EXPECT_EQ(panel.shown, expected);
    ASSERT_EQ(sound.played.size(), 3u);
    EXPECT_EQ(sound.played[2], (std::pair<int, uint32_t>{1, 862010101u}));

    // Before the in-game screen exists there is no panel: the sound still plays.
    hudLinks().errorPanel = nullptr;
    EXPECT_TRUE(n.showError(5, false));
    EXPECT_EQ(sound.played.size(), 4u);
}

TEST_F(NotifierTest, OneRequestAtATimeUntilReplyOrRelease) {
    MessageNotifier& n = MessageNotifier::instance();
    // The result tells whether a request was already pending: false means this call took the flag
    // and stamped 1000, true means the caller must hold back. The refused call at 1500 leaves the
    // stamp at 1000, so retries do not prolong the wait.
    EXPECT_FALSE(n.tryBeginRequestAt(1000));
    EXPECT_TRUE(n.tryBeginRequestAt(1500));
    EXPECT_EQ(n.pendingSince(), 1000u);
    n.releaseStale(16000);  // exactly 15000 ms: still pending
    EXPECT_TRUE(n.isPending());
    n.releaseStale(16001);
    EXPECT_FALSE(n.isPending());

    // A reply clears it at once; setPending(true) does not restamp.
    EXPECT_FALSE(n.tryBeginRequestAt(20000));
    n.setPending(false);
    n.setPending(true);
    EXPECT_EQ(n.pendingSince(), 20000u);

    // A stamp just before the wrap counts its 15 s across it.
    n.reset();
    // This stamp lies 4096 ms before the wrap, so 15000 ms later the clock reads 10904. The age
    // has to come from unsigned subtraction, which still gives 15000 there and 15001 one tick
    // later.
    EXPECT_FALSE(n.tryBeginRequestAt(0xFFFFF000u));
    n.releaseStale(0xFFFFF000u + 15000u);
    EXPECT_TRUE(n.isPending());
    n.releaseStale(0xFFFFF000u + 15001u);
    EXPECT_FALSE(n.isPending());
}

struct Posted {
    intptr_t command, a1, a2, a3, a4;
    bool operator==(const Posted&) const = default;
};

class RecordingPoster : public CommandPoster {
public:
    void postCommand(intptr_t command, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) override {
        posted.push_back({command, a1, a2, a3, a4});
    }
    std::vector<Posted> posted;
};

TEST(DelayedCommands, FireStrictlyAfterTheirDueTimeInQueueOrder) {
    DelayedCommandQueue q;
    RecordingPoster poster;
    // Due at 6000, while the two queued after it are both due at 1100. They must go out first, in
    // the order they were queued, without being held up by this earlier entry.
    q.queueDelayedEffectAt(1000, 5000, 10001);
    q.queueDelayedEffectAt(1000, 100, 2201, 7, 8, 9, 10);
    q.queueDelayedEffectAt(1000, 100, 2202);
    q.fireDueEffects(1100, poster);  // due equals now: waits
    EXPECT_TRUE(poster.posted.empty());
    q.fireDueEffects(1101, poster);
    // Arguments left out when queueing are posted as zeros.
    const std::vector<Posted> first = {{2201, 7, 8, 9, 10}, {2202, 0, 0, 0, 0}};
    EXPECT_EQ(poster.posted, first);
    EXPECT_EQ(q.size(), 1u);
    q.fireDueEffects(6001, poster);
    EXPECT_EQ(poster.posted.back().command, 10001);
    EXPECT_EQ(q.size(), 0u);
}

TEST(DelayedCommands, WrapOfTheClockDoesNotFireEarly) {
    DelayedCommandQueue q;
    RecordingPoster poster;
    // Queued 256 ms before the wrap, so the due time wraps to 4744. At 0xFFFFFF10 the clock is
    // numerically past that though only 16 ms have gone by, so a plain comparison would fire at
    // once.
    q.queueDelayedEffectAt(0xFFFFFF00u, 5000, 10001);  // due after the wrap
    q.fireDueEffects(0xFFFFFF10u, poster);
    q.fireDueEffects(100, poster);
    EXPECT_TRUE(poster.posted.empty());
    // The clock reads 4745 here, the first tick after the due time.
    q.fireDueEffects(0xFFFFFF00u + 5001u, poster);
    EXPECT_EQ(poster.posted.size(), 1u);
    // Due at 10 and dropped by the clear, so firing at 100 leaves the count at one.
    q.queueDelayedEffectAt(0, 10, 1);
    q.clearDelayedEffects();
    q.fireDueEffects(100, poster);
    EXPECT_EQ(poster.posted.size(), 1u);
}

}  // namespace
