/*
 * Checks how texture handles load on first use, are unloaded after an idle time and give up their
 * places in the manager's tables. A handle registers with the singleton manager, its first use
 * goes through the loader, and a later sweep compares the use stamp with the clock and releases
 * what has been idle too long. The tests steer this path with a fake clock and a counting loader,
 * and read the result from load names, live texture counts, the trace and the error log. The last
 * tests put a recording device underneath to see which texture is bound. The manager outlives a
 * test, so set-up and tear-down both reset it.
 */
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "render_fixture.h"
#include "tools/mkdata/imagewriter.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vtexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantrel;
using namespace Platform;

namespace {

// A texture that only counts how many are alive.
class FakeTexture : public GfxTexture {
public:
    // The count rises and falls with the object, so a test can tell a released texture from one
    // that a handle has merely forgotten.
    FakeTexture() { ++alive; }
    ~FakeTexture() override { --alive; }
    uint32_t getLevelCount() override { return 1; }
    GfxResult getLevelDesc(uint32_t, GfxSurfaceDesc*) override { return GFXERR_INVALIDCALL; }
    GfxResult getSurfaceLevel(uint32_t, GfxSurface**) override { return GFXERR_INVALIDCALL; }
    GfxResult lockRect(uint32_t, GfxLockedRect*, const GfxRect*, uint32_t) override {
        return GFXERR_INVALIDCALL;
    }
    GfxResult unlockRect(uint32_t) override { return GFXERR_INVALIDCALL; }
    static inline int alive = 0;
};

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager().resetForTest();
        // The clock must be in place before the update further down: that sweep gives the manager
        // the time 1000, which stamps the uses a test makes before its own first sweep.
        clock_.now = 1000;
        clock_.install();
        FakeTexture::alive = 0;
        loads_.clear();
        manager().setLoader([this](const std::string& name, std::uint32_t format,
                                   const GHTexLoadOptions& options, GfxTexture** texture) {
            // Recorded before the outcome is decided, so failed attempts count as loads too.
            loads_.push_back(name);
            lastOptions_ = options;
            lastFormat_ = format;
            // Matches a prefix: "missing.dds" and "missing" both fail, while "a.dds" gets a
            // texture.
            if (name.rfind("missing", 0) == 0) return false;
            *texture = new FakeTexture();
            return true;
        });
        // The manager's now is the time of its last sweep.
        manager().update();

        logPath_ = ::testing::TempDir() + "texture_error.log";
        // Creates or empties the file, so text left by an earlier test cannot satisfy or spoil a
        // check.
        std::ofstream(logPath_, std::ios::trunc).close();
        Tovask::setErrorLogPath(logPath_);
        Tovask::resetErrorLogWraps();
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { trace_ += line; });
    }
    void TearDown() override {
        // The capture and the clock refer to this fixture, so they are taken out before it is
        // destroyed.
        Tovask::setDebugTraceCapture(nullptr);
        Tovask::setErrorLogPath("error.log");
        std::remove(logPath_.c_str());
        manager().resetForTest();
        setClockForTest(nullptr);
    }

    static GHTexManager& manager() { return GHTexManager::instance(); }
    std::string errorLog() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    static int countOf(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Sweeps with the clock moved on.
    void sweepAt(std::uint32_t now, bool all = false) {
        // The clock has to move before update, which takes its time from it, and a sweep-all
        // request has to be made before update too, since update acts on it and clears it.
        clock_.now = now;
        if (all) manager().requestSweepAll();
        manager().update();
    }

    FakeClock clock_;
    std::vector<std::string> loads_;
    GHTexLoadOptions lastOptions_;
    std::uint32_t lastFormat_ = 0;
    std::string logPath_;
    // Lines are joined as they come, with no separator added; the expected texts carry their own
    // newline.
    std::string trace_;
};

}  // namespace

TEST_F(TextureManagerTest, IdleZeroIsNeverRegisteredNorUnloaded) {
    GHTex h("a.dds", FMT_DXT1, 0);
    EXPECT_EQ(h.getSlot(), -1);
    EXPECT_EQ(manager().getCount(), 0);
    ASSERT_NE(h.getTexture(), nullptr);
    EXPECT_EQ(lastFormat_, FMT_DXT1);
    // An idle time of 0 means no limit: the handle has no slot, so even a sweep of everything at
    // 100000000 ms leaves its texture alone.
    sweepAt(100000000, true);
    EXPECT_TRUE(h.isLoaded());
    EXPECT_EQ(FakeTexture::alive, 1);
}

// With 90 handles a frame's share is 0 and nothing is unloaded without a sweep-all request; with
// 91 it is 1, so one position is examined per frame.
TEST_F(TextureManagerTest, NinetyHandlesAreNeverSweptNinetyOneAreOnePerFrame) {
    for (int count : {90, 91}) {
        SCOPED_TRACE(count);
        manager().resetForTest();
        // Run again by hand for each count, because the clock and the manager's last sweep time
        // must be back at 1000 for the arithmetic below to hold.
        SetUp();
        std::vector<std::unique_ptr<GHTex>> handles;
        for (int i = 0; i < count; ++i) {
            handles.push_back(std::make_unique<GHTex>("t" + std::to_string(i), FMT_DXT1, 1000));
            ASSERT_NE(handles.back()->getTexture(), nullptr);
        }
        EXPECT_EQ(manager().getIdleCount(), count);
        std::uint32_t t = 1000;
        // The first sweep starts a pass (recomputing the share) and looks at the unused position 0.
        sweepAt(t += 5000);
        // The handles were stamped 1000 and are 5000 ms idle against a limit of 1000, so they are
        // due already; they stay loaded because this frame did not reach them.
        int loaded = 0;
        for (auto& h : handles) loaded += h->isLoaded();
        EXPECT_EQ(loaded, count);
        EXPECT_EQ(manager().getPerFrameCount(), count == 90 ? 0 : 1);
        // Ten frames examine positions 1 to 10, which belong to handles 0 to 9. With 91 handles
        // that leaves 81 loaded; with 90 the share of 0 leaves them as they were.
        for (int frame = 0; frame < 10; ++frame) sweepAt(t += 16);
        loaded = 0;
        for (auto& h : handles) loaded += h->isLoaded();
        EXPECT_EQ(loaded, count == 90 ? 90 : 81);
        if (count == 91) {
            for (int i = 0; i < 10; ++i) EXPECT_FALSE(handles[i]->isLoaded()) << i;
        }
        // The sweep-all request reaches every handle in one frame and is cleared.
        sweepAt(t += 16, true);
        EXPECT_FALSE(manager().isSweepAllRequested());
        EXPECT_EQ(FakeTexture::alive, 0);
    }
}

TEST_F(TextureManagerTest, IdleLimitIsStrictAgainstTheLastSweepsStamp) {
    GHTex h("a", FMT_DXT1, 180000);
    sweepAt(5000);
    clock_.now = 9999;  // a use between sweeps is stamped with the sweep's time
    ASSERT_NE(h.getTexture(), nullptr);
    // The stamp matters for the limits below: had it been 9999, the handle would be idle for just
    // 175002 ms at the second sweep and would stay loaded.
    EXPECT_EQ(h.getLastUseTime(), 5000u);

    sweepAt(5000 + 180000, true);
    // Idle for exactly 180000 ms is not over the limit; one millisecond more is. Asking isLoaded
    // does not count as a use, or the next sweep would find the handle fresh.
    EXPECT_TRUE(h.isLoaded());
    sweepAt(5000 + 180001, true);
    EXPECT_FALSE(h.isLoaded());
    // Being swept is not a failure: the handle keeps what it needs to load again.
    EXPECT_TRUE(h.isUsable());
    // The next use reloads.
    EXPECT_NE(h.getTexture(), nullptr);
    EXPECT_EQ(loads_.size(), 2u);
}

TEST_F(TextureManagerTest, IdleTimeIsMeasuredAcrossAClockWrap) {
    GHTex h("a", FMT_DXT1, 1000);
    sweepAt(0xFFFFFF00u);
    ASSERT_NE(h.getTexture(), nullptr);
    // The stamp lies 256 ms before the wrap and this time 744 ms after it, which makes 1000 and is
    // still within the limit. The next sweep makes it 1001. A plain comparison of the two times
    // would take the later one for the earlier.
    sweepAt(0x000002E8u, true);  // 1000 ms later, past the wrap
    EXPECT_TRUE(h.isLoaded());
    sweepAt(0x000002E9u, true);
    EXPECT_FALSE(h.isLoaded());
}

TEST_F(TextureManagerTest, AFailedLoadIsFinal) {
    GHTex h("missing.dds", FMT_DXT1, 1000);
    EXPECT_EQ(h.getTexture(), nullptr);
    EXPECT_FALSE(h.isUsable());
    EXPECT_EQ(trace_, ">> [GHTex::Load]missing.dds load fail\n");
    EXPECT_EQ(h.getTexture(), nullptr);
    // Unloading does not clear the failure, so the use after it returns null without asking the
    // loader again. The single recorded load covers all three calls of getTexture.
    h.unload();
    EXPECT_EQ(h.getTexture(), nullptr);
    EXPECT_EQ(h.getLoadedTexture(), nullptr);
    EXPECT_EQ(loads_.size(), 1u);
    // A load that fails goes to the debug trace, not to the error log.
    EXPECT_EQ(errorLog(), "");

    // A handle without load options cannot load either, and says so in the error log.
    GHTex bare;
    EXPECT_FALSE(bare.load());
    EXPECT_FALSE(bare.isUsable());
    EXPECT_NE(errorLog().find("[GHTex::Load] option fail\n"), std::string::npos);
    // The count has not moved: without options the load stops before the loader is called.
    EXPECT_EQ(loads_.size(), 1u);
}

TEST_F(TextureManagerTest, LoadOptionsSharedAndPrivate) {
    GHTex shared("a", FMT_A8R8G8B8, 1000);
    // Until something private is set, the handle points at the manager's own record instead of
    // holding a copy.
    ASSERT_EQ(shared.getLoadOptions(), manager().sharedOptionsRecord());
    EXPECT_EQ(shared.getColorKey(), 0u);
    // A colour key set on one handle must not leak into the record that other handles read.
    shared.setColorKey(0xFF00FF00u);
    EXPECT_EQ(manager().sharedOptions().colorKey, 0u);
    ASSERT_NE(shared.getTexture(), nullptr);
    EXPECT_EQ(lastOptions_.pool, 1u);
    EXPECT_EQ(lastOptions_.filter, 0xFFFFFFFFu);
    EXPECT_EQ(lastOptions_.mipFilter, 0xFFFFFFFFu);
    EXPECT_EQ(lastOptions_.width, 0u);

    GHTex sized("b", FMT_A8R8G8B8, 1000);
    // Setting a size gives the handle its own options. They begin with the shared values, which is
    // why the pool is still 1 when the loader sees them.
    sized.setLoadSize(64, 32);
    EXPECT_TRUE(sized.hasPrivateOptions());
    EXPECT_EQ(manager().sharedOptions().width, 0u);
    sized.setColorKey(0xFF123456u);
    ASSERT_NE(sized.getTexture(), nullptr);
    EXPECT_EQ(lastOptions_.width, 64u);
    EXPECT_EQ(lastOptions_.height, 32u);
    EXPECT_EQ(lastOptions_.pool, 1u);
    EXPECT_EQ(lastOptions_.colorKey, 0xFF123456u);

    // The checks below tie three of these positions down: the third is the mip level count, the
    // fifth the pool and the eighth the colour key.
    sized.setLoadOptions(1, 2, 3, 4, 0, 5, 6, 7, nullptr, nullptr);
    // Needed for the new options to show: a handle that is still loaded returns its texture
    // without calling the loader.
    sized.unload();
    ASSERT_NE(sized.getTexture(), nullptr);
    EXPECT_EQ(lastOptions_.mipLevels, 3u);
    EXPECT_EQ(lastOptions_.pool, 0u);
    EXPECT_EQ(sized.getColorKey(), 7u);
    // init goes back to the shared record.
    sized.init("c", FMT_DXT5, 1000);
    EXPECT_FALSE(sized.hasPrivateOptions());
    EXPECT_EQ(sized.getNumber(), -1);
}

TEST_F(TextureManagerTest, SlotOverflowDetachesTheDisplacedHandle) {
    std::vector<std::unique_ptr<GHTex>> handles;
    // Slots are handed out from 1, position 0 staying unused, so a table of 3000 holds 2999
    // handles.
    for (int i = 1; i <= 2999; ++i) {
        handles.push_back(std::make_unique<GHTex>("t" + std::to_string(i), FMT_DXT1, 1000));
        ASSERT_EQ(handles.back()->getSlot(), i);
    }
    EXPECT_EQ(errorLog(), "");
    GHTex* displaced = handles.back().get();
    ASSERT_NE(displaced->getTexture(), nullptr);

    // The table is full, so this handle takes over the last slot, 2999. Its former owner has to be
    // told through a slot of -1, or both would believe the slot is theirs.
    auto extra = std::make_unique<GHTex>("extra", FMT_DXT1, 1000);
    EXPECT_EQ(extra->getSlot(), 2999);
    EXPECT_EQ(countOf(errorLog(), "[GHTexManager::add] GHTEX_LOAD_MAX(3000) over add \n"), 1);
    EXPECT_EQ(manager().getSlot(2999), extra.get());
    EXPECT_EQ(displaced->getSlot(), -1);
    // Still usable, but no sweep reaches it any more.
    EXPECT_NE(displaced->getTexture(), nullptr);
    for (int i = 0; i < GHTexManager::GHTEX_LOAD_MAX; ++i) EXPECT_NE(manager().getIdleEntry(i), displaced);

    // Destroying the displaced handle leaves the new one's entries alone; sweeping everything then
    // reaches only live handles (ASan reports any other).
    ASSERT_NE(extra->getTexture(), nullptr);
    // This destroys the displaced handle, the last one in the list. With slot -1 it has nothing to
    // clear; if it still cleared 2999, the new handle would vanish from the tables and never be
    // swept.
    handles.pop_back();
    EXPECT_EQ(manager().getSlot(2999), extra.get());
    sweepAt(50000, true);
    EXPECT_FALSE(extra->isLoaded());
    EXPECT_EQ(FakeTexture::alive, 0);
}

// A run registers far more handles than there are slots: once the last slot has been handed out, new
// handles take the slots of removed ones, and the sweep still reaches every live handle.
TEST_F(TextureManagerTest, FreedSlotsAreHandedOutAgainSoEveryLiveHandleStaysSwept) {
    // Rounds that fill every slot; one handle in seven stays, the rest go at the end of the round.
    std::vector<std::unique_ptr<GHTex>> kept;
    // Counts on across the rounds, so names do not repeat and the one-in-seven choice continues
    // where the last round stopped.
    int made = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<GHTex>> passing;
        // Fills up to 2999 live handles. The first round makes 2999 and keeps 429; the second then
        // needs 2570 to fill the freed slots again.
        while (static_cast<int>(kept.size() + passing.size()) < GHTexManager::GHTEX_LOAD_MAX - 1) {
            auto h = std::make_unique<GHTex>("p" + std::to_string(made), FMT_DXT1, 1000);
            ASSERT_GT(h->getSlot(), 0);
            (made++ % 7 == 0 ? kept : passing).push_back(std::move(h));
        }
    }
    // The rounds register 7772 handles in total, far beyond the table, yet no overflow is logged
    // because at most 2999 are alive at once.
    EXPECT_EQ(errorLog(), "");
    std::vector<std::unique_ptr<GHTex>> fresh;
    std::set<int> slots;
    for (int i = 0; i < 10; ++i) {
        fresh.push_back(std::make_unique<GHTex>("f" + std::to_string(i), FMT_DXT1, 1000));
        const int slot = fresh.back()->getSlot();
        ASSERT_GT(slot, 0);
        EXPECT_EQ(manager().getSlot(slot), fresh.back().get());
        slots.insert(slot);
        ASSERT_NE(fresh.back()->getTexture(), nullptr);
    }
    // Ten different slots show that a freed slot is not given to two live handles.
    EXPECT_EQ(slots.size(), 10u);
    for (auto& h : kept) ASSERT_NE(h->getTexture(), nullptr);
    EXPECT_EQ(errorLog(), "");

    // The uses were stamped 1000, so at 50000 each of these handles is well past its limit of 1000
    // ms.
    sweepAt(50000, true);
    for (auto& h : fresh) EXPECT_FALSE(h->isLoaded()) << h->getName();
    for (auto& h : kept) EXPECT_FALSE(h->isLoaded()) << h->getName();
    EXPECT_EQ(FakeTexture::alive, 0);
}

// There are 6501 registrations here but at most 1501 live handles, so entries of destroyed handles
// must not pile up in the idle list.
TEST_F(TextureManagerTest, IdleListNeverRunsPastItsEnd) {
    // Handles that stay, and many short-lived ones: registrations accumulate over a run.
    std::vector<std::unique_ptr<GHTex>> kept;
    for (int i = 0; i < 1500; ++i)
        kept.push_back(std::make_unique<GHTex>("k" + std::to_string(i), FMT_DXT1, 1000));
    for (int i = 0; i < 5000; ++i) {
        // Destroyed at the end of each turn while loaded, so its texture and its list entry have
        // to go with it.
        GHTex passing("p" + std::to_string(i), FMT_DXT1, 1000);
        ASSERT_LT(manager().getIdleCount(), GHTexManager::GHTEX_LOAD_MAX);
        ASSERT_NE(passing.getTexture(), nullptr);
    }
    GHTex last("last", FMT_DXT1, 1000);
    EXPECT_LT(manager().getIdleCount(), GHTexManager::GHTEX_LOAD_MAX);
    for (auto& h : kept) ASSERT_NE(h->getTexture(), nullptr);
    ASSERT_NE(last.getTexture(), nullptr);
    // Every live handle is still on the idle list: one sweep-all unloads them all.
    sweepAt(60000, true);
    for (auto& h : kept) EXPECT_FALSE(h->isLoaded());
    EXPECT_FALSE(last.isLoaded());
    EXPECT_EQ(FakeTexture::alive, 0);
}

TEST_F(TextureManagerTest, ReinitLeavesNoEntryUnderTheOldSlot) {
    auto h = std::make_unique<GHTex>("a", FMT_DXT1, 1000);
    ASSERT_EQ(h->getSlot(), 1);
    h->init("b", FMT_DXT1, 1000);
    // The slot just freed is not taken again at once: as long as fresh slots remain, the next
    // number is used.
    EXPECT_EQ(h->getSlot(), 2);
    EXPECT_EQ(manager().getSlot(1), nullptr);
    EXPECT_EQ(manager().getIdleEntry(1), nullptr);
    EXPECT_EQ(manager().getIdleEntry(2), h.get());
    // Setting an idle time of 0 takes a registered handle out of the management altogether, and a
    // later init with a limit brings it back.
    h->init("c", FMT_DXT1, 0);
    EXPECT_EQ(h->getSlot(), -1);
    EXPECT_EQ(manager().getSlot(2), nullptr);
    EXPECT_EQ(manager().getIdleEntry(2), nullptr);
    h->init("d", FMT_DXT1, 500);
    ASSERT_NE(h->getTexture(), nullptr);
    h.reset();
    // An entry left behind would point at the destroyed handle, and the sweep below would follow
    // it.
    for (int i = 0; i < GHTexManager::GHTEX_LOAD_MAX; ++i) EXPECT_EQ(manager().getIdleEntry(i), nullptr);
    sweepAt(90000, true);
    EXPECT_EQ(FakeTexture::alive, 0);
}

TEST_F(TextureManagerTest, ReinitReleasesTheOldTexture) {
    GHTex h("a", FMT_DXT1, 1000);
    ASSERT_NE(h.getTexture(), nullptr);
    h.init("b", FMT_DXT1, 1000);
    // The old texture goes at init, without waiting for the next use or a sweep; the new name is
    // loaded at the next use.
    EXPECT_FALSE(h.isLoaded());
    EXPECT_EQ(FakeTexture::alive, 0);
    ASSERT_NE(h.getTexture(), nullptr);
    EXPECT_EQ(loads_, (std::vector<std::string>{"a", "b"}));

    // A handle whose load failed is set up anew under another name.
    GHTex failed("missing", FMT_DXT1, 1000);
    EXPECT_EQ(failed.getTexture(), nullptr);
    // init clears the failure that getTexture alone would keep for good.
    failed.init("found", FMT_DXT1, 1000);
    EXPECT_NE(failed.getTexture(), nullptr);
}

TEST_F(TextureManagerTest, TextureStatesCompareByIdentity) {
    GHTex h("a", FMT_DXT1, 1000);
    GTexture a(&h), b(&h);
    // Both states refer to the same handle and still differ, since the objects themselves are
    // compared.
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_EQ(a.getIndex(), 0);
    a.setCacheId(42);
    a.addFlags(3);
    GTexture copy(a);
    EXPECT_EQ(copy.getHandle(), &h);
    EXPECT_EQ(copy.getCacheId(), 42);
    EXPECT_EQ(copy.getFlags(), 3u);
    // A copy takes over handle, cache id and flags but is a different object, so it does not equal
    // its source.
    EXPECT_FALSE(copy.isEqual(&a));
    EXPECT_TRUE(copy.isKeyed());
}

namespace {

class TextureStateTest : public rendertest::RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        GHTexManager::instance().resetForTest();
        GHTexManager::instance().setLoader([this](const std::string& name, std::uint32_t format,
                                                  const GHTexLoadOptions&, GfxTexture** texture) {
            if (name == "missing") return false;
            // Textures are made through the recording device, so a load appears among the recorded
            // calls and the texture has a name there.
            return gfxSucceeded(recorder_->createTexture(4, 4, 1, 0, format, POOL_MANAGED, texture));
        });
    }
    void TearDown() override {
        // The manager is reset while the recording device still exists, because its loader refers
        // to that device.
        GHTexManager::instance().resetForTest();
        RecordingFixture::TearDown();
    }
};

}  // namespace

TEST_F(TextureStateTest, BindsTheHandlesTextureOrTheDefault) {
    GHTex good("good", FMT_A8R8G8B8, 1000), bad("missing", FMT_A8R8G8B8, 1000);
    GTexture withGood(&good), withBad(&bad), none(nullptr);
    GStateSet device;
    withGood.apply(device);
    // Taking the calls also empties the record, so each later check sees just the calls of its own
    // apply.
    std::vector<std::string> calls = takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The first apply triggers the load, so the creation comes before the bind.
    EXPECT_EQ(calls[0].rfind("createTexture", 0), 0u);
    EXPECT_EQ(calls[1], "setTexture 0 " + recorder_->nameOf(good.getLoadedTexture()));
    withBad.apply(device);
    // A handle that cannot load binds the default texture and creates nothing. The state without a
    // handle then issues the same bind again; it is not skipped as a repeat.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"setTexture 0 " + defaultTextureName()});
    none.apply(device);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"setTexture 0 " + defaultTextureName()});
}

namespace {

// A 2 x 2 24-bit BMP, as an archive entry holds it.
std::vector<uint8_t> tinyBmp() {
    return MkData::bmp24(2, 2, MkData::flatPaint(0xFF808080u));
}

}  // namespace

// Without an injected loader a handle reads its archive entry through the display device.
TEST_F(TextureStateTest, EngineLoaderReadsTheArchiveEntry) {
    GHTexManager::instance().setLoader(nullptr);
    std::vector<std::string> asked;
    GDevice::instance().setArchiveReader([&asked](const char* name, std::vector<uint8_t>* bytes) {
        asked.push_back(name);
        // Returning false stands for an entry that is not in the archive.
        if (std::string(name) != "data/ok.bmp") return false;
        *bytes = tinyBmp();
        return true;
    });
    std::string trace;
    Tovask::setDebugTraceCapture([&trace](int, const std::string& line) { trace += line; });
    GHTex good("data/ok.bmp", FMT_A8R8G8B8, 1000), missing("data/none.bmp", FMT_A8R8G8B8, 1000);
    good.setLoadSize(2, 2);
    GfxTexture* texture = good.getTexture();
    ASSERT_NE(texture, nullptr);
    // Zeroed first, so a description that was not filled in would show a width of 0 and fail the
    // check.
    GfxSurfaceDesc desc{};
    texture->getLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 2u);
    EXPECT_EQ(missing.getTexture(), nullptr);
    EXPECT_EQ(missing.getTexture(), nullptr);
    // The missing entry is asked for once despite two uses, so a failure is final with the
    // engine's own loader as well.
    EXPECT_EQ(asked, (std::vector<std::string>{"data/ok.bmp", "data/none.bmp"}));
    EXPECT_EQ(trace, ">> [GHTex::Load]data/none.bmp load fail\n");
    // The capture and the reader refer to locals of this test and must be removed before those go
    // out of scope.
    Tovask::setDebugTraceCapture(nullptr);
    GDevice::instance().setArchiveReader(nullptr);
}
