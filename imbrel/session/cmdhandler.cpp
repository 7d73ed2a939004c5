/*
 * Handles the engine commands that reach the main game last, and runs the revive countdown as a
 * chain of delayed commands: each step does its work and queues the next with one second less. No
 * counter is kept in the handler, so the actor is looked up afresh by id and type at every step.
 * All effects on the outside go through CmdHandlerServices, which can be replaced.
 */
#include "imbrel/session/cmdhandler.h"

#include <cstdio>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "vantrel/runtime/vengine.h"

namespace {

constexpr int COUNTDOWN_CHAT_CHANNEL = 9;
constexpr uint32_t COUNTDOWN_STEP_MS = 1000;
const char* const COUNTDOWN_SECONDS =
    "\xB0\xAD\xC1\xA6\xBC\xD2\xC8\xAF\xBA\xCE\xC8\xB0\xB1\xEE\xC1\xF6 %d\xC3\xCA "
    "\xB3\xB2\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.";
const char* const COUNTDOWN_MINUTES =
    "\xB0\xAD\xC1\xA6\xBC\xD2\xC8\xAF\xBA\xCE\xC8\xB0\xB1\xEE\xC1\xF6 %d\xBA\xD0 "
    "\xB3\xB2\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.";

CmdHandlerServices programCmdServices;

}  // namespace

Actor* CmdHandlerServices::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

Actor* CmdHandlerServices::localActor() {
    // The leading :: reaches the free function; the member of the same name would otherwise hide
    // it.
    return ::localActor(ActorWorld::current().playerData());
}

void CmdHandlerServices::queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command, a1, a2, a3, a4);
}

void CmdHandlerServices::sendRevive() {
    NetHandler::instance().sendRevive(0);
}

void CmdHandlerServices::addChatLine(const char* text) {
    if (ChatLogLink* chat = hudLinks().chat)
        chat->addLine(text, COUNTDOWN_CHAT_CHANNEL, CmdHandler::CHAT_COLOUR);
}

void CmdHandlerServices::stopEngine() {
    Vantrel::Engine::instance().stop();
}

CmdHandler& CmdHandler::instance() {
    static CmdHandler handler;
    return handler;
}

// The services are kept as a bare pointer, so a caller's object must outlive the handler.
CmdHandler::CmdHandler(CmdHandlerServices* services)
    : Vantrel::EventHandler("Cmdhander", 1000, EVENT_MASK),
      services_(services ? services : &programCmdServices) {}

bool CmdHandler::handleEvent(Vantrel::Event* event) {
    if (!event || event->type != Vantrel::EVENT_COMMAND) return false;
    switch (event->args[0]) {
        case COMMAND_SPECIAL_MOVE:
            // Returning true is what swallows the command here; false leaves it unclaimed.
            return true;
        case Vantrel::CMD_END_SCREEN:
            services_->stopEngine();
            return false;
        case COMMAND_REVIVE_COUNTDOWN:
            return countdown(*event);
        default:
            return false;
    }
}

// The arguments are seconds left, kind, actor id and actor type, in the order queueCommand passes
// them on.
bool CmdHandler::countdown(const Vantrel::Event& event) {
    const int seconds = static_cast<int>(event.args[1]);
    const int kind = static_cast<int>(event.args[2]);
    const int32_t id = static_cast<int32_t>(event.args[3]);
    const uint8_t type = static_cast<uint8_t>(event.args[4]);
    Actor* actor = services_->findActor(id, type);
    // The actor may have left since the command was queued; the chain then ends, as nothing queues
    // another step.
    if (!actor) return true;
    if (kind == KIND_STAND_UP) {
        // The death left the life flag at 0: without it the idle below would show the body dead again.
        actor->setLifeFlag(1);
        actor->setActionState(Actor::STATE_IDLE);
        actor->resetAction();
        actor->playIdle();
        return true;
    }
    // Deaths of other players may queue this command too, but only the local player counts down
    // and asks for the revival.
    if (actor != services_->localActor()) return true;
    // A player revived in the meantime (even in the last second) sends nothing.
    if (!actor->isDead()) return true;
    const int left = seconds - 1;
    // With 1 second left this gives 0: the revival is requested at once and no further step is
    // queued. Zero or negative seconds do the same.
    if (left <= 0) {
        services_->sendRevive();
        return false;
    }
    // Queued with the reduced number, so the next step starts from it. Kind, id and type pass
    // through unchanged.
    services_->queueCommand(COUNTDOWN_STEP_MS, COMMAND_REVIVE_COUNTDOWN, left, kind, id, type);
    char line[128];
    // Below a minute every second is announced, above it only whole minutes: 120 left says 2
    // minutes, 119 says nothing, 59 says 59 seconds.
    if (left < 60) {
        std::snprintf(line, sizeof line, COUNTDOWN_SECONDS, left);
        services_->addChatLine(line);
    } else if (left % 60 == 0) {
        std::snprintf(line, sizeof line, COUNTDOWN_MINUTES, left / 60);
        services_->addChatLine(line);
    }
    return false;
}
