#pragma once
// The login side of one game-server connection: the login packet built before connecting, the
// server's 24-byte greeting, and the key derived from it.
#include <cstddef>
#include <cstdint>

#include "vantrel/net/vpacket.h"

namespace Vantrel {

class SessionContext {
public:
    static constexpr size_t GREETING_SIZE = 24;

    // Reseeds both random-bit generators of the base library with the calendar time in seconds.
    SessionContext();
    ~SessionContext();
    SessionContext(const SessionContext&) = delete;
    SessionContext& operator=(const SessionContext&) = delete;

    // Appends the password, then the id, each as a string whose count includes the NUL. False when
    // they do not fit one frame (the packet is then left as it was before the failing string).
    bool buildLogin(const char* id, const char* password);
    // Takes the first 24 bytes of `data` as the greeting; false when fewer are given.
    bool receiveGreeting(const uint8_t* data, size_t size);
    // The login frame ready for the wire: a copy of the login packet with `group` and `type` set and
    // its payload scrambled with the key. The stored packet is left as it is; the network wipes it
    // once the frame is made.
    bool makeLoginFrame(uint16_t group, uint16_t type, Packet* out) const;
    // Overwrites the plain login packet (it holds the password) and leaves it empty; a frame made
    // afterwards carries no login.
    void wipeLogin();

    // The greeting's first word plus the shared addend, wrapping.
    uint32_t loginKey() const;
    static uint32_t deriveKey(uint32_t greetingWord, uint32_t addend) { return greetingWord + addend; }

    bool hasGreeting() const { return hasGreeting_; }
    const uint8_t* greetingValue1() const { return value1_; }
    uint32_t greetingValue2() const { return value2_; }
    uint32_t greetingValue3() const { return value3_; }
    uint32_t greetingTime() const { return greetingTime_; }
    const Packet& loginPacket() const { return login_; }

private:
    Packet login_;
    Packet greeting_;
    uint8_t value1_[8] = {};
    uint32_t value2_ = 0;
    uint32_t value3_ = 0;
    uint32_t greetingTime_ = 0;
    bool hasGreeting_ = false;
};

}  // namespace Vantrel
