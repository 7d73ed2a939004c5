/*
 * Shows the loading screen while a loader thread brings in the game data, then stops the engine
 * loop. LoadHandler's setup prepares the texture, view and quads and starts the thread with
 * callbacks into a LoadSteps object; the view's overlay callback then draws each frame, polls the
 * thread and ends the loop once it is done. Teardown releases the screen, joins the thread and
 * passes on its failure. The heavy loading work goes through LoadSteps and most session side
 * effects through LoadSessionPort, so either can be replaced from outside.
 */
#include "imbrel/screen/loadhandler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "imbrel/character/chardata.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/termination.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Platform;

namespace {

// Types 1 to 10, 12 and 13.
constexpr uint32_t LOADER_EVENT_MASK = 0x37FE;

// Texture rows of the atlas: the picture above 768, then the full and the empty strip.
constexpr float LOAD_STRIP_U = 0.3388671875f;
// With the picture ending at row 768 of 1024, these are rows 768, 781 and 794: two strips of 13
// rows, the same height as the bar quads (27 - 14). The full strip's bottom is also the empty
// strip's top.
constexpr float LOAD_FULL_TOP = 0.75f;
constexpr float LOAD_FULL_BOTTOM = 0.7626953125f;
constexpr float LOAD_EMPTY_BOTTOM = 0.775390625f;

// Corners go round the rectangle so that two fan triangles cover it. Indices 1 and 2 must stay the
// right edge, because frame() moves exactly those two to set the bar's length.
void setLoadQuad(LoadHandler::Vertex* q, float left, float bottom, float right, float top, float uRight,
                 float vBottom, float vTop) {
    q[0] = {left, bottom, 1.0f, 0.0f, vBottom};
    q[1] = {right, bottom, 1.0f, uRight, vBottom};
    q[2] = {right, top, 1.0f, uRight, vTop};
    q[3] = {left, top, 1.0f, 0.0f, vTop};
}

WindowlessLoadSteps windowlessLoadSteps;
std::atomic<LoadSteps*> programLoadSteps{nullptr};
std::atomic<LoadSteps*> installedLoadSteps{nullptr};

}  // namespace

// An installed object wins over the program's, which wins over the windowless default, so there is
// a result even before anything is set. Each pointer is loaded once into a local, so a concurrent
// install cannot turn it null between the test and the use.
LoadSteps& LoadSteps::current() {
    if (LoadSteps* steps = installedLoadSteps.load()) return *steps;
    LoadSteps* program = programLoadSteps.load();
    return program ? *program : windowlessLoadSteps;
}

// Null removes the override and brings back the program's steps. The pointer is only borrowed, so
// the object must outlive every load that uses it.
void LoadSteps::install(LoadSteps* steps) {
    installedLoadSteps.store(steps);
}

void LoadSteps::installProgram(LoadSteps* steps) {
    programLoadSteps.store(steps);
}

bool WindowlessLoadSteps::curseFilter(const std::string& /*path: the filter knows its file*/) {
    return Vantrel::CurseFilter::instance().load();
}

bool WindowlessLoadSteps::skillIcons() {
    return false;
}

void WindowlessLoadSteps::initEffects() {
    EffectManager::instance().init();
}

void WindowlessLoadSteps::loadItemSkins() {
    StaticSkinDataManager::instance().loadSkins();
}

// The call matters only for its side effect of building the instance; the result is dropped.
void WindowlessLoadSteps::buildSky() {
    Sky::instance();
}

void WindowlessLoadSteps::buildTerrainManager() {
    TerrainManager::instance();
}

void WindowlessLoadSteps::loadCharacterData() {
    CharacterDataTable::instance().loadAll();
}

void WindowlessLoadSteps::pause(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void LoadSessionPort::resumeKeepAlive() {
    NetHandler::instance().resumeKeepAlive();
}

// The loading music is the manager's first use: from here on the select screen and the interface
// sounds have it.
void LoadSessionPort::playLoadingMusic() {
    gameSoundManager().play2D(0, static_cast<int>(LoadHandler::LOADING_MUSIC), true);
}

// Uses existing() so that a mere update never creates the sound manager; before the first sound
// this does nothing.
void LoadSessionPort::updateSound() {
    if (SoundManager* sound = SoundManager::existing()) sound->update();
}

int LoadSessionPort::progressMegabytes() {
    return Vantrel::CVFSManager::instance().progress();
}

void LoadSessionPort::stopEngine() {
    Vantrel::Engine::instance().stop();
}

void LoadSessionPort::fireDueCommands() {
    DelayedCommandQueue::instance().fireDueEffects();
}

void LoadSessionPort::sleepFrame(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void LoadSessionPort::endDuringLoad() {
    std::fprintf(stderr, "loading: ended by a termination request before the data was loaded\n");
    Vantrel::Network::instance().close();
    Platform::endProcessNow(0);
}

// The callbacks hold `steps` by reference, so it must live until the loader thread has been
// joined. The skin registry is set right here rather than in a callback, so it is in place before
// the thread starts.
GameDataSteps LoadHandler::dataSteps(LoadSteps& steps) {
    GameDataSteps data;
    data.curseFilter = [&steps](const std::string& path) { return steps.curseFilter(path); };
    data.skillIcons = [&steps] { return steps.skillIcons(); };
    setItemSkinRegistry(&CharacterDataTable::instance());
    data.afterTables = [&steps] {
        steps.initEffects();
        steps.loadItemSkins();
        // Built here so that neither is first built on the main thread in the middle of a frame.
        steps.buildSky();
        steps.buildTerrainManager();
        steps.loadCharacterData();
        steps.pause(FINAL_PAUSE_MS);
    };
    return data;
}

// Both pointers are borrowed and may be null: steps() then asks LoadSteps::current() and port()
// falls back to the handler's own default.
LoadHandler::LoadHandler(LoadSteps* steps, LoadSessionPort* port)
    : Vantrel::EventHandler("Loader", 1000, LOADER_EVENT_MASK),
      view_(new Vantrel::GView()),
      steps_(steps),
      port_(port) {}

// The join comes first because the thread may still be running the step callbacks. The view leaves
// the engine before it is deleted, so the engine keeps no dangling pointer.
LoadHandler::~LoadHandler() {
    loader_.join();
    Vantrel::Engine::instance().removeView(view_);
    delete view_;
}

LoadSteps& LoadHandler::steps() {
    return steps_ ? *steps_ : LoadSteps::current();
}

LoadSessionPort& LoadHandler::port() {
    return port_ ? *port_ : defaultPort_;
}

// Coordinates have their origin at the screen's centre. The sizes are read once, at setup; the
// fill quad starts at full width and is shortened in frame().
void LoadHandler::fillQuads() {
    const float w = static_cast<float>(Vantrel::GDevice::instance().width_);
    const float h = static_cast<float>(Vantrel::GDevice::instance().height_);
    setLoadQuad(screenQuad_, -w / 2, -h / 2, w / 2, h / 2, 1.0f, 0.75f, 0.0f);
    setLoadQuad(barBackQuad_, BAR_LEFT, 27.0f, BAR_RIGHT, 14.0f, LOAD_STRIP_U, LOAD_EMPTY_BOTTOM,
                LOAD_FULL_BOTTOM);
    setLoadQuad(barFillQuad_, BAR_LEFT, 27.0f, BAR_RIGHT, 14.0f, LOAD_STRIP_U, LOAD_FULL_BOTTOM,
                LOAD_FULL_TOP);
}

void LoadHandler::setup() {
    port().resumeKeepAlive();
    loadingTex_ = DXTextureList::instance().load("data/ui/loading.dds", FMT_A8R8G8B8, 0);
    port().playLoadingMusic();
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    view_->setViewport(0, 0, device.width_, device.height_);
    view_->setClearColor(0, 0, 0, 0);
    Vantrel::Engine::instance().addView(view_);
    // A view without a scene calls only its overlay callback: the screen's whole frame goes there.
    view_->setCallback(Vantrel::GView::ON_OVERLAY, &LoadHandler::drawFrame, this);
    view_->setCallback(Vantrel::GView::ON_DRAW_AFTER, nullptr, this);
    CursorManager::instance().select(CursorManager::STAND);
    // Set before the start, so that a failed start can clear it again; the first frame then finds
    // nothing loading and stops the engine.
    loading_ = true;
    fillQuads();
    if (!loader_.start(dataSteps(steps()))) {
        Tovask::logWrite("load", Tovask::LOG_ERROR, "the loader thread could not start", -1);
        loading_ = false;
    }
}

void LoadHandler::drawFrame(void* handler) {
    static_cast<LoadHandler*>(handler)->frame();
}

void LoadHandler::frame() {
    Vantrel::GDevice& g = Vantrel::GDevice::instance();
    GfxDevice* device = g.getDevice();
    fillDrawn_ = false;
    if (device) {
        GfxMatrix projection = GfxMatrix::identity();
        const float w = static_cast<float>(g.width_), h = static_cast<float>(g.height_);
        // Maps centred pixels to clip space: at a width of 800 the factor is 0.0025, so x = -400
        // lands on -1 and x = 400 on 1. A zero size gives 0 instead of a division by zero.
        projection.m[0][0] = w > 0 ? 2.0f / w : 0.0f;
        projection.m[1][1] = h > 0 ? 2.0f / h : 0.0f;
        device->setTransform(TS_PROJECTION, projection);
        device->setTransform(TS_WORLD, GfxMatrix::identity());
        device->setTransform(TS_VIEW, GfxMatrix::identity());
        device->setRenderState(RS_ZENABLE, 0);
        device->setRenderState(RS_LIGHTING, 0);
        device->setRenderState(RS_ALPHABLENDENABLE, 0);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        device->setRenderState(RS_FILLMODE, FILL_SOLID);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->setVertexShader(FVF_XYZ | FVF_TEX1);
        g.setTexture(0, static_cast<GfxBaseTexture*>(loadingTex_));
        device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, screenQuad_, sizeof(Vertex));
        device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, barBackQuad_, sizeof(Vertex));
        const int progress = port().progressMegabytes();
        if (progress != 0) {
            // The fill grows with the megabytes read and is capped at the bar's width, however
            // much is read. Only the positions move; the texture coordinates stay, so the whole
            // strip is squeezed into the filled part.
            const float right =
                BAR_LEFT + std::min(static_cast<float>(progress) * PIXELS_PER_MEGABYTE, BAR_WIDTH);
            barFillQuad_[1].x = right;
            barFillQuad_[2].x = right;
            device->drawPrimitiveUP(PT_TRIANGLEFAN, 2, barFillQuad_, sizeof(Vertex));
            fillDrawn_ = true;
        }
    }
    CursorManager::instance().draw();
    // This and the steps below run even without a device, so loading can still finish. The engine
    // is stopped in the same frame that first sees the thread done.
    if (loading_ && !loader_.loading()) loading_ = false;
    if (!loading_) port().stopEngine();
    port().fireDueCommands();
    port().sleepFrame(FRAME_SLEEP_MS);
    port().updateSound();
}

void LoadHandler::teardown() {
    // Must come before the join below, which would otherwise hold a requested termination until
    // all data is loaded.
    if (loader_.loading() && Platform::terminationRequested()) port().endDuringLoad();
    Vantrel::Engine::instance().removeView(view_);
    // The texture is released only when the list's remove() returns true.
    if (loadingTex_ && DXTextureList::instance().remove(loadingTex_)) Vantrel::guiReleaseTexture(loadingTex_);
    loadingTex_ = nullptr;
    loader_.join();
    // Read only after the join, when the thread can no longer change it. Rethrowing last brings a
    // loader exception to the calling thread with the view and texture already given up.
    if (std::exception_ptr failure = loader_.failure()) std::rethrow_exception(failure);
}
