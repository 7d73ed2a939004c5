#pragma once
// The loading screen: a full-screen picture with a progress bar, drawn about ten times a second
// while the loader thread fills every game-data table, the skins, the effects, the sky and the
// terrain manager. The frame after the loader finishes ends the screen.
#include <cstdint>
#include <string>

#include "imbrel/data/gamedata.h"
#include "vantrel/runtime/vevent.h"

namespace Platform {
class GfxTexture;
}
namespace Vantrel {
class GView;
}

// The loader's steps past the tables, in their place of the order, on the loader thread. The
// program's (WindowLoadSteps, imbrel/windows/screenwindowlinks.h) runs the game's own loaders and the
// skill window's; tests record the order.
class LoadSteps {
public:
    virtual ~LoadSteps() = default;
    virtual bool curseFilter(const std::string& path) = 0;
    // The skill window's class icon atlases (data/ui/skillicon/skillicon.txt).
    virtual bool skillIcons() = 0;
    // The effect manager's data (textures, meshes, templates, special moves).
    virtual void initEffects() = 0;
    virtual void loadItemSkins() = 0;
    virtual void buildSky() = 0;
    virtual void buildTerrainManager() = 0;
    virtual void loadCharacterData() = 0;
    // The pause after the last loader, so that the full bar is seen.
    virtual void pause(uint32_t ms) = 0;

    // The installed override, else the program's, else a WindowlessLoadSteps.
    static LoadSteps& current();
    // An override over the program's; null takes it back. The caller keeps ownership.
    static void install(LoadSteps* steps);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(LoadSteps* steps);
};

// The steps while the game windows are not installed: the game's own loaders; without the skill
// window there are no icon atlases to load.
class WindowlessLoadSteps : public LoadSteps {
public:
    bool curseFilter(const std::string& path) override;
    // Loads nothing and answers false.
    bool skillIcons() override;
    void initEffects() override;
    void loadItemSkins() override;
    void buildSky() override;
    void buildTerrainManager() override;
    void loadCharacterData() override;
    void pause(uint32_t ms) override;
};

// What the loading screen asks of the session, the sound and the engine on the main thread. The
// defaults go to them; tests record.
class LoadSessionPort {
public:
    virtual ~LoadSessionPort() = default;
    virtual void resumeKeepAlive();
    virtual void playLoadingMusic();
    virtual void updateSound();
    // Megabytes read from the packed archive so far.
    virtual int progressMegabytes();
    virtual void stopEngine();
    virtual void fireDueCommands();
    // The frame step leaves the processor to the loader.
    virtual void sleepFrame(uint32_t ms);
    // A termination request came while the loader still runs: its steps cannot be stopped midway
    // and its tables serve nobody now, so the program ends at once, as the quit would end it, rather
    // than after the rest of the load. The game's own closes the connection and ends the process.
    virtual void endDuringLoad();
};

class LoadHandler : public Vantrel::EventHandler {
public:
    struct Vertex {
        float x, y, z, u, v;
    };
    static constexpr uint32_t LOADING_MUSIC = 920100100;
    static constexpr uint32_t FINAL_PAUSE_MS = 500;
    static constexpr uint32_t FRAME_SLEEP_MS = 100;
    static constexpr float BAR_LEFT = -428.0f;
    static constexpr float BAR_RIGHT = -81.0f;
    static constexpr float BAR_WIDTH = 347.0f;
    static constexpr float PIXELS_PER_MEGABYTE = 3.47f;

    // Null steps: LoadSteps::current(); null port: the game's own.
    explicit LoadHandler(LoadSteps* steps = nullptr, LoadSessionPort* port = nullptr);
    ~LoadHandler() override;

    // Takes no event: keys and clicks during loading reach nobody here.
    bool handleEvent(Vantrel::Event*) override { return false; }
    // The picture, the music, the view and its frame callback, then the loader.
    void setup();
    static void drawFrame(void* handler);
    // The view out of the engine, the picture released, the loader joined; an exception the loader
    // caught is rethrown here on the main thread. After a termination request with the loader still
    // running, the port's endDuringLoad instead.
    void teardown();

    bool loading() const { return loading_; }
    Platform::GfxTexture* loadingTexture() const { return loadingTex_; }
    const Vertex* screenQuad() const { return screenQuad_; }
    const Vertex* barBackQuad() const { return barBackQuad_; }
    const Vertex* barFillQuad() const { return barFillQuad_; }
    // Whether the last frame drew the fill.
    bool fillDrawn() const { return fillDrawn_; }
    Vantrel::GView* view() const { return view_; }

    // The game data steps the loader runs: the tables with the screen's steps between them.
    static GameDataSteps dataSteps(LoadSteps& steps);

private:
    void frame();
    void fillQuads();
    LoadSteps& steps();
    LoadSessionPort& port();

    Vantrel::GView* view_;
    Vertex screenQuad_[4] = {};
    Vertex barBackQuad_[4] = {};
    Vertex barFillQuad_[4] = {};
    bool loading_ = true;
    bool fillDrawn_ = false;
    Platform::GfxTexture* loadingTex_ = nullptr;
    GameDataFill loader_;
    LoadSteps* steps_;
    LoadSessionPort* port_;
    LoadSessionPort defaultPort_;
};
