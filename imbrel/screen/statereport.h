#pragma once
// A developer aid the program tests read: with the developer pass phrase in use and the text value
// "statefile" under the client's settings key naming a file, the main game rewrites that file about
// five times a second with what it holds: the local player, every registered actor with its place,
// its screen point and its balloons, and the chat log's lines. A second client's window is another
// program: the tests learn what each one knows from here, not from pixels alone.
//
// One line per thing, fields split by single blanks, texts as hex of their CP949 bytes ("-" when
// empty) so a blank or a byte above 127 never splits a field:
//   report <n>                the first line: how many reports this client has written, this one
//                             included (a test counts the frames gone by since its input)
//   select <slot>             written by the character select screen instead of all below, once
//                             its list is shown and takes clicks: the slot chosen (-1 none)
//   player <id> <type> <x> <y> <z> <sx> <sy> <balloon> <party balloon> <name>
//   actor <id> <type> <x> <y> <z> <sx> <sy> <balloon> <party balloon> <name> <dead 0|1>
//   vitals <id> <type> <outer> <inner> <action state> <dead 0|1>   after each player and actor line
//   chatmode <mode>           the chat line's mode (0 talk, 1 whisper, 2 party, 3 the fourth tab's)
//   line <channel> <colour, 8 hex digits> <text>
//   banner <text>             the notice banner's lines, newest first
//   ticker <text>             the ticker's rows now running, top first
//   money <copper>
//   bag <slot> <row> <column> <item id> <count>        each bag slot holding an item
//   storage <slot> <row> <column> <item id> <count>    each storage slot holding an item
//   quickslot <link> <kind> <value>                    each quick-slot link that is not empty (link
//                                                      0 to 20, kind 1 item to 5 emote)
//   bagcells <120 cells> / storagecells <60 cells>      the occupancy grids, 2 hex digits a cell
//                                                      (slot + 1, 00 free), row by row
//   items <pending 0|1> <held item id> <held count>     the request in flight and the mouse
//   npc <actor id> <kind>     the NPC whose windows were opened last (-1 0 before any)
//   ground <ground id> <item id> <count> <x> <z>       the items lying around
//   input <text>              while the chat line (or a shown stall's chat line) takes the keys:
//                             what it holds so far
//   korean <0|1>              after the input line: whether the Korean entry composes the keys
//   revival <shown 0|1> <kind>   the revival question (kind 1 to the revival point, 2 a resurrection)
//   help <shown 0|1>          the help window
//   windows <number>...       the in-game windows shown, by their InGameWindow number, in that order
//   window <name> <shown 0|1> each in-game window by its member name ("itemPanel_"), in table order
//   cast <casting 0|1> <progress>   the casting bar: whether it runs and its progress (0 to 100)
//   hover <name>              the character name the screen shows under the mouse ("-" for none)
//   notice <id> <text>        the timed notice popup while it shows: the number it was last shown
//                             with (-1 none) and its text
//   selected <actor id>       the player the pop-up menu and the social requests aim at (0 none)
//   camera <yaw> <pitch>      the game camera's turn and tilt in radians
//   marks <target id> <target type> <glow id> <glow type>
//                             the skill target the attacks aim at and the figure drawn lit as the
//                             one under the pointer (0 0 for none)
//   ring <owner id> <owner type>   each target marker the effects show, by the figure it stands on
//   status <job> <level> <points> <str> <dex> <vital> <inte> <agil>
//                             what the status window shows: the job title, the level, the points
//                             left, each stat as total + points put ("-" for a label not written)
//   quest <slot> <quest id> <step> <counter 1> ... <counter 5>
//                             each held quest with a record: its step value and counters 1 to 5
//                             (0 past the quest's own), from the player's progress bytes
//   experience <stage> <value>
//                             the player's experience: its stage counter and the value within it
//   questkarma <stage> <title>...
//                             the karma stage reached and the titles of the journal's karma list
//   models <name> <cell>...   the cells of the inventory's shown page ("itemPanel_") and of the
//                             storage ("keepPanel_") that draw an item's model, row by row
// (sx, sy) is where the point 5 units above the feet shows in the window; -1 -1 behind the camera.
// Balloons are listed while they show (until their time ends).
// The game windows' lines (the inventory's, the shop's and the skill window's own tooltips, as
// "window itemPanel_.tooltip_ 0|1" lines; status, skills, quests, party and friends) are
// the installed GameWindows' (imbrel/screen/gamewindows.h): none without it. After the tooltips,
// "window linkPanel_.lightnessFrame_ 0|1": the quick-slot bar's mark of a held lightness art.
#include <cstdint>
#include <string>
#include <string_view>

#include "vantrel/gui/vgucomponent.h"

class Actor;
class ActorManager;
class AnnouncePanel;
class ChatOutputPanel;
class EffectManager;
class SkillUseLink;
class GroundItemTable;
class ItemActionManager;
class LottoPanel;
class MainWindow;
class SurvivePanel;
class ThirdCameraManipulator;

namespace StateReport {

// What a report lists; any of them may be null (nothing of it is listed; no view: no screen points).
struct Sources {
    const Actor* own = nullptr;
    ActorManager* actors = nullptr;
    const ChatOutputPanel* log = nullptr;
    const AnnouncePanel* banner = nullptr;
    const LottoPanel* ticker = nullptr;
    const SurvivePanel* revival = nullptr;
    const Vantrel::GUProjection* view = nullptr;
    // The bag, money and storage, the grids and the held item; with `pending`, the request flag.
    const ItemActionManager* items = nullptr;
    const GroundItemTable* ground = nullptr;
    bool pending = false;
    // The chat line's text while it takes the keys; null while it is closed. A program test waits
    // for it before typing: keys reaching a closed chat line are hot keys.
    const char* chatInput = nullptr;
    // Whether the keys typed there compose Korean syllables: a test typing a Korean line switches
    // the entry with one key that toggles it, so it has to see which way it went.
    bool chatKorean = false;
    // The in-game screen: its help window, the windows shown and the hover name.
    const MainWindow* screen = nullptr;
    const ThirdCameraManipulator* camera = nullptr;
    // The marks on the figures: the rings on targets among the effects, the skill target.
    const EffectManager* effects = nullptr;
    const SkillUseLink* skills = nullptr;
};
std::string describe(const Sources& sources, uint32_t now);
// Hex of the bytes, "-" for none.
std::string hexText(std::string_view text);
// Writes under a temporary name, then renames it over `path`: a reader never meets half a report.
bool writeReport(const std::string& path, const std::string& text);
// Once a frame from the in-game screen: the report when its time came and a file is named.
void onFrame();
// Once a frame from the character select screen while its list is shown.
void onSelectFrame(int chosenSlot);

}  // namespace StateReport
