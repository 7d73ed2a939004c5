#pragma once
// The client's network and network handler inside a test process: short connect and greeting
// budgets so a refused or silent peer fails fast, the handler on the event manager as the login
// screen has it, and everything put back afterwards so the next test starts from a closed network.
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/runtime/vapplication.h"

inline void openTestClientNetwork(SessionControl* control) {
    Vantrel::NetSettings::instance().reset();
    Vantrel::NetSettings::instance().connectBudgetMs = 3000;
    Vantrel::NetSettings::instance().greetingTimeoutMs = 1000;
    Vantrel::Network::instance().close();
    Vantrel::Application::instance().drainEvents();
    NetHandler& net = NetHandler::instance();
    net.setPacketSink(nullptr);
    net.setSessionControl(control);
    net.clearCharacters();
    Vantrel::Application::instance().eventManager().add(&net);
    GameState::instance().reset();
    GameState::instance().setState(STATE_LOAD);  // the login screen runs
}

inline void closeTestClientNetwork() {
    Vantrel::Network::instance().close();
    Vantrel::Application::instance().drainEvents();
    NetHandler& net = NetHandler::instance();
    Vantrel::Application::instance().eventManager().remove(&net);
    net.setSessionControl(nullptr);
    net.setLoginWindow(nullptr);
    Vantrel::Network::setKeepAliveMs(nullptr, NetHandler::KEEP_ALIVE_SECONDS * 1000);
    Vantrel::NetSettings::instance().reset();
    GameState::instance().reset();
}
