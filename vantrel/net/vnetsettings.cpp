/*
 * Holds the process's one set of connection settings, built at the first instance() call; reset()
 * restores the defaults one field at a time.
 */
#include "vantrel/net/vnetsettings.h"

namespace Vantrel {

NetSettings& NetSettings::instance() {
    static NetSettings settings;
    return settings;
}

void NetSettings::reset() {
    keyAddend = DEFAULT_KEY_ADDEND;
    scrambleSelector = DEFAULT_SCRAMBLE_SELECTOR;
    greetingTimeoutMs = DEFAULT_GREETING_TIMEOUT_MS;
    connectBudgetMs = DEFAULT_CONNECT_BUDGET_MS;
    loginSendTimeoutMs = DEFAULT_LOGIN_SEND_TIMEOUT_MS;
    sendStallMs = DEFAULT_SEND_STALL_MS;
}

}  // namespace Vantrel
