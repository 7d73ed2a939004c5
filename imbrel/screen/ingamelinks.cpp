#include "imbrel/screen/ingamelinks.h"

#include <atomic>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialconsole.h"
#include "imbrel/world/cameralink.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint8_t LINK_PLAYER_TYPE = 1;
constexpr int LINK_LEFT_BUTTON = 1;
constexpr int LINK_RIGHT_BUTTON = 2;

InGameLinks defaultInGameLinks;
std::atomic<InGameLinks*> installedInGameLinks{nullptr};

}  // namespace

std::string InGameLinks::playerName() const {
    return std::string(PlayerData::instance().info.name());
}

bool InGameLinks::sendChat(int kind, std::string_view target, std::string_view text) {
    if (kind < 0 || kind > 2) return false;
    const std::string name(target);
    return NetHandler::instance().sendChat(static_cast<uint8_t>(kind), name.c_str(), text);
}

bool InGameLinks::sendStalled() const {
    return Vantrel::Network::instance().sendStalled();
}

void InGameLinks::setOwnBalloon(std::string_view text, bool party, uint32_t until) {
    Actor* own = localActor(PlayerData::instance());
    if (own == nullptr) return;
    (party ? own->partyText : own->chatText) = std::string(text);
    (party ? own->partyUntil : own->chatUntil) = until;
}

bool InGameLinks::runConsoleLine(std::string_view line) {
    // The developer's consoles print what the social and item windows are handed and pass it on.
    return SocialConsole::instance().run(line, Vantrel::GView::developerOverlay()) ||
           ItemConsole::instance().run(line, Vantrel::GView::developerOverlay());
}

bool InGameLinks::runTextCommand(std::string_view line) {
    if (runConsoleLine(line)) return true;
    return TextCommand::instance().process(line);
}

void InGameLinks::applyOption(int number, int value) {
    OptionSettings::instance().setByNumber(number, value);
}

void InGameLinks::sendRevive(int16_t choice) {
    NetHandler::instance().sendRevive(choice);
}

std::optional<std::string> InGameLinks::playerActorName(int32_t id) const {
    const Actor* actor = ActorManager::instance().findActor(id, LINK_PLAYER_TYPE);
    if (actor == nullptr) return std::nullopt;
    return std::string(actor->info().name());
}

void InGameLinks::removeStateIcon(int kind) {
    if (MainWindow* screen = MainWindow::existing())
        if (DefaultMenu* menu = screen->defaultMenu()) menu->removeStateIcon(kind);
}

bool InGameLinks::leftButtonDown() const {
    return Vantrel::MouseState::instance().isButtonDown(LINK_LEFT_BUTTON);
}

bool InGameLinks::rightButtonDown() const {
    return Vantrel::MouseState::instance().isButtonDown(LINK_RIGHT_BUTTON);
}

void InGameLinks::offerCamera(Vantrel::Event* event) {
    if (event == nullptr) return;
    if (ThirdCameraManipulator* camera = currentCameraManipulator()) camera->handleMouse(*event);
}

namespace {
HelpPanel* linksHelpPanel() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->helpPanel() : nullptr;
}
}  // namespace

bool InGameLinks::helpVisible() const {
    const HelpPanel* help = linksHelpPanel();
    return help && help->isVisible();
}

void InGameLinks::openHelp(int column, const char* topicTitle) {
    HelpPanel* help = linksHelpPanel();
    if (help == nullptr) return;
    help->setOpen(true, column);
    if (topicTitle) help->showTopicByTitle(topicTitle);
}

void InGameLinks::openHelpTopic(const HelpData& topic) {
    HelpPanel* help = linksHelpPanel();
    if (help == nullptr) return;
    help->setOpen(true, HelpPanel::COLUMN_RIGHT);
    help->showTopic(topic);
}

bool InGameLinks::helpBoxBound() const {
    const HelpPanel* help = linksHelpPanel();
    const Vantrel::GUTextbox* box = Vantrel::ImeInput::instance().getTextbox();
    return help && box && box == help->searchBox();
}

namespace {
EmoticonPanel* linksEmoticonPanel() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->emoticonPanel() : nullptr;
}
}  // namespace

bool InGameLinks::emoteBoxBound() const {
    const EmoticonPanel* emotes = linksEmoticonPanel();
    const Vantrel::GUTextbox* box = Vantrel::ImeInput::instance().getTextbox();
    return emotes && box && box == emotes->editBox();
}

void InGameLinks::emoteTakeLine() {
    if (EmoticonPanel* emotes = linksEmoticonPanel()) emotes->commitEdit();
}

InGameLinks& InGameLinks::current() {
    InGameLinks* links = installedInGameLinks.load();
    return links ? *links : defaultInGameLinks;
}

void InGameLinks::install(InGameLinks* links) {
    installedInGameLinks.store(links);
}
