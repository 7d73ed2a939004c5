#pragma once
// What the minimap and the world map share: the block pictures ("data/effect/map/d%sx%dz%d.bmp", one
// 128 x 128 picture per terrain block of 1024 x 1024 units, 8 units a pixel), a cache of their
// textures by file name, the geometry that cuts them into the minimap's window and lays them out on
// the world map, and what both ask of the world (the player's place and heading, the actors around,
// the party and duel members, the region). The program installs its source; tests install theirs.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxTexture;
}
namespace Vantrel {
class GHTex;
}

constexpr int MAP_BLOCK_UNITS = 1024;
constexpr int MAP_TILE_PIXELS = 128;
constexpr int MAP_BLOCK_BASE = 10000;
constexpr int MAP_FALLBACK_UI_TEXTURE = 40;

// The block index of a world coordinate: 10000 + floor(coordinate / 1024).
int mapBlockIndex(float coordinate);
// "data/effect/map/d<code>x<bx>z<bz>.bmp".
std::string mapTileName(const std::string& mapCode, int blockX, int blockZ);

// One visible part of a block's tile in the minimap: the block, the source rectangle inside the tile
// and where it lands inside the map frame.
struct MinimapTilePart {
    int blockX, blockZ;
    int sourceX, sourceY, width, height;
    int x, y;
    bool operator==(const MinimapTilePart&) const = default;
};
// The parts of the 3 x 3 blocks around the player at (x, z) that fall inside the minimap's 133 x 133
// pixel window, blocks in x order then z order.
std::vector<MinimapTilePart> minimapTileParts(float x, float z);
// Where a point at (x, z) is marked on the minimap centred on (playerX, playerZ), relative to the
// panel; false when it lies outside the map.
bool minimapMarkerAt(float playerX, float playerZ, float x, float z, int& markX, int& markY);

// The world map centred on the player at (x, z) and panned by (offsetX, offsetY) screen pixels.
struct WorldMapView {
    float playerX = 0, playerZ = 0;
    int offsetX = 0, offsetY = 0;
    int screenWidth = 1024, screenHeight = 768;

    // The block under the screen's centre.
    int centreBlockX() const;
    int centreBlockZ() const;
    // A world point on the screen.
    float screenX(float x) const;
    float screenY(float z) const;
};
// One tile of the world map: its block and the screen place of its top-left corner.
struct WorldMapTile {
    int blockX, blockZ;
    int x, y;
};
// Every tile the world map draws, columns -1 - W / 256 up to W / 256 + 1 around the centre block,
// rows likewise with H.
std::vector<WorldMapTile> worldMapTiles(const WorldMapView& view);

// The sprite transform of a picture at (x, y) turned by `angle` about its own point (pivotX, pivotY).
Vantrel::Matrix4 mapRotationAbout(float x, float y, float pivotX, float pivotY, float angle);
// The heading angle of the arrows: atan2(fx, -fz) of the rotation applied to (0, 0, 1).
float mapHeadingAngle(const Vantrel::Quaternion& rotation);

// The tile textures by file name, each made once on first use and kept until the cache goes. A tile
// that cannot be loaded keeps its entry (it is not read again) and answers null.
class MapTileCache {
public:
    MapTileCache();
    ~MapTileCache();
    MapTileCache(const MapTileCache&) = delete;
    MapTileCache& operator=(const MapTileCache&) = delete;

    Platform::GfxTexture* texture(const std::string& name);
    size_t size() const { return tiles_.size(); }
    void clear();

private:
    std::map<std::string, std::unique_ptr<Vantrel::GHTex>> tiles_;
};

// A character marker: its place and the actor type (1 player, 2 monster, 3 NPC).
struct MapActor {
    float x, z;
    uint8_t type;
};

// What the minimap and the world map read of the world. The program's (WindowMapViewSource,
// imbrel/windows/screenwindowlinks.h) takes the party members from the party window;
// WindowlessMapViewSource answers without it.
class MapViewSource {
public:
    static constexpr int GROUP_SIZE = 8;
    virtual ~MapViewSource() = default;

    // The local player's place and rotation; false without an actor.
    virtual bool player(float& x, float& z, Vantrel::Quaternion& rotation) const = 0;
    virtual std::string mapCode() const = 0;
    // The current region's name; false when the index is 32 or more.
    virtual bool regionName(std::string& name) const = 0;
    // Every actor of the registry (the local player is not among them).
    virtual std::vector<MapActor> actors() const = 0;
    // The party window's member ids in its list order, 0 for an empty place.
    virtual std::array<int32_t, GROUP_SIZE> partyMembers() const = 0;
    virtual bool inDuel() const = 0;
    // The duel's participant ids, 0 for an empty place (SocialState's).
    virtual std::array<int32_t, GROUP_SIZE> duelMembers() const = 0;
    // The place of the player actor `id`; false when the registry does not know it.
    virtual bool playerActor(int32_t id, float& x, float& z) const = 0;

    // The installed override, else the program's, else a WindowlessMapViewSource.
    static MapViewSource& current();
    // An override over the program's (tests); null takes it back. The caller keeps ownership.
    static void install(MapViewSource* source);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(MapViewSource* source);
};

// The answers while the game windows are not installed: the local player, the map code and region,
// the actor registry, the duel of the social rules; no party window, so every party place is empty.
class WindowlessMapViewSource : public MapViewSource {
public:
    bool player(float& x, float& z, Vantrel::Quaternion& rotation) const override;
    std::string mapCode() const override;
    bool regionName(std::string& name) const override;
    std::vector<MapActor> actors() const override;
    std::array<int32_t, GROUP_SIZE> partyMembers() const override;
    bool inDuel() const override;
    std::array<int32_t, GROUP_SIZE> duelMembers() const override;
    bool playerActor(int32_t id, float& x, float& z) const override;
};
