// The test peer's world under any order of entries, walks to any place (NaN and far away too),
// stops, chat requests of any length and count, leaving, monster steps at any pace of the clock and
// blows that stop them: nothing may read past a request, every frame's length field must match its
// bytes, and no chat line may pass 100 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "peer_fuzz.h"
#include "tools/testserver/peerworld.h"

namespace {

void checkPeerWorldFrames(const TestServer::Deliveries& out) {
    for (const TestServer::Delivery& d : out) {
        checkPeerFrameLength(d.frame);
        const bool chat = d.frame[4] == 5 && d.frame[5] == 0 && d.frame[6] == 7 && d.frame[7] == 0;
        if (chat && d.frame.size() > 8 + 12 + 4 + TestServer::PeerWorld::CHAT_TEXT_LIMIT) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using namespace TestServer;
    PeerWorld world;
    world.populateDemo(500.0f, -9650.0f);
    // The sender byte picks the connection.
    PeerFuzzSteps steps(input, size, true);
    PeerFuzzStep step;
    WorldClock::time_point clock{};
    while (steps.next(step)) {
        const uint8_t op = step.op % 8;
        const int connection = step.from % 4;
        const Bytes& payload = step.payload;
        const size_t length = payload.size();
        float x = 0.0f, z = 0.0f;
        if (payload.size() >= 8) {
            std::memcpy(&x, payload.data(), 4);
            std::memcpy(&z, payload.data() + 4, 4);
        }
        Deliveries out;
        switch (op) {
            case 0: {
                // Most entries get a whole record with the payload at its start; some stay short.
                Bytes record = payload;
                if (length % 5 != 0) record.resize(PEER_RECORD_BYTES, 0);
                out = world.enter(connection, 1000 + connection, record);
                break;
            }
            case 1:
                out = world.leave(connection);
                break;
            case 2:
                out = world.walk(connection, x, z, length % 2 == 0);
                break;
            case 3:
                out = world.place(connection, x, z);
                break;
            case 4:
                out = world.chat(connection, payload);
                break;
            case 5:
                out = world.action(connection, length & 0xFF);
                break;
            case 6:
                clock += std::chrono::milliseconds(250 * (length % 64));
                out = world.wanderStep(clock);
                break;
            default:
                out = length % 2 == 0 ? world.respawn(5001 + connection, clock)
                                      : world.engage(5001 + connection, 1000 + connection, clock);
                break;
        }
        checkPeerWorldFrames(out);
    }
    return 0;
}
