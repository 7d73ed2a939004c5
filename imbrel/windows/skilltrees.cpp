/*
 * Supplies the skill window with its data and arithmetic, and creates no widgets itself. The icon
 * list is parsed into one table that lives as long as the program, and the atlas choosers search a
 * map of that type by class and faction. Another group of functions matches skill buttons to the
 * player's learned slots, by exact id or by group, and works out which form is usable. The layout
 * functions turn button records into clamped rectangles and atlas positions, including the lines
 * between entries. The last two split description text and walk follower skills to list the lines
 * to draw.
 */
#include "imbrel/windows/skilltrees.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/tablecore.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"

namespace SkillTrees {

namespace {

constexpr int16_t TREE_KIND_UPGRADE = 11, TREE_KIND_TAMING = 18;

// Built on first use and shared by loading, clearing and lookup. Atlas pointers chosen from this
// table dangle once it is cleared or loaded again.
IconAtlasMap& iconTable() {
    static IconAtlasMap table;
    return table;
}

void treeLog(const std::string& line) {
    Tovask::logWrite("ui", Tovask::LOG_WARNING, line.c_str(), -1);
}

// Takes up to `count` blank-separated words and leaves the remainder of the line, blanks inside it
// included, in `rest`. A line that runs out early gives fewer words and an empty `rest`, so
// callers must check the size before indexing.
std::vector<std::string> treeWords(const std::string& line, size_t count, std::string& rest) {
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < count) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos) break;
        const size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    const size_t from = line.find_first_not_of(" \t\r", std::min(at, line.size()));
    rest = from == std::string::npos ? std::string() : line.substr(from);
    return words;
}

}  // namespace

// ---- The class icon atlases ----

IconAtlasMap parseIconList(std::string_view text) {
    // The parser only moves forward: a line starting with SKILL, then one starting with {, then
    // entries until }. Anything before the opening brace is skipped, and the closing brace ends
    // the parse even if text follows.
    enum class State { BEFORE, OPENING, ENTRIES };
    IconAtlasMap atlases;
    std::istringstream in{std::string(text)};
    State state = State::BEFORE;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '#') continue;
        std::string rest;
        const std::vector<std::string> head = treeWords(line, 3, rest);
        if (head.empty()) continue;
        if (state == State::BEFORE) {
            if (head[0] == "SKILL") state = State::OPENING;
            continue;
        }
        if (state == State::OPENING) {
            if (head[0] == "{") state = State::ENTRIES;
            continue;
        }
        if (head[0] == "}") break;
        if (head.size() < 3 || rest.empty()) {
            treeLog("skill icon list: an entry without id, class, faction kind and file: " + line);
            continue;
        }
        // The file name is everything after the third word, so it may contain spaces. The right
        // end is trimmed before the quotes, because a trailing blank or carriage return would
        // otherwise hide the closing quote.
        Tovask::StringBuffer file(rest);
        file.trimRight();
        file.trimLeftChar('"');
        file.trimRightChar('"');
        IconAtlas atlas;
        atlas.id = Tovask::StringBuffer(head[0]).toInt();
        if (atlas.id < 0) continue;
        atlas.skillClass = Tovask::StringBuffer(head[1]).toInt();
        atlas.factionKind = Tovask::StringBuffer(head[2]).toInt();
        atlas.file = file.str();
        // emplace does not overwrite, so when an id appears twice the first entry wins.
        atlases.emplace(atlas.id, std::move(atlas));
    }
    return atlases;
}

bool loadIconList(const std::string& path) {
    IconAtlasMap& table = iconTable();
    // Cleared before reading, so a failed load leaves an empty table rather than the previous
    // entries.
    table.clear();
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::standardOutput() << "cannot find Skill file " << path << std::endl;
        return false;
    }
    table = parseIconList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

const IconAtlasMap& iconAtlases() {
    return iconTable();
}

void clearIconAtlases() {
    iconTable().clear();
}

// Faction 0 takes the first atlas of the class. For factions 1 and 2 negative karma replaces the
// wanted kind with 3: faction 2 with karma -1 looks for kind 3, with karma 0 for kind 2. Any other
// faction gets null. The result points into `atlases` and lives no longer than its entry there.
const IconAtlas* chooseIconAtlas(const IconAtlasMap& atlases, int skillClass, int faction, float karma) {
    for (const auto& [id, atlas] : atlases) {
        if (atlas.skillClass != skillClass) continue;
        if (faction == 0) return &atlas;
        const int wanted = karma < 0 ? 3 : faction;
        if ((faction == 1 || faction == 2) && atlas.factionKind == wanted) return &atlas;
    }
    return nullptr;
}

// Unlike the icon choice, karma plays no part here and any nonzero faction is compared directly.
const IconAtlas* chooseBackground(const IconAtlasMap& atlases, int skillClass, int faction) {
    for (const auto& [id, atlas] : atlases)
        if (atlas.skillClass == skillClass && (faction == 0 || atlas.factionKind == faction)) return &atlas;
    return nullptr;
}

// ---- Learned entries ----

bool isGroupKind(int16_t kind) {
    return kind == SkillData::KIND_PASSIVE || kind == SkillData::KIND_INNER_ART ||
           kind == SkillData::KIND_LIGHTNESS || kind == TREE_KIND_UPGRADE || kind == TREE_KIND_TAMING;
}

// Group 0 means the skill belongs to no group; without the id comparison all ungrouped skills
// would count as one group.
bool sameGroup(const SkillData& a, const SkillData& b) {
    return a.group() != 0 ? a.group() == b.group() : a.id() == b.id();
}

int findLearned(const PlayerData& player, int32_t skillId) {
    // Empty slots hold id 0, so searching for 0 would report the first empty slot as a learned
    // skill.
    if (skillId == 0) return -1;
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i)
        if (player.skills[i].skillId == skillId) return i;
    return -1;
}

// Group and general buttons match any learned form of their group, so the button is still found
// when the player holds a different form from the one it names. Other kinds need the exact id.
int learnedEntryFor(const PlayerData& player, const SkillData& buttonSkill) {
    const int16_t kind = buttonSkill.kind();
    if (!isGroupKind(kind) && kind != SkillData::KIND_GENERAL) return findLearned(player, buttonSkill.id());
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        const SkillData* learned =
            player.skills[i].skillId != 0 ? findSkill(player.skills[i].skillId) : nullptr;
        if (learned && sameGroup(*learned, buttonSkill)) return i;
    }
    return -1;
}

// Finds the skill of the same group one form down: form 3 looks for form 2. Null when the skill
// has no group, is form 0, or the table has no such form.
const SkillData* lowerForm(const SkillData& skill) {
    if (skill.group() == 0 || skill.form() == 0) return nullptr;
    const SkillData* found = nullptr;
    forEachSkill([&](const SkillData& s) {
        if (s.group() == skill.group() && s.form() + 1 == skill.form()) found = &s;
        return found == nullptr;
    });
    return found;
}

// A learned entry whose value is still 0 does not count as usable itself, so the form below it
// stands in. The result is null when there is no lower form, and callers must expect that.
const SkillData* usableSkill(const LearnedSkill& entry) {
    const SkillData* skill = entry.skillId != 0 ? findSkill(entry.skillId) : nullptr;
    if (skill == nullptr) return nullptr;
    return entry.value != 0 ? skill : lowerForm(*skill);
}

uint8_t generalSkillIndex(const PlayerData& player, int16_t weaponClass) {
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        const SkillData* s = player.skills[i].skillId != 0 ? findSkill(player.skills[i].skillId) : nullptr;
        if (s && s->kind() == SkillData::KIND_GENERAL && s->weaponClass() == weaponClass)
            return static_cast<uint8_t>(i);
    }
    return NO_SKILL;
}

uint8_t firstLearnedOfKind(const PlayerData& player, int16_t kind) {
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i) {
        const SkillData* s = player.skills[i].skillId != 0 ? findSkill(player.skills[i].skillId) : nullptr;
        if (s && s->kind() == kind) return static_cast<uint8_t>(i);
    }
    return NO_SKILL;
}

// Each class owns three consecutive weapon classes, one per tab: class 1 has 1 to 3, class 2 has 4
// to 6. Weapon class 5 for class 2 gives 5 - 6 + 2 = 1. A weapon of another class gives -1.
int generalTab(int skillClass, int weaponClass) {
    const int offset = weaponClass - 3 * skillClass + 2;
    return skillClass >= 1 && offset >= 0 && offset <= 2 ? offset : -1;
}

// Reads just the first countLearnedSkills slots, unlike the searches above, so it relies on
// learned skills filling the list from the front.
int learnedGeneralOnTab(const PlayerData& player, int skillClass, int tab) {
    const int count = countLearnedSkills(player);
    for (int i = 0; i < count && i < LEARNED_SKILL_COUNT; ++i) {
        const SkillData* s = player.skills[i].skillId != 0 ? findSkill(player.skills[i].skillId) : nullptr;
        if (s && s->kind() == SkillData::KIND_GENERAL && s->skillClass() == skillClass &&
            generalTab(skillClass, s->weaponClass()) == tab)
            return i;
    }
    return -1;
}

// With form 2 learned, form 1 gets the third mark alone and form 3 the first two. Form 2 itself
// gets the third, plus the first while it is incomplete.
GeneralMarks generalMarks(int entryForm, int learnedForm, bool learnedComplete) {
    if (entryForm < learnedForm) return {false, false, true};
    if (entryForm == learnedForm) return {!learnedComplete, false, true};
    return {true, true, false};
}

// ---- Layout ----

int coord(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -COORD_LIMIT, COORD_LIMIT));
}

Shape shapeOf(int16_t kind) {
    if (isGroupKind(kind)) return Shape::GROUP;
    return kind == SkillData::KIND_GENERAL ? Shape::GENERAL : Shape::TREE;
}

namespace {

Part treePart(int64_t x, int64_t y, int64_t width, int64_t height, int64_t atlasX, int64_t atlasY) {
    return Part{true, coord(x), coord(y), coord(width), coord(height), coord(atlasX), coord(atlasY)};
}

constexpr int MARK_ATLAS_X[MARKS] = {763, 821, 792};
constexpr int MARK_ATLAS_Y = 655, MARK_SIZE = 29, ICON_SIZE = 23;

}  // namespace

// Converts a record's position to page coordinates by subtracting PAGE_TOP, then places each part
// relative to the frame. Parts the shape lacks, and links whose record mark is 0, stay default
// constructed.
EntryLayout layoutEntry(Shape shape, const SkillAssist& record) {
    const int64_t x = coord(record.x()), y = coord(int64_t{record.y()} - PAGE_TOP);
    EntryLayout l;
    int64_t markX = x + 20, markY = y + 8;
    switch (shape) {
        case Shape::GROUP:
            l.frame = treePart(x, y, 297, 50, 464, 656);
            l.icon = treePart(x + 23, y + 11, ICON_SIZE, ICON_SIZE, record.iconX(), record.iconY());
            l.name = treePart(x + 76, y + 16, 87, 13, record.nameX(), record.nameY());
            l.level = treePart(x + 254, y + 16, ICON_SIZE, ICON_SIZE, 0, 0);
            break;
        case Shape::GENERAL: {
            l.frame = treePart(x, y, 146, 49, 63, 661);
            l.icon = treePart(x + 23, y + 11, ICON_SIZE, ICON_SIZE, record.iconX(), record.iconY());
            l.name = treePart(x + 48, y + 16, 87, 13, record.nameX(), record.nameY());
            // Link 0 runs upward, so its offset is subtracted, while the other two are added. At y
            // 200 with an offset of 40, link 0 starts at 200 - 40 - 5 = 155.
            const int64_t linkX[LINKS] = {x + 110, x + 143, x + 98};
            const int64_t linkY[LINKS] = {y - coord(record.linkOffset(0)) - 5,
                                          y + coord(record.linkOffset(1)) + 10,
                                          y + coord(record.linkOffset(2)) + 49};
            for (int i = 0; i < LINKS; ++i)
                if (record.mark(static_cast<size_t>(i)) != 0)
                    l.links[i] = treePart(linkX[i], linkY[i], record.linkWidth(i), record.linkHeight(i),
                                          record.linkAtlasX(i), record.linkAtlasY(i));
            break;
        }
        case Shape::TREE: {
            constexpr int SIDE = 58;
            l.frame = treePart(x, y, SIDE, SIDE, 0, 661);
            l.icon = treePart(x + 15, y + 15, ICON_SIZE, ICON_SIZE, record.iconX(), record.iconY());
            l.connector = treePart(x + 26, y + 29, 2, 10, 997, 0);
            for (Part& arrow : l.arrows) arrow = treePart(x + SIDE / 2, y + SIDE + 7, 10, 7, 64, 712);
            l.pieces[0] = treePart(x + SIDE / 2 - 6, y - 15, 7, 15, 990, 0);
            l.pieces[1] = treePart(x + SIDE / 2 - 5, y + SIDE - 5, 7, 18, 990, 0);
            markX = x + 12;
            markY = y + 12;
            const int64_t linkX[LINKS] = {x + 35, x + 54, x + 35};
            const int64_t linkY[LINKS] = {y - coord(record.linkOffset(0)),
                                          y + coord(record.linkOffset(1)) + 15,
                                          y + coord(record.linkOffset(2)) + 54};
            for (int i = 0; i < LINKS; ++i)
                if (record.mark(static_cast<size_t>(i)) != 0)
                    l.links[i] = treePart(linkX[i], linkY[i], record.linkWidth(i), record.linkHeight(i),
                                          record.linkAtlasX(i), record.linkAtlasY(i));
            break;
        }
    }
    // The marks share one spot and differ only in atlas column. At 29 pixels they surround the 23
    // pixel icon with a margin of 3 on each side, so moving an icon means moving markX and markY
    // too.
    for (int m = 0; m < MARKS; ++m)
        l.marks[m] = treePart(markX, markY, MARK_SIZE, MARK_SIZE, MARK_ATLAS_X[m], MARK_ATLAS_Y);
    return l;
}

// Joins two tree entries with a vertical and a horizontal piece. From (100, 100) to (200, 250) the
// row lies at y 235; the down piece starts at y 153 and is 82 high, and the across piece starts at
// x 123 and is 107 wide. The minimum and absolute values keep sizes positive when the follower
// sits above or to the left, and the down piece is at least 18 high.
Pieces linkPieces(int sourceX, int sourceY, int targetX, int targetY) {
    constexpr int64_t SIDE = 58, WIDE = 7;
    Pieces p;
    // The follower's upper piece row: 15 above its frame.
    const int64_t rowY = int64_t{targetY} - 15;
    const int64_t downTop = int64_t{sourceY} + SIDE - 5;
    p.down = treePart(int64_t{sourceX} + SIDE / 2 - 5, std::min(downTop, rowY), WIDE,
                      std::max<int64_t>(18, std::abs(rowY - downTop)), 990, 0);
    const int64_t left = std::min<int64_t>(sourceX, targetX) + SIDE / 2 - 6;
    p.across = treePart(left, rowY, std::abs(int64_t{targetX} - sourceX) + WIDE, 15, 990, 0);
    return p;
}

// Starts at the middle of the lower form's 58 pixel frame and ends at the facing edge of the upper
// form's. With lowerY 100, an upperY of 200 gives a line from 129 to 200, and an upperY of 20 one
// from 78 to 129.
Part connectorLine(int lowerX, int lowerY, int upperY) {
    constexpr int64_t SIDE = 58;
    const int64_t from = int64_t{lowerY} + 29;
    const int64_t to = upperY >= lowerY ? int64_t{upperY} : int64_t{upperY} + SIDE;
    return treePart(int64_t{lowerX} + 26, std::min(from, to), 2, std::abs(to - from), 997, 0);
}

// Each class has a block of tab pictures 62 apart, with the selected row 42 below the normal one.
// Class 2's tab 1 sits at (62, 896), or (62, 938) when selected. A class outside 1 to 4 returns
// false and leaves `looks` untouched.
bool tabLooks(int skillClass, int selected, std::array<TabLook, TABS>& looks) {
    struct Origin {
        int x, y;
    };
    constexpr Origin ORIGINS[4] = {{0, 770}, {0, 896}, {0, 833}, {186, 770}};
    if (skillClass < 1 || skillClass > 4) return false;
    const Origin o = ORIGINS[skillClass - 1];
    for (int j = 0; j < 3; ++j) {
        const int x = o.x + 62 * j;
        if (j == selected)
            looks[j] = {x, o.y + 42, x, o.y + 42, x, o.y + 42};
        else
            looks[j] = {x, o.y, x, o.y, x, o.y + 21};
    }
    looks[3] = selected == 3 ? TabLook{126, 959, 126, 959, 126, 959} : TabLook{0, 959, 0, 959, 63, 959};
    // For these two classes, tab 2 keeps its normal picture under the pointer while tab 1 or 3 is
    // selected.
    if ((skillClass == 1 || skillClass == 4) && (selected == 1 || selected == 3)) {
        looks[2].overX = looks[2].normalX;
        looks[2].overY = looks[2].normalY;
    }
    return true;
}

// ---- Text and walks ----

std::array<std::string_view, 3> descriptionPieces(std::string_view text) {
    std::array<std::string_view, 3> pieces;
    for (size_t i = 0; i < 2; ++i) {
        const size_t slash = text.find('/');
        if (slash == std::string_view::npos) {
            pieces[i] = text;
            return pieces;
        }
        pieces[i] = text.substr(0, slash);
        text.remove_prefix(slash + 1);
    }
    pieces[2] = text;
    return pieces;
}

// Walks the followers with a stack and gives each skill at most one incoming line, which also ends
// the walk on cyclic data. The last follower pushed is expanded first: if 1 leads to 2 and 3, and
// both lead to 4, the links are 1-2, 1-3 and 3-4.
std::vector<std::pair<int32_t, int32_t>> followerLinks(int32_t start, const FollowerSource& followers,
                                                       const std::function<bool(int32_t)>& hasButton) {
    constexpr int FOLLOWERS = 5;
    std::vector<std::pair<int32_t, int32_t>> links;
    std::set<int32_t> visited{start};
    // The walk's start gets no line into it from below itself.
    std::set<int32_t> reached{start};
    std::vector<int32_t> open{start};
    while (!open.empty()) {
        const int32_t skill = open.back();
        open.pop_back();
        for (int i = 0; i < FOLLOWERS; ++i) {
            const int32_t next = followers(skill, i);
            // A follower without a button has nowhere to draw to; one reached already keeps its line.
            if (next == 0 || !hasButton(next) || !reached.insert(next).second) continue;
            links.emplace_back(skill, next);
            if (visited.insert(next).second) open.push_back(next);
        }
    }
    return links;
}

}  // namespace SkillTrees
