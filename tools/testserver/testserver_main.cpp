// The loopback game-server stand-in as a program: greets, checks the login and echoes every frame the
// client sends, or misbehaves in one chosen way after the login.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/testserver/testserver.h"

using namespace TestServer;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: testserver [--port N] [--word HEX] [--misbehave MODE]\n"
                 "modes: bytewise short long garbage silence midframe close reset\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string mode;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--port") {
            options.port = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--word") {
            options.greetingWord = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (arg == "--misbehave") {
            mode = argv[++i];
        } else {
            return usage();
        }
    }
    Bytes hello = frameBytes(3, 50000, {'h', 'i', 0});
    if (mode == "bytewise") {
        options.afterLogin = {Step::sendBytewise(concat({hello, hello}))};
    } else if (mode == "short") {
        options.afterLogin = {Step::send(rawLengthBytes(7, 8))};
    } else if (mode == "long") {
        options.afterLogin = {Step::send(rawLengthBytes(4097, 16))};
    } else if (mode == "garbage") {
        options.afterLogin = {Step::send({0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8})};
    } else if (mode == "silence") {
        options.onAccept = {Step::pause(0)};
        options.defaultGreeting = false;
    } else if (mode == "midframe") {
        options.afterLogin = {Step::send(Bytes(hello.begin(), hello.begin() + 5))};
    } else if (mode == "close") {
        options.afterLogin = {Step::close()};
    } else if (mode == "reset") {
        options.afterLogin = {Step::reset()};
    } else if (!mode.empty()) {
        return usage();
    }
    Peer peer(options);
    if (!peer.start()) {
        std::perror("testserver: listen");
        return 1;
    }
    std::printf("testserver: listening on 127.0.0.1:%u\n", peer.port());
    std::fflush(stdout);
    size_t echoed = 0;
    for (;;) {
        if (!peer.waitForFrames(echoed + 1, 1000)) {
            auto frames = peer.frames();
            if (frames.size() < echoed) echoed = 0;  // a new connection
            continue;
        }
        auto frames = peer.frames();
        std::vector<Step> steps;
        for (; echoed < frames.size(); ++echoed) {
            steps.push_back(
                Step::send(frameBytes(frames[echoed].group, frames[echoed].type, frames[echoed].payload)));
        }
        peer.perform(steps);
    }
}
