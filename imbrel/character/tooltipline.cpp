/*
 * Builds tooltip lines as CP949 text of limited length and supplies the words and numbers that go
 * into them. Labels and names are written in UTF-8, converted once and kept for the life of the
 * program, so the views handed out stay valid. All text enters a line through append, the one
 * place that enforces the capacity.
 */
#include "imbrel/character/tooltipline.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "platform/pcodepage.h"

// Starts the text afresh and lifts an earlier cut; colour and the unmet flag stay as they were.
void TooltipLine::set(std::string_view cp949) {
    text_.clear();
    cut_ = false;
    append(cp949);
}

// Once a piece has been cut, later pieces are dropped even if they would fit, so the line never
// continues after a gap. The zero test also guards the unsigned subtraction: with capacity 0, room
// would wrap to a huge number. With capacity 10 and 4 bytes held, room is 5.
void TooltipLine::append(std::string_view cp949) {
    if (cut_ || capacity_ == 0) return;
    const size_t room = capacity_ - 1 - text_.size();
    const size_t kept = Platform::cp949CutAt(cp949, room);
    text_.append(cp949.substr(0, kept));
    if (kept < cp949.size()) cut_ = true;
}

void TooltipLine::appendNumber(long long n) {
    append(std::to_string(n));
}

void TooltipLine::setNumber(const char* utf8Label, long long n) {
    // Zero leaves the line untouched, earlier text included; it does not clear it.
    if (n == 0) return;
    set(tooltipText(utf8Label));
    appendNumber(n);
}

// The colour follows the latest call, but unmet stays set once a requirement fails, even if a
// later one is met.
void TooltipLine::judge(bool met, uint32_t unmetColour, uint32_t metColour) {
    colour = met ? metColour : unmetColour;
    if (!met) unmet = true;
}

const std::string& tooltipText(const char* utf8) {
    // The transparent comparison finds a label without building a string for it. Map nodes do not
    // move on insertion, so returned references survive later conversions.
    static std::map<std::string, std::string, std::less<>> converted;
    auto it = converted.find(std::string_view(utf8));
    if (it == converted.end()) it = converted.emplace(utf8, Platform::utf8ToCp949(utf8)).first;
    return it->second;
}

// Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3. Infinity and NaN give 0. Larger
// values are held to 2147483647 either way, since converting a double that does not fit the
// integer type is undefined.
long long truncatedRate(double v) {
    if (!std::isfinite(v)) return 0;
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    if (v > limit) return std::numeric_limits<int>::max();
    if (v < -limit) return -std::numeric_limits<int>::max();
    return static_cast<long long>(v);
}

namespace {

// The name tables, converted once from their UTF-8 spelling.
struct TooltipNames {
    std::map<int, std::string> classes;
    std::map<int, std::string> itemTypes;
    std::array<std::string, 19> skillKinds;
};

const TooltipNames& tooltipNames() {
    static const TooltipNames names = [] {
        TooltipNames n;
        const char* const classes[] = {"무사", "자객", "도사", "승려", "직업 공통"};
        // Keys start at 1 and the array at 0, hence c - 1. A name's place in its list is its
        // number, so inserting one in the middle renumbers those after it, and the loop bound must
        // grow with the list.
        for (int c = 1; c <= 5; ++c) n.classes[c] = Platform::utf8ToCp949(classes[c - 1]);
        const char* const weaponsToAmmunition[] = {
            "도",     "부",   "창",   "비수",   "조",       "궁",           "장",       "화선",
            "검",     "봉",   "륜",   "추",     "상의",     "하의",         "내갑",     "장의",
            "신발",   "모자", "가면", "목걸이", "반지",     "팔찌",         "특수",     "광물",
            "옷감",   "종이", "화약", "약재",   "채집도구", "제작도구",     "제련도구", "지도",
            "고문서", "열쇠", "화살", "표창",   "비도",     "폭탄",         "연막탄",   "함마갱",
            "지뢰",   "진식", "결계", "기타",   "기본무기", "포획용아이템", "생산물",   "금괴"};
        for (int t = 1; t <= 48; ++t) n.itemTypes[t] = Platform::utf8ToCp949(weaponsToAmmunition[t - 1]);
        const char* const consumables[] = {"약액",         "무공비급",   "부적",      "협행",
                                           "포획 몹 먹이", "현묘초기화", "무공초기화"};
        // Shares the map with types 1 to 48; the numbers between 48 and 1001 have no name.
        for (int t = 1001; t <= 1007; ++t) n.itemTypes[t] = Platform::utf8ToCp949(consumables[t - 1001]);
        const char* const kinds[] = {"전술무공 : 심공법(패시브)",
                                     "전술무공 : 선술(캐스트)",
                                     "전술무공 : 결격(인스턴트)",
                                     "전술무공 : 기공법(버프)",
                                     "전술무공 : 반계(리액티브)",
                                     "기본초식",
                                     "전술무공 : 심법",
                                     "전술무공 : 경공",
                                     "전술무공 : 채집",
                                     "전술무공 : 생산",
                                     "전술무공 : 수리",
                                     "전술무공 : 제련",
                                     "전술무공 : 제조",
                                     "전술무공 : 강탈",
                                     "전술무공 : 소생",
                                     "전술무공 : 교체",
                                     "전술무공 : 자물쇠열기",
                                     "전술무공 : 소환",
                                     "전술무공 : 포획"};
        for (size_t k = 0; k < n.skillKinds.size(); ++k) n.skillKinds[k] = Platform::utf8ToCp949(kinds[k]);
        return n;
    }();
    return names;
}

// An unknown key gives an empty view, which append takes without changing the line.
std::string_view tooltipNameIn(const std::map<int, std::string>& names, int key) {
    auto it = names.find(key);
    return it == names.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

std::string_view className(int characterClass) {
    return tooltipNameIn(tooltipNames().classes, characterClass);
}

std::string_view itemTypeName(int type) {
    return tooltipNameIn(tooltipNames().itemTypes, type);
}

std::string_view skillKindName(int kind) {
    // Kinds count from 0, so 18 is the last named and 19 gives an empty view. The negative test
    // must come before the cast to size_t, which would turn -1 into a huge index.
    if (kind < 0 || kind >= static_cast<int>(tooltipNames().skillKinds.size())) return {};
    return tooltipNames().skillKinds[static_cast<size_t>(kind)];
}

void appendClassName(TooltipLine& line, int characterClass) {
    line.append(className(characterClass));
}

void appendItemTypeName(TooltipLine& line, int type) {
    line.append(itemTypeName(type));
}

void appendSkillKindName(TooltipLine& line, int kind) {
    line.append(skillKindName(kind));
}
