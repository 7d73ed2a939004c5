// In-game screen figures on the recording device (no display needed; the calls a frame makes are not
// written down as lines), each beside a plain baseline measured in the same run:
//   one whole-screen interface frame (every in-game window built, 40 chat lines, 300 talking actors
//     with balloons, their lines unchanged from frame to frame as while they are shown; and with a
//     tenth of them saying a new line each frame) vs. the same number of sprite draws handed
//     straight to the sink;
//   10,000 mouse moves routed through the screen (its input, the hint box, every window's hit test)
//     vs. 10,000 plain rectangle tests over the same windows;
//   one frame with the inventory open on the demo set's items (40 bag models, 14 worn, the held
//     item at the cursor, the player's preview) vs. the same frame with the inventory closed;
//   that frame with the NPC shop docked beside the inventory, 60 goods on its shown tab, vs. the
//     inventory alone.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/demoarchive.h"
#include "benchsupport.h"
#include "imbrel/character/actor.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/loadhandler.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/socialwindowlink.h"
#include "imbrel/windows/tradepanel.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr int TALKERS = 300;
constexpr int MOVES = 10000;

struct CountingSprite : Vantrel::GUSpriteSink {
    size_t draws = 0;
    float sink = 0.0f;
    void drawTransform(Platform::GfxTexture*, const Vantrel::GURect& s, const Vantrel::Matrix4& m,
                       uint32_t) override {
        ++draws;
        sink += static_cast<float>(s.left) + m.m[12];
    }
    void drawScaled(Platform::GfxTexture*, const Vantrel::GURect& s, float sx, float, float tx, float,
                    uint32_t) override {
        ++draws;
        sink += static_cast<float>(s.left) + sx + tx;
    }
    // A text's glyphs come in one call, as the device's sprite takes them; each counts as a draw.
    void drawGlyphs(const Vantrel::GUGlyphQuad* glyphs, size_t count, float dx, float, uint32_t) override {
        draws += count;
        for (size_t i = 0; i < count; ++i)
            sink += static_cast<float>(glyphs[i].source.left) + glyphs[i].x + dx;
    }
};

// The recording device without its lines for the calls a frame makes (the skill bar's fans, the
// item previews): it keeps their states but formats no text (sixteen floats a transform) and keeps
// no list growing over the run, which were the harness's cost in the figures, not the screen's.
class QuietDevice : public Platform::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    Platform::GfxResult setRenderState(uint32_t s, uint32_t v) override {
        return GfxStateDevice::setRenderState(s, v);
    }
    Platform::GfxResult setTextureStageState(uint32_t st, uint32_t t, uint32_t v) override {
        return GfxStateDevice::setTextureStageState(st, t, v);
    }
    Platform::GfxResult setTexture(uint32_t stage, Platform::GfxBaseTexture* t) override {
        return GfxStateDevice::setTexture(stage, t);
    }
    Platform::GfxResult setTransform(uint32_t type, const Platform::GfxMatrix& m) override {
        return GfxStateDevice::setTransform(type, m);
    }
    Platform::GfxResult setMaterial(const Platform::GfxMaterial& m) override {
        return GfxStateDevice::setMaterial(m);
    }
    Platform::GfxResult setVertexShader(uint32_t fvf) override {
        return GfxStateDevice::setVertexShader(fvf);
    }
    Platform::GfxResult drawPrimitiveUP(uint32_t, uint32_t, const void*, uint32_t) override {
        return Platform::GFX_OK;
    }
    Platform::GfxResult drawIndexedPrimitiveUP(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t,
                                               const void*, uint32_t) override {
        return Platform::GFX_OK;
    }
    Platform::GfxResult drawPrimitive(uint32_t, uint32_t, uint32_t) override { return Platform::GFX_OK; }
    Platform::GfxResult drawIndexedPrimitive(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return Platform::GFX_OK;
    }
};

struct Crowd : WindowOverlayWorld {
    std::vector<std::string> texts;
    std::vector<Vantrel::Vec3> places;
    // An hour from the start: the balloons never expire during the run.
    uint32_t until = Platform::timeGetTime() + 3600000u;
    void forEachActor(const std::function<void(OverlayTalker&)>& visit) override {
        for (int i = 0; i < TALKERS; ++i) {
            OverlayTalker t;
            t.position = places[static_cast<size_t>(i)];
            t.chatText = &texts[static_cast<size_t>(i)];
            t.chatUntil = until;
            visit(t);
        }
    }
    std::optional<OverlayTalker> ownActor() override { return std::nullopt; }
    std::optional<OverlayGauge> ownGauge() override { return std::nullopt; }
};

// The loading screen's steps without its closing pause.
struct BenchLoadSteps : WindowLoadSteps {
    void pause(uint32_t) override {}
};

struct Bench {
    std::map<std::string, std::vector<uint8_t>> entries;
    // The demo set's tables, item skins and characters: the inventory's models and preview.
    enginegl::DemoArchive demo;
    CountingSprite sprite;
    Crowd crowd;
    std::unique_ptr<MainWindow> screen;
    bool ok = false;

    Bench() {
        if (!benchRecordingEngineDevice<QuietDevice>(1024, 768)) return;
        std::string error;
        if (!demo.open("ingame_bench", &error)) return;
        BenchLoadSteps steps;
        loadGameTables(LoadHandler::dataSteps(steps));
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        std::string table = "UI_TEXTURE {\n DDS {\n";
        for (int id : {1, 2, 3, 4, 8, 9, 14, 26}) table += "  " + std::to_string(id) + " \"data/ui/t.bmp\"\n";
        table += " }\n}\n";
        entries["data/ui/t.bmp"] = tinyBmp();
        entries["data/effect/tex/chat.tga"] = tinyBmp();
        device.setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
            auto it = entries.find(name);
            if (it == entries.end()) return false;
            *bytes = it->second;
            return true;
        });
        setUiTextureCache(&TextureManager::instance());
        if (!UITexCollector::instance().parse(table.data(), table.size())) return;
        Vantrel::setGuiSpriteSink(&sprite);
        for (int i = 0; i < TALKERS; ++i) {
            crowd.texts.push_back("talker " + std::to_string(i) + " : a line long enough to wrap twice over");
            crowd.places.push_back(Vantrel::Vec3(-40.0f + (i % 20) * 4.0f, -10.0f, -20.0f - (i / 20) * 3.0f));
        }
        OverlayWorld::install(&crowd);
        installGameWindows();
        screen = std::make_unique<MainWindow>();
        screen->create();
        for (OverlayPanel* p : std::initializer_list<OverlayPanel*>{
                 screen->actorChatPanel(), screen->dropItemPanel(), screen->gage3DPanel()}) {
            p->createChildren();
            p->setProjectionSource([] { return Vantrel::GUProjection{}; });
        }
        for (int i = 0; i < 40; ++i)
            screen->chatOutputPanel()->addLine(("line " + std::to_string(i) + " of the log").c_str(), 0,
                                               0xFFFFFFFFu);
        ok = true;
    }
    static std::vector<uint8_t> tinyBmp() {
        std::vector<uint8_t> b(70, 0);
        const uint32_t fields[][2] = {{2, 70}, {10, 54}, {14, 40}, {18, 2}, {22, 2}};
        b[0] = 'B', b[1] = 'M';
        for (const auto& f : fields)
            for (int i = 0; i < 4; ++i) b[f[0] + i] = static_cast<uint8_t>(f[1] >> (8 * i));
        b[26] = 1, b[28] = 24;
        for (size_t i = 54; i < 70; ++i) b[i] = 0x80;
        return b;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// One interface frame, its sprite draws counted afresh.
void drawScreen(Bench& b) {
    b.sprite.draws = 0;
    Vantrel::FontManager::instance().begin();
    b.screen->draw();
    Vantrel::FontManager::instance().end();
}

void BM_ScreenFrame(benchmark::State& state) {
    Bench& b = bench();
    if (!benchReady(state, b.ok, "no recording device")) return;
    for (auto _ : state) drawScreen(b);
    state.counters["sprite draws"] = static_cast<double>(b.sprite.draws);
    benchmark::DoNotOptimize(b.sprite.sink);
}
BENCHMARK(BM_ScreenFrame)->Unit(benchmark::kMicrosecond);

// The same frame while the crowd talks: a tenth of the talkers say a new line every frame, each
// wrapped and laid out afresh (the lines are made before the run; a frame only assigns them).
void BM_ScreenFrameNewLines(benchmark::State& state) {
    Bench& b = bench();
    if (!benchReady(state, b.ok, "no recording device")) return;
    std::vector<std::string> lines[2];
    for (int i = 0; i < TALKERS; ++i) {
        lines[0].push_back("talker " + std::to_string(i) + " : another line long enough to wrap");
        lines[1].push_back("talker " + std::to_string(i) + " : and one more, wrapped twice over");
    }
    const std::vector<std::string> said = b.crowd.texts;
    int frame = 0;
    for (auto _ : state) {
        for (int i = frame % 10; i < TALKERS; i += 10)
            b.crowd.texts[static_cast<size_t>(i)] = lines[(frame / 10) % 2][static_cast<size_t>(i)];
        ++frame;
        drawScreen(b);
    }
    state.counters["sprite draws"] = static_cast<double>(b.sprite.draws);
    benchmark::DoNotOptimize(b.sprite.sink);
    b.crowd.texts = said;
}
BENCHMARK(BM_ScreenFrameNewLines)->Unit(benchmark::kMicrosecond);

void BM_PlainSpriteDraws(benchmark::State& state) {
    Bench& b = bench();
    if (!benchReady(state, b.ok, "no recording device")) return;
    b.sprite.draws = 0;
    b.screen->draw();
    const size_t draws = b.sprite.draws;
    const Vantrel::GURect source{0, 0, 16, 16};
    for (auto _ : state)
        for (size_t i = 0; i < draws; ++i)
            b.sprite.drawScaled(nullptr, source, 1.0f, 1.0f, static_cast<float>(i), 0.0f, 0xFFFFFFFFu);
    state.counters["sprite draws"] = static_cast<double>(draws);
    benchmark::DoNotOptimize(b.sprite.sink);
}
BENCHMARK(BM_PlainSpriteDraws)->Unit(benchmark::kMicrosecond);

void BM_RoutedMoves(benchmark::State& state) {
    Bench& b = bench();
    if (!benchReady(state, b.ok, "no recording device")) return;
    for (auto _ : state) {
        for (int i = 0; i < MOVES; ++i) {
            const int x = (i * 37) % 1024, y = (i * 53) % 768;
            Vantrel::Event move(0, Vantrel::EVENT_MOUSE_MOVE, x, y, 0, 0);
            benchmark::DoNotOptimize(b.screen->handleEvent(&move));
        }
    }
    state.SetItemsProcessed(state.iterations() * MOVES);
}
BENCHMARK(BM_RoutedMoves)->Unit(benchmark::kMillisecond);

void BM_PlainHitTests(benchmark::State& state) {
    Bench& b = bench();
    if (!benchReady(state, b.ok, "no recording device")) return;
    struct Box {
        int x, y, w, h;
        bool shown;
    };
    std::vector<Box> boxes;
    for (int i = 0; i < b.screen->childCount(); ++i) {
        const Vantrel::GUComponent* c = b.screen->childAt(i);
        boxes.push_back(
            {c->getPosition().x, c->getPosition().y, c->getSize().x, c->getSize().y, c->isVisible()});
    }
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < MOVES; ++i) {
            const int x = (i * 37) % 1024, y = (i * 53) % 768;
            for (size_t k = boxes.size(); k-- > 0;) {
                const Box& r = boxes[k];
                if (r.shown && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * MOVES);
}
BENCHMARK(BM_PlainHitTests)->Unit(benchmark::kMillisecond);

// The demo set's items: a potion in each cell of the bag's first page, something worn on every part,
// a potion on the mouse; a swordsman's record for the preview.
constexpr int32_t BENCH_POTION = 1001001;
constexpr int32_t BENCH_WORN[ItemPanel::PARTS] = {20001, 10101, 20201, 20201, 20001, 20201,   20001,
                                                  10101, 10101, 10101, 10101, 20201, 1001001, 1001001};

ItemPanel* benchInventory(Bench& b, bool open) {
    ItemPanel* inventory = b.screen->itemPanel();
    if (inventory == nullptr) return nullptr;
    static bool filled = false;
    if (!filled) {
        PlayerData& player = PlayerData::instance();
        player.info.setCharacterClass(1);
        player.info.setGender(1);
        for (int slot = 0; slot < ItemPanel::CELLS; ++slot)
            player.bag.bag[slot] = ItemSlot{
                {0, 0}, static_cast<uint8_t>(slot / 8), static_cast<uint8_t>(slot % 8), BENCH_POTION, 5};
        for (int part = 0; part < ItemPanel::PARTS; ++part)
            player.info.setSlotItem(static_cast<size_t>(part), BENCH_WORN[part]);
        inventory->refreshBag();
        inventory->refreshEquipment();
        const uint8_t word[4] = {};
        ItemActionManager::instance().holdBagItem(word, BENCH_POTION, 5, 0, false);
        inventory->setHeldItem3D(BENCH_POTION);
        inventory->createPreviewActor();
        filled = true;
    }
    if (open) {
        inventory->setOpen(true);
        for (int frame = 0; frame < 40 && inventory->getPosition().x != 1024 - 318; ++frame)
            inventory->slideStep();
    } else {
        inventory->setVisible(false);
    }
    return inventory;
}

void inventoryFrames(benchmark::State& state, bool open) {
    Bench& b = bench();
    ItemPanel* inventory = b.ok ? benchInventory(b, open) : nullptr;
    if (!benchReady(state, inventory != nullptr, "no recording device or demo set")) return;
    if (open && (!inventory->hasCellModel(39) || !inventory->previewActor())) {
        state.SkipWithError("the demo set gave no models");
        return;
    }
    for (auto _ : state) {
        Vantrel::FontManager::instance().begin();
        b.screen->draw();
        Vantrel::FontManager::instance().end();
    }
    benchmark::DoNotOptimize(b.sprite.sink);
}

void BM_InventoryOpenFrame(benchmark::State& state) {
    inventoryFrames(state, true);
}
BENCHMARK(BM_InventoryOpenFrame)->Unit(benchmark::kMicrosecond);

void BM_InventoryClosedFrame(benchmark::State& state) {
    inventoryFrames(state, false);
}
BENCHMARK(BM_InventoryClosedFrame)->Unit(benchmark::kMicrosecond);

// The social windows open over the open inventory (BM_InventoryOpenFrame, the same frame without
// them): the party window with eight members, the compact party window and another player's
// information with its preview and models, the player in view being the swordsman of the inventory.
struct BenchSocialLink : SocialWindowLink {
    Actor* player = nullptr;
    Actor* findPlayer(int32_t) override { return player; }
    Actor* ownActor() override { return player; }
    int inventoryX() override { return 1024 - 318; }
};
// The bench's screen is its own, not the program's: the information window asks here whether the
// inventory beside it is shown.
struct BenchSocialHud : WindowHudServices {
    bool visible(InGameWindow w) const override { return w == InGameWindow::ITEM; }
};

void BM_SocialWindowsOpenFrame(benchmark::State& state) {
    Bench& b = bench();
    ItemPanel* inventory = b.ok ? benchInventory(b, true) : nullptr;
    if (!benchReady(state, inventory != nullptr, "no recording device or demo set")) return;
    static BenchSocialLink link;
    static std::unique_ptr<Actor> actor(
        CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, PlayerData::instance().info.data()));
    if (!actor) {
        state.SkipWithError("the demo set made no player");
        return;
    }
    link.player = actor.get();
    SocialWindowLink::install(&link);
    static BenchSocialHud hud;
    HudServices::install(&hud);
    PartyPanel* party = b.screen->partyPanel();
    const int32_t ids[PartyPanel::MEMBERS] = {101, 102, 103, 104, 105, 106, 107, 108};
    party->setMembers(ids);
    for (int32_t id : ids) party->updateMember(id, "member", 1, 20, 50, 40, 30, 100, 100, 100);
    party->setOpen(true);
    b.screen->miniParty()->setVisible(true);
    OtherInfo* info = b.screen->otherInfo();
    info->showActor(101);
    for (int frame = 0; frame < 40; ++frame) party->slideStep();
    for (auto _ : state) {
        Vantrel::FontManager::instance().begin();
        b.screen->draw();
        Vantrel::FontManager::instance().end();
    }
    state.counters["preview"] = info->preview() ? 1.0 : 0.0;
    benchmark::DoNotOptimize(b.sprite.sink);
    party->clearMembers();
    party->setVisible(false);
    b.screen->miniParty()->setVisible(false);
    info->clear();
    SocialWindowLink::install(nullptr);
    HudServices::install(nullptr);
}
BENCHMARK(BM_SocialWindowsOpenFrame)->Unit(benchmark::kMicrosecond);

// The shop beside the open inventory: 60 goods of the demo potion, all on the tab it shows.
void BM_InventoryWithShopFrame(benchmark::State& state) {
    Bench& b = bench();
    ItemPanel* inventory = b.ok ? benchInventory(b, true) : nullptr;
    TradePanel* shop = b.ok ? b.screen->tradePanel() : nullptr;
    if (!benchReady(state, inventory != nullptr && shop != nullptr, "no recording device or demo set"))
        return;
    std::vector<ItemSlot> goods(TradePanel::ENTRIES, ItemSlot{{0, 0}, 0, 0, BENCH_POTION, 1});
    shop->fillShop(goods.data(), static_cast<int>(goods.size()));
    shop->setOpen(true);
    for (int frame = 0; frame < 40 && shop->getPosition().x != 1024 - 636; ++frame) shop->draw();
    int models = 0;
    for (int cell = 0; cell < TradePanel::CELLS; ++cell) models += shop->hasCellModel(cell) ? 1 : 0;
    if (models != TradePanel::ENTRIES) {
        state.SkipWithError("the shop shows fewer than 60 goods");
        return;
    }
    for (auto _ : state) {
        Vantrel::FontManager::instance().begin();
        b.screen->draw();
        Vantrel::FontManager::instance().end();
    }
    benchmark::DoNotOptimize(b.sprite.sink);
    shop->setOpen(false);
    shop->setVisible(false);
}
BENCHMARK(BM_InventoryWithShopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
