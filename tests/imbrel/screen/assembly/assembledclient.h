#pragma once
// The client assembled the way the program assembles it, with nothing of a test's own installed
// between its folders: the program's link installations (installClientLinks and installGameWindows,
// as the start-up calls them), the engine's device on a hidden window, the whole demo set packed and
// opened as the archive, every table, skin and effect loaded by the loading screen's own steps, and
// the main game of `zerath --local-test` (the select screen's window start building the in-game
// windows, the main game's input handler, command handler and world) with its handlers on the
// application's event manager in the program's order. Input goes in as the window's input does (the
// mouse and keyboard states post it, the application drains it); a frame is the engine's frame. The
// only stand-ins are where the program would reach outside the process: the packets the session sends
// are kept here instead of going to a server, and packets "from the server" are handed to the network
// handler as its network event does.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/mainhandler.h"

namespace assembly {

using Bytes = std::vector<uint8_t>;

struct SentPacket {
    uint16_t group = 0, type = 0;
    Bytes payload;
};

class AssembledClient {
public:
    static constexpr int WIDTH = 1024, HEIGHT = 768;

    AssembledClient();
    ~AssembledClient();
    AssembledClient(const AssembledClient&) = delete;
    AssembledClient& operator=(const AssembledClient&) = delete;

    // The cause `start` gives when this machine has no display to run it on.
    static constexpr const char* NO_DISPLAY = "no display";
    // False with the cause when this machine cannot run it (NO_DISPLAY) or a step failed.
    bool start(std::string* error);
    void stop();

    MainWindow& screen();
    MainHandler& handler();

    // Pending input dispatched, then one engine frame; `count` times.
    void frames(int count = 1);
    // A key pressed and released (code and character as the window's keyboard feed gives them).
    void key(int code, int character);
    // The mouse to (x, y) and a left click there.
    void click(int x, int y);
    // The right button pressed at the first point, dragged to the second and released.
    void rightDrag(int x0, int y0, int x1, int y1);
    // One notch of the wheel (`notches` negative: towards the user).
    void wheel(int notches, int x, int y);

    // A frame from the server, handed to the network handler.
    void receive(uint16_t group, uint16_t type, const Bytes& payload);
    // Another player comes into view (5/1): the local player's record under another name and id,
    // standing at (x, z).
    void appearPlayer(int32_t id, const std::string& name, float x, float z);
    // What the session sent since the last `takeSent`.
    std::vector<SentPacket> takeSent();

    int32_t ownId() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::vector<SentPacket> sent_;
};

// The program's client, started by the first test that needs it (the demo set takes a while to build
// and load), shared by every test of the program and stopped at the program's end; each test leaves
// the client as it found it.
class AssembledClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static AssembledClient& client();
};

}  // namespace assembly
