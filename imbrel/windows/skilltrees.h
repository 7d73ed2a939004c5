#pragma once
// The rules behind the skill windows, apart from any window: the class icon atlases of
// "data/ui/skillicon/skillicon.txt", which atlas and which skill-button file a character gets, where
// each part of a tree entry lies by the kind of its skill, how the tabs look for a class, which
// learned entry a button stands for and which skill of it is usable now, the learned general and
// upgrade skills, the marks of a general entry, and the walk down following skills that the NPC's
// teaching window draws connectors along. The skill window, its confirmation and the NPC's window
// call these; tests call them directly.
//
// The learned list, the skill records and the button records are server and table bytes: indexes and
// tabs out of range answer "none", a walk over following skills that lead back ends.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PlayerData;
class SkillAssist;
class SkillData;
struct LearnedSkill;

namespace SkillTrees {

constexpr int TABS = 4;
constexpr uint8_t NO_SKILL = 255;
constexpr const char* ICON_LIST = "data/ui/skillicon/skillicon.txt";

// ---- The class icon atlases ----

struct IconAtlas {
    int32_t id = 0;       // the UI texture id it is registered under
    int skillClass = 0;   // 1-4
    int factionKind = 0;  // 1 orthodox, 2 unorthodox, 3 fallen (a negative alignment)
    std::string file;     // archive path, quotes stripped
};
using IconAtlasMap = std::map<int32_t, IconAtlas>;

// The list's text: lines starting with "#" are comments; "SKILL", then "{", then one line per atlas
// (id, class, faction kind, quoted file) up to "}". Negative ids are skipped, lines of fewer than four
// words too (with a log line); a text ending before "}" keeps what it read.
IconAtlasMap parseIconList(std::string_view text);
// Reads the list from the archive into the table below. A missing file writes "cannot find Skill
// file " and the name to the console and leaves the table empty.
bool loadIconList(const std::string& path = ICON_LIST);
const IconAtlasMap& iconAtlases();
void clearIconAtlases();

// The skill window's atlas: the first entry in id order of the class whose faction kind fits: faction
// 0 any; faction 1 kind 3 below alignment 0, else kind 1; faction 2 kind 3 below 0, else kind 2.
const IconAtlas* chooseIconAtlas(const IconAtlasMap& atlases, int skillClass, int faction, float karma);
// The NPC teaching window's background: the first entry of the class whose faction kind equals the
// faction, any kind for a player without one.
const IconAtlas* chooseBackground(const IconAtlasMap& atlases, int skillClass, int faction);

// ---- Learned entries ----

// Kinds 0, 6, 7, 11 and 18 stand on one button per group, whatever form is learned.
bool isGroupKind(int16_t kind);
// The same group (a group key of 0 is no group: only the skill itself).
bool sameGroup(const SkillData& a, const SkillData& b);
// The learned index of the skill id, -1 when it is not learned.
int findLearned(const PlayerData& player, int32_t skillId);
// The learned entry a button's skill stands for: of the same group for kinds 0, 5, 6, 7, 11 and 18,
// the skill itself for the others; -1 when none.
int learnedEntryFor(const PlayerData& player, const SkillData& buttonSkill);
// The same group's record one form lower, null when there is none.
const SkillData* lowerForm(const SkillData& skill);
// What an entry lets the player use: the skill itself once complete, else the form below it.
const SkillData* usableSkill(const LearnedSkill& entry);
// The first learned entry of a kind-5 skill whose weapon class is `weaponClass`, and the first of a
// skill of `kind`; NO_SKILL when none.
uint8_t generalSkillIndex(const PlayerData& player, int16_t weaponClass);
uint8_t firstLearnedOfKind(const PlayerData& player, int16_t kind);
// The tab of a weapon class's general tree for a class (classes c hold 3c - 2, 3c - 1, 3c on tabs
// 0, 1, 2); -1 for a weapon class of another class.
int generalTab(int skillClass, int weaponClass);
// The learned general skill of the class on the tab among the first `countLearnedSkills` entries;
// -1 when none.
int learnedGeneralOnTab(const PlayerData& player, int skillClass, int tab);

// What a general entry shows against the learned general skill of its tab: a lower form is learned
// (no marks), the same form (not-learned mark off, incomplete mark while incomplete), a higher form
// keeps both marks and no link images.
struct GeneralMarks {
    bool incomplete = true;
    bool notLearned = true;
    bool links = false;
};
GeneralMarks generalMarks(int entryForm, int learnedForm, bool learnedComplete);

// ---- Layout ----

enum class Shape { GROUP, GENERAL, TREE };
Shape shapeOf(int16_t kind);

// One part of an entry: where (page coordinates), how large and which atlas place; `exists` false
// for the parts a shape has not.
struct Part {
    bool exists = false;
    int x = 0, y = 0, width = 0, height = 0;
    int atlasX = 0, atlasY = 0;
};
// The parts in the entry's order: frame, icon, name image, level label, connector line, three marks
// (frame mark, incomplete, not learned), two arrow heads, two connector pieces, three link images.
constexpr int MARKS = 3, ARROWS = 2, PIECES = 2, LINKS = 3;
constexpr int MARK_FRAME = 0, MARK_INCOMPLETE = 1, MARK_NOT_LEARNED = 2;
struct EntryLayout {
    Part frame, icon, name, level, connector;
    std::array<Part, MARKS> marks;
    std::array<Part, ARROWS> arrows;
    std::array<Part, PIECES> pieces;
    std::array<Part, LINKS> links;
};
// The page's y of a button record lies 92 above its sheet y.
constexpr int PAGE_TOP = 92;
// A place or size from a table, held within a million pixels either way, so that the offsets the
// layout adds to it stay within range whatever the file says.
constexpr int COORD_LIMIT = 1000000;
int coord(int64_t v);
EntryLayout layoutEntry(Shape shape, const SkillAssist& record);

// The connector pieces of a tree entry reaching a following entry: the source's lower piece runs down
// to the row of the follower's upper piece, which runs across between the two.
struct Pieces {
    Part down, across;
};
Pieces linkPieces(int sourceX, int sourceY, int targetX, int targetY);
// The connector line of a tree entry to the entry of its next form: from the middle of its frame to
// the facing edge of the other frame.
Part connectorLine(int lowerX, int lowerY, int upperY);

// Normal, pressed and over atlas places of one tab button.
struct TabLook {
    int normalX = 0, normalY = 0, pressedX = 0, pressedY = 0, overX = 0, overY = 0;
    bool operator==(const TabLook&) const = default;
};
// The four tabs' looks with `selected` chosen; false (nothing to set) for classes outside 1-4.
bool tabLooks(int skillClass, int selected, std::array<TabLook, TABS>& looks);

// ---- Text and walks ----

// A description cut at its first two "/": up to three pieces, the third keeping further slashes.
std::array<std::string_view, 3> descriptionPieces(std::string_view text);

// The connectors of the NPC's tree from `start` down: every (skill, following skill) pair whose
// follower has a button, each follower once, the walk ending where following skills lead back.
using FollowerSource = std::function<int32_t(int32_t skillId, int i)>;
std::vector<std::pair<int32_t, int32_t>> followerLinks(int32_t start, const FollowerSource& followers,
                                                       const std::function<bool(int32_t)>& hasButton);

}  // namespace SkillTrees
