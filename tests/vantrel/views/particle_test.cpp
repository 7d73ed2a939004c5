// Particle buffers on a recording device (modes, shared buffers, quad indices, what is written and
// drawn, the refusals after failures) and the emitter's step tables from description bytes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "tovask/terrorlog.h"
#include "vantrel/render/vparticle.h"
#include "views_fixture.h"

using namespace Vantrel;
using Platform::floatBits;

namespace {

class Particles : public viewstest::RecordingFixture {
protected:
    // Order matters: the log is pointed back at error.log before the captured file is removed, so
    // nothing logged later goes to a file that is gone. The base fixture is torn down last.
    void TearDown() override {
        Tovask::setErrorLogPath("error.log");
        std::remove(logPath.c_str());
        RecordingFixture::TearDown();
    }
    // Captures the error log in a file of this test.
    void captureErrorLog() {
        // Truncating the file first means lines left by an earlier run cannot add to the counts
        // that lockFailures returns.
        logPath = ::testing::TempDir() + "views_particle_error.log";
        std::ofstream(logPath, std::ios::trunc).close();
        Tovask::setErrorLogPath(logPath);
    }
    std::string errorLog() {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The bytes of a shared vertex buffer.
    std::vector<uint8_t> vertexBytes(GParticleBuffer::Layout layout) {
        // Offset 0 with size 0 locks the whole buffer, and desc.size is the size of the shared
        // buffer, which may be larger than one particle buffer needs. The bytes are copied before
        // unlock because p is valid just while the lock is held.
        auto* vb = GParticleBuffer::sharedVertexBuffer(layout);
        void* p = nullptr;
        EXPECT_EQ(Platform::GFX_OK, vb->lock(0, 0, &p, 0));
        Platform::GfxBufferDesc desc;
        vb->getDesc(&desc);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + desc.size);
        vb->unlock();
        return bytes;
    }
    // Lines of the vertex-lock failure in the error log (each line carries a time stamp first).
    int lockFailures() {
        // The search text leaves out the time stamp, so it matches inside a line. The count runs
        // over the whole test, since nothing empties the file between calls: a second failed lock
        // makes it 2, not 1 again.
        std::string log = errorLog();
        int n = 0;
        const std::string text = "[GParticleBuffer::drawLock] prepare cannot V vertex lock\n";
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // The offset is in bytes, so element n of a layout starts at n times its stride. The memcpy
    // avoids reading a byte array through a float pointer; at + 4 must stay within b.
    static float floatAt(const std::vector<uint8_t>& b, size_t at) {
        float f;
        std::memcpy(&f, &b[at], 4);
        return f;
    }
    std::string logPath;
};

TEST_F(Particles, ModeFormatAndSizeLimitsFollowTheDeviceAndTheArguments) {
    // The strides follow from the fields: a position alone is 12 bytes, and two texture
    // coordinates make it 20. A coloured sprite is 12 + 4 for size + 4 for colour = 20, while a
    // coloured quad vertex drops the size and carries coordinates instead, 12 + 4 + 8 = 24.
    struct Row {
        bool colored;
        float maxSize, minSize;
        bool force;
        bool quads;
        uint32_t fvf, stride;
        float expectMin;
    } rows[] = {
        {false, 32, 2, false, false, 0x002, 12, 2},    // sprites fit
        {false, 100, 2, false, true, 0x102, 20, 2},    // larger than the device's sprites
        {false, 32, 2, true, true, 0x102, 20, 2},      // forced
        {true, 32, 0.5f, false, false, 0x062, 20, 1},  // minimum raised to 1
        {true, 8, 20, true, true, 0x142, 24, 8},       // minimum lowered to the maximum
    };
    for (const Row& r : rows) {
        std::unique_ptr<GParticleBuffer> b;
        // The cast on the null pointer picks the constructor: GParticleVertex gives the coloured
        // layouts, Vec3 the plain ones. A bare nullptr would fit both overloads and not compile.
        if (r.colored)
            b = std::make_unique<GParticleBuffer>(static_cast<const GParticleVertex*>(nullptr), 4, r.maxSize,
                                                  r.minSize, nullptr, 100.0f, r.force);
        else
            b = std::make_unique<GParticleBuffer>(static_cast<const Vec3*>(nullptr), 4, r.maxSize, r.minSize,
                                                  nullptr, 100.0f, r.force);
        EXPECT_EQ(r.quads, b->isQuadMode()) << r.maxSize;
        EXPECT_EQ(r.fvf, b->getVertexFormat());
        EXPECT_EQ(r.stride, b->getVertexSize());
        EXPECT_EQ(r.expectMin, b->getMinSize());
        EXPECT_TRUE(b->isUsable());
    }
}

TEST_F(Particles, SizeComesFromThePointScaleAndBuildsTheQuadCorners) {
    // The size is 1 / sqrt(point scale), here 1 / sqrt(100) = 0.1, and each corner lies half of
    // that from the centre, so 0.05. Corner 0 is at the left and top, corner 3 diagonally
    // opposite.
    GParticleBuffer b(static_cast<const Vec3*>(nullptr), 4, 100, 1, nullptr, 100.0f, true);
    EXPECT_NEAR(0.1f, b.getSize(), 1e-4);
    EXPECT_NEAR(-0.05f, b.getCorner(0).x, 1e-5);
    EXPECT_NEAR(0.05f, b.getCorner(0).y, 1e-5);
    EXPECT_NEAR(0.05f, b.getCorner(3).x, 1e-5);
    EXPECT_NEAR(-0.05f, b.getCorner(3).y, 1e-5);
    // A negative point scale is stored as 0. There is then no 1 / sqrt to take, and the size is
    // the maximum, 30; asking for 50 leaves it there.
    GParticleBuffer unbounded(static_cast<const Vec3*>(nullptr), 4, 30, 1, nullptr, -5.0f, false);
    EXPECT_EQ(0.0f, unbounded.getPointScale());
    EXPECT_EQ(30.0f, unbounded.getSize());
    unbounded.setSize(50);
    EXPECT_EQ(30.0f, unbounded.getSize());
}

TEST_F(Particles, SharedBuffersOnlyGrowAndEarlierBuffersDrawFromTheNewest) {
    // Ten plain points of 12 bytes give the 120 in the recorded call. The call is compared by
    // prefix because the name the recorder gives the new buffer is not known beforehand.
    GParticleBuffer first(static_cast<const Vec3*>(nullptr), 10, 32, 1, nullptr, 100.0f, false);
    auto calls = takeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find("createVertexBuffer 120 584 0x2 0 -> #"));
    // Five particles fit in the shared room for ten, so the device sees no call. The forty that
    // follow do not fit, and a new buffer of 40 * 12 = 480 bytes is created.
    GParticleBuffer smaller(static_cast<const Vec3*>(nullptr), 5, 32, 1, nullptr, 100.0f, false);
    EXPECT_TRUE(takeCalls().empty());
    GParticleBuffer larger(static_cast<const Vec3*>(nullptr), 40, 32, 1, nullptr, 100.0f, false);
    calls = takeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find("createVertexBuffer 480 584 0x2 0 -> "));
    EXPECT_EQ(40u, GParticleBuffer::sharedCapacity(GParticleBuffer::PLAIN_POINTS));
    std::string newest = recorder->nameOf(GParticleBuffer::sharedVertexBuffer(GParticleBuffer::PLAIN_POINTS));

    Vec3 p[2] = {{1, 2, 3}, {4, 5, 6}};
    // This object was built when the shared buffer held ten, yet the stream source must name the
    // newest buffer. The buffer therefore has to be looked up when locking or drawing, not kept
    // from construction.
    first.drawLock();
    first.add(p, 2);
    first.drawUnlock();
    first.draw();
    calls = recorder->callsStartingWith("setStreamSource");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("setStreamSource 0 " + newest + " 12", calls[0]);
    auto bytes = vertexBytes(GParticleBuffer::PLAIN_POINTS);
    // Byte 12 is the x of the second particle, one stride in, and byte 20 is its z.
    EXPECT_EQ(4.0f, floatAt(bytes, 12));
    EXPECT_EQ(6.0f, floatAt(bytes, 20));
}

TEST_F(Particles, QuadIndicesMakeTwoTrianglesPerParticle) {
    // Three particles need 3 * 6 = 18 indices of two bytes, which is the 36 in the recorded call.
    GParticleBuffer b(static_cast<const GParticleVertex*>(nullptr), 3, 100, 1, nullptr, 100.0f, true);
    auto calls = recorder->callsStartingWith("createIndexBuffer");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find("createIndexBuffer 36 520 101 0 -> "));
    auto* ib = GParticleBuffer::sharedIndexBuffer();
    void* data = nullptr;
    ASSERT_EQ(Platform::GFX_OK, ib->lock(0, 0, &data, 0));
    const uint16_t* idx = static_cast<const uint16_t*>(data);
    // Each particle owns four vertices, so the pattern 0 1 3, 0 3 2 is repeated with 4 added per
    // particle; the second starts 4 5 7. Both triangles share the diagonal from corner 0 to corner
    // 3.
    std::vector<uint16_t> got(idx, idx + 18);
    ib->unlock();
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 8, 9, 11, 8, 11, 10}), got);
}

TEST_F(Particles, ColoredQuadRunsFollowEachOtherAndClampSizes) {
    // The camera turned half a turn about y: corners face it mirrored in x.
    Platform::GfxMatrix turn = Platform::GfxMatrix::identity();
    // Negating x and z is a rotation by 180 degrees about y, which keeps y. A corner (-0.25, 0.25)
    // becomes (0.25, 0.25), so a missing rotation shows up as a wrong sign in x.
    turn.m[0][0] = -1;
    turn.m[2][2] = -1;
    GDevice::instance().cameraRotation_ = turn;
    // Forcing quads makes the corners matter: point scale 4 gives size 0.5 and corners at 0.25
    // from the centre. They are then scaled by half the particle's size.
    GParticleBuffer b(static_cast<const GParticleVertex*>(nullptr), 8, 40, 2, nullptr, 4.0f, true);
    ASSERT_TRUE(b.isQuadMode());
    EXPECT_NEAR(0.5f, b.getSize(), 1e-4);  // 1 / sqrt(4)
    // The sizes 4, 0.5 and 90 are chosen to lie inside, below and above the range [2, 40]. The
    // array is not const because the clamped sizes are stored back into it.
    GParticleVertex run1[3] = {
        {{0, 0, 0}, 4, 0x11223344u}, {{1, 0, 0}, 0.5f, 0x55667788u}, {{2, 0, 0}, 90, 1}};
    GParticleVertex run2[2] = {{{10, 0, 0}, 8, 0xAABBCCDDu}, {{20, 0, 0}, 8, 2}};
    // Both runs go into one lock. The second must start after the three particles of the first, at
    // vertex 3 * 4 = 12; starting again at 0 would overwrite the first run.
    b.drawLock();
    b.addColored(run1, 3);
    b.addColored(run2, 2);
    EXPECT_EQ(5u, b.getAdded());
    b.drawUnlock();
    // Sizes clamped into [2, 40] and written back.
    EXPECT_EQ(2.0f, run1[1].size);
    EXPECT_EQ(40.0f, run1[2].size);
    auto bytes = vertexBytes(GParticleBuffer::COLORED_QUADS);
    // Vertex 12 is corner 0 of the first particle of the second run: corner (-0.25, 0.25) turned to
    // (0.25, 0.25), times h = 4, plus (10, 0, 0).
    size_t v12 = 12 * 24;
    EXPECT_NEAR(11.0f, floatAt(bytes, v12), 1e-5);
    EXPECT_NEAR(1.0f, floatAt(bytes, v12 + 4), 1e-5);
    uint32_t color;
    std::memcpy(&color, &bytes[v12 + 12], 4);
    EXPECT_EQ(0xAABBCCDDu, color);
    EXPECT_EQ(0.0f, floatAt(bytes, v12 + 16));  // u, v of corner 0
    EXPECT_EQ(0.0f, floatAt(bytes, v12 + 20));
    // Corner 3 of the first particle: (0.25, -0.25) turned to (-0.25, -0.25), times h = 2; uv (1, 1).
    size_t v3 = 3 * 24;
    // Size 4 gives h = 2, so the turned corner -0.25 becomes -0.5 on both axes around a particle
    // at the origin.
    EXPECT_NEAR(-0.5f, floatAt(bytes, v3), 1e-5);
    EXPECT_NEAR(-0.5f, floatAt(bytes, v3 + 4), 1e-5);
    EXPECT_EQ(1.0f, floatAt(bytes, v3 + 16));
    EXPECT_EQ(1.0f, floatAt(bytes, v3 + 20));
    // Vertex 19 is the last of the 20.
    EXPECT_NEAR(20.0f - 1.0f, floatAt(bytes, 19 * 24), 1e-5);
}

TEST_F(Particles, DrawSetsSpriteStatesOrIndexedQuadsAndNothingWhenEmpty) {
    GParticleBuffer sprites(static_cast<const GParticleVertex*>(nullptr), 4, 32, 2, nullptr, 100.0f, false);
    std::string vb = recorder->nameOf(GParticleBuffer::sharedVertexBuffer(GParticleBuffer::COLORED_POINTS));
    GParticleVertex v[2] = {{{0, 0, 0}, 4, 0}, {{1, 1, 1}, 4, 0}};
    // A lock and unlock with nothing added leaves the count at 0, and draw must then return before
    // it touches any state: the whole call list is checked, not just the draw calls.
    sprites.drawLock();
    sprites.drawUnlock();
    recorder->clearCalls();
    sprites.draw();
    EXPECT_TRUE(takeCalls().empty());

    sprites.drawLock();
    sprites.addColored(v, 2);
    sprites.drawUnlock();
    recorder->clearCalls();
    sprites.draw();
    char line[64];
    // Float render states are passed as the bit pattern of the float in an integer, so the
    // expected text is built with floatBits rather than with the number itself.
    auto rs = [&](int state, float f) {
        std::snprintf(line, sizeof line, "setRenderState %d %u", state, floatBits(f));
        return std::string(line);
    };
    // The full sequence is compared, so order counts. States 156 and 157 are set to 1 before the
    // draw and back to 0 after it, so that later drawing does not inherit them. The values 2, 32
    // and 100 are the minimum size, maximum size and point scale given to the constructor.
    std::vector<std::string> expected = {
        "setRenderState 156 1",
        rs(154, sprites.getSize()),
        rs(155, 2.0f),
        rs(166, 32.0f),
        "setRenderState 157 1",
        rs(158, 0.0f),
        rs(159, 0.0f),
        rs(160, 100.0f),
        "setVertexShader 0x62",
        "setStreamSource 0 " + vb + " 20",
        "setTexture 0 " + defaultTexture(),
        "drawPrimitive 1 0 2",
        "setRenderState 156 0",
        "setRenderState 157 0",
    };
    EXPECT_EQ(expected, takeCalls());
    // Drawing uses up what was added. A further draw without a new add would meet the empty case
    // tested above.
    EXPECT_EQ(0u, sprites.getAdded());

    GParticleBuffer quads(static_cast<const Vec3*>(nullptr), 4, 32, 2, nullptr, 100.0f, true);
    std::string qvb = recorder->nameOf(GParticleBuffer::sharedVertexBuffer(GParticleBuffer::PLAIN_QUADS));
    std::string ib = recorder->nameOf(GParticleBuffer::sharedIndexBuffer());
    // The positions are not checked here; what counts is that there are three of them.
    Vec3 p[3];
    quads.drawLock();
    quads.add(p, 3);
    quads.drawUnlock();
    recorder->clearCalls();
    quads.draw();
    // Quads set none of the sprite states. Three particles give 3 * 4 = 12 vertices and 3 * 2 = 6
    // triangles in the draw call.
    expected = {
        "setVertexShader 0x102",           "setStreamSource 0 " + qvb + " 20",
        "setIndices " + ib + " 0",         "setTexture 0 " + defaultTexture(),
        "drawIndexedPrimitive 4 0 12 0 6",
    };
    EXPECT_EQ(expected, takeCalls());
}

TEST_F(Particles, AddingPastTheCapacityIsClampedNotWrittenPast) {
    GParticleBuffer b(static_cast<const Vec3*>(nullptr), 3, 32, 1, nullptr, 100.0f, false);
    // A larger buffer of the layout makes the shared one bigger than this buffer's capacity.
    GParticleBuffer big(static_cast<const Vec3*>(nullptr), 10, 32, 1, nullptr, 100.0f, false);
    Vec3 p[5] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    // With room for three, the first add takes two, the second takes one of its three, and the
    // last takes none. Surplus particles are dropped without an error.
    b.drawLock();
    b.add(p, 2);
    b.add(p + 2, 3);
    EXPECT_EQ(3u, b.getAdded());
    b.add(p, 1);
    EXPECT_EQ(3u, b.getAdded());
    b.drawUnlock();
    // The shared buffer has room for ten, so a fourth particle written by mistake would land in
    // valid memory and go unnoticed by a memory checker. Its slot at byte 3 * 12 = 36 is therefore
    // read and must still be 0.
    auto bytes = vertexBytes(GParticleBuffer::PLAIN_POINTS);
    EXPECT_EQ(3.0f, floatAt(bytes, 24));
    EXPECT_EQ(0.0f, floatAt(bytes, 36));  // the fourth was not written
    recorder->clearCalls();
    b.draw();
    EXPECT_EQ(1u, recorder->callsStartingWith("drawPrimitive 1 0 3").size());
}

TEST_F(Particles, QuadCapacityAbove16384IsRefused) {
    // The limit comes from 16-bit indices: 16384 * 4 = 65536 vertices use indices up to 65535, the
    // largest that fits. One more particle would need index 65539.
    GParticleBuffer ok(static_cast<const Vec3*>(nullptr), 16384, 32, 1, nullptr, 100.0f, true);
    EXPECT_TRUE(ok.isUsable());
    EXPECT_EQ(16384u, GParticleBuffer::sharedIndexCapacity());
    recorder->clearCalls();
    GParticleBuffer refused(static_cast<const Vec3*>(nullptr), 16385, 32, 1, nullptr, 100.0f, true);
    EXPECT_FALSE(refused.isUsable());
    // The refusal comes before any device call, so the shared buffers keep the capacity they had
    // and the usable buffer is not disturbed.
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(16384u, GParticleBuffer::sharedCapacity(GParticleBuffer::PLAIN_QUADS));
    Vec3 p[2];
    // Callers need not test isUsable first: on a refused buffer the usual sequence runs through,
    // adds nothing and draws nothing.
    refused.drawLock();
    refused.add(p, 2);
    refused.drawUnlock();
    refused.draw();
    EXPECT_EQ(0u, refused.getAdded());
    EXPECT_TRUE(recorder->callsStartingWith("draw").empty());
    // Point sprites have no index limit.
    GParticleBuffer points(static_cast<const Vec3*>(nullptr), 20000, 32, 1, nullptr, 100.0f, false);
    EXPECT_TRUE(points.isUsable());
}

TEST_F(Particles, FailedCreationOrLockTakesAndDrawsNothing) {
    captureErrorLog();
    // The flag has to be set before the constructor runs, since that is where the shared vertex
    // buffer is created.
    recorder->failVertexBuffers = true;
    GParticleBuffer noBuffer(static_cast<const Vec3*>(nullptr), 4, 32, 1, nullptr, 100.0f, false);
    EXPECT_FALSE(noBuffer.isUsable());
    EXPECT_EQ(nullptr, GParticleBuffer::sharedVertexBuffer(GParticleBuffer::PLAIN_POINTS));
    Vec3 p[2];
    noBuffer.drawLock();
    noBuffer.add(p, 2);
    noBuffer.drawUnlock();
    noBuffer.draw();
    EXPECT_EQ(0u, noBuffer.getAdded());
    // The single line comes from drawLock, which reports the absent buffer. The add, unlock and
    // draw after it log no further lock failure.
    EXPECT_EQ(1, lockFailures());

    // Shared buffers outlive the object that created them, so they are released before each new
    // failure is set up; what the next constructor finds then does not depend on the case before.
    GParticleBuffer::releaseSharedBuffers();
    recorder->failVertexBuffers = false;
    recorder->lockFailingVertexBuffers = true;
    // Here creation succeeds and the lock fails, so the failure first shows in drawLock. The add
    // must notice that there is no memory to write to and leave the count at 0.
    GParticleBuffer unlockable(static_cast<const GParticleVertex*>(nullptr), 4, 32, 1, nullptr, 100.0f,
                               false);
    GParticleVertex v[2] = {};
    recorder->clearCalls();
    unlockable.drawLock();
    unlockable.addColored(v, 2);
    unlockable.drawUnlock();
    unlockable.draw();
    EXPECT_EQ(0u, unlockable.getAdded());
    // The entire call list is empty: without a good lock, draw does not even set a stream or a
    // texture.
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(2, lockFailures());

    // No index buffer: a quad buffer cannot draw.
    GParticleBuffer::releaseSharedBuffers();
    recorder->lockFailingVertexBuffers = false;
    recorder->failIndexBuffers = true;
    // The vertex buffer can be created and locked in this case, but quads are drawn through
    // indices, so the object is unusable without them.
    GParticleBuffer noIndices(static_cast<const Vec3*>(nullptr), 4, 32, 1, nullptr, 100.0f, true);
    EXPECT_FALSE(noIndices.isUsable());
    noIndices.drawLock();
    noIndices.add(p, 2);
    noIndices.drawUnlock();
    recorder->clearCalls();
    noIndices.draw();
    // The prefix "draw" covers both drawPrimitive and drawIndexedPrimitive.
    EXPECT_TRUE(recorder->callsStartingWith("draw").empty());
}

// A larger buffer of the same layout replaces the shared vertex buffer while another one holds it
// locked: the locked one goes on writing to, unlocking and dropping the buffer it locked (ASan reports
// any use of it after it was freed), draws nothing from it, and its next lock takes the newer one.
TEST_F(Particles, ABufferReplacedWhileLockedLivesUntilItsHolderLetsGo) {
    // The first pass lets go of the replaced buffer by unlocking, the second by destroying the
    // object that holds the lock.
    for (bool destroyWhileLocked : {false, true}) {
        SCOPED_TRACE(destroyWhileLocked);
        // Without this, the second pass would find the 64-particle buffer of the first. Creating
        // the larger object would then replace nothing and the case would go untested.
        GParticleBuffer::releaseSharedBuffers();
        auto small = std::make_unique<GParticleBuffer>(static_cast<const Vec3*>(nullptr), 4, 32, 1, nullptr,
                                                       100.0f, false);
        Vec3 p[2] = {{1, 2, 3}, {4, 5, 6}};
        small->drawLock();
        GParticleBuffer larger(static_cast<const Vec3*>(nullptr), 64, 32, 1, nullptr, 100.0f, false);
        ASSERT_EQ(64u, GParticleBuffer::sharedCapacity(GParticleBuffer::PLAIN_POINTS));
        // The add still counts two, because it writes through the pointer from the lock it holds
        // and not into the new shared buffer.
        small->add(p, 2);
        EXPECT_EQ(2u, small->getAdded());
        if (destroyWhileLocked) {
            // The destructor has to release the lock on its own. The rest of the loop body uses
            // small, so it is skipped.
            small.reset();
            continue;
        }
        // The particles were written to the old buffer, while a draw would read the newest one,
        // which never received them. So nothing may be drawn.
        small->drawUnlock();
        recorder->clearCalls();
        small->draw();
        EXPECT_TRUE(recorder->callsStartingWith("draw").empty());

        // A fresh lock takes the current shared buffer, and the same two particles now draw
        // normally.
        small->drawLock();
        small->add(p, 2);
        small->drawUnlock();
        small->draw();
        EXPECT_EQ((std::vector<std::string>{"drawPrimitive 1 0 2"}),
                  recorder->callsStartingWith("drawPrimitive"));
        EXPECT_EQ(4.0f, floatAt(vertexBytes(GParticleBuffer::PLAIN_POINTS), 12));
    }
}

TEST_F(Particles, ABufferMadeOnTheLoaderThreadDrawsOnTheMainThread) {
    std::unique_ptr<GParticleBuffer> sky;
    // The thread does nothing but construct the object. The join below orders that write to sky
    // before the main thread reads it, so no lock is needed in the test.
    std::thread loader([&] {
        sky = std::make_unique<GParticleBuffer>(static_cast<const Vec3*>(nullptr), 8, 32, 1, nullptr, 100.0f,
                                                false);
    });
    loader.join();
    ASSERT_TRUE(sky->isUsable());
    Vec3 p[2] = {{1, 0, 0}, {2, 0, 0}};
    sky->drawLock();
    sky->add(p, 2);
    sky->drawUnlock();
    recorder->clearCalls();
    sky->draw();
    EXPECT_EQ((std::vector<std::string>{"drawPrimitive 1 0 2"}),
              recorder->callsStartingWith("drawPrimitive"));
}

// ---------------------------------------------------------------------------------------------
// Emitters. Descriptions are built from bytes laid out as effect files store them.

struct RecordBytes {
    // All bytes start at zero, so a field a test does not set is read as 0. That matters for the
    // lifetime: a record without one gives a particle that is never visible.
    uint8_t b[52] = {};
    // Stores the low byte first, whatever the byte order of the machine running the test.
    // Returning the record lets calls be chained.
    RecordBytes& u16(size_t at, uint16_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = v >> 8;
        return *this;
    }
    RecordBytes& f32(size_t at, float f) {
        uint32_t u = floatBits(f);
        for (int i = 0; i < 4; ++i) b[at + i] = (u >> (8 * i)) & 0xFF;
        return *this;
    }
    // The result is a copy, so the record can be changed afterwards and read again for the next
    // particle.
    ParticleDescription read() const {
        ParticleDescription d;
        EXPECT_TRUE(ParticleDescription::read(b, sizeof b, &d));
        return d;
    }
};

TEST(ParticleDescriptionBytes, FieldsAreReadFromTheirOffsets) {
    RecordBytes r;
    // The size at offset 6 is a signed 16-bit value, so 0xFFFE is read as -2.
    r.u16(0, 7).u16(2, 5).u16(4, 10).u16(6, 0xFFFE);
    r.b[8] = 0x10;   // blue
    r.b[9] = 0x20;   // green
    r.b[10] = 0x30;  // red
    r.b[11] = 0x40;  // alpha
    r.f32(12, 1.5f).f32(16, -2).f32(20, 3).f32(24, 0.25f);
    r.u16(28, 0x01FF).u16(30, 2).u16(32, 0).u16(34, 0x0080);
    r.f32(36, 0.5f).f32(40, 1).f32(44, -1).f32(48, 0.9f);
    ParticleDescription d = r.read();
    EXPECT_EQ(7, d.firstDelay);
    EXPECT_EQ(5, d.wait);
    EXPECT_EQ(10, d.lifetime);
    EXPECT_EQ(-2, d.startSize);
    // Colour index 2 is byte 8 + 2 = 10, so the array keeps the order of the bytes in the record.
    EXPECT_EQ(0x30, d.startColor[2]);
    EXPECT_EQ(-2.0f, d.startOffset[1]);
    EXPECT_EQ(0.25f, d.sizeChange);
    EXPECT_EQ(0x01FF, d.colorChange[0]);
    EXPECT_EQ(-1.0f, d.startVelocity[2]);
    EXPECT_EQ(0.9f, d.velocityFactor);
    ParticleDescription cut;
    // One byte less than the 52 of a record must be refused.
    EXPECT_FALSE(ParticleDescription::read(r.b, 51, &cut));
}

class Emitters : public viewstest::RecordingFixture {};

// Visible steps of particle i over n steps, as a string of '.' and '#'.
std::string visibility(ParticleEmitter& e, int i, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        // The flag is read after the step, so character k shows the state after k + 1 updates. The
        // emitter keeps its state, and a second call carries on where the first stopped.
        e.update();
        s += e.particle(i).alive ? '#' : '.';
    }
    return s;
}

TEST_F(Emitters, WaitThenLifetimeThenRespawnAtTheMovedPosition) {
    RecordBytes r;
    // The velocity factor is left at 0, which keeps the velocity constant; were it used as a
    // multiplier, the particle would not move.
    r.u16(2, 5).u16(4, 10).f32(12, 1).f32(36, 0.5f);  // offset x 1, velocity x 0.5
    ParticleDescription d = r.read();
    Vec3 where(100, 0, 0);
    ParticleEmitter e(nullptr, 32, 1, 0, 1, &d, &where);
    EXPECT_EQ(101.0f, e.vertex(0).position.x);
    EXPECT_EQ(".....##########", visibility(e, 0, 15));
    // Of the 15 steps just the 10 visible ones move the particle, giving 101 + 5 = 106.
    EXPECT_FLOAT_EQ(101.0f + 10 * 0.5f, e.vertex(0).position.x);
    where.set(200, 0, 0);
    // Respawned at the position read at that moment, then hidden for the wait again.
    EXPECT_EQ(".....#", visibility(e, 0, 6));
    // The new start is 200 + 1, and the one visible step adds 0.5. The emitter reads where through
    // the pointer it was given, so that variable must outlive it.
    EXPECT_FLOAT_EQ(201.5f, e.vertex(0).position.x);
}

TEST_F(Emitters, FirstDelaysStaggerParticlesOnce) {
    RecordBytes r;
    r.u16(2, 2).u16(4, 3);
    // The elements of a braced list are evaluated from left to right, so the first description is
    // read before the delay is changed to 10, and the second before it becomes 20.
    ParticleDescription d[3] = {r.read(), r.u16(0, 10).read(), r.u16(0, 20).read()};
    ParticleEmitter e(nullptr, 32, 1, 0, 3, d, nullptr);
    std::string rows[3];
    for (int k = 0; k < 30; ++k) {
        e.update();
        for (int i = 0; i < 3; ++i) rows[i] += e.particle(i).alive ? '#' : '.';
    }
    // One cycle is 2 hidden and 3 visible steps. A first delay is added once in front: 10 + 2 = 12
    // hidden steps in the second row, 20 + 2 = 22 in the third, and after that the same cycle of
    // five.
    EXPECT_EQ("..###..###..###..###..###..###", rows[0]);
    EXPECT_EQ("............###..###..###..###", rows[1]);
    EXPECT_EQ("......................###..###", rows[2]);
}

TEST_F(Emitters, ColourBytesChangeByTheLowByteAndVelocityByItsFactor) {
    RecordBytes r;
    r.u16(4, 100);
    r.b[8] = 0x01;
    r.b[9] = 0xFE;
    r.b[10] = 0x80;
    r.b[11] = 0xFF;
    // The high bytes 0x01 and 0x77 are there to be ignored. Each colour byte wraps within itself,
    // so 0xFE + 0x03 gives 0x01 and carries nothing into its neighbour.
    r.u16(28, 0xFF).u16(30, 0x0103).u16(32, 0).u16(34, 0x7701);
    r.u16(6, 4).f32(24, 0.5f);
    r.f32(36, 8).f32(48, 0.5f);
    RecordBytes c = r;
    c.f32(48, 0);  // constant velocity
    ParticleDescription d[2] = {r.read(), c.read()};
    ParticleEmitter e(nullptr, 32, 1, 0, 2, d, nullptr);
    uint8_t bytes[4];
    e.update();
    std::memcpy(bytes, &e.vertex(0).color, 4);
    EXPECT_EQ(0x00, bytes[0]);  // 0x01 + 0xFF
    EXPECT_EQ(0x01, bytes[1]);  // 0xFE + 0x03
    EXPECT_EQ(0x80, bytes[2]);
    EXPECT_EQ(0x00, bytes[3]);  // 0xFF + 0x01
    e.update();
    std::memcpy(bytes, &e.vertex(0).color, 4);
    EXPECT_EQ(0xFF, bytes[0]);
    // The size grows by 0.5 in each of the two steps, from 4 to 5.
    EXPECT_EQ(5.0f, e.vertex(0).size);
    // Velocity 8 scaled before each move: 4 + 2; the constant one moves 8 + 8.
    EXPECT_EQ(6.0f, e.vertex(0).position.x);
    EXPECT_EQ(16.0f, e.vertex(1).position.x);
}

TEST_F(Emitters, ALifetimeOfZeroIsNeverShown) {
    RecordBytes r;
    // One particle has no wait and the other waits three steps, so the zero lifetime is met both
    // at once and after a wait.
    ParticleDescription d[2] = {r.read(), r.u16(2, 3).read()};
    ParticleEmitter e(nullptr, 32, 1, 0, 2, d, nullptr);
    for (int k = 0; k < 100; ++k) {
        e.update();
        ASSERT_FALSE(e.particle(0).alive) << k;
        ASSERT_FALSE(e.particle(1).alive) << k;
    }
}

TEST_F(Emitters, DrawAddsRunsOfLivingParticlesInOneDrawAndTheListKeepsCreationOrder) {
    RecordBytes r;
    r.u16(4, 5).u16(6, 4);
    RecordBytes late = r;
    late.u16(0, 3);
    // Alive after one step: 0, 1, 3, 4 (2 waits).
    ParticleDescription d[5] = {r.read(), r.read(), late.read(), r.read(), r.read()};
    // The emitter list is shared by the whole program, so sizes and positions are checked relative
    // to what it already holds.
    size_t before = ParticleEmitter::all().size();
    auto* e = new ParticleEmitter(nullptr, 32, 1, 1, 5, d, nullptr);
    auto* other = new ParticleEmitter(nullptr, 32, 1, 0, 1, d, nullptr);
    ASSERT_EQ(before + 2, ParticleEmitter::all().size());
    EXPECT_EQ(e, ParticleEmitter::all()[before]);
    EXPECT_EQ(other, ParticleEmitter::all()[before + 1]);
    EXPECT_EQ(1, e->getBlendMode());
    e->update();
    recorder->clearCalls();
    e->draw();
    // The waiting particle 2 splits the living ones into the runs 0-1 and 3-4. Both are added
    // under one lock, which gives a single draw of four points instead of two of two.
    EXPECT_EQ((std::vector<std::string>{"drawPrimitive 1 0 4"}),
              recorder->callsStartingWith("drawPrimitive"));
    // Release takes the emitter out of the list and sets its count to 0, but the object remains.
    // Update, draw and delete must still work on it, and deleting it must not remove another
    // entry.
    e->release();
    EXPECT_EQ(0, e->getCount());
    ASSERT_EQ(before + 1, ParticleEmitter::all().size());
    EXPECT_EQ(other, ParticleEmitter::all()[before]);
    e->update();
    e->draw();
    delete e;
    delete other;
    EXPECT_EQ(before, ParticleEmitter::all().size());
}

}  // namespace
