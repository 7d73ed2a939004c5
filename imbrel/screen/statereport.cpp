#include "imbrel/screen/statereport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/xeffect.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/gamewindows.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/survivepanel.h"
#include "imbrel/screen/tickerpanels.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/world/cameralink.h"
#include "platform/pclock.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vsysinfo.h"

namespace StateReport {

namespace {

constexpr const char* STATE_REPORT_KEY = "Software\\Quorvane\\Zerath";
constexpr const char* STATE_REPORT_VALUE = "statefile";
constexpr uint32_t STATE_REPORT_PERIOD_MS = 200;
// The probe point stands in the figure's body, not at its feet on the ground: at the middle of the
// sphere a click picks it by (its species' radius plus 1 above the feet), or this high without one.
// A fixed height stood above the wolf's back, where a click at the reported point took the ground.
constexpr float STATE_REPORT_BODY_HEIGHT = 5.0f;

float bodyHeight(const Actor& actor) {
    const CharacterDataTable::Species* species = CharacterDataTable::instance().species(actor.speciesIndex());
    return species && species->radius > 0.0f ? species->radius + 1.0f : STATE_REPORT_BODY_HEIGHT;
}
constexpr int STATE_REPORT_SHOP_CELLS = ItemActionManager::SHOP_ROWS * ItemActionManager::BAG_COLUMNS;

std::string reportNumber(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return text;
}

std::string shownText(const std::string& text, uint32_t until, uint32_t now) {
    // The overlay clears an expired balloon only when it draws; the report must not wait for that.
    return text.empty() || static_cast<int32_t>(until - now) <= 0 ? "-" : hexText(text);
}

std::string actorFields(const Actor& actor, const Vantrel::GUProjection* view, uint32_t now) {
    const Vantrel::Vec3& p = actor.getPosition();
    std::optional<OverlayPoint> screen;
    if (view) screen = projectOverlayPoint(Vantrel::Vec3(p.x, p.y + bodyHeight(actor), p.z), *view, 0);
    std::string line = std::to_string(actor.getId()) + " " + std::to_string(actor.getType()) + " " +
                       reportNumber(p.x) + " " + reportNumber(p.y) + " " + reportNumber(p.z) + " ";
    line += screen ? std::to_string(screen->x) + " " + std::to_string(screen->y) : std::string("-1 -1");
    line += " " + shownText(actor.chatText, actor.chatUntil, now) + " " +
            shownText(actor.partyText, actor.partyUntil, now) + " " + hexText(actor.info().name());
    return line;
}

std::string reportSlotLines(const char* kind, const ItemSlot* slots, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const ItemSlot& s = slots[i];
        if (s.itemId == 0) continue;
        text += std::string(kind) + " " + std::to_string(i) + " " + std::to_string(s.row) + " " +
                std::to_string(s.column) + " " + std::to_string(s.itemId) + " " + std::to_string(s.count) +
                "\n";
    }
    return text;
}

template <class Cell>
std::string reportCells(const char* kind, int count, Cell cell) {
    static const char digits[] = "0123456789abcdef";
    std::string text = std::string(kind) + " ";
    for (int i = 0; i < count; ++i) {
        const uint8_t v = cell(i);
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text + "\n";
}

std::string itemLines(const Sources& sources) {
    std::string text;
    if (const ItemActionManager* items = sources.items) {
        const PlayerData& player = items->player();
        text += "money " + std::to_string(player.bag.money) + "\n";
        text += reportSlotLines("bag", player.bag.bag, PlayerBagBlock::BAG_SLOTS);
        text += reportSlotLines("storage", player.store.storage, PlayerStoreBlock::STORAGE_SLOTS);
        for (int link = 0; link < PlayerBagBlock::QUICK_SLOTS; ++link) {
            const QuickSlotLink& l = player.bag.quickSlots[link];
            if (l.kind == 0) continue;
            text += "quickslot " + std::to_string(link) + " " + std::to_string(l.kind) + " " +
                    std::to_string(l.value) + "\n";
        }
        text +=
            reportCells("bagcells", ItemActionManager::BAG_CELLS, [&](int i) { return items->bagCell(i); });
        text += reportCells("storagecells", ItemActionManager::STORAGE_CELLS, [&](int i) {
            return items->storageCell(i / ItemActionManager::STORAGE_COLUMNS,
                                      i % ItemActionManager::STORAGE_COLUMNS);
        });
        // The shop's cells on the tab it shows (an entry + 1, 0 free), row by row as the window lays them:
        // its rows of the bag's width.
        text += reportCells("shopcells", STATE_REPORT_SHOP_CELLS, [&](int i) { return items->shopCell(i); });
        text += "items " + std::to_string(sources.pending ? 1 : 0) + " " +
                std::to_string(items->heldItem().itemId) + " " + std::to_string(items->heldItem().count) +
                "\n";
        text += "npc " + std::to_string(items->currentNpcActorId()) + " " +
                std::to_string(items->currentNpcActorId() < 0 ? 0 : items->currentNpcKind()) + "\n";
    }
    if (sources.ground) {
        sources.ground->forEach([&](int32_t id, const ItemModel& model) {
            // Then where it shows on the screen (-1 -1 behind the camera): its pick sphere's middle.
            std::optional<OverlayPoint> screen;
            if (sources.view) screen = projectOverlayPoint(model.getPosition(), *sources.view, 0);
            text += "ground " + std::to_string(id) + " " + std::to_string(model.droppedItemId) + " " +
                    std::to_string(model.ownerValues[0]) + " " + reportNumber(model.getPosition().x) + " " +
                    reportNumber(model.getPosition().z) + " " +
                    (screen ? std::to_string(screen->x) + " " + std::to_string(screen->y)
                            : std::string("-1 -1")) +
                    "\n";
        });
    }
    return text;
}

// Pools, action state and life: what a fight changes, apart from the place line's fields.
std::string vitalsLine(const Actor& actor) {
    return "vitals " + std::to_string(actor.getId()) + " " + std::to_string(actor.getType()) + " " +
           std::to_string(actor.info().outer()) + " " + std::to_string(actor.info().inner()) + " " +
           std::to_string(actor.actionState()) + " " + (actor.isDead() || actor.lifeFlag() == 0 ? "1" : "0") +
           "\n";
}

// What a player sees of the in-game screen: the help window, the windows shown, the hover name.
std::string screenLines(const MainWindow& screen) {
    const HelpPanel* help = screen.helpPanel();
    std::string text = std::string("help ") + (help && help->isVisible() ? "1" : "0") + "\nwindows";
    for (size_t w = 0; w < IN_GAME_WINDOW_COUNT; ++w) {
        const Vantrel::GUComponent* window = screen.window(static_cast<InGameWindow>(w));
        if (window && window->isVisible()) text += " " + std::to_string(w);
    }
    text += "\n";
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) {
        const Vantrel::GUComponent* window = screen.window(row.window);
        text += std::string("window ") + row.name + (window && window->isVisible() ? " 1\n" : " 0\n");
    }
    // Where each shown window covers the screen: left, top, right and bottom edges (the right and
    // bottom ones just outside). The place it is drawn at, which its transform holds: a window moved
    // without its transform still stands where it was.
    for (const InGameWindowRow& row : IN_GAME_WINDOWS) {
        const Vantrel::GUComponent* window = screen.window(row.window);
        if (!window || !window->isVisible()) continue;
        const Vantrel::GUPoint at{static_cast<int>(window->getTransform()[12]),
                                  static_cast<int>(window->getTransform()[13])};
        const Vantrel::GUPoint size = window->getSize();
        text += std::string("area ") + row.name + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
                " " + std::to_string(at.x + size.x) + " " + std::to_string(at.y + size.y) + "\n";
    }
    if (const GameWindows* game = GameWindows::current()) text += game->reportTooltipLines(screen);
    // The mark round the quick slot of a held lightness art.
    if (const LinkPanel* bar = screen.linkPanel()) {
        const Vantrel::GUComponent* marker = bar->lightnessFrame();
        text += std::string("window linkPanel_.lightnessFrame_ ") +
                (marker && marker->isVisible() ? "1\n" : "0\n");
    }
    if (const CastTimePanel* cast = screen.castTimePanel())
        text += std::string("cast ") + (cast->isCasting() ? "1 " : "0 ") + std::to_string(cast->progress()) +
                "\n";
    return text + "hover " + hexText(screen.hoverName().name) + "\n";
}

// A request to another player as the asker sees it: the timed notice while it shows (a trade
// request's waiting notice and the line that ends it live only there, never in the chat log) and the
// player the request aims at.
std::string requestLines(const MainWindow& screen) {
    std::string text;
    const ErrorPanel* notice = screen.errorPanel();
    if (notice && notice->isVisible() && notice->label())
        text += "notice " + std::to_string(notice->getCurrentId()) + " " +
                hexText(notice->label()->getText()) + "\n";
    return text + "selected " + std::to_string(SocialState::instance().selectedPlayerId()) + "\n";
}

// The target, the figure lit under the pointer and the rings on targets: what a player reads of whom
// he fights and points at.
std::string marksLines(const Sources& sources) {
    std::string text;
    if (sources.skills) {
        const IDKey glow = sources.actors ? sources.actors->lastPicked() : IDKey{};
        text += "marks " + std::to_string(sources.skills->targetId()) + " " +
                std::to_string(sources.skills->targetType()) + " " + std::to_string(glow.id) + " " +
                std::to_string(glow.type) + "\n";
    }
    if (sources.effects) {
        for (const auto& effect : sources.effects->effects()) {
            if (effect->kind != XEffect::USER || !effect->alive || !effect->effectTemplate) continue;
            const auto& user = static_cast<const UserXEffect&>(*effect);
            const uint32_t id = effect->effectTemplate->id;
            const bool marker =
                id == static_cast<uint32_t>(MainHandler::MONSTER_MARKER) ||
                id == static_cast<uint32_t>(MainHandler::SPECIES_14_MARKER) ||
                std::find(std::begin(MainHandler::PLAYER_MARKERS), std::end(MainHandler::PLAYER_MARKERS),
                          static_cast<int32_t>(id)) != std::end(MainHandler::PLAYER_MARKERS);
            if (marker)
                text += "ring " + std::to_string(user.ownerId) + " " + std::to_string(user.ownerType) + "\n";
        }
    }
    return text;
}

}  // namespace

std::string hexText(std::string_view text) {
    if (text.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string describe(const Sources& sources, uint32_t now) {
    std::string text;
    const Vantrel::GUProjection* view = sources.view;
    if (sources.own)
        text += "player " + actorFields(*sources.own, view, now) + "\n" + vitalsLine(*sources.own);
    if (sources.actors) {
        for (const auto& [key, actor] : sources.actors->keys().actors()) {
            if (actor == nullptr) continue;
            text += "actor " + actorFields(*actor, view, now) + " " +
                    (actor->isDead() || actor->lifeFlag() == 0 ? "1" : "0") + "\n" + vitalsLine(*actor);
        }
    }
    if (const ChatOutputPanel* log = sources.log) {
        text += "chatmode " + std::to_string(log->getChatMode()) + "\n";
        // Oldest first, as the log reads from top to bottom.
        for (int i = log->lineCount() - 1; i >= 0; --i) {
            const ChatLine& line = log->line(i);
            char colour[12];
            std::snprintf(colour, sizeof colour, "%08x", line.color);
            text += "line " + std::to_string(line.channel) + " " + colour + " " + hexText(line.text) + "\n";
        }
    }
    if (const AnnouncePanel* banner = sources.banner) {
        for (int i = 0; i < banner->lineCount(); ++i) text += "banner " + hexText(banner->lineText(i)) + "\n";
    }
    if (const LottoPanel* ticker = sources.ticker) {
        for (int i = 0; i < LottoPanel::ROWS; ++i) {
            const Vantrel::GULabel* label = ticker->rowLabel(i);
            if (label && !label->getText().empty()) text += "ticker " + hexText(label->getText()) + "\n";
        }
    }
    if (sources.chatInput) {
        text += "input " + hexText(sources.chatInput) + "\n";
        text += sources.chatKorean ? "korean 1\n" : "korean 0\n";
    }
    if (const SurvivePanel* revival = sources.revival)
        text += "revival " + std::string(revival->isVisible() ? "1 " : "0 ") +
                std::to_string(revival->kind()) + "\n";
    if (sources.screen) text += screenLines(*sources.screen);
    if (const ThirdCameraManipulator* camera = sources.camera)
        text += "camera " + reportNumber(camera->yaw()) + " " + reportNumber(camera->pitch()) + "\n";
    text += marksLines(sources);
    const GameWindows* game = GameWindows::current();
    if (sources.screen && game) text += game->reportWindowLines(*sources.screen);
    if (sources.screen) text += requestLines(*sources.screen);
    return text + itemLines(sources);
}

bool writeReport(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

namespace {

// The file named in the settings, written at most once a period by whichever screen is up.
class Reporter {
public:
    // Whether a report is due at `now`; the caller then writes one.
    bool due(uint32_t now) {
        if (!path_) {
            path_ = Vantrel::GView::developerOverlay() ? Vantrel::SystemInfo::instance().readRegistryString(
                                                             STATE_REPORT_KEY, STATE_REPORT_VALUE)
                                                       : std::string();
        }
        if (path_->empty() || failed_ || now - last_ < STATE_REPORT_PERIOD_MS) return false;
        last_ = now;
        return true;
    }
    void write(const std::string& text) {
        if (writeReport(*path_, "report " + std::to_string(++written_) + "\n" + text)) return;
        // One line, then no more tries: a report that cannot be written must not fill the log.
        failed_ = true;
        Tovask::logWrite("ui", Tovask::LOG_WARNING, ("state report: cannot write " + *path_).c_str(), -1);
    }

private:
    std::optional<std::string> path_;
    uint32_t last_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
};

Reporter& reporter() {
    static Reporter r;
    return r;
}

}  // namespace

void onFrame() {
    const uint32_t now = Platform::timeGetTime();
    if (!reporter().due(now)) return;
    MainWindow* screen = MainWindow::existing();
    std::optional<Vantrel::GUProjection> view;
    if (screen && screen->getView()) view = Vantrel::guiProjection(*screen->getView());
    Sources sources;
    sources.own = localActor(ActorWorld::current().playerData());
    sources.actors = &ActorManager::instance();
    if (screen) {
        sources.log = screen->chatOutputPanel();
        sources.banner = screen->announcePanel();
        sources.ticker = screen->lottoPanel();
        const Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
        const ChatPanel* chat = screen->chatPanel();
        // The stall's chat line takes the keys instead of the chat line while a stall is shown.
        const bool chatBound = chat && ime.getTextbox() == chat->inputBox();
        if (ime.isEnabled() && ime.getTextbox() && (chatBound || InGameLinks::current().stallChatBound())) {
            sources.chatInput = ime.getText();
            sources.chatKorean = ime.isKorean();
        }
        sources.revival = screen->survivePanel();
        sources.screen = screen;
    }
    sources.camera = currentCameraManipulator();
    sources.effects = &EffectManager::instance();
    sources.skills = &SkillUseLink::current();
    sources.view = view ? &*view : nullptr;
    sources.items = &ItemActionManager::instance();
    sources.ground = &GroundItemTable::instance();
    sources.pending = MessageNotifier::instance().isPending();
    reporter().write(describe(sources, now));
}

void onSelectFrame(int chosenSlot) {
    if (reporter().due(Platform::timeGetTime()))
        reporter().write("select " + std::to_string(chosenSlot) + "\n");
}

}  // namespace StateReport
