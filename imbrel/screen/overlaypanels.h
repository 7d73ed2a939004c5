#pragma once
// Three invisible full-screen panels that draw over the 3D scene at the screen places of world
// points: chat balloons, stall signs and names over characters (ActorChatPanel), the names of items
// on the ground while the backquote key is held (DropItemPanel), and an energy gauge beside the
// player in battle stance (Gage3DPanel). They take no input.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgucomponent.h"

namespace Vantrel {
class GUComponentEx;
}

// What an overlay needs of one character: where it is, whether its node shows, its name and its
// three texts. The expiry of a balloon empties the text through the pointer.
struct OverlayTalker {
    Vantrel::Vec3 position;
    bool visible = true;
    std::string_view name;
    std::string* chatText = nullptr;
    uint32_t chatUntil = 0;
    std::string* partyText = nullptr;
    uint32_t partyUntil = 0;
    std::string_view stallSign;
};

// The local player's gauge: where it stands, whether it is in battle stance and its outer energy.
struct OverlayGauge {
    Vantrel::Vec3 position;
    bool battle = false;
    int current = 0;
    int maximum = 0;
};

// The world the overlays read. The program's (WindowOverlayWorld, imbrel/windows/screenwindowlinks.h)
// takes the party members from the party window; WindowlessOverlayWorld answers without it.
class OverlayWorld {
public:
    virtual ~OverlayWorld() = default;
    // Every registered actor but the local player's.
    virtual void forEachActor(const std::function<void(OverlayTalker&)>& visit) = 0;
    virtual std::optional<OverlayTalker> ownActor() = 0;
    virtual std::optional<OverlayTalker> findPlayer(int32_t id) = 0;
    virtual std::vector<int32_t> partyMemberIds() = 0;
    virtual bool inDuel() = 0;
    // The duel's participants (no empty places).
    virtual std::vector<int32_t> duelIds() = 0;
    // (position, item id) of every ground item.
    virtual void forEachGroundItem(const std::function<void(const Vantrel::Vec3&, int32_t)>& visit) = 0;
    virtual std::optional<std::string> itemName(int32_t itemId) = 0;
    virtual std::optional<OverlayGauge> ownGauge() = 0;

    // The installed override, else the program's, else a WindowlessOverlayWorld.
    static OverlayWorld& current();
    // An override over the program's (tests, bench); null takes it back. The caller keeps ownership.
    static void install(OverlayWorld* world);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(OverlayWorld* world);
};

// The answers while the game windows are not installed: the actor registry, the player's actor and
// its record, the ground-item table and the social rules' duel (SocialState); no party window, so no
// party members.
class WindowlessOverlayWorld : public OverlayWorld {
public:
    void forEachActor(const std::function<void(OverlayTalker&)>& visit) override;
    std::optional<OverlayTalker> ownActor() override;
    std::optional<OverlayTalker> findPlayer(int32_t id) override;
    std::vector<int32_t> partyMemberIds() override;
    bool inDuel() override;
    std::vector<int32_t> duelIds() override;
    void forEachGroundItem(const std::function<void(const Vantrel::Vec3&, int32_t)>& visit) override;
    std::optional<std::string> itemName(int32_t itemId) override;
    std::optional<OverlayGauge> ownGauge() override;
};

// The name of the character under the mouse, as the in-game screen keeps it.
struct HoverName {
    Vantrel::Vec3 position;
    char name[100] = {};
};

// The screen place of a world point seen through a projection: vz below -1e-4 only (a point in the
// camera's plane or behind it has none), each coordinate clamped to the int range.
struct OverlayPoint {
    int x = 0, y = 0;
};
std::optional<OverlayPoint> projectOverlayPoint(const Vantrel::Vec3& world, const Vantrel::GUProjection& view,
                                                int wrapWidth);
// The text in lines of at most `width` bytes (one more when a two-byte character ends the line, which
// is never split): a line that reaches `width` breaks at its last space, whose place the line feed
// takes, or after the character that reached it when it has no space (or a space follows). `lines`
// gets 1 + the number of line feeds.
std::string wrapOverlayText(std::string_view text, int width, int* lines);

class OverlayPanel : public GamePanel {
public:
    static constexpr int WRAP = 20;
    static constexpr float RANGE_SQUARED = 1000000.0f;

    OverlayPanel() : GamePanel(nullptr, 0, 0, 0, 0, 0, 0, false) {}
    ~OverlayPanel() override;

    bool onEvent(Vantrel::Event*) override { return false; }
    // The projection of the main view; tests give a fixed one.
    void setProjectionSource(std::function<Vantrel::GUProjection()> source) {
        projection_ = std::move(source);
    }

protected:
    Vantrel::GUComponentEx* makeSprite(const char* textureName);
    // Takes the projection for this frame; false without a source.
    bool beginFrame();
    void drawPlainText(const Vantrel::Vec3& at, std::string_view text, uint32_t argb, int wrap);
    void drawBalloon(const Vantrel::Vec3& at, std::string_view text, uint32_t argb,
                     Vantrel::GUComponentEx* sprite);
    static float distanceSquaredXZ(const Vantrel::Vec3& a, const Vantrel::Vec3& b);

    Vantrel::GUProjection frame_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int halfWidth_ = 0, halfHeight_ = 0;

private:
    // A text as the overlay shows it: wrapped at `width` and laid out, kept while it is drawn frame
    // after frame; the text and width are all it depends on, its place only moves it.
    struct LaidText {
        std::string_view text;  // the key it is kept under
        int width = -1;         // -1: not wrapped yet
        Vantrel::FontManager::TextLayout layout;
        uint32_t frame = 0;  // the last frame that drew it
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Wraps and lays the text out again only when it is new or its width changed.
    LaidText& laidOut(std::string_view text, int width);

    std::function<Vantrel::GUProjection()> projection_;
    std::vector<Platform::GfxTexture*> textures_;
    // By text: a text drawn at two widths in one frame is simply wrapped again each time.
    std::unordered_map<std::string, LaidText, TextHash, std::equal_to<>> laid_;
    // The texts in the order the last frame drew them, and this frame's so far: a frame mostly draws
    // the texts of the last one in the same order, found there without hashing.
    std::vector<LaidText*> lastOrder_, order_;
    uint32_t frameNumber_ = 0;
};

class ActorChatPanel : public OverlayPanel {
public:
    static constexpr uint32_t COLOUR_CHAT = 0xFFFFFF00u;
    static constexpr uint32_t COLOUR_STALL = 0xFFFF0055u;
    static constexpr uint32_t COLOUR_PARTY = 0xFF00FFFFu;
    static constexpr uint32_t COLOUR_PARTY_NAME = 0xFF0000FFu;
    static constexpr uint32_t COLOUR_DUEL_NAME = 0xFFFF0000u;

    void createChildren() override;
    void draw() override;
    void setHoverName(const HoverName* hover) { hover_ = hover; }

private:
    void drawTalker(const OverlayTalker& talker);

    Vantrel::GUComponentEx* balloon_ = nullptr;
    const HoverName* hover_ = nullptr;
};

class DropItemPanel : public OverlayPanel {
public:
    static constexpr uint32_t COLOUR_NAME = 0xFFFFFF00u;

    void createChildren() override;
    void draw() override;
    void setShowNames(bool show) { showNames_ = show ? 1 : 0; }
    bool showNames() const { return showNames_ != 0; }

private:
    Vantrel::GUComponentEx* balloon_ = nullptr;
    uint8_t showNames_ = 0;
};

class Gage3DPanel : public OverlayPanel {
public:
    void createChildren() override;
    void draw() override;
    void setShowGauge(bool show) { showGauge_ = show ? 1 : 0; }
    bool showGauge() const { return showGauge_ != 0; }

private:
    Vantrel::GUComponentEx* gaugeBack_ = nullptr;
    Vantrel::GUComponentEx* gaugeFill_ = nullptr;
    uint8_t showGauge_ = 0;
};
