#pragma once
// A line typed into a real client's chat line and sent, each key waiting for what the client's state
// report (tests/support/multiclient.h) says it took. On a loaded machine a frame may take seconds:
// keys reaching the chat line before Return has opened it are hot keys (one opens the help window,
// which then takes every Return), and a key the client saw held across a slow frame comes out twice
// ("offer 1 1" arrived as "offer 11 1", a valid command about another slot). So the line is only sent
// once the report shows exactly it, and a line that came out wrong is wiped and typed again.
#include <optional>
#include <string>

#include "multiclient.h"
#include "programrun.h"

namespace chatconsole {

// Letters, digits, blanks and slashes typed into the opened chat line, not sent yet: a line that must
// go out the moment something happens (an answer to a request that waits only seconds) is typed
// ahead. False when the chat line never opened or never held the line.
inline bool typeLine(programrun::ProgramRun& run, const std::string& line, int stepMs = 60000) {
    using programrun::waitFor;
    auto input = [&] { return multiclient::readState(run).input; };
    const bool open = waitFor(
        [&] {
            if (input()) return true;
            run.press("Return");
            return waitFor([&] { return input().has_value(); }, 10000, 100);
        },
        stepMs, 0);
    if (!open) return false;
    bool typed = false;
    for (int attempt = 0; attempt < 4 && !typed; ++attempt) {
        waitFor(
            [&] {
                const std::optional<std::string> now = input();
                if (!now || now->empty()) return true;
                run.press("BackSpace", static_cast<int>(now->size()));
                return waitFor([&] { return !input() || input()->empty(); }, 5000, 100);
            },
            stepMs, 0);
        run.type(line);
        typed = waitFor([&] { return input() == line; }, 20000, 100);
    }
    return typed;
}

// Return sends the typed line and closes the chat line: pressed again only while the whole line
// still stands there, so the line goes out once. False when it never went.
inline bool sendTyped(programrun::ProgramRun& run, const std::string& line, int stepMs = 60000) {
    using programrun::waitFor;
    return waitFor(
        [&] {
            run.press("Return");
            return waitFor([&] { return multiclient::readState(run).input != line; }, 10000, 100);
        },
        stepMs, 0);
}

// Both: false when the chat line never opened, never held the line, or never took the Return.
inline bool sendLine(programrun::ProgramRun& run, const std::string& line, int stepMs = 60000) {
    return typeLine(run, line, stepMs) && sendTyped(run, line, stepMs);
}

}  // namespace chatconsole
