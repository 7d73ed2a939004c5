#pragma once
// A developer aid the program tests read: with the developer pass phrase in use and the text value
// "statefile" under the client's settings key naming a file, the main game rewrites that file about
// five times a second with what it holds: the local player, every registered actor with its place,
// its screen point and its balloons, and the chat log's lines. A second client's window is another
// program: the tests learn what each one knows from here, not from pixels alone.
//
// One line per thing, fields split by single blanks, texts as hex of their CP949 bytes ("-" when
// empty) so a blank or a byte above 127 never splits a field:
//   player <id> <type> <x> <y> <z> <sx> <sy> <balloon> <party balloon> <name>
//   actor <id> <type> <x> <y> <z> <sx> <sy> <balloon> <party balloon> <name> <dead 0|1>
//   line <channel> <colour, 8 hex digits> <text>
// (sx, sy) is where the point 5 units above the feet shows in the window; -1 -1 behind the camera.
// Balloons are listed while they show (until their time ends).
#include <cstdint>
#include <string>
#include <string_view>

#include "vantrel/gui/vgucomponent.h"

class Actor;
class ActorManager;
class ChatOutputPanel;

namespace StateReport {

// The text of a report; any of the pointers may be null (nothing of it is listed).
std::string describe(const Actor* own, ActorManager* actors, const ChatOutputPanel* log,
                     const Vantrel::GUProjection* view, uint32_t now);
// Hex of the bytes, "-" for none.
std::string hexText(std::string_view text);
// Writes under a temporary name, then renames it over `path`: a reader never meets half a report.
bool writeReport(const std::string& path, const std::string& text);
// Once a frame from the in-game screen: the report when its time came and a file is named.
void onFrame();

}  // namespace StateReport
