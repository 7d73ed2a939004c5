#pragma once
// The minimap in the top right corner (MapPanel: 133 x 133 pixels of the block pictures around the
// player, dots for the characters, the party and the duel, the heading arrow, the region and the
// coordinates) and the full-screen world map it opens (TotalMapPanel: the same pictures at full size,
// panned with the right button, closed by a left click or any key).
#include <memory>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/maptiles.h"
#include "vantrel/gui/vgucontrols.h"

class TotalMapPanel;
class WindowDragHost;

class MapPanel : public GamePanel {
public:
    static constexpr int WIDTH = 135;
    static constexpr int HEIGHT = 195;
    static constexpr int ID_MAP = 5000;
    static constexpr int ID_DRAG = 5001;
    static constexpr int ID_FOLD = 5002;
    static constexpr int ID_HELP = 5003;
    static constexpr int DOT_NPC = 50, DOT_MONSTER = 51, DOT_PARTY = 52, DOT_PLAYER = 53;
    static constexpr int ARROW_UI_TEXTURE = 13;
    static constexpr uint32_t SOUND_OPEN_MAP = 862020101;

    // At (screen width - 135, 0), no texture, not modal.
    MapPanel();
    ~MapPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    // Tiles, frame, markers, arrow and labels; folded, the title bar alone.
    void draw() override;

    // Both belong to the in-game screen and go with it.
    void setWorldMap(TotalMapPanel* worldMap) { worldMap_ = worldMap; }
    void setDragHost(WindowDragHost* host) { dragHost_ = host; }

    const MapTileCache& tileCache() const { return tileCache_; }
    Vantrel::GUPanel* mapFrame() const { return mapFrame_; }
    Vantrel::GUPanel* infoBar() const { return infoBar_; }
    Vantrel::GULabel* regionLabel() const { return regionLabel_; }
    Vantrel::GULabel* xLabel() const { return xLabel_; }
    Vantrel::GULabel* zLabel() const { return zLabel_; }

private:
    void drawTiles(const std::string& mapCode, float x, float z);
    void drawDot(float playerX, float playerZ, float x, float z, int uiTexture);

    MapTileCache tileCache_;
    Platform::GfxTexture* fallbackTexture_ = nullptr;
    Vantrel::GUPanel* titleBar_ = nullptr;
    Vantrel::GUPanel* mapFrame_ = nullptr;
    Vantrel::GUPanel* infoBar_ = nullptr;
    HudTitleButtons titleButtons_;
    Vantrel::GULabel* regionLabel_ = nullptr;
    Vantrel::GULabel* xLabel_ = nullptr;
    Vantrel::GULabel* zLabel_ = nullptr;
    // Drawn by the panel itself, several times a frame, so they stay out of the child lists.
    std::unique_ptr<Vantrel::GUComponent> tileImage_;
    std::unique_ptr<Vantrel::GUComponent> dot_;
    std::unique_ptr<Vantrel::GUComponent> arrow_;
    Vantrel::GUButton* mapButton_ = nullptr;
    TotalMapPanel* worldMap_ = nullptr;
    WindowDragHost* dragHost_ = nullptr;
};

class TotalMapPanel : public GamePanel {
public:
    static constexpr int MARKER_SIZE = 64;
    static constexpr int MARKER_UI_TEXTURE = 41;

    // (0, 0) over the whole screen, no texture, not modal.
    TotalMapPanel();
    ~TotalMapPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // Centred on the player again.
    void resetView() { offsetX_ = offsetY_ = 0; }
    // The view as it stands, with the player at (x, z).
    WorldMapView view(float playerX, float playerZ) const;
    int offsetX() const { return offsetX_; }
    int offsetY() const { return offsetY_; }
    const MapTileCache& tileCache() const { return tileCache_; }

private:
    MapTileCache tileCache_;
    Platform::GfxTexture* fallbackTexture_ = nullptr;
    std::unique_ptr<Vantrel::GUComponent> tileImage_;
    std::unique_ptr<Vantrel::GUComponent> marker_;
    int offsetX_ = 0;
    int offsetY_ = 0;
};
