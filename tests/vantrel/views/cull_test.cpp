// Culling a synthetic scene on the recording device: draw items in pipeline order, transform indices,
// overrides, pools, lights (including those an earlier view left on), transparent drawables and the
// statistics counters with their printed text; the pipelines on their own.
#include <algorithm>
#include <map>
#include <sstream>

#include "scene_builders.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vlight.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/render/vview.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"
#include "views_fixture.h"

using namespace Vantrel;
using viewstest::boxGeode;
using viewstest::BoxGeometry;
using viewstest::drawLog;
using viewstest::translation;

namespace {

// Builds small scenes of named boxes, culls them and compares what was collected with what was
// drawn and which calls reached the recording device. A cull walks the scene and files drawables
// into a pipeline grouped by transform; a later draw replays the groups, so cull must come before
// draw. Most tests share the fixture's camera and platform, and a scene reached through the view
// member is deleted with it in TearDown. Further tests drive the pipelines and the pool without a
// scene, and one compares the cull with a plain listing traverser.
class Culling : public viewstest::RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        installSceneStateHooks();
        // The log is reached through a free function and not held by the fixture, so it is emptied
        // here; otherwise names drawn by an earlier test would break the exact comparisons.
        drawLog().clear();
        camera = new GPerspectiveCamera;
        // With a right angle and aspect 1 the visible half-width equals the distance: at z -10
        // everything from -10 to 10 in x and y is in view.
        camera->setPerspective(Math::HALF_PI, 1.0f, 1.0f, 100.0f);
        platform = new GViewPlatform(camera);
    }
    void TearDown() override {
        // The scene is fetched before the view goes, as the view is the only way to it here. Tests
        // that leave the view member null must delete their scenes themselves.
        GScene* scene = view ? view->getScene() : nullptr;
        delete view;
        delete scene;
        // The tests keep the platform counted so that no scene deletes it.
        while (platform->getRefCount() > 0) platform->unref();
        delete platform;
        delete camera;
        RecordingFixture::TearDown();
    }

    // The scene of most tests. Root: A; T1 (z -20) with B and C; a switch showing E of D, E; T2
    // behind the camera with F; T3 with G; H; two lights; the platform at the origin.
    GScene* buildScene() {
        auto* scene = new GScene;
        scene->addChild(boxGeode("A", {0, 0, -10}, 1));
        GTransform* t1 = translation(0, 0, -20);
        t1->addChild(boxGeode("B", {-2, 0, 0}, 1));
        t1->addChild(boxGeode("C", {2, 0, 0}, 1));
        scene->addChild(t1);
        auto* sw = new GSwitch;
        sw->addChild(boxGeode("D", {0, 3, -10}, 1));
        sw->addChild(boxGeode("E", {0, -3, -10}, 1));
        // Children count from 0, so 1 selects E and leaves D out of the walk.
        sw->setSelected(1);
        scene->addChild(sw);
        // The eye is at the origin looking down negative z, so z 50 puts F behind it.
        GTransform* t2 = translation(0, 0, 50);
        t2->addChild(boxGeode("F", {0, 0, 0}, 1));
        scene->addChild(t2);
        GTransform* t3 = translation(3, 0, -15);
        t3->addChild(boxGeode("G", {0, 0, 0}, 1));
        scene->addChild(t3);
        scene->addChild(boxGeode("H", {-3, 0, -15}, 1));
        scene->addChild(new GDirectionalLight);
        auto* off = new GDirectionalLight;
        // The disabled light is still collected: the tests expect two lights from this scene, the
        // second switched off at its slot.
        off->setEnabled(false);
        scene->addChild(off);
        scene->addChild(platform);
        platform->ref();  // the test deletes it, not the scene
        return scene;
    }
    // The caller should store the result in the view member, so that TearDown deletes both the
    // view and its scene. A platform reference must be held as well, as buildScene() does, because
    // the scene has the platform as a child.
    GView* makeView(GScene* scene) {
        auto* v = new GView;
        v->setSceneAndPlatform(scene, platform);
        return v;
    }

    GPerspectiveCamera* camera = nullptr;
    GViewPlatform* platform = nullptr;
    // Stays null in tests that cull without a view or use local views.
    GView* view = nullptr;
};

TEST_F(Culling, DrawItemsComeGroupedByTransformInWalkOrder) {
    view = makeView(buildScene());
    view->cull();
    GCull* cull = view->getCull();
    // The cast checks that grouping by transform alone gives a pipeline with one group for each
    // transform index.
    auto* inner = dynamic_cast<GSeperatedPipeline*>(cull->cullPipeline().inner());
    ASSERT_NE(nullptr, inner);
    ASSERT_EQ(3, inner->groupCount());
    auto names = [](GRegularPipeline* p) {
        std::string s;
        for (int i = 0; i < p->count(); ++i)
            s += static_cast<GDrawablePair*>(p->item(i))->drawable_->getName();
        return s;
    };
    // The group of the root frame holds A, E and H although H is added last: grouping gathers
    // drawables of one transform and keeps walk order only within the group.
    EXPECT_EQ("AEH", names(inner->group(0)));
    EXPECT_EQ("BC", names(inner->group(1)));
    EXPECT_EQ("G", names(inner->group(2)));
    // Transform indices in walk order; the transform behind the camera took none.
    auto index = [](GRegularPipeline* p) {
        return (*static_cast<GDrawablePair*>(p->item(0))->stateSet_)[GRenderState::KIND_TRANSFORM]
            ->getIndex();
    };
    EXPECT_EQ(0, index(inner->group(0)));
    EXPECT_EQ(1, index(inner->group(1)));
    EXPECT_EQ(2, index(inner->group(2)));
    // Both lights count, the disabled one included.
    EXPECT_EQ(2, cull->lightCount());

    view->draw();
    EXPECT_EQ((std::vector<std::string>{"A", "E", "H", "B", "C", "G"}), drawLog());
    // Between items of one group nothing but the draw; a group change applies only the transform.
    auto calls = recorder->calls();
    auto firstDraw = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& c) { return c.rfind("drawPrimitiveUP", 0) == 0; });
    ASSERT_NE(calls.end(), firstDraw);
    std::vector<std::string> after;
    for (auto it = firstDraw; it != calls.end(); ++it) {
        // Vertex shader calls are left out of the comparison, so the expected list does not depend
        // on them.
        if (it->rfind("setVertexShader", 0) == 0) continue;
        // Cuts a call after its second word, so "drawPrimitiveUP 4 ..." becomes "drawPrimitiveUP
        // 4". For a call without a space the inner find gives npos, adding 1 wraps to 0, the outer
        // find gives npos again and the whole text stays, as with "endScene".
        after.push_back(it->substr(0, it->find(' ', it->find(' ') + 1)));
    }
    // Three draws for the root group, then a transform change and two draws, then another change
    // and one draw.
    EXPECT_EQ((std::vector<std::string>{"drawPrimitiveUP 4", "drawPrimitiveUP 4", "drawPrimitiveUP 4",
                                        "setTransform 256", "setRenderState 143", "drawPrimitiveUP 4",
                                        "drawPrimitiveUP 4", "setTransform 256", "setRenderState 143",
                                        "drawPrimitiveUP 4", "endScene"}),
              after);
}

TEST_F(Culling, PlatformFormAndSelfDrawingFormMatchTheMatrixForm) {
    GScene* scene = buildScene();
    Matrix4 viewMatrix;
    platform->getViewMatrix(viewMatrix);
    auto groupSizes = [](GCull& cull) {
        std::vector<int> sizes;
        auto* inner = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
        // A pipeline of another type gives a null pointer and so an empty list, which fails the
        // comparison instead of crashing the test.
        for (int g = 0; inner && g < inner->groupCount(); ++g) sizes.push_back(inner->group(g)->count());
        return sizes;
    };
    GCull byMatrices;
    scene->cull(&byMatrices, camera->getFovX(), camera->getFovY(), 100, 100, camera->getFrustum(), viewMatrix,
                nullptr, ~0u, 0);
    GCull byPlatform;
    scene->cull(&byPlatform, *platform, 100, 100, nullptr, ~0u, 0);
    // A, E and H, then B and C, then G. The platform form must reach the same sizes from its own
    // camera and view matrix.
    EXPECT_EQ((std::vector<int>{3, 2, 1}), groupSizes(byMatrices));
    EXPECT_EQ(groupSizes(byMatrices), groupSizes(byPlatform));

    // A platform without a camera culls against no plane at all: the box behind the eye is kept too.
    GViewPlatform bare(nullptr);
    GCull byBare;
    scene->cull(&byBare, bare, 100, 100, nullptr, ~0u, 0);
    auto bareSizes = groupSizes(byBare);
    int total = 0;
    for (int n : bareSizes) total += n;
    // The six boxes in view plus F. D is still missing, because the switch and not the frustum
    // keeps it out.
    EXPECT_EQ(7, total);

    drawLog().clear();
    // This form is given no cull object and draws at once, so the draw log is the only place to
    // see its result.
    scene->cullAndDraw(camera->getFovX(), camera->getFovY(), 100, 100, camera->getFrustum(), viewMatrix,
                       nullptr, ~0u, 0);
    EXPECT_EQ((std::vector<std::string>{"A", "E", "H", "B", "C", "G"}), drawLog());
    // The view member was never set, so TearDown would not delete this scene.
    delete scene;
}

TEST_F(Culling, LightsAreSetInOrderAndASmallerViewSwitchesOffWhatAnEarlierOneLeftOn) {
    view = makeView(buildScene());
    view->cull();
    // Cleared between cull and draw, so that only the calls of the draw are compared.
    recorder->clearCalls();
    view->draw();
    auto lights = recorder->callsStartingWith("light");
    // The disabled light keeps its place in the order: slot 1 is switched off explicitly instead
    // of being passed over.
    EXPECT_EQ((std::vector<std::string>{"lightEnable 0 1", "lightEnable 1 0"}), lights);
    EXPECT_EQ(1u, recorder->callsStartingWith("setLight 0 3").size());
    EXPECT_EQ(0u, recorder->callsStartingWith("setLight 1").size());  // a disabled light loads nothing

    // A second view whose scene has one light and one box, after a view with two lights on.
    auto* lit = new GScene;
    auto* two = new GDirectionalLight;
    auto* three = new GDirectionalLight;
    lit->addChild(two);
    lit->addChild(three);
    lit->addChild(boxGeode("X", {0, 0, -5}, 1));
    // The platform is now a child of a further scene; the reference taken in buildScene() keeps it
    // alive when these scenes are deleted.
    lit->addChild(platform);
    GView first;
    first.setSceneAndPlatform(lit, platform);
    first.cull();
    first.draw();
    auto* small = new GScene;
    small->addChild(new GDirectionalLight);
    small->addChild(boxGeode("Y", {0, 0, -5}, 1));
    small->addChild(platform);
    GView second;
    second.setSceneAndPlatform(small, platform);
    recorder->clearCalls();
    second.cull();
    second.draw();
    // The second scene has only one light, yet slot 1 gets a call too, because the first view left
    // it on.
    EXPECT_EQ((std::vector<std::string>{"lightEnable 0 1", "lightEnable 1 0"}),
              recorder->callsStartingWith("light"));
    // The local views live to the end of the test, longer than the scenes deleted below, so they
    // let go of them first.
    first.setScene(nullptr);
    second.setScene(nullptr);
    delete lit;
    delete small;
}

// The device keeps more light slots than it lights: a view with many lights must not leave the
// slots past the eighth on for the next view.
TEST_F(Culling, ASmallerViewSwitchesOffEverySlotAManyLightViewTurnedOn) {
    platform->ref();  // the test deletes it, not the scenes
    auto* many = new GScene;
    // Twelve lights take slots 0 to 11, which is why slot 11 is the one checked after the first
    // view.
    for (int i = 0; i < 12; ++i) many->addChild(new GDirectionalLight);
    many->addChild(boxGeode("X", {0, 0, -5}, 1));
    many->addChild(platform);
    GView first;
    first.setSceneAndPlatform(many, platform);
    first.cull();
    first.draw();
    bool on = false;
    ASSERT_EQ(Platform::GFX_OK, recorder->getLightEnable(11, &on));
    ASSERT_TRUE(on);

    auto* one = new GScene;
    one->addChild(new GDirectionalLight);
    one->addChild(boxGeode("Y", {0, 0, -5}, 1));
    one->addChild(platform);
    GView second;
    second.setSceneAndPlatform(one, platform);
    second.cull();
    second.draw();
    std::vector<std::uint32_t> stillOn;
    // Asks the device itself about each slot instead of reading the calls, so a light left on
    // shows up whichever view turned it on. Slots for which the query fails are passed over.
    for (std::uint32_t i = 0; i < Platform::GFX_LIGHT_SLOTS; ++i)
        if (Platform::gfxSucceeded(recorder->getLightEnable(i, &on)) && on) stillOn.push_back(i);
    EXPECT_EQ(std::vector<std::uint32_t>{0}, stillOn);
    first.setScene(nullptr);
    second.setScene(nullptr);
    delete many;
    delete one;
}

TEST_F(Culling, NothingCollectedSetsNoLightAndNoState) {
    auto* scene = new GScene;
    scene->addChild(new GDirectionalLight);
    // The only box lies behind the eye. The light is still in the scene, so this shows that a
    // light alone causes no device call.
    GTransform* behind = translation(0, 0, 30);
    behind->addChild(boxGeode("Z", {0, 0, 0}, 1));
    scene->addChild(behind);
    scene->addChild(platform);
    platform->ref();
    view = makeView(scene);
    view->cull();
    recorder->clearCalls();
    // Draws the cull directly and not through the view, so that the recorded calls are those of
    // the cull alone.
    view->getCull()->draw();
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(drawLog().empty());
}

TEST_F(Culling, OverridesWinOverDefaultsAndGeometryStatesAndDisabledDrawablesAreSkipped) {
    auto* scene = new GScene;
    BoxGeometry* box;
    scene->addChild(boxGeode("A", {0, 0, -10}, 1, &box));
    auto* ownFill = new GRSFillMode(GRSFillMode::LINE);
    auto* ownLight = new GRSLighting(true);
    // The box brings two states: the fill mode competes with the override, while the lighting has
    // no rival but the scene's default.
    box->addState(0, {ownFill, ownLight});
    BoxGeometry* hidden;
    scene->addChild(boxGeode("B", {0, 0, -12}, 1, &hidden));
    hidden->enabled = false;
    GRSFillMode points(GRSFillMode::POINT);
    // The override lives on the stack. The reference held here keeps its count above zero whatever
    // the cull does with it, and is given back at the end.
    points.ref();
    GVector<GRenderState*> overrides;
    overrides.append(&points);
    GCull cull;
    Matrix4 view;
    scene->cull(&cull, 1.0f, 1.0f, 100, 100, camera->getFrustum(), view, &overrides, ~0u, 0);
    auto* inner = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
    ASSERT_EQ(1, inner->groupCount());
    // Only A is collected; the disabled B lies in view but gets no item.
    ASSERT_EQ(1, inner->group(0)->count());
    GStateSet* set = inner->group(0)->firstStateSet();
    // The override beats the box's own LINE state, while the box's lighting goes through because
    // only the overridden kind is locked.
    EXPECT_EQ(&points, (*set)[GRenderState::KIND_FILL_MODE]);
    EXPECT_EQ(ownLight, (*set)[GRenderState::KIND_LIGHTING]);
    EXPECT_TRUE(cull.isLocked(GRenderState::KIND_FILL_MODE));
    // A second cull without overrides unlocks the kind and the scene's default comes back.
    scene->cull(&cull, 1.0f, 1.0f, 100, 100, camera->getFrustum(), view, nullptr, ~0u, 0);
    set = cull.cullPipeline().firstStateSet();
    // The set now holds the box's own LINE state: with the lock gone, a geometry state replaces
    // the default again.
    EXPECT_EQ(ownFill, (*set)[GRenderState::KIND_FILL_MODE]);
    delete scene;
    points.unref();
}

TEST_F(Culling, PoolsGrowBeyondAHundredTransformsAndKeepTheirSize) {
    auto* scene = new GScene;
    for (int i = 0; i < 120; ++i) {
        // The last offset is 0.01 * 119 = 1.19, well inside the half-width of 10 at this distance,
        // so none of the boxes is culled and each transform takes an index.
        GTransform* t = translation(0.01f * i, 0, -10);
        t->addChild(boxGeode("b", {0, 0, 0}, 0.5f));
        scene->addChild(t);
    }
    GCull cull;
    EXPECT_EQ(100, cull.transformPoolSize());
    Matrix4 view;
    // The second pass shows that the pools are reused: the same scene again must not make them
    // larger.
    for (int frame = 0; frame < 2; ++frame) {
        scene->cull(&cull, 1.0f, 1.0f, 100, 100, camera->getFrustum(), view, nullptr, ~0u, 0);
        // The 120 transforms and the root need 121 entries, so the pool goes from 100 to 200 in
        // one step. The state sets pass 100 as well, since drawables under different transforms
        // cannot share one.
        EXPECT_EQ(200, cull.transformPoolSize());
        EXPECT_EQ(200, cull.stateSetPoolSize());
        auto* inner = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
        EXPECT_EQ(121, inner->groupCount());
    }
    // A cull that meets fewer transforms shows no stale group.
    auto* few = new GScene;
    GTransform* t = translation(0, 0, -10);
    t->addChild(boxGeode("c", {0, 0, 0}, 0.5f));
    few->addChild(t);
    few->cull(&cull, 1.0f, 1.0f, 100, 100, camera->getFrustum(), view, nullptr, ~0u, 0);
    // The root and one transform make two groups. The group of the root counts although it holds
    // no box, because groups are found by index.
    EXPECT_EQ(2, dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner())->groupCount());
    EXPECT_EQ(200, cull.transformPoolSize());
    delete scene;
    delete few;
}

TEST_F(Culling, TransparentDrawablesAreSetAsideWithTheirDistanceAndOnlyCounted) {
    auto* scene = new GScene;
    BoxGeometry* glass;
    // The transform adds to the box's own offset, so the box sits at (0, 3, -20) seen from the eye
    // at the origin.
    GTransform* t = translation(0, 0, -20);
    t->addChild(boxGeode("glass", {0, 3, 0}, 1, &glass));
    scene->addChild(t);
    glass->addState(0, {new GRSTransparency(true)});
    scene->addChild(boxGeode("solid", {0, 0, -10}, 1));
    scene->addChild(platform);
    platform->ref();
    view = makeView(scene);
    // Switched on before the cull, because the checks below read the cull that the view keeps for
    // statistics.
    view->setStatisticsOn(true);
    view->cull();
    view->draw();
    EXPECT_EQ((std::vector<std::string>{"solid"}), drawLog());
    GCullPipeline& pipeline = view->getStatsCull()->cullPipeline();
    ASSERT_EQ(1, pipeline.distanceItemCount());
    // The distance stays squared: 0 + 3 * 3 + 20 * 20 = 409, with no root taken.
    EXPECT_FLOAT_EQ(9.0f + 400.0f, pipeline.distanceItem(0)->distanceSq_);
    EXPECT_EQ(glass, pipeline.distanceItem(0)->drawable_);
    // The transparent box is counted with the solid one although it is missing from the draw log.
    EXPECT_EQ(2.0f, view->getStatsCull()->stats().getTotalGsets());
}

TEST_F(Culling, StatisticsCountStateChangesAndLitAndTexturedSetsAndPrintThem) {
    auto* scene = new GScene;
    GHTex handle;
    BoxGeometry *plain, *lit, *textured, *again;
    scene->addChild(boxGeode("plain", {0, 0, -10}, 1, &plain));
    scene->addChild(boxGeode("lit", {1, 0, -10}, 1, &lit));
    scene->addChild(boxGeode("textured", {2, 0, -10}, 1, &textured));
    scene->addChild(boxGeode("again", {3, 0, -10}, 1, &again));
    // The four boxes share one transform and are drawn in the order added, so the number of state
    // changes depends on that order and on which box has which state.
    lit->addState(0, {new GRSLighting(true)});
    textured->addState(0, {new GTexture(&handle), new GRSLighting(true)});
    scene->addChild(platform);
    platform->ref();
    view = makeView(scene);
    view->setStatisticsOn(true);
    view->cull();
    view->draw();
    EXPECT_EQ((std::vector<std::string>{"plain", "lit", "textured", "again"}), drawLog());
    GStats& stats = view->getStatsCull()->stats();
    EXPECT_EQ(1.0f, stats.frames_);
    EXPECT_EQ(4.0f, stats.getTotalGsets());
    // The textured box has lighting on too, so it counts as lit and as textured.
    EXPECT_EQ(2.0f, stats.getLitGsets());
    EXPECT_EQ(1.0f, stats.getTexturedGsets());
    // plain: nothing (the device was put into its states); lit: lighting; textured: texture (the
    // lighting is already on); again: texture and lighting back.
    EXPECT_EQ(4.0f, stats.getStateChanges());

    // Each box has 12 triangles with 36 vertices, so four of them print as 48 primitives, 144
    // vertices and 48 triangles. The prefix starts each line, the table lines included.
    std::ostringstream out;
    stats.print(out, "> ");
    EXPECT_EQ(
        "> # frames = 1\n"
        "> # lights (used/desired) = 0/0\n"
        "> # transforms = 0\n"
        "> # state changes = 4\n"
        "> # total gsets = 4\n"
        "> # dlisted gsets = 0\n"
        "> # transparency enabled gsets = 0\n"
        "> # lit gsets = 2\n"
        "> # textured gsets = 1\n"
        "> # textures = 0\n"
        "> ideal texture memory (bytes)  = 0\n"
        "> likely texture memory (bytes) = 0\n"
        "> # text strings = 0\n"
        "> gsets\tprims\tverts\ttris\ttype\n"
        "> -----\t-----\t-----\t----\t----\n"
        "> 4\t48\t144\t48\tTriangles\n",
        out.str());

    GStats copy(stats);
    // Adding the same numbers gives 2 frames and 8 sets; averaging divides by the frames, back to
    // 1 and 4, and the primitives go from 96 to 48.
    copy.accumulate(stats);
    copy.average();
    EXPECT_EQ(1.0f, copy.frames_);
    EXPECT_EQ(4.0f, copy.getTotalGsets());
    EXPECT_EQ(48.0f, copy.primitive(3, GStats::PRIMS));
}

// Pipelines on their own: items with given transform indices.
class Pipelines : public ::testing::Test {
protected:
    // Keeps a transform, the set that points to it and the pair that points to the set together,
    // so they live equally long.
    struct Item {
        GRSTransform transform;
        GStateSet set;
        GDrawablePair pair;
    };
    Item* item(int index) {
        // Each item is allocated on its own because the pointers made below lead into it; items
        // held by value would move when the vector grows and leave those pointers dangling.
        items_.push_back(std::make_unique<Item>());
        Item* it = items_.back().get();
        it->transform.setIndex(index);
        it->set[GRenderState::KIND_TRANSFORM] = &it->transform;
        it->pair.stateSet_ = &it->set;
        return it;
    }
    std::vector<std::unique_ptr<Item>> items_;
    GPipelinePool pool{10, 10};
};

TEST_F(Pipelines, SeparatedGroupsInterleavedItemsAndRestartsAfterClear) {
    GCullPipeline cull(&pool);
    cull.setGroupingKinds({GRenderState::KIND_TRANSPARENCY, GRenderState::KIND_TRANSFORM});
    // Transparency is dropped from the kinds asked for, and the list is closed by an end mark.
    EXPECT_EQ((std::vector<int>{GRenderState::KIND_TRANSFORM, GROUPING_END}), cull.groupingKinds());
    GStateSet probeSet;
    GRSTransform t;
    probeSet[GRenderState::KIND_TRANSFORM] = &t;
    // The inner pipeline is chosen from the grouping kinds and a sample set, so this must run
    // before inner() is cast and before items are added.
    cull.ensureInner(probeSet);
    auto* sep = dynamic_cast<GSeperatedPipeline*>(cull.inner());
    ASSERT_NE(nullptr, sep);
    Item* a = item(2);
    Item* b = item(0);
    Item* c = item(2);
    Item* d = item(1);
    // The indices arrive as 2, 0, 2, 1. Group 0 then holds b, group 1 holds d, and group 2 holds a
    // and c in the order they came.
    for (Item* i : {a, b, c, d}) cull.add(&i->pair);
    ASSERT_EQ(3, sep->groupCount());
    EXPECT_EQ(&b->pair, sep->group(0)->item(0));
    EXPECT_EQ(&d->pair, sep->group(1)->item(0));
    EXPECT_EQ(&a->pair, sep->group(2)->item(0));
    EXPECT_EQ(&c->pair, sep->group(2)->item(1));
    EXPECT_EQ(&b->set, cull.firstStateSet());
    cull.clear();
    EXPECT_EQ(0, sep->groupCount());
    EXPECT_EQ(nullptr, cull.firstStateSet());
    cull.add(&d->pair);
    // Index 1 needs groups 0 and 1, so group 0 exists but is empty. Had clear() left old items
    // behind, b would still be in it.
    EXPECT_EQ(2, sep->groupCount());
    EXPECT_EQ(0, sep->group(0)->count());
}

TEST_F(Pipelines, KeyedKindsGroupInAscendingKeyOrderAndNoKindsMeansInsertionOrder) {
    GCullPipeline cull(&pool);
    cull.setGroupingKinds({GRenderState::KIND_MATERIAL});
    GRSMaterial m1, m2;
    // The larger key goes in first, so key order and insertion order give different results.
    m1.setIndex(7);
    m2.setIndex(3);
    GStateSet s1, s2;
    s1[GRenderState::KIND_MATERIAL] = &m1;
    s2[GRenderState::KIND_MATERIAL] = &m2;
    cull.ensureInner(s1);
    auto* multi = dynamic_cast<GMultiplePipeline*>(cull.inner());
    ASSERT_NE(nullptr, multi);
    GDrawablePair p1, p2, p3;
    p1.stateSet_ = &s1;
    p2.stateSet_ = &s2;
    p3.stateSet_ = &s1;
    cull.add(&p1);
    cull.add(&p2);
    cull.add(&p3);
    EXPECT_EQ(2, multi->groupCount());
    // The set with key 3 comes first although its pair was added second; the two pairs with key 7
    // share a group.
    EXPECT_EQ(&s2, cull.firstStateSet());

    GCullPipeline plain(&pool);
    // Transparency is the only kind and is dropped, which leaves nothing to group by, so a plain
    // list is used and no sample set is needed first.
    plain.setGroupingKinds({GRenderState::KIND_TRANSPARENCY});
    auto* regular = dynamic_cast<GRegularPipeline*>(plain.inner());
    ASSERT_NE(nullptr, regular);
    plain.add(&p2);
    plain.add(&p1);
    EXPECT_EQ(&p2, regular->item(0));
}

TEST_F(Pipelines, PushedPipelinesBecomeOneItemWhenTheyHoldSomething) {
    installSceneStateHooks();
    GCull cull;
    GVector<GRenderState*> defaults;
    Matrix4 view;
    GFrustum frustum;
    frustum.set(-1, 1, -1, 1, 1, 10);
    // Starts a frame by hand, as no scene does it here: the drawable added below needs the frame's
    // matrix, frustum and states.
    cull.start(1, ~0u, 0, view, frustum, 10, 10, defaults, nullptr, 0, TimeValue());
    viewstest::BoxGeometry box("k", {0, 0, -5}, 1);
    // From here on drawables go into the pushed pipeline and not into the groups. When popped, it
    // is filed as a single item under the current transform.
    GRegularPipeline* outer = cull.pushPipeline();
    cull.addDrawable(&box, box.findStateGroup(0));
    GRegularPipeline* empty = cull.pushPipeline();
    cull.popPipeline();  // empty: dropped
    cull.popPipeline();
    EXPECT_EQ(1, outer->count());
    EXPECT_NE(empty, outer->item(0));
    auto* sep = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
    ASSERT_EQ(1, sep->groupCount());
    // The box itself is not in the group; the pipeline that holds it is.
    EXPECT_EQ(outer, sep->group(0)->item(0));
}

// Every drawable a cull is handed, through the frame calls of the scene-cull interface itself (the
// path any traverser without stacks of its own takes).
class ListingCull : public GSceneCull {
public:
    // One matrix is on the stack from the start, so getTopMatrix() works before anything is
    // pushed.
    ListingCull() { stack.push_back(Matrix4()); }
    void start(float, std::uint32_t, std::uint32_t, const Matrix4&, const GFrustum&, int, int,
               const GVector<GRenderState*>&, const GVector<GRenderState*>*, std::int32_t,
               const TimeValue&) override {}
    const GPolytope& getCullFrustum() const override { return frustum; }
    const Matrix4& getTopMatrix() const override { return stack.back(); }
    // The matrix is stored as given, without multiplying, so the caller must hand over the full
    // world matrix.
    void pushTransform(const Matrix4& world, bool) override { stack.push_back(world); }
    void popTransform() override { stack.pop_back(); }
    // Only the latest frustum is kept. There is no stack for it, so the traverser has to set the
    // old one again when it leaves a frame.
    void setCullFrustum(const GPolytope& f) override { frustum = f; }
    std::uint32_t getStateGroupMask() const override { return 0; }
    void addDrawable(GGeometry* geometry, StateGroup*) override {
        // Elements 12 and 14 are the x and z of the frame's translation, enough to tell whether
        // both traversals placed a box alike.
        drawn.push_back({geometry->getName(), stack.back().m[12], stack.back().m[14]});
    }
    void addLight(GLight*) override {}

    struct Drawn {
        std::string name;
        float x, z;
        // Orders by name alone; this works because each box in the test has its own chain and
        // depth in its name.
        bool operator<(const Drawn& o) const { return name < o.name; }
    };
    GPolytope frustum;
    std::vector<Matrix4> stack;
    std::vector<Drawn> drawn;
};

TEST_F(Culling, NestedTurnedFramesCullAsThroughTheSceneCullInterface) {
    // Chains of turned and moved frames, deeper than the cull's first frustum slots, with a box at
    // every level; some chains swing out of view on the way down.
    auto* scene = new GScene;
    for (int chain = 0; chain < 6; ++chain) {
        GGroup* parent = scene;
        for (int depth = 0; depth < 12; ++depth) {
            auto* t = new GTransform;
            // The turn repeats at each level and adds up, so outer chains curl away. Chain 2 has
            // angle 0 and runs straight back by 4 a level; its last two boxes, at z -44 and -48,
            // lie beyond the far distance of 40.
            t->setRotation(0.15f * static_cast<float>(chain - 2), 0, 1, 0.2f);
            t->setTranslation(static_cast<float>(chain - 3), 0.1f * static_cast<float>(depth), -4);
            std::string name = std::to_string(chain) + "." + std::to_string(depth);
            t->addChild(boxGeode(name, {0, 0, 0}, 0.5f));
            parent->addChild(t);
            // The next transform hangs under this one, which makes a chain 12 levels deep instead
            // of 12 siblings.
            parent = t;
        }
    }
    GFrustum frustum;
    ASSERT_TRUE(frustum.set(-0.5f, 0.5f, -0.5f, 0.5f, 1, 40));
    Matrix4 view;
    view.setTranslation(0.5f, -0.25f, 0);

    GCull cull;
    scene->cull(&cull, 1.0f, 1.0f, 100, 100, frustum, view, nullptr, ~0u, 0);
    std::vector<ListingCull::Drawn> fast;
    auto* inner = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
    ASSERT_NE(nullptr, inner);
    for (int g = 0; g < inner->groupCount(); ++g) {
        for (int i = 0; i < inner->group(g)->count(); ++i) {
            auto* pair = static_cast<GDrawablePair*>(inner->group(g)->item(i));
            auto* transform = static_cast<GRSTransform*>((*pair->stateSet_)[GRenderState::KIND_TRANSFORM]);
            fast.push_back({static_cast<GGeometry*>(pair->drawable_)->getName(), transform->matrix_.m[12],
                            transform->matrix_.m[14]});
        }
    }

    ListingCull listing;
    Matrix4 eyeToWorld;
    // The listing culls in world space, so the eye-space frustum is carried there by the inverse
    // of the view matrix.
    Matrix4::invertRigid(eyeToWorld, view);
    listing.frustum.transform(frustum, eyeToWorld);
    // The qualified call goes to the group's own traversal and past the scene's cull, which would
    // start a frame first. The mask starts with all planes still to be tested.
    scene->GGroup::cull(&listing, frustum.allPlanesMask());

    // One list is in group order and the other in walk order, so both are sorted before they are
    // compared.
    std::sort(fast.begin(), fast.end());
    std::sort(listing.drawn.begin(), listing.drawn.end());
    ASSERT_EQ(fast.size(), listing.drawn.size());
    // There are 6 * 12 = 72 boxes. More than 12 means that more than one chain contributes, and
    // fewer than 72 that something was culled, so the comparison covers both outcomes.
    EXPECT_GT(fast.size(), 12u);
    EXPECT_LT(fast.size(), 72u);
    for (std::size_t i = 0; i < fast.size(); ++i) {
        EXPECT_EQ(fast[i].name, listing.drawn[i].name);
        // A small tolerance is allowed because the two ways may round their matrices differently.
        EXPECT_NEAR(fast[i].x, listing.drawn[i].x, 1e-4f) << fast[i].name;
        EXPECT_NEAR(fast[i].z, listing.drawn[i].z, 1e-4f) << fast[i].name;
    }
    delete scene;
}

TEST_F(Culling, DrawablesAddingNoStateShareOneSetUntilTheCurrentStatesChange) {
    auto* scene = new GScene;
    GTransform* t = translation(0, 0, -10);
    BoxGeometry *plain1, *plain2, *repeating, *own, *later;
    t->addChild(boxGeode("p1", {-2, 0, 0}, 0.5f, &plain1));
    t->addChild(boxGeode("p2", {-1, 0, 0}, 0.5f, &plain2));
    t->addChild(boxGeode("r", {0, 0, 0}, 0.5f, &repeating));
    t->addChild(boxGeode("o", {1, 0, 0}, 0.5f, &own));
    scene->addChild(t);
    scene->addChild(boxGeode("l", {0, 0, -10}, 0.5f, &later));
    GRenderState* defaultFill = nullptr;
    // Finds the scene's own default fill state, since the test needs that very object and not an
    // equal one.
    for (GRenderState* state : scene->getDefaultStates())
        if (state->getKind() == GRenderState::KIND_FILL_MODE) defaultFill = state;
    ASSERT_NE(nullptr, defaultFill);
    repeating->addState(0, {defaultFill});  // the very state already current
    auto* wire = new GRSFillMode(GRSFillMode::LINE);
    own->addState(0, {wire});

    GCull cull;
    Matrix4 view;
    // The same cull runs twice, so sharing must also hold with sets left in the pool by the first
    // frame.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        scene->cull(&cull, 1.0f, 1.0f, 100, 100, camera->getFrustum(), view, nullptr, ~0u, 0);
        auto* inner = dynamic_cast<GSeperatedPipeline*>(cull.cullPipeline().inner());
        ASSERT_EQ(2, inner->groupCount());
        std::map<std::string, GStateSet*> sets;
        for (int g = 0; g < 2; ++g) {
            for (int i = 0; i < inner->group(g)->count(); ++i) {
                auto* pair = static_cast<GDrawablePair*>(inner->group(g)->item(i));
                sets[static_cast<GGeometry*>(pair->drawable_)->getName()] = pair->stateSet_;
            }
        }
        // All five names must be there, because looking up a missing one in the map would quietly
        // add a null pointer.
        ASSERT_EQ(5u, sets.size());
        EXPECT_EQ(sets["p1"], sets["p2"]);
        // Setting the state that is already current changes nothing, so this box shares the set as
        // well.
        EXPECT_EQ(sets["p1"], sets["r"]);
        EXPECT_NE(sets["p1"], sets["o"]);
        // Back in the root frame the transform differs, so the root drawable has a set of its own.
        EXPECT_NE(sets["p1"], sets["l"]);
        EXPECT_EQ(defaultFill, (*sets["p1"])[GRenderState::KIND_FILL_MODE]);
        EXPECT_EQ(wire, (*sets["o"])[GRenderState::KIND_FILL_MODE]);
        EXPECT_EQ(defaultFill, (*sets["l"])[GRenderState::KIND_FILL_MODE]);
        // Goes through the sets kind by kind: "o" may differ from the shared set only in fill
        // mode, and "l" only in transform. Any other difference would mean that a state leaked
        // from one drawable to the next.
        for (int kind = 0; kind < GRenderState::KIND_COUNT; ++kind) {
            if (kind != GRenderState::KIND_FILL_MODE) {
                EXPECT_EQ((*sets["p1"])[kind], (*sets["o"])[kind]) << kind;
            }
            if (kind != GRenderState::KIND_TRANSFORM) {
                EXPECT_EQ((*sets["p1"])[kind], (*sets["l"])[kind]) << kind;
            }
        }
        EXPECT_EQ(0, (*sets["l"])[GRenderState::KIND_TRANSFORM]->getIndex());
        EXPECT_EQ(1, (*sets["p1"])[GRenderState::KIND_TRANSFORM]->getIndex());
    }
    // The scene deletes its own defaults: the geometry lets go of the borrowed one first.
    defaultFill->ref();
    repeating->addState(0, {});
    defaultFill->unref();
    delete scene;
}

TEST(CullPools, ObjectsTakenInTurnLieSideBySideAndComeBackAfterAReset) {
    // Starts with 2 objects and grows by blocks of 4, so six takes use up both blocks exactly: 2 +
    // 4 = 6.
    GPool<GStateSet> pool(2, 4);
    EXPECT_EQ(2, pool.size());
    GStateSet* first[6];
    for (GStateSet*& set : first) set = pool.take();
    EXPECT_EQ(6, pool.size());
    EXPECT_EQ(6, pool.used());
    // Neighbours are compared only within a block, objects 0 and 1, then 2 to 5; nothing is
    // expected about where the blocks lie to each other.
    EXPECT_EQ(first[1], first[0] + 1);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(first[i], first[2] + (i - 2));
    pool.reset();
    EXPECT_EQ(0, pool.used());
    // A reset frees nothing: the same addresses come back in the same order, and pointers from
    // before the reset now refer to objects in use again.
    for (GStateSet* set : first) EXPECT_EQ(set, pool.take());
    // Past what was made: one more block, the earlier objects untouched.
    GStateSet* more = pool.take();
    EXPECT_EQ(10, pool.size());
    for (GStateSet* set : first) EXPECT_NE(set, more);

    // A pool may start empty; its first take then makes a whole block of 3.
    GPool<GStateSet> empty(0, 3);
    EXPECT_EQ(0, empty.size());
    EXPECT_NE(nullptr, empty.take());
    EXPECT_EQ(3, empty.size());
}

}  // namespace
