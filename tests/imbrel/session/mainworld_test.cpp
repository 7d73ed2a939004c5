// What the main game hangs on the world for its run: the registry answers the actors, the sky reads
// the main view, its camera and the frame's eye, and everything goes back to the defaults at its end.
#include "imbrel/session/mainworld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/session/nethandler.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"

namespace {

TEST(MainGameWorldTest, EnterHangsTheGameOnTheWorldAndLeaveTakesItBack) {
    Vantrel::GView view;
    Vantrel::GPerspectiveCamera camera;
    ASSERT_TRUE(camera.setPerspective(0.9f, 1.25f, 1.0f, 4200.0f));
    mainFrameState().cameraEye = Vantrel::Vec3(3, 40, -7);
    ActorWorld* before = &ActorWorld::current();
    MoveRequestLink* idleMoves = &MoveRequestLink::current();
    {
        MainGameWorld world;
        world.enter(&view, &camera);
        EXPECT_NE(dynamic_cast<RegistryActorWorld*>(&ActorWorld::current()), nullptr);

        SkyFrame& sky = skyFrame();
        const Vantrel::Vec3 eye = sky.cameraEye();
        EXPECT_EQ(eye.x, 3.0f);
        EXPECT_EQ(eye.y, 40.0f);
        EXPECT_EQ(eye.z, -7.0f);
        Vantrel::Matrix4 m;
        EXPECT_TRUE(sky.viewMatrix(m));
        float l = 0, r = 0, b = 0, t = 0;
        ASSERT_TRUE(sky.frustumExtents(l, r, b, t));
        float cl = 0, cr = 0, cb = 0, ct = 0, cn = 0, cf = 0;
        camera.getFrustum(&cl, &cr, &cb, &ct, &cn, &cf);
        EXPECT_EQ(l, cl);
        EXPECT_EQ(t, ct);
        EXPECT_LT(l, 0.0f);
        EXPECT_GT(t, 0.0f);
        // No block is loaded: nothing stands between the eye and the sun.
        EXPECT_FALSE(sky.isSegmentBlocked(Vantrel::Vec3(0, 10, 0), Vantrel::Vec3(0, -10, 5)));

        // The actors' walk requests reach the server as 2/5 while the game runs, and only then.
        std::vector<std::vector<uint8_t>> sent;
        NetHandler::instance().setPacketSink([&sent](Vantrel::Packet* p) {
            sent.emplace_back(p->frame(), p->frame() + p->length());
            delete p;
            return true;
        });
        MoveRequestLink::current().sendMove(2, 512.5f, -9640.0f);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 28u);
        EXPECT_EQ(sent[0][4], 2);
        EXPECT_EQ(sent[0][6], 5);
        EXPECT_EQ(sent[0][8], 2);
        float x = 0;
        std::memcpy(&x, sent[0].data() + 16, 4);
        EXPECT_EQ(x, 512.5f);

        world.leave();
        MoveRequestLink::current().sendMove(1, 0.0f, 0.0f);
        EXPECT_EQ(sent.size(), 1u);
        NetHandler::instance().setPacketSink(nullptr);
        EXPECT_EQ(&ActorWorld::current(), before);
        EXPECT_FALSE(skyFrame().viewMatrix(m)) << "the default frame has no main view";
        world.enter(&view, &camera);
    }
    // The destructor leaves too.
    EXPECT_EQ(&ActorWorld::current(), before);
    EXPECT_EQ(&MoveRequestLink::current(), idleMoves);
    Vantrel::Matrix4 m;
    EXPECT_FALSE(skyFrame().viewMatrix(m));
    mainFrameState().cameraEye = Vantrel::Vec3();
}

}  // namespace
