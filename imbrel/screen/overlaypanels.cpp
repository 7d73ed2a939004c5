/*
 * Draws chat balloons, stall signs, names, ground item labels and the player's gauge over the 3D
 * scene. Each panel takes its data from OverlayWorld::current(), projects world points to the
 * screen and draws there. beginFrame must succeed before anything else in a draw, because it
 * fetches the projection and prepares the text cache that laidOut uses. Wrapped texts are kept
 * between frames, so a line that stays on screen is not wrapped again. Drawing the chat also has a
 * side effect: it empties the actors' own texts once their time has passed.
 */
#include "imbrel/screen/overlaypanels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/item.h"
#include "imbrel/session/socialstate.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::Vec3;

namespace {

// Nearer to the camera's plane than this the projection has no useful value (and -1 / vz would
// overflow the int conversion).
constexpr float OVERLAY_PLANE_EPSILON = 1e-4f;
constexpr uint32_t OVERLAY_BALLOON_COLOUR = 0x80000000u;
constexpr uint32_t OVERLAY_FILL_COLOUR = 0x88FFFFFFu;
constexpr uint8_t OVERLAY_PLAYER_TYPE = 1;
constexpr float OVERLAY_GAUGE_SCALE_X = 1.1666666f;
constexpr float OVERLAY_GAUGE_SCALE_Y = 20.0f / 3.0f + 0.75f;

int overlayClampToInt(double v) {
    // Only NaN is unequal to itself. It has to be caught here, because clamp would let it through
    // and converting it to int is undefined.
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Converting a double outside the int range is undefined too, so 3e10 becomes 2147483647
    // instead.
    return static_cast<int>(std::clamp(std::trunc(v), lo, hi));
}

// The chat and party texts are passed as pointers into the actor, so clearing them through the
// talker clears the actor's own line. A talker must therefore not outlive its actor.
OverlayTalker talkerOf(Actor& actor) {
    OverlayTalker t;
    t.position = actor.position();
    t.visible = !actor.invisible();
    t.name = actor.info().name();
    t.chatText = &actor.chatText;
    t.chatUntil = actor.chatUntil;
    t.partyText = &actor.partyText;
    t.partyUntil = actor.partyUntil;
    t.stallSign = actor.stallSign;
    return t;
}

Vec3 overlayAbove(const Vec3& at, float height) {
    return Vec3(at.x, at.y + height, at.z);
}

bool overlayExpired(uint32_t now, uint32_t until) {
    // The signed difference survives the wrap of the 32-bit millisecond clock: until 0xFFFFFFF0
    // and now 0x10 differ by 32, so the text has expired, though now is the smaller number. At the
    // exact moment it still counts as live. This holds for gaps below 2^31 ms, about 24 days.
    return static_cast<int32_t>(now - until) > 0;
}

WindowlessOverlayWorld windowlessOverlayWorld;
std::atomic<OverlayWorld*> programOverlayWorld{nullptr};
std::atomic<OverlayWorld*> installedOverlayWorld{nullptr};

}  // namespace

// ---- OverlayWorld

void WindowlessOverlayWorld::forEachActor(const std::function<void(OverlayTalker&)>& visit) {
    for (const auto& entry : ActorManager::instance().keys().actors()) {
        if (entry.second == nullptr) continue;
        OverlayTalker t = talkerOf(*entry.second);
        visit(t);
    }
}

std::optional<OverlayTalker> WindowlessOverlayWorld::ownActor() {
    Actor* own = localActor(PlayerData::instance());
    if (own == nullptr) return std::nullopt;
    return talkerOf(*own);
}

std::optional<OverlayTalker> WindowlessOverlayWorld::findPlayer(int32_t id) {
    Actor* actor = ActorManager::instance().findActor(id, OVERLAY_PLAYER_TYPE);
    if (actor == nullptr) return std::nullopt;
    return talkerOf(*actor);
}

bool WindowlessOverlayWorld::inDuel() {
    return SocialState::instance().isInDuel();
}

std::vector<int32_t> WindowlessOverlayWorld::duelIds() {
    std::vector<int32_t> ids;
    // Ids of 0 are left out, so the caller looks up only real participants.
    for (int32_t id : SocialState::instance().duelParticipants())
        if (id != 0) ids.push_back(id);
    return ids;
}

void WindowlessOverlayWorld::forEachGroundItem(const std::function<void(const Vec3&, int32_t)>& visit) {
    GroundItemTable::instance().forEach(
        [&visit](int32_t, const ItemModel& model) { visit(model.getPosition(), model.getItemId()); });
}

std::optional<std::string> WindowlessOverlayWorld::itemName(int32_t itemId) {
    const ItemData* item = findItem(itemId);
    if (item == nullptr) return std::nullopt;
    // Copied into a string of its own, so the result does not depend on the item table's storage.
    return std::string(item->name());
}

std::vector<int32_t> WindowlessOverlayWorld::partyMemberIds() {
    // With this world the party loop of ActorChatPanel::draw has nothing to go through.
    return {};
}

std::optional<OverlayGauge> WindowlessOverlayWorld::ownGauge() {
    PlayerData& data = PlayerData::instance();
    Actor* own = localActor(data);
    if (own == nullptr) return std::nullopt;
    return OverlayGauge{own->position(), own->info().battleMode() != 0, own->info().outer(), maxOuter(data)};
}

OverlayWorld& OverlayWorld::current() {
    // An installed world wins over the program's, and the windowless one is the last resort, so
    // callers always get a usable reference. Installing null uncovers the next in line.
    if (OverlayWorld* w = installedOverlayWorld.load()) return *w;
    OverlayWorld* program = programOverlayWorld.load();
    return program ? *program : windowlessOverlayWorld;
}

void OverlayWorld::install(OverlayWorld* world) {
    installedOverlayWorld.store(world);
}

void OverlayWorld::installProgram(OverlayWorld* world) {
    programOverlayWorld.store(world);
}

// ---- projection and wrapping

std::optional<OverlayPoint> projectOverlayPoint(const Vec3& world, const Vantrel::GUProjection& view,
                                                int wrapWidth) {
    Vec3 v;
    Vantrel::transformPoint(world, view.view, v);
    // The camera looks along negative z, so this drops points behind it or almost in its plane.
    // Written as a negation, the test drops NaN as well.
    if (!(v.z < -OVERLAY_PLANE_EPSILON)) return std::nullopt;
    // The perspective divide: for an 800 wide screen and a view from -1 to 1, a point at x 2, z -4
    // has f 0.25 and scale 400, which gives 400 + 200 = 600. A wrap width of 10 then moves the
    // text 30 pixels left. Screen y grows downwards, hence the minus below.
    const double f = -1.0 / v.z;
    const double scaleX = view.screenWidth / static_cast<double>(view.right - view.left);
    const double scaleY = view.screenHeight / static_cast<double>(view.top - view.bottom);
    const double x = view.screenWidth / 2 + f * v.x * scaleX - 3.0 * wrapWidth;
    const double y = view.screenHeight / 2 - f * v.y * scaleY;
    return OverlayPoint{overlayClampToInt(x), overlayClampToInt(y)};
}

// Counts bytes, not letters: a two-byte character adds 2 and is never split. With width 5, "ab
// cdef" reaches 5 at "d", the space becomes the break and the result is "ab\ncdef" with 2 lines.
// Text that ends exactly at the width still gets a closing feed, which is counted as a line.
std::string wrapOverlayText(std::string_view text, int width, int* lines) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    int count = 0, feeds = 0;
    // The last space of the current line (an index into `out`), where a break keeps words whole.
    size_t lastSpace = std::string::npos;
    bool lineBroken = false;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Platform::cp949CharLength(text, i);
        const bool space = n == 1 && text[i] == ' ';
        // The space a break stands in for does not start the next line.
        if (space && lineBroken && count == 0) {
            ++i;
            continue;
        }
        lineBroken = false;
        // A space at the very start of a line is not remembered, since breaking there would leave
        // an empty line.
        if (space && count > 0) lastSpace = out.size();
        out.append(text.substr(i, n));
        i += n;
        count += static_cast<int>(n);
        if (count < width) continue;
        // Three cases at a full line: a space that filled it turns into the break; a word running
        // on moves down whole if the line has an earlier space; otherwise the break goes right
        // here, either because the word ends exactly or because there is nowhere better.
        const bool nextIsSpace = i < text.size() && text[i] == ' ';
        if (space) {
            out.back() = '\n';
            count = 0;
        } else if (!nextIsSpace && lastSpace != std::string::npos) {
            // Move the part of the word already written down to the next line.
            out[lastSpace] = '\n';
            // The moved part already counts towards the new line. It contains no space, so
            // forgetting lastSpace below loses no break point.
            count = static_cast<int>(out.size() - lastSpace - 1);
        } else {
            out.push_back('\n');
            count = 0;
        }
        ++feeds;
        lastSpace = std::string::npos;
        lineBroken = true;
    }
    if (lines) *lines = 1 + feeds;
    return out;
}

// ---- OverlayPanel

OverlayPanel::~OverlayPanel() {
    // Releases one reference for each successful load in makeSprite.
    for (Platform::GfxTexture* t : textures_) Vantrel::guiReleaseTexture(t);
}

// A texture that fails to load still yields a sprite, only without a texture, so the result is
// never null. Only loaded textures are recorded for release.
Vantrel::GUComponentEx* OverlayPanel::makeSprite(const char* textureName) {
    const uint32_t format = Vantrel::GDevice::instance().getCompressedAlphaTextureFormat();
    Platform::GfxTexture* texture = Vantrel::guiLoadTexture(textureName, format);
    if (texture) textures_.push_back(texture);
    auto* sprite = new Vantrel::GUComponentEx(texture, 0, 0, 16, 16, 0, 0, 1.0f, 1.0f, 0xFFFFFFFFu);
    addChild(sprite);
    return sprite;
}

bool OverlayPanel::beginFrame() {
    if (!projection_) return false;
    // The last frame's sequence of texts becomes the guess for this one; laidOut compares against
    // it position by position.
    lastOrder_.swap(order_);
    order_.clear();
    // The texts the last frame did not draw (expired or replaced lines, characters gone) are let go
    // once they are about as many as the texts it drew: the cache stays within twice a frame's texts
    // without a walk over all of them every frame. What the last frame drew stays.
    if (laid_.size() > 2 * lastOrder_.size() + 16)
        std::erase_if(laid_, [this](const auto& entry) { return entry.second.frame != frameNumber_; });
    // Must come after the erase: until here frameNumber_ is still the last frame's, so the entries
    // that lastOrder_ points to are just the ones kept. Raising it earlier would erase them and
    // leave dangling pointers.
    ++frameNumber_;
    frame_ = projection_();
    // The same scales as in projectOverlayPoint, kept for the gauge, which does its own
    // projection.
    scaleX_ = frame_.screenWidth / (frame_.right - frame_.left);
    scaleY_ = frame_.screenHeight / (frame_.top - frame_.bottom);
    halfWidth_ = frame_.screenWidth / 2;
    halfHeight_ = frame_.screenHeight / 2;
    return true;
}

// Height is ignored, and the result stays squared to match RANGE_SQUARED without a root.
float OverlayPanel::distanceSquaredXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The nth text of a frame is usually the nth of the frame before, so that entry is tried first and
// the map is searched only on a mismatch. Pointers to entries are kept across insertions, so laid_
// must be a container that does not move its elements.
OverlayPanel::LaidText& OverlayPanel::laidOut(std::string_view text, int width) {
    const size_t at = order_.size();
    LaidText* found = at < lastOrder_.size() ? lastOrder_[at] : nullptr;
    if (found == nullptr || found->text != text) {
        auto it = laid_.find(text);
        if (it == laid_.end()) {
            it = laid_.emplace(std::string(text), LaidText{}).first;
            // Taken from the map's own key, not from the caller's view, which may be gone by the
            // next frame.
            it->second.text = it->first;
        }
        found = &it->second;
    }
    order_.push_back(found);
    LaidText& laid = *found;
    // One entry holds one width. The same text asked for at another width is wrapped again in
    // place, so a returned layout should be drawn before the next call.
    if (laid.width != width) {
        int lines = 1;
        std::string wrapped = wrapOverlayText(text, width, &lines);
        laid.width = width;
        laid.layout.set(std::move(wrapped), Vantrel::FontManager::NORMAL, Vantrel::FontManager::LINE_HEIGHT,
                        lines);
    }
    // Marks the entry as used, which protects it from the erase in the next beginFrame.
    laid.frame = frameNumber_;
    return laid;
}

void OverlayPanel::drawPlainText(const Vec3& at, std::string_view text, uint32_t argb, int wrap) {
    const std::optional<OverlayPoint> p = projectOverlayPoint(at, frame_, wrap);
    // Returns before laidOut, so points behind the camera cost no wrapping and take no place in
    // the frame's order.
    if (!p) return;
    Vantrel::FontManager::instance().drawText(p->x, p->y, laidOut(text, wrap).layout, argb);
}

void OverlayPanel::drawBalloon(const Vec3& at, std::string_view text, uint32_t argb,
                               Vantrel::GUComponentEx* sprite) {
    const std::optional<OverlayPoint> p = projectOverlayPoint(at, frame_, WRAP);
    if (!p) return;
    LaidText& laid = laidOut(text, WRAP);
    if (sprite) {
        // One sprite serves every balloon of the panel, so position, scale and colour are all set
        // anew each time. The height follows the line count: 3 lines give a scale of 2.75. It is
        // drawn before the text so that the text lies on top.
        sprite->setRect(p->x - 4, p->y - 4, 16, 16);
        sprite->setScale(0.375f * WRAP + 0.75f, 0.75f * laid.layout.lineCount() + 0.5f);
        sprite->setColor(OVERLAY_BALLOON_COLOUR);
        sprite->updateTransform();
        sprite->draw();
    }
    Vantrel::FontManager::instance().drawText(p->x, p->y, laid.layout, argb);
}

// ---- ActorChatPanel

void ActorChatPanel::createChildren() {
    balloon_ = makeSprite("data/effect/tex/chat.tga");
}

// Chat and stall sign are independent and may both show, the sign one unit higher. The sign has no
// expiry here.
void ActorChatPanel::drawTalker(const OverlayTalker& talker) {
    if (talker.chatText && !talker.chatText->empty())
        drawBalloon(overlayAbove(talker.position, 10.0f), *talker.chatText, COLOUR_CHAT, balloon_);
    if (!talker.stallSign.empty())
        drawBalloon(overlayAbove(talker.position, 11.0f), talker.stallSign, COLOUR_STALL, balloon_);
}

void ActorChatPanel::draw() {
    if (!isVisible() || !beginFrame()) return;
    OverlayWorld& world = OverlayWorld::current();
    const uint32_t now = Platform::timeGetTime();
    if (hover_ && hover_->name[0] != '\0') {
        // Bounded by the array, so a name that fills it without a NUL is not read past its end.
        const std::string_view name(hover_->name, strnlen(hover_->name, sizeof hover_->name));
        // One more than the byte length, so the wrap count never reaches the width and the name
        // stays on one line.
        drawPlainText(overlayAbove(hover_->position, 8.0f), name, 0xFFFFFFFFu,
                      static_cast<int>(name.size()) + 1);
    }
    std::optional<OverlayTalker> own = world.ownActor();
    // Without a player's actor the ranges are measured from the world's origin.
    const Vec3 centre = own ? own->position : Vec3(0.0f, 0.0f, 0.0f);
    world.forEachActor([&](OverlayTalker& t) {
        // The text goes before the range test, so an expired balloon is gone when its actor comes back.
        if (t.chatText && overlayExpired(now, t.chatUntil)) t.chatText->clear();
        if (distanceSquaredXZ(t.position, centre) <= RANGE_SQUARED && t.visible) drawTalker(t);
    });
    // The player's own lines skip the range and visibility tests, so an invisible player still
    // sees them.
    if (own) {
        if (own->chatText && overlayExpired(now, own->chatUntil)) own->chatText->clear();
        drawTalker(*own);
    }
    for (int32_t id : world.partyMemberIds()) {
        if (id == 0) continue;
        std::optional<OverlayTalker> member = world.findPlayer(id);
        if (!member) continue;
        if (member->partyText && overlayExpired(now, member->partyUntil)) member->partyText->clear();
        if (member->partyText && !member->partyText->empty()) {
            // Only the part after the first colon goes into the balloon: "Name:hello" shows
            // "hello". A party text without a colon gets no balloon, but the name below is still
            // drawn.
            const size_t colon = member->partyText->find(':');
            if (colon != std::string::npos)
                drawBalloon(overlayAbove(member->position, 12.0f),
                            std::string_view(*member->partyText).substr(colon + 1), COLOUR_PARTY, balloon_);
        }
        if (!member->name.empty())
            drawPlainText(overlayAbove(member->position, 8.0f), member->name, COLOUR_PARTY_NAME, WRAP);
    }
    if (world.inDuel()) {
        for (int32_t id : world.duelIds()) {
            std::optional<OverlayTalker> rival = world.findPlayer(id);
            if (rival && !rival->name.empty())
                drawPlainText(overlayAbove(rival->position, 8.0f), rival->name, COLOUR_DUEL_NAME, WRAP);
        }
    }
}

// ---- DropItemPanel

void DropItemPanel::createChildren() {
    balloon_ = makeSprite("data/effect/tex/chat.tga");
}

void DropItemPanel::draw() {
    if (!isVisible() || !showNames_ || !beginFrame()) return;
    OverlayWorld& world = OverlayWorld::current();
    std::optional<OverlayTalker> own = world.ownActor();
    const Vec3 centre = own ? own->position : Vec3(0.0f, 0.0f, 0.0f);
    world.forEachGroundItem([&](const Vec3& at, int32_t itemId) {
        // The range test comes before the name lookup, so distant items cost no lookup or string
        // copy.
        if (itemId == 0 || distanceSquaredXZ(at, centre) > RANGE_SQUARED) return;
        const std::optional<std::string> name = world.itemName(itemId);
        if (name) drawBalloon(overlayAbove(at, 2.0f), *name, COLOUR_NAME, balloon_);
    });
}

// ---- Gage3DPanel

void Gage3DPanel::createChildren() {
    gaugeBack_ = makeSprite("data/effect/tex/chat.tga");
    gaugeFill_ = makeSprite("data/ui/gage.dds");
}

void Gage3DPanel::draw() {
    if (!isVisible() || !showGauge_ || !beginFrame()) return;
    const std::optional<OverlayGauge> gauge = OverlayWorld::current().ownGauge();
    // The gauge shows only in battle mode and only when the player has an actor.
    if (!gauge || !gauge->battle) return;
    Vec3 v;
    Vantrel::transformPoint(Vec3(gauge->position.x + 5.0f, gauge->position.y + 5.0f, gauge->position.z),
                            frame_.view, v);
    // The same test as in projectOverlayPoint, needed before the division by v.z.
    if (!(v.z < -OVERLAY_PLANE_EPSILON)) return;
    const double f = -1.0 / v.z;
    const int x0 = overlayClampToInt(halfWidth_ - f * v.x * scaleX_ - 4.0);
    // Depends only on the screen height, so the gauge keeps its height on screen wherever the
    // projected point lies.
    const int y0 = halfHeight_ - 2 * WRAP - 4;
    // A maximum of 0 (a record not yet filled) reads as 1, and the fill never leaves the gauge.
    const int maximum = gauge->maximum > 0 ? gauge->maximum : 1;
    // clamp needs its lower bound not to exceed the upper one, which the line above ensures by
    // making the maximum at least 1.
    const int current = std::clamp(gauge->current, 0, maximum);
    // Whole steps from 0 to 12, rounded down: 350 of 1000 gives 4, and 50 of 1000 gives 0. The
    // 64-bit factor keeps the product from overflowing with large values.
    const int fill = static_cast<int>(12LL * current / maximum);
    // The order matters: the background is drawn first and the fill over it.
    for (Vantrel::GUComponentEx* sprite : {gaugeBack_, gaugeFill_}) {
        if (sprite == nullptr) continue;
        if (sprite == gaugeBack_) {
            sprite->setRect(x0, y0, 12, 12);
            sprite->setColor(OVERLAY_BALLOON_COLOUR);
        } else {
            // Starts lower as it gets shorter, so the fill rises from the bottom: a fill of 4
            // begins at y0 + 8, before scaling.
            sprite->setRect(x0, y0 + 12 - fill, 12, fill);
            sprite->setColor(OVERLAY_FILL_COLOUR);
        }
        sprite->setScale(OVERLAY_GAUGE_SCALE_X, OVERLAY_GAUGE_SCALE_Y);
        sprite->updateTransform();
        sprite->draw();
    }
}
