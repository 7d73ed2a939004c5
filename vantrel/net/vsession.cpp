#include "vantrel/net/vsession.h"

#include <cstring>
#include <ctime>

#include "platform/pclock.h"
#include "tovask/tbignum.h"
#include "tovask/trandom.h"
#include "vantrel/net/vnetsettings.h"

namespace Vantrel {

SessionContext::SessionContext() {
    // Each generator reads the calendar time for itself.
    Tovask::seedCongruentialGenerator(static_cast<uint32_t>(std::time(nullptr)));
    Tovask::seedBitGenerator(static_cast<uint32_t>(std::time(nullptr)));
}

SessionContext::~SessionContext() {
    wipeLogin();
}

void SessionContext::wipeLogin() {
    // The login packet holds the password in plain text.
    Tovask::bigWipe(1, sizeof login_, static_cast<void*>(&login_));
    login_.clear();
}

bool SessionContext::buildLogin(const char* id, const char* password) {
    if (!id || !password) return false;
    size_t idSize = std::strlen(id) + 1;
    size_t passwordSize = std::strlen(password) + 1;
    if (idSize + passwordSize + 8 > NET_PACKET_SIZE - login_.length()) return false;
    login_.appendString(password, static_cast<uint32_t>(passwordSize));
    login_.appendString(id, static_cast<uint32_t>(idSize));
    return true;
}

bool SessionContext::receiveGreeting(const uint8_t* data, size_t size) {
    if (!data || size < GREETING_SIZE) return false;
    // The greeting's header is not examined, so its values are taken from fixed offsets rather than
    // through reads bounded by that header's length field.
    std::memcpy(greeting_.frame(), data, GREETING_SIZE);
    std::memcpy(value1_, data + 8, sizeof value1_);
    value2_ = loadLE32(data + 16);
    value3_ = loadLE32(data + 20);
    greetingTime_ = Platform::timeGetTime();
    hasGreeting_ = true;
    return true;
}

uint32_t SessionContext::loginKey() const {
    return deriveKey(loadLE32(value1_), NetSettings::instance().keyAddend.load());
}

bool SessionContext::makeLoginFrame(uint16_t group, uint16_t type, Packet* out) const {
    if (!out || !out->assign(login_)) return false;
    out->setGroup(group);
    out->setType(type);
    out->scramble(loginKey(), NetSettings::instance().scrambleSelector.load());
    return true;
}

}  // namespace Vantrel
