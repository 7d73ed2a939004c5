#pragma once
// Values the client shares with the game server, and the connection's time budgets. The budgets are
// settable so that tests can run a refused or silent peer in milliseconds.
#include <atomic>
#include <cstdint>

namespace Vantrel {

struct NetSettings {
    // The login key is the greeting's first word plus this addend; the scramble uses its complement
    // when the low five bits of (key & selector) equal 1. The server must use the same pair.
    static constexpr uint32_t DEFAULT_KEY_ADDEND = 0x6D2B79F5u;
    static constexpr uint32_t DEFAULT_SCRAMBLE_SELECTOR = 0x9E3779B1u;
    static constexpr uint32_t DEFAULT_GREETING_TIMEOUT_MS = 5000;
    static constexpr uint32_t DEFAULT_CONNECT_BUDGET_MS = 20000;
    static constexpr uint32_t DEFAULT_LOGIN_SEND_TIMEOUT_MS = 5000;
    static constexpr uint32_t DEFAULT_SEND_STALL_MS = 5000;

    static NetSettings& instance();
    // Back to the defaults above.
    void reset();

    std::atomic<uint32_t> keyAddend{DEFAULT_KEY_ADDEND};
    std::atomic<uint32_t> scrambleSelector{DEFAULT_SCRAMBLE_SELECTOR};
    // From the first greeting byte until all 24 are here.
    std::atomic<uint32_t> greetingTimeoutMs{DEFAULT_GREETING_TIMEOUT_MS};
    // From the start of the connect until the greeting's first byte.
    std::atomic<uint32_t> connectBudgetMs{DEFAULT_CONNECT_BUDGET_MS};
    // For writing the whole login frame.
    std::atomic<uint32_t> loginSendTimeoutMs{DEFAULT_LOGIN_SEND_TIMEOUT_MS};
    // How long bytes may wait without the server taking any before the link counts as stalled. A
    // server that reads takes within a round trip; even a slow link takes something within seconds.
    std::atomic<uint32_t> sendStallMs{DEFAULT_SEND_STALL_MS};
};

}  // namespace Vantrel
