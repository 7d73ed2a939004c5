/*
 * Turns world coordinates into map tiles and pixels, and answers what the maps ask about the
 * world. The minimap functions clip a 3 x 3 group of blocks to a fixed window, while the world map
 * functions lay out whole tiles around a panned centre; both use 8 units a pixel and block numbers
 * based on 10000. MapTileCache turns the tile names into textures. MapViewSource::current() picks
 * one of three sources, and the fallback here reads the actor registry, map tables and social
 * state directly.
 */
#include "imbrel/screen/maptiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/maptables.h"
#include "platform/gfx/pgfxtypes.h"
#include "vantrel/render/vtexture.h"

namespace {

// The minimap window: 133 pixels each way, from 66 before the player's pixel to 66 after it.
constexpr int MINIMAP_BEFORE = 66, MINIMAP_AFTER = 67;
// One pixel for 8 world units, the same ratio as a 1024-unit block on a 128-pixel tile.
constexpr float MINIMAP_SCALE = 0.125f;
constexpr float MINIMAP_CENTRE = 66.5f;
constexpr float MINIMAP_SIZE = 133.0f;
// Added to the row because markers are placed relative to the panel, while tile parts are placed
// relative to the map frame.
constexpr int MINIMAP_MARK_DROP = 14;
// The world map's centre block: the shift keeps the division's operand positive over every map.
constexpr int WORLD_MAP_SHIFT = 20480, WORLD_MAP_BASE = 9980;
constexpr uint8_t MAP_PLAYER_TYPE = 1;

WindowlessMapViewSource windowlessMapViewSource;
// Two separate slots, so an override can come and go without disturbing the program's source.
// Neither owns what it points to.
std::atomic<MapViewSource*> programMapViewSource{nullptr};
std::atomic<MapViewSource*> installedMapViewSource{nullptr};

}  // namespace

// Uses floor because a plain cast would round toward zero and put both sides of the origin in one
// block: -1 gives 9999, 0 gives 10000 and 1024 gives 10001.
int mapBlockIndex(float coordinate) {
    return MAP_BLOCK_BASE + static_cast<int>(std::floor(coordinate / MAP_BLOCK_UNITS));
}

std::string mapTileName(const std::string& mapCode, int blockX, int blockZ) {
    return "data/effect/map/d" + mapCode + "x" + std::to_string(blockX) + "z" + std::to_string(blockZ) +
           ".bmp";
}

// Intersects the window with each neighbouring block in map pixels; right and bottom are
// exclusive. For x = 1000 the player's pixel is 125 and the window runs from 59 to 192. Block
// 10000 gives source column 59, width 69, placed at 1; block 10001 gives source column 0, width
// 64, placed at 70. Together they fill the 133 columns.
std::vector<MinimapTilePart> minimapTileParts(float x, float z) {
    const int px = static_cast<int>(x / 8.0f), pz = static_cast<int>(z / 8.0f);
    const int left = px - MINIMAP_BEFORE, right = px + MINIMAP_AFTER;
    const int top = pz - MINIMAP_BEFORE, bottom = pz + MINIMAP_AFTER;
    const int bx = mapBlockIndex(x), bz = mapBlockIndex(z);
    std::vector<MinimapTilePart> parts;
    // One block either way is enough, since the window reaches about 66 pixels from the player and
    // a tile is 128 wide.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const int blockLeft = (bx + i - MAP_BLOCK_BASE) * MAP_TILE_PIXELS;
            const int blockTop = (bz + j - MAP_BLOCK_BASE) * MAP_TILE_PIXELS;
            const int x0 = std::max(left, blockLeft), x1 = std::min(right, blockLeft + MAP_TILE_PIXELS);
            const int y0 = std::max(top, blockTop), y1 = std::min(bottom, blockTop + MAP_TILE_PIXELS);
            // Blocks that miss the window, or only touch its edge, would have no width or height.
            if (x0 >= x1 || y0 >= y1) continue;
            // The frame's border takes the first column, so the map starts one pixel in.
            parts.push_back(
                {bx + i, bz + j, x0 - blockLeft, y0 - blockTop, x1 - x0, y1 - y0, x0 - left + 1, y0 - top});
        }
    }
    return parts;
}

// Scales the distance from the player and adds half the window. A point 80 units to the right at
// the same z gives u = 76.5 and v = 66.5, so the mark is (76, 80) after the drop. On false, markX
// and markY are left as they were.
bool minimapMarkerAt(float playerX, float playerZ, float x, float z, int& markX, int& markY) {
    const float u = (x - playerX) * MINIMAP_SCALE + MINIMAP_CENTRE;
    const float v = (z - playerZ) * MINIMAP_SCALE + MINIMAP_CENTRE;
    // Written as a negated range test so that a NaN coordinate also counts as outside. Both edges
    // are inside.
    if (!(u >= 0.0f && u <= MINIMAP_SIZE && v >= 0.0f && v <= MINIMAP_SIZE)) return false;
    markX = static_cast<int>(u);
    markY = static_cast<int>(v) + MINIMAP_MARK_DROP;
    return true;
}

// The shift adds 20 blocks and the base takes them off again, so the numbers agree with
// mapBlockIndex. A player at 3000 without pan gives floor(23480 / 1024) = 22, block 10002. A pan
// of 128 pixels to the right subtracts 1024 units and gives 10001.
int WorldMapView::centreBlockX() const {
    const double shifted = static_cast<double>(static_cast<int>(playerX)) - 8.0 * offsetX + WORLD_MAP_SHIFT;
    return static_cast<int>(std::floor(shifted / MAP_BLOCK_UNITS)) + WORLD_MAP_BASE;
}

int WorldMapView::centreBlockZ() const {
    const double shifted = static_cast<double>(static_cast<int>(playerZ)) - 8.0 * offsetY + WORLD_MAP_SHIFT;
    return static_cast<int>(std::floor(shifted / MAP_BLOCK_UNITS)) + WORLD_MAP_BASE;
}

// The player lands on the screen's centre plus the pan; other points lie an eighth of their
// distance away from there.
float WorldMapView::screenX(float x) const {
    return (x - playerX) * MINIMAP_SCALE + static_cast<float>(screenWidth / 2 + offsetX);
}

float WorldMapView::screenY(float z) const {
    return (z - playerZ) * MINIMAP_SCALE + static_cast<float>(screenHeight / 2 + offsetY);
}

std::vector<WorldMapTile> worldMapTiles(const WorldMapView& view) {
    const int cbx = view.centreBlockX(), cbz = view.centreBlockZ();
    // Dividing by 256 gives the number of whole 128-pixel tiles in half the screen.
    const int halfColumns = view.screenWidth / 256, halfRows = view.screenHeight / 256;
    std::vector<WorldMapTile> tiles;
    // The extra tiles at both ends cover the partly visible ones, since the screen's centre can
    // fall anywhere in its block. A 1024 x 768 screen gives columns -5 to 5 and rows -4 to 4, 99
    // tiles.
    for (int i = -1 - halfColumns; i < halfColumns + 2; ++i) {
        for (int j = -1 - halfRows; j < halfRows + 2; ++j) {
            const float cornerX = static_cast<float>((cbx + i - MAP_BLOCK_BASE) * MAP_BLOCK_UNITS);
            const float cornerZ = static_cast<float>((cbz + j - MAP_BLOCK_BASE) * MAP_BLOCK_UNITS);
            tiles.push_back({cbx + i, cbz + j, static_cast<int>(view.screenX(cornerX)),
                             static_cast<int>(view.screenY(cornerZ))});
        }
    }
    return tiles;
}

Vantrel::Matrix4 mapRotationAbout(float x, float y, float pivotX, float pivotY, float angle) {
    // Row vectors: move the pivot to the origin, turn about z, move it back and onto the place.
    const float c = std::cos(angle), s = std::sin(angle);
    Vantrel::Matrix4 m(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Chosen so that the pivot ends at (x + pivotX, y + pivotY) for any angle. With place (100,
    // 50), pivot (8, 8) and a quarter turn, the translation is (116, 50) and the pivot lands on
    // (108, 58).
    const float tx = -pivotX * c + pivotY * s + pivotX + x;
    const float ty = -pivotX * s - pivotY * c + pivotY + y;
    m.setTranslation(tx, ty, 0.0f);
    return m;
}

// Height is ignored, so looking up or down does not turn the arrow. Facing -z gives 0, facing +x a
// quarter turn, and the identity rotation, facing +z, a half turn.
float mapHeadingAngle(const Vantrel::Quaternion& rotation) {
    Vantrel::Vec3 forward;
    rotation.rotate(forward, Vantrel::Vec3::UNIT_Z);
    return std::atan2(forward.x, -forward.z);
}

// Defined here because the header only declares GHTex, and destroying the map's unique_ptrs needs
// the complete type.
MapTileCache::MapTileCache() = default;
MapTileCache::~MapTileCache() = default;

// The name contains the map code, so tiles of different maps never share an entry; they also pile
// up across maps until clear. The cache keeps the GHTex, so callers should ask again for each draw
// instead of holding the pointer.
Platform::GfxTexture* MapTileCache::texture(const std::string& name) {
    auto it = tiles_.find(name);
    if (it == tiles_.end())
        it = tiles_.emplace(name, std::make_unique<Vantrel::GHTex>(name, Platform::FMT_A8R8G8B8, 0)).first;
    return it->second->getTexture();
}

// Also forgets the tiles that failed to load, so they are tried again on next use.
void MapTileCache::clear() {
    tiles_.clear();
}

// On false the three outputs are untouched.
bool WindowlessMapViewSource::player(float& x, float& z, Vantrel::Quaternion& rotation) const {
    Actor* own = localActor(PlayerData::instance());
    if (own == nullptr) return false;
    x = own->getPosition().x;
    z = own->getPosition().z;
    rotation = own->shownRotation();
    return true;
}

std::string WindowlessMapViewSource::mapCode() const {
    // The length is bounded by the buffer's size, so a code that fills it without a terminating
    // zero is still read within it.
    return std::string(currentMapCode, strnlen(currentMapCode, sizeof currentMapCode));
}

bool WindowlessMapViewSource::regionName(std::string& name) const {
    // The index is checked before it reaches the table.
    if (currentRegion >= MAP_REGIONS) return false;
    name = std::string(regionTable[currentRegion].name());
    return true;
}

std::vector<MapActor> WindowlessMapViewSource::actors() const {
    std::vector<MapActor> list;
    for (const auto& [key, actor] : ActorManager::instance().keys().actors()) {
        // Registry entries can be null. Places and types are copied out, so callers hold no actor
        // pointers.
        if (actor == nullptr) continue;
        list.push_back({actor->getPosition().x, actor->getPosition().z, actor->getType()});
    }
    return list;
}

bool WindowlessMapViewSource::inDuel() const {
    return ScreenServices::current().isInDuel();
}

std::array<int32_t, MapViewSource::GROUP_SIZE> WindowlessMapViewSource::partyMembers() const {
    // Value-initialised, so every id is 0 and the minimap draws no party dots.
    return {};
}

std::array<int32_t, MapViewSource::GROUP_SIZE> WindowlessMapViewSource::duelMembers() const {
    // Stops the build if the two group sizes ever differ.
    static_assert(GROUP_SIZE == SocialState::MEMBERS);
    return SocialState::instance().duelParticipants();
}

bool WindowlessMapViewSource::playerActor(int32_t id, float& x, float& z) const {
    // The lookup asks for the player type along with the id, so the id alone does not decide the
    // match.
    const Actor* actor = ActorManager::instance().findActor(id, MAP_PLAYER_TYPE);
    if (actor == nullptr) return false;
    x = actor->getPosition().x;
    z = actor->getPosition().z;
    return true;
}

// Cannot fail: with both slots empty it returns the static fallback. The panels ask on each draw,
// so a newly installed source takes effect with the next one.
MapViewSource& MapViewSource::current() {
    if (MapViewSource* s = installedMapViewSource.load()) return *s;
    MapViewSource* program = programMapViewSource.load();
    return program ? *program : windowlessMapViewSource;
}

// Stores just the pointer, so the source must outlive its installation; pass null before
// destroying it.
void MapViewSource::install(MapViewSource* source) {
    installedMapViewSource.store(source);
}

// Has no visible effect while an override is installed, because current looks at that slot first.
void MapViewSource::installProgram(MapViewSource* source) {
    programMapViewSource.store(source);
}
