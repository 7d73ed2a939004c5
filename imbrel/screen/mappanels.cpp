/*
 * Draws the minimap and the world map and turns mouse and key events into folding, help, opening,
 * panning and closing. Both panels pull from MapViewSource::current() in their draw, so no world
 * state is pushed into them. Geometry helpers cut or lay out the block tiles, a texture cache
 * supplies the pictures, and a single image component is re-aimed and redrawn for each tile.
 * createChildren has to run first, because the draw methods give up while its components are null.
 * The minimap opens the world map through a plain pointer that may be null, and resets its pan at
 * that moment.
 */
#include "imbrel/screen/mappanels.h"

#include <string>

#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/screenservices.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::Event;
using Vantrel::GUComponent;

namespace {

constexpr uint32_t MAP_WHITE = 0xFFFFFFFFu;
constexpr int MAP_HELP_COLUMN = 1;
// "지도 (단축키 M)": the minimap's help topic.
constexpr const char* MAP_HELP_TOPIC = "\xC1\xF6\xB5\xB5 (\xB4\xDC\xC3\xE0\xC5\xB0 M)";
constexpr int MAP_ARROW_X = 67, MAP_ARROW_Y = 82, MAP_ARROW_SIZE = 16, MAP_ARROW_PIVOT = 6;
constexpr uint8_t MAP_TYPE_PLAYER = 1, MAP_TYPE_MONSTER = 2, MAP_TYPE_NPC = 3;
constexpr int MAP_ALIGN_CENTRE = 2;

// The world map's last drag position, shared by every world map there is.
int worldMapDragX = 0;
int worldMapDragY = 0;

// Draws a component's picture turned by `angle`, going straight to the sprite with its own matrix.
// The component's position and parent play no part, so x and y must be absolute screen
// coordinates. The same pivot serves both axes, which suits square pictures. With no sprite or no
// texture nothing is drawn.
void mapDrawRotated(GUComponent& image, float x, float y, float pivot, float angle) {
    Vantrel::GUSpriteSink* sprite = Vantrel::guiSprite();
    if (sprite == nullptr || image.getTexture() == nullptr) return;
    const Vantrel::Matrix4 m = mapRotationAbout(x, y, pivot, pivot, angle);
    sprite->drawTransform(image.getTexture(), image.getSourceRect(), m, image.drawColor());
}

}  // namespace

// ---- MapPanel

MapPanel::MapPanel() : GamePanel(nullptr, Vantrel::guiScreenWidth() - WIDTH, 0, WIDTH, HEIGHT, 0, 0, false) {}

MapPanel::~MapPanel() = default;

// Builds nothing when UI entry 1 is missing; titleBar_ then stays null and draw returns at once.
void MapPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* t1 = uiAtlas(1);
    fallbackTexture_ = uiAtlas(MAP_FALLBACK_UI_TEXTURE);
    const HudTitleBar top = addHudTitleBar(*this, t1, 40, 322, t1, {99, 110, 122, ID_HELP, ID_DRAG, ID_FOLD});
    titleBar_ = top.bar;
    titleButtons_ = top.buttons;
    mapFrame_ = addHudBody(*this, t1, 138, 40, 338);
    // Size and source are zero here because drawTiles sets both for each part. The parent is the
    // map frame, so part coordinates count from the frame's corner.
    tileImage_ = std::make_unique<GUComponent>(fallbackTexture_, 0, 0, 0, 0, 0, 0, MAP_WHITE);
    tileImage_->setParent(mapFrame_);
    infoBar_ = new Vantrel::GUPanel(t1, 0, 154, 135, 41, 40, 476, false, MAP_WHITE);
    addChild(infoBar_);
    regionLabel_ = new Vantrel::GULabel(nullptr, 0, 5, 135, 12, 0, 0, MAP_WHITE);
    infoBar_->addChild(regionLabel_);
    xLabel_ = new Vantrel::GULabel(nullptr, 22, 23, 12, 12, 0, 0, MAP_WHITE);
    infoBar_->addChild(xLabel_);
    zLabel_ = new Vantrel::GULabel(nullptr, 84, 23, 12, 12, 0, 0, MAP_WHITE);
    infoBar_->addChild(zLabel_);
    // A button without a texture lies over the map area and reports ID_MAP, which onEvent turns
    // into opening the world map.
    mapButton_ = new Vantrel::GUButton(nullptr, 0, 16, 133, 133, 0, 0, MAP_WHITE);
    addChild(mapButton_, ID_MAP);
    // Parented to the panel, not to the map frame, because minimapMarkerAt answers in panel
    // coordinates. The texture given here is replaced by drawDot on each use.
    dot_ = std::make_unique<GUComponent>(uiAtlas(DOT_PARTY), 0, 0, 4, 4, 0, 0, MAP_WHITE);
    dot_->setParent(this);
    arrow_ = std::make_unique<GUComponent>(uiAtlas(ARROW_UI_TEXTURE), MAP_ARROW_X, MAP_ARROW_Y,
                                           MAP_ARROW_SIZE, MAP_ARROW_SIZE, 0, 0, MAP_WHITE);
    arrow_->setParent(this);
    updateTransform();
}

// Draws the visible tile parts with one shared component. Texture, source corner and rectangle are
// all set before updateTransform, since each pass overwrites what the previous part left behind. A
// tile without a texture shows the fallback picture, so the map has no hole there.
void MapPanel::drawTiles(const std::string& mapCode, float x, float z) {
    for (const MinimapTilePart& part : minimapTileParts(x, z)) {
        Platform::GfxTexture* texture = tileCache_.texture(mapTileName(mapCode, part.blockX, part.blockZ));
        tileImage_->setTexture(texture ? texture : fallbackTexture_);
        tileImage_->setTexturePos(part.sourceX, part.sourceY);
        tileImage_->setRect(part.x, part.y, part.width, part.height);
        tileImage_->updateTransform();
        tileImage_->draw();
    }
}

// The first pair of coordinates is the minimap's centre and the second the point to mark. A point
// outside the window draws nothing.
void MapPanel::drawDot(float playerX, float playerZ, float x, float z, int uiTexture) {
    int markX = 0, markY = 0;
    if (!minimapMarkerAt(playerX, playerZ, x, z, markX, markY)) return;
    dot_->setTexture(uiAtlas(uiTexture));
    dot_->setPosition(markX, markY);
    dot_->updateTransform();
    dot_->draw();
}

// The order of drawing is the stacking order: tiles, title bar, frame and info bar, then actor
// dots, party dots, duel dots and the arrow. A party member who is also in the actor list
// therefore shows the party dot on top of the player dot.
void MapPanel::draw() {
    if (!isVisible() || titleBar_ == nullptr) return;
    stepFade();
    // The frame's visibility doubles as the folded state, so a folded map skips every query to the
    // world.
    if (!mapFrame_->isVisible()) {
        titleBar_->draw();
        return;
    }
    MapViewSource& source = MapViewSource::current();
    float px = 0.0f, pz = 0.0f;
    Vantrel::Quaternion rotation;
    const bool hasPlayer = source.player(px, pz, rotation);
    if (hasPlayer) drawTiles(source.mapCode(), px, pz);
    // The labels are part of the info bar, so they change before it is drawn.
    if (hasPlayer && uiEntry(DOT_MONSTER)) {
        // The cast drops the fraction toward zero: 812.9 shows as 812 and -3.7 as -3.
        xLabel_->setText(std::to_string(static_cast<int>(px)).c_str(), 0);
        zLabel_->setText(std::to_string(static_cast<int>(pz)).c_str(), 0);
        std::string region;
        // If the source has no region name, the label keeps the text it had before.
        if (source.regionName(region)) regionLabel_->setText(region.c_str(), MAP_ALIGN_CENTRE);
    }
    titleBar_->draw();
    mapFrame_->draw();
    infoBar_->draw();
    // Without the UI texture table the markers, the arrow and the labels wait for a frame that has it.
    if (!hasPlayer || !uiEntry(DOT_MONSTER)) return;
    for (const MapActor& actor : source.actors()) {
        // Actor types other than these three give 0 and get no dot.
        const int dot = actor.type == MAP_TYPE_MONSTER  ? DOT_MONSTER
                        : actor.type == MAP_TYPE_NPC    ? DOT_NPC
                        : actor.type == MAP_TYPE_PLAYER ? DOT_PLAYER
                                                        : 0;
        if (dot) drawDot(px, pz, actor.x, actor.z, dot);
    }
    float mx = 0.0f, mz = 0.0f;
    // An id of 0 is an empty place. Ids that the source cannot find are skipped too, so mx and mz
    // are read only after playerActor has filled them.
    for (int32_t id : source.partyMembers())
        if (id != 0 && source.playerActor(id, mx, mz)) drawDot(px, pz, mx, mz, DOT_PARTY);
    // Duel participants take the monster dot, drawn over whatever dot they already have.
    if (source.inDuel())
        for (int32_t id : source.duelMembers())
            if (id != 0 && source.playerActor(id, mx, mz)) drawDot(px, pz, mx, mz, DOT_MONSTER);
    // The arrow bypasses its parent's transform, so the panel's absolute position is added by
    // hand; without it the arrow would stay behind when the panel is dragged.
    const Vantrel::GUPoint at = getAbsolutePosition();
    mapDrawRotated(*arrow_, static_cast<float>(at.x + MAP_ARROW_X), static_cast<float>(at.y + MAP_ARROW_Y),
                   static_cast<float>(MAP_ARROW_PIVOT), mapHeadingAngle(rotation));
}

// The base class gets the event first and its answer is kept. Dragging is tried next, ahead of the
// filter, because it needs more than mouse releases. The switch then acts on a release of button 1
// that the base class took.
bool MapPanel::onEvent(Event* event) {
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (event == nullptr || !isVisible()) return taken;
    if (startHudDrag(dragHost_, *this, *event, ID_DRAG)) return true;
    if (event->type != Vantrel::EVENT_MOUSE_UP || event->args[2] != 1 || !taken) return taken;
    switch (getActiveId()) {
        case ID_MAP:
            ScreenServices::current().playSound(SOUND_OPEN_MAP);
            // A world map that is already open is left alone and keeps its pan; one being opened
            // starts centred on the player.
            if (worldMap_ && !worldMap_->isVisible()) {
                worldMap_->setVisible(true);
                worldMap_->resetView();
            }
            return true;
        case ID_FOLD:
            // Frame and info bar are toggled together so that they stay in step; draw looks at the
            // frame alone to decide whether the map is folded.
            if (mapFrame_) mapFrame_->toggleVisible();
            if (infoBar_) infoBar_->toggleVisible();
            return true;
        case ID_HELP:
            InGameLinks::current().openHelp(MAP_HELP_COLUMN, MAP_HELP_TOPIC);
            return true;
        default:
            return taken;
    }
}

// ---- TotalMapPanel

TotalMapPanel::TotalMapPanel()
    : GamePanel(nullptr, 0, 0, Vantrel::guiScreenWidth(), Vantrel::guiScreenHeight(), 0, 0, false) {}

TotalMapPanel::~TotalMapPanel() = default;

// Both images are drawn by hand in draw and are not added as children. The tile image's starting
// size is replaced before each tile is drawn.
void TotalMapPanel::createChildren() {
    fallbackTexture_ = uiAtlas(MAP_FALLBACK_UI_TEXTURE);
    marker_ = std::make_unique<GUComponent>(uiAtlas(MARKER_UI_TEXTURE), 0, 0, MARKER_SIZE, MARKER_SIZE, 0, 0,
                                            MAP_WHITE);
    marker_->setParent(this);
    tileImage_ = std::make_unique<GUComponent>(fallbackTexture_, 0, 0, width_, height_, 0, 0, MAP_WHITE);
    tileImage_->setParent(this);
    updateTransform();
}

// Bundles the pan and the current screen size with the given player position. The size is read on
// each call, so the layout follows a changed resolution.
WorldMapView TotalMapPanel::view(float playerX, float playerZ) const {
    WorldMapView v;
    v.playerX = playerX;
    v.playerZ = playerZ;
    v.offsetX = offsetX_;
    v.offsetY = offsetY_;
    v.screenWidth = Vantrel::guiScreenWidth();
    v.screenHeight = Vantrel::guiScreenHeight();
    return v;
}

// Without a local player there is no centre to lay the map out around, so nothing is drawn.
void TotalMapPanel::draw() {
    if (!isVisible() || tileImage_ == nullptr) return;
    stepFade();
    MapViewSource& source = MapViewSource::current();
    float px = 0.0f, pz = 0.0f;
    Vantrel::Quaternion rotation;
    if (!source.player(px, pz, rotation)) return;
    const WorldMapView v = view(px, pz);
    const std::string code = source.mapCode();
    for (const WorldMapTile& tile : worldMapTiles(v)) {
        Platform::GfxTexture* texture = tileCache_.texture(mapTileName(code, tile.blockX, tile.blockZ));
        tileImage_->setTexture(texture ? texture : fallbackTexture_);
        tileImage_->setTexturePos(0, 0);
        tileImage_->setRect(tile.x, tile.y, MAP_TILE_PIXELS, MAP_TILE_PIXELS);
        tileImage_->updateTransform();
        tileImage_->draw();
    }
    // Cut to whole pixels like the tile corners from worldMapTiles, so the marker sits on the same
    // pixel grid as the pictures.
    const float mx = static_cast<float>(static_cast<int>(v.screenX(px)));
    const float my = static_cast<float>(static_cast<int>(v.screenY(pz)));
    marker_->setPosition(static_cast<int>(mx), static_cast<int>(my));
    mapDrawRotated(*marker_, mx, my, MARKER_SIZE / 2.0f, mapHeadingAngle(rotation));
}

// Handles everything itself without calling the base class. While the map is visible, key presses
// and mouse presses, moves and releases are reported as taken; other events are not.
bool TotalMapPanel::onEvent(Event* event) {
    if (event == nullptr || !isVisible()) return false;
    InGameLinks& links = InGameLinks::current();
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    const bool rightDown = links.rightButtonDown();
    switch (event->type) {
        case Vantrel::EVENT_KEY_DOWN:
            setVisible(false);
            CursorManager::instance().select(CursorManager::STAND);
            return true;
        case Vantrel::EVENT_MOUSE_UP:
            if (event->args[2] == 1) {
                setVisible(false);
                CursorManager::instance().select(CursorManager::STAND);
            } else {
                // Releasing another button stores the place as the new reference, so a later drag
                // does not start from an old one.
                worldMapDragX = x;
                worldMapDragY = y;
            }
            return true;
        case Vantrel::EVENT_MOUSE_DOWN:
            // Pressing button 2 records where the drag begins. Without this the first move would
            // jump by the distance from the last stored place. Other buttons fall through and are
            // treated like a move.
            if (event->args[2] == 2) {
                worldMapDragX = x;
                worldMapDragY = y;
                return true;
            }
            [[fallthrough]];
        case Vantrel::EVENT_MOUSE_MOVE:
            if (rightDown) {
                // Adds the distance since the last event, then stores the new place so that it is
                // not counted twice. Moving from x = 300 to 310 raises offsetX_ by 10 and shifts
                // the picture 10 pixels to the right.
                offsetX_ += x - worldMapDragX;
                offsetY_ += y - worldMapDragY;
                worldMapDragX = x;
                worldMapDragY = y;
                CursorManager::instance().select(CursorManager::ROTATE);
            }
            return true;
        default:
            return false;
    }
}
