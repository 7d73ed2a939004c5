// The FX view on its dialog models over a terrain window of generated blocks: the search and its
// refusals, the chosen mesh's values and vertices, " 적용 " with its limits and the render list move,
// the vertex editor, the red mark kept with its mesh, the text file, and the walk into the next block
// that puts the mark back and resets the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "imbrel/tools/tool.h"
#include "imbrel/tools/toolfx.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "platform/pcodepage.h"
#include "toolfixture.h"
#include "tools/mkdata/mapwriter.h"
#include "tovask/tstring.h"

namespace {

using Platform::ToolDialog;
using ToolTest::command;
using ToolTest::ScriptedServices;
using Vantrel::Vec3;

std::string cp(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

// Map 7: blocks (10001, 10001), the centre, and (10002, 10001) east of it. The player stands at the
// centre block's middle (1536, 0, 1536).
//   Fx1: two quads on texture 2, both list 0.
//   Fx3: seven 2 x 2 quads whose centres lie on the player's row at x distances 100, 12.9, 50, 30.5,
//        200, 75 and, west of the player, 50 again (a tie with the third).
//   Fx5: one quad with scroll 300, swing limit 5, fade 2.  Fx6: one quad.
// The block east has one Fx3 quad.
const char* const FX_MAP = R"(@map 7
texture 1 1 t1
texture 2 1 t2
texture 3 1 t3
block 10001 10001
  ground flat 0
  fx 1 2
  fxquad 1 1 0 1500 0 1500 10 10
  fxquad 1 1 0 1600 0 1600 10 10
  fx 3 3
  fxquad 3 1 0 1635 -1 1535 2 2
  fxquad 3 1 0 1547.9 -1 1535 2 2
  fxquad 3 1 0 1585 -1 1535 2 2
  fxquad 3 1 0 1565.5 -1 1535 2 2
  fxquad 3 1 0 1735 -1 1535 2 2
  fxquad 3 1 0 1610 -1 1535 2 2
  fxquad 3 1 0 1485 -1 1535 2 2
  fx 5 3
  fxquad 5 1 1 1520 0 1520 4 4 300 5 2
  fx 6 1
  fxquad 6 1 0 1540 0 1540 4 4
block 10002 10001
  ground flat 0
  fx 3 3
  fxquad 3 1 0 2560 0 1536 2 2
)";

// The window's neighbours: each window change counted, then passed to the tools' listener as every
// neighbours' is.
struct FxNeighbours : StandaloneTerrainNeighbours {
    void windowChanging() override {
        ++changes;
        StandaloneTerrainNeighbours::windowChanging();
    }
    int changes = 0;
};

struct TestWorld : FxViewWorld {
    TerrainManager* terrain() override { return manager; }
    bool playerPosition(Vec3& out) override {
        out = player;
        return true;
    }
    TerrainManager* manager = nullptr;
    Vec3 player{1536.0f, 0.0f, 1536.0f};
};

float centreOf(int b) {
    return static_cast<float>(b - 10000) * 1024.0f + 512.0f;
}

class FxViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<MkData::MapFile> files;
        std::string error;
        ASSERT_TRUE(MkData::buildMap(FX_MAP, files, &error)) << error;
        for (const MkData::MapFile& f : files) archive_.add(f.path, f.bytes);
        archive_.open();
        manager_ = std::make_unique<TerrainManager>(loader_, pool_, &neighbours_);
        ASSERT_TRUE(loader_.setMap("007"));
        manager_->setIndoor(false);
        ASSERT_TRUE(manager_->firstInit(centreOf(10001), centreOf(10001), 7));
        ASSERT_NE(manager_->centreFxLayer<1>(), nullptr);
        world_.manager = manager_.get();
        root_ = ToolTest::scratchFolder("tool_fx_");
        ToolFx::instance().setWorld(&world_);
        ToolFx::instance().setFileRoot(root_);
        Tool::instance().setServices(&services_);
        Tool::instance().init(5);
        d_ = services_.dialog(ToolFx::DIALOG);
        ASSERT_NE(d_, nullptr);
    }
    void TearDown() override {
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
        ToolFx::instance().setWorld(nullptr);
        ToolFx::instance().setFileRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void selectKind(int kind) { d_->setSelection(ToolFx::KIND, kind - 1); }
    void search(int kind) {
        selectKind(kind);
        d_->send(command(ToolFx::SEARCH));
    }
    // Search `kind` and choose the target at `index` of the list.
    void choose(int kind, int index) {
        search(kind);
        d_->setSelection(ToolFx::NEAR_TARGET, index);
        d_->send(command(ToolFx::CHOOSE));
    }
    void mark(bool on) {
        d_->setChecked(ToolFx::RED_MARK, on);
        d_->send(command(ToolFx::RED_MARK));
    }
    template <int N>
    FxMesh<N>* meshes() {
        FxTerrain<N>* layer = manager_->centreFxLayer<N>();
        FxMesh<N>* out = nullptr;
        if (layer) layer->getMeshes(&out);
        return out;
    }
    std::vector<std::string> targets() const { return d_->find(ToolFx::NEAR_TARGET)->items; }
    std::vector<std::vector<std::string>>& rows() { return d_->find(ToolFx::VERTEX_LIST)->rows; }
    std::string fileText(const std::string& name) const {
        std::ifstream in(root_ + "/tool/fx/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void showAllCells() {
        FxTerrain<1>* layer = manager_->centreFxLayer<1>();
        for (int c = 0; c < 256; ++c) layer->showCell(c / 16, c % 16);
    }

    ToolTest::RecordedToolDevice device_;
    ToolTest::ToolArchive archive_;
    TerrainLoader loader_;
    TerrainPool pool_;
    FxNeighbours neighbours_;
    std::unique_ptr<TerrainManager> manager_;
    TestWorld world_;
    ScriptedServices services_;
    std::string root_;
    ToolDialog* d_ = nullptr;
};

TEST_F(FxViewTest, OpeningBuildsTheThreeDialogsAndClosingTakesThemAway) {
    EXPECT_EQ(services_.titles.back(), "FX");
    ASSERT_NE(services_.dialog(ToolFxVertexEdit::DIALOG), nullptr);
    ASSERT_NE(services_.dialog(ToolFxLogName::DIALOG), nullptr);
    EXPECT_FALSE(services_.dialog(ToolFxVertexEdit::DIALOG)->shown());
    EXPECT_FALSE(services_.dialog(ToolFxLogName::DIALOG)->shown());
    EXPECT_EQ(d_->find(ToolFx::KIND)->items, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(d_->find(ToolFx::VERTEX_LIST)->columns,
              (std::vector<std::string>{"No", "x", "y", "z", "blue", "green", "red", "alpha"}));
    EXPECT_EQ(terrainWindowListener(), &ToolFx::instance());
    Tool::instance().init(0);
    EXPECT_TRUE(services_.attached.empty());
    EXPECT_EQ(terrainWindowListener(), nullptr);
}

TEST_F(FxViewTest, SearchListsTheFiveNearestNearestFirstAndAgainReplacesThem) {
    search(3);
    const std::vector<std::string> expected = {cp("거리:12"), cp("거리:30"), cp("거리:50"), cp("거리:50"),
                                               cp("거리:75")};
    EXPECT_EQ(targets(), expected);
    // The tie keeps the earlier mesh first (file order 2 before 6).
    FxMesh<3>* m = meshes<3>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(d_->itemData(ToolFx::NEAR_TARGET, 0), reinterpret_cast<intptr_t>(&m[1]));
    EXPECT_EQ(d_->itemData(ToolFx::NEAR_TARGET, 2), reinterpret_cast<intptr_t>(&m[2]));
    EXPECT_EQ(d_->itemData(ToolFx::NEAR_TARGET, 3), reinterpret_cast<intptr_t>(&m[6]));
    search(3);
    EXPECT_EQ(targets(), expected) << "listed again, not twice";
    EXPECT_EQ(ToolFx::instance().kind(), 3);
    // Fewer meshes give fewer picks.
    search(6);
    EXPECT_EQ(targets(), std::vector<std::string>{cp("거리:8")});
    // Enabled boxes by kind: 1334 to 1339 for 3 and 4, 1340 too for 5 and 6, none for 1 and 2.
    for (auto [kind, swing, alpha] : {std::tuple{1, false, false}, std::tuple{3, true, false},
                                      std::tuple{5, true, true}, std::tuple{6, true, true}}) {
        search(kind);
        EXPECT_EQ(d_->find(ToolFx::SWING_SPEED)->enabled, swing) << kind;
        EXPECT_EQ(d_->find(ToolFx::SWING_Z)->enabled, swing) << kind;
        EXPECT_EQ(d_->find(ToolFx::SWING_ALPHA)->enabled, alpha) << kind;
    }
}

TEST_F(FxViewTest, RefusalsAreNoticesAndChangeNothing) {
    // Each row: what the developer does, then the one notice expected.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"search without a kind", [&] { d_->send(command(ToolFx::SEARCH)); },
         cp("알림") + ": " + cp("FX 종류를 선택하지 않았네유")},
        {"choose before a search", [&] { d_->send(command(ToolFx::CHOOSE)); },
         cp("알림") + ": " + cp("FX 종류를 선택하고 초기화 하세요")},
        {"mark before a search", [&] { mark(true); },
         cp("알림") + ": " + cp("FX 종류를 선택하고 초기화 하세요")},
        {"a layer without meshes", [&] { search(2); },
         cp("알림") + ": " + cp("현재 Terrain에 FX2이 없습니다")},
        {"choose with nothing selected",
         [&] {
             search(3);
             d_->setSelection(ToolFx::NEAR_TARGET, -1);
             d_->send(command(ToolFx::CHOOSE));
         },
         "ERROR: FX Target Select Error"},
    };
    for (const Case& c : cases) {
        Tool::instance().init(5);
        d_ = services_.dialog(ToolFx::DIALOG);
        services_.notices.clear();
        c.act();
        EXPECT_EQ(services_.notices, std::vector<std::string>{c.notice}) << c.what;
        EXPECT_EQ(ToolFx::instance().chosen(3), nullptr) << c.what;
    }
}

TEST_F(FxViewTest, ChoosingShowsTheMeshValuesAndVertices) {
    choose(5, 0);
    FxMesh<5>* m = meshes<5>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ToolFx::instance().chosen(5), &m[0]);
    // The quad spans 1520..1524 in x and z, flat at 0 (its box 0..2 in y).
    EXPECT_EQ(d_->text(ToolFx::CENTRE_X), "1522");
    EXPECT_EQ(d_->text(ToolFx::CENTRE_Y), "1");
    EXPECT_EQ(d_->text(ToolFx::CENTRE_Z), "1522");
    EXPECT_EQ(d_->text(ToolFx::RENDER_TYPE), "1");
    EXPECT_EQ(d_->text(ToolFx::UV_SPEED), "300");
    EXPECT_EQ(d_->text(ToolFx::SWING_LIMIT), "5");
    EXPECT_EQ(d_->text(ToolFx::SWING_X), "0.000");
    EXPECT_EQ(d_->text(ToolFx::SWING_ALPHA), "2");
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[0],
              (std::vector<std::string>{"0", "1520.000", "0.000", "1520.000", "255", "255", "255", "255"}));
    // Fx6 has no colours: the colour cells stay empty.
    choose(6, 0);
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[0], (std::vector<std::string>{"0", "1540.000", "0.000", "1540.000", "", "", "", ""}));
}

TEST_F(FxViewTest, ApplyWritesTheBoxesAndKeepsTheLimits) {
    choose(5, 0);
    FxMesh<5>& m = meshes<5>()[0];
    m.swing_ = 0.3f;
    m.swingstep_ = -100.0f;
    m.fade_ = 40.0f;
    d_->setText(ToolFx::RENDER_TYPE, "7");
    d_->setText(ToolFx::UV_SPEED, "12.9");
    d_->setText(ToolFx::SWING_SPEED, "3");
    d_->setText(ToolFx::SWING_LIMIT, "20");
    d_->setText(ToolFx::SWING_TYPE, "2");
    d_->setText(ToolFx::SWING_X, "0.5");
    d_->setText(ToolFx::SWING_ALPHA, "9");
    rows()[1] = {"1", "1.5", "2.5", "3.5", "10", "20", "30", "40"};
    d_->send(command(ToolFx::APPLY));
    EXPECT_EQ(m.rendertype_, 0) << "above 3";
    EXPECT_EQ(m.scrollspeed_, 12) << "integers cut";
    EXPECT_EQ(m.swingspeed_, 3);
    EXPECT_EQ(m.swinglimit_, 20);
    EXPECT_EQ(m.swingtype_, 0) << "neither 0 nor 1";
    EXPECT_FLOAT_EQ(m.swingdirection_[0], 0.5f);
    EXPECT_EQ(m.fadespeed_, 9);
    // The swing starts again between -0.1 and +0.1 times the limit.
    EXPECT_FLOAT_EQ(m.swingmin_, -2.0f);
    EXPECT_FLOAT_EQ(m.swingmax_, 2.0f);
    EXPECT_EQ(m.swing_, 0.0f);
    EXPECT_EQ(m.swingstep_, 100.0f);
    EXPECT_EQ(m.fade_, 0.0f);
    // Row 1 into vertex 1, colours into both copies as blue, green, red, alpha bytes.
    for (const FxVertex36* v : {&m.vertices_[1], &m.drawvertices_[1]}) {
        EXPECT_FLOAT_EQ(v->position[0], 1.5f);
        EXPECT_FLOAT_EQ(v->position[2], 3.5f);
        EXPECT_EQ(v->diffuse, 0x281E140Au);
    }
    EXPECT_EQ(m.vertices_[0].diffuse, 0xFFFFFFFFu);
    // Kinds 1 and 2 zero the scroll instead.
    choose(1, 0);
    FxMesh<1>* f1 = static_cast<FxMesh<1>*>(ToolFx::instance().chosen(1));
    ASSERT_NE(f1, nullptr);
    f1->scroll_ = 600.0f;
    d_->send(command(ToolFx::APPLY));
    EXPECT_EQ(f1->scroll_, 0.0f);
}

// " 적용 " on a shown mesh moves its node to the bucket list of the new render type; hiding its cells
// afterwards leaves the other mesh listed where it was.
TEST_F(FxViewTest, ARenderTypeChangeMovesTheShownMeshBetweenLists) {
    showAllCells();
    FxMesh<1>* m = meshes<1>();
    FxTerrain<1>* layer = manager_->centreFxLayer<1>();
    FxTextureBucket<1>* bucket = FxTextureBuckets<1>::get(m[0].texture_);
    ASSERT_NE(bucket, nullptr);
    auto listed = [&](int list) {
        std::vector<FxMeshNode<1>*> out;
        // Bounded: a broken list may run in a circle.
        for (FxMeshNode<1>* n = bucket->head_[list]; n && out.size() < 8; n = n->next) out.push_back(n);
        return out;
    };
    ASSERT_EQ(listed(0).size(), 2u);
    struct Step {
        const char* typed;
        int stored;
    };
    for (const Step& s : {Step{"2", 2}, Step{"-1", 0}, Step{"3", 3}}) {
        search(1);
        for (int t = 0; t < 2; ++t) {
            if (d_->itemData(ToolFx::NEAR_TARGET, t) == reinterpret_cast<intptr_t>(&m[0]))
                d_->setSelection(ToolFx::NEAR_TARGET, t);
        }
        d_->send(command(ToolFx::CHOOSE));
        ASSERT_EQ(ToolFx::instance().chosen(1), &m[0]);
        d_->setText(ToolFx::RENDER_TYPE, s.typed);
        d_->send(command(ToolFx::APPLY));
        EXPECT_EQ(m[0].rendertype_, s.stored) << s.typed;
        // The moved node heads its new list; the other stays alone in list 0 or behind it.
        if (s.stored != 0) {
            EXPECT_EQ(listed(s.stored), std::vector<FxMeshNode<1>*>{&layer->node(0)}) << s.typed;
            EXPECT_EQ(listed(0), std::vector<FxMeshNode<1>*>{&layer->node(1)}) << s.typed;
        } else {
            EXPECT_EQ(listed(0), (std::vector<FxMeshNode<1>*>{&layer->node(0), &layer->node(1)})) << s.typed;
        }
        for (int list = 1; list < 4; ++list) {
            if (list == s.stored) continue;
            EXPECT_TRUE(listed(list).empty()) << s.typed << " list " << list;
        }
    }
    for (int c = 0; c < 256; ++c) layer->hideCell(c / 16, c % 16);
    for (int list = 0; list < 4; ++list) {
        EXPECT_EQ(bucket->head_[list], nullptr) << list;
        EXPECT_EQ(bucket->tail_[list], nullptr) << list;
    }
    // Shown again, each in its own list.
    showAllCells();
    EXPECT_EQ(listed(3), std::vector<FxMeshNode<1>*>{&layer->node(0)});
    EXPECT_EQ(listed(0), std::vector<FxMeshNode<1>*>{&layer->node(1)});
}

TEST_F(FxViewTest, TheVertexEditorWritesTheRowOnlyAndApplyTakesIt) {
    choose(3, 0);
    FxMesh<3>& m = *static_cast<FxMesh<3>*>(ToolFx::instance().chosen(3));
    ToolDialog* editor = services_.dialog(ToolFxVertexEdit::DIALOG);
    ASSERT_NE(editor, nullptr);
    Platform::ToolMessage twice;
    twice.kind = Platform::TOOL_NOTIFY;
    twice.id = ToolFx::VERTEX_LIST;
    twice.code = Platform::LIST_DOUBLE_CLICK;
    twice.row = 3;
    d_->send(twice);
    EXPECT_TRUE(editor->shown());
    EXPECT_FALSE(d_->enabled());
    // Vertex 3 of the quad from (1547.9, -1, 1535): (1547.9, -1, 1537) in four decimals.
    EXPECT_EQ(editor->text(ToolFxVertexEdit::X), Tovask::formatString("%.4f", static_cast<double>(1547.9f)));
    EXPECT_EQ(editor->text(ToolFxVertexEdit::Y), "-1.0000");
    EXPECT_EQ(editor->text(ToolFxVertexEdit::RED), "255");
    editor->setText(ToolFxVertexEdit::RED, "200");
    editor->setText(ToolFxVertexEdit::BLUE, "10");
    editor->setText(ToolFxVertexEdit::Y, "4.25");
    editor->send(command(ToolFxVertexEdit::OK));
    EXPECT_FALSE(editor->shown());
    EXPECT_TRUE(d_->enabled());
    ASSERT_EQ(rows()[3].size(), 8u);
    EXPECT_EQ(rows()[3][2], "4.250");
    EXPECT_EQ(rows()[3][4], "10") << "blue";
    EXPECT_EQ(rows()[3][6], "200") << "red";
    EXPECT_EQ(m.vertices_[3].diffuse, 0xFFFFFFFFu) << "the mesh waits for the apply";
    EXPECT_EQ(m.vertices_[3].position[1], -1.0f);
    d_->send(command(ToolFx::APPLY));
    EXPECT_EQ(m.vertices_[3].diffuse, 0xFFC8FF0Au);
    EXPECT_EQ(m.vertices_[3].position[1], 4.25f);
    // Cancel writes nothing.
    d_->send(twice);
    editor->setText(ToolFxVertexEdit::RED, "1");
    editor->send(command(ToolFxVertexEdit::CANCEL));
    EXPECT_EQ(rows()[3][6], "200");
    EXPECT_TRUE(d_->enabled());
}

// The red mark keeps its colours with the mesh they came from: cleared after another mesh was chosen
// they go back into the first, and a search puts them back before it forgets them.
TEST_F(FxViewTest, TheRedMarkGoesBackIntoItsOwnMesh) {
    FxMesh<3>* m = meshes<3>();
    for (int k = 0; k < 7; ++k)
        for (size_t v = 0; v < 4; ++v) {
            m[k].vertices_[v].diffuse = 0x80000000u | static_cast<uint32_t>(k * 16 + static_cast<int>(v));
            m[k].drawvertices_[v].diffuse = m[k].vertices_[v].diffuse;
        }
    choose(3, 0);  // mesh 1
    mark(true);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(m[1].vertices_[v].diffuse, 0x80FF0000u) << v;
        EXPECT_EQ(m[1].drawvertices_[v].diffuse, 0x80FF0000u) << v;
    }
    d_->setSelection(ToolFx::NEAR_TARGET, 1);  // mesh 3
    d_->send(command(ToolFx::CHOOSE));
    ASSERT_EQ(ToolFx::instance().chosen(3), &m[3]);
    mark(false);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(m[1].vertices_[v].diffuse, 0x80000010u + v) << "A restored";
        EXPECT_EQ(m[1].drawvertices_[v].diffuse, 0x80000010u + v);
        EXPECT_EQ(m[3].vertices_[v].diffuse, 0x80000030u + v) << "B untouched";
    }
    // Marked, then a search: back before the colours are forgotten; the box is cleared.
    mark(true);
    EXPECT_EQ(m[3].vertices_[0].diffuse, 0x80FF0000u);
    search(3);
    EXPECT_FALSE(ToolFx::instance().hasMark());
    EXPECT_FALSE(d_->checked(ToolFx::RED_MARK));
    for (size_t v = 0; v < 4; ++v) EXPECT_EQ(m[3].vertices_[v].diffuse, 0x80000030u + v);
    // Kind 6 has no colours: the mark does nothing.
    choose(6, 0);
    mark(true);
    EXPECT_FALSE(ToolFx::instance().hasMark());
    // Closing the tool puts a mark back too.
    choose(3, 0);
    mark(true);
    Tool::instance().init(0);
    EXPECT_EQ(m[1].vertices_[0].diffuse, 0x80000010u);
}

// Walking into the next block changes the window: the mark goes back while its block is still there,
// and the tool forgets its meshes. A step inside the block changes nothing.
TEST_F(FxViewTest, AWalkIntoTheNextBlockPutsTheMarkBackAndResets) {
    FxMesh<3>* m = meshes<3>();
    choose(3, 0);
    mark(true);
    ASSERT_EQ(m[1].vertices_[0].diffuse, 0xFFFF0000u);
    ASSERT_TRUE(manager_->recentre(centreOf(10001) + 300.0f, centreOf(10001)));
    EXPECT_TRUE(ToolFx::instance().hasMark()) << "the same block";
    const int changes = neighbours_.changes;
    ASSERT_TRUE(manager_->recentre(centreOf(10002), centreOf(10001)));
    EXPECT_EQ(neighbours_.changes, changes + 1);
    EXPECT_EQ(m[1].vertices_[0].diffuse, 0xFFFFFFFFu);
    EXPECT_FALSE(ToolFx::instance().hasMark());
    EXPECT_EQ(ToolFx::instance().kind(), 0);
    EXPECT_EQ(ToolFx::instance().chosen(3), nullptr);
    EXPECT_TRUE(targets().empty());
    // Every block goes and the window is loaded afresh: the mark's links went at the walk, so clearing
    // the box touches none of the freed meshes (the sanitizer tree would see it).
    manager_->resetWindow();
    loader_.releaseBlocks();
    ASSERT_TRUE(loader_.init());
    ASSERT_TRUE(manager_->firstInit(centreOf(10002), centreOf(10001), 7));
    mark(false);
    // The new centre's one mesh is found.
    world_.player = Vec3(centreOf(10002), 0.0f, centreOf(10001));
    choose(3, 0);
    EXPECT_EQ(targets(), std::vector<std::string>{cp("거리:1")});
}

TEST_F(FxViewTest, TheTextFileHoldsTheBoxesAndTheRows) {
    choose(3, 0);
    d_->send(command(ToolFx::SAVE_TEXT));
    ToolDialog* prompt = services_.dialog(ToolFxLogName::DIALOG);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->shown());
    EXPECT_FALSE(d_->enabled());
    prompt->send(command(ToolFxLogName::SAVE));
    EXPECT_EQ(services_.notices, std::vector<std::string>{cp("알림") + ": " + cp("화일 이름이 필요합니다")});
    prompt->setText(ToolFxLogName::NAME, "three.txt");
    prompt->send(command(ToolFxLogName::SAVE));
    EXPECT_FALSE(prompt->shown());
    EXPECT_TRUE(d_->enabled());
    const std::string dashes(48, '-');
    // The quad from (1547.9, -1, 1535) spanning 2 by 2, kind 3: rendertype and uvspeed only.
    const std::string x0 = Tovask::formatString("%.3f", static_cast<double>(1547.9f));
    const std::string x1 = Tovask::formatString("%.3f", static_cast<double>(1547.9f + 2.0f));
    std::string expected = "FX3\r\n" + dashes + "\r\nrendertype\t0\r\nuvspeed\t0\r\n" + dashes + "\r\n";
    for (const auto& [x, z] : {std::pair{x0, "1535.000"}, std::pair{x1, "1535.000"},
                               std::pair{x1, "1537.000"}, std::pair{x0, "1537.000"}})
        expected += x + "\t-1.000\t" + z + "\t255\t255\t255\t255\t\r\n";
    expected += dashes + "\r\n";
    const std::string written = fileText("three.txt");
    EXPECT_EQ(written, expected);
    // The same name again: No keeps the file, Yes writes it.
    d_->setText(ToolFx::UV_SPEED, "77");
    d_->send(command(ToolFx::SAVE_TEXT));
    prompt->setText(ToolFxLogName::NAME, "three.txt");
    services_.answers = {false};
    prompt->send(command(ToolFxLogName::SAVE));
    EXPECT_EQ(fileText("three.txt"), written);
    EXPECT_TRUE(prompt->shown()) << "the prompt waits for another name";
    services_.answers = {true};
    prompt->send(command(ToolFxLogName::SAVE));
    EXPECT_NE(fileText("three.txt").find("uvspeed\t77\r\n"), std::string::npos);
}

TEST_F(FxViewTest, TheFileLinesFollowTheKind) {
    struct Case {
        int kind;
        bool rendertype, swing, alpha;
    };
    for (const Case& c : {Case{1, false, false, false}, Case{3, true, false, false},
                          Case{5, true, true, false}, Case{6, true, true, true}}) {
        choose(c.kind, 0);
        const std::string name = "kind" + std::to_string(c.kind);
        ASSERT_TRUE(ToolFx::instance().writeTextFile(name)) << c.kind;
        const std::string text = fileText(name);
        EXPECT_EQ(text.rfind("FX" + std::to_string(c.kind) + "\r\n", 0), 0u) << c.kind;
        EXPECT_EQ(text.find("rendertype\t") != std::string::npos, c.rendertype) << c.kind;
        EXPECT_EQ(text.find("uvspeed\t") != std::string::npos, c.rendertype) << c.kind;
        EXPECT_EQ(text.find("swingz\t") != std::string::npos, c.swing) << c.kind;
        EXPECT_EQ(text.find("swingalpha\t") != std::string::npos, c.alpha) << c.kind;
    }
    // A name the file layer refuses is a notice naming the path.
    services_.notices.clear();
    EXPECT_FALSE(ToolFx::instance().writeTextFile("../escape"));
    EXPECT_EQ(services_.notices,
              std::vector<std::string>{cp("알림") + ": " + cp("화일 생성실패 (") + "tool/fx/../escape)"});
}

}  // namespace
