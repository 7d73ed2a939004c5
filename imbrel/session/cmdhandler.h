#pragma once
// The main game's last event handler: it ends the engine's loop on 10001, swallows the flinch
// command 2201 and runs the countdown that revives the dead local player at the revival point
// (10003: seconds left, kind, actor id, actor type). The countdown lives only in the queued
// commands, one a second; a screen change empties the queue and so ends it too.
#include <cstdint>

#include "vantrel/runtime/vevent.h"

class Actor;

// What the countdown reaches; the defaults are the program's registry, player, queue, senders and
// chat log.
class CmdHandlerServices {
public:
    virtual ~CmdHandlerServices() = default;
    virtual Actor* findActor(int32_t id, uint8_t type);
    virtual Actor* localActor();
    virtual void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4);
    virtual void sendRevive();
    virtual void addChatLine(const char* text);
    virtual void stopEngine();
};

class CmdHandler : public Vantrel::EventHandler {
public:
    static constexpr uint32_t EVENT_MASK = 0x17FE;
    static constexpr int COMMAND_REVIVE_COUNTDOWN = 10003;
    static constexpr int COMMAND_SPECIAL_MOVE = 2201;
    static constexpr int KIND_STAND_UP = 3;
    static constexpr uint32_t CHAT_COLOUR = 0xFFFF6600u;

    static CmdHandler& instance();
    // Null services: the program's.
    explicit CmdHandler(CmdHandlerServices* services = nullptr);

    bool handleEvent(Vantrel::Event* event) override;

private:
    bool countdown(const Vantrel::Event& event);
    CmdHandlerServices* services_;
};
