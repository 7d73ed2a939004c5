/*
 * Sorts entry names into text kinds and checks an entry's text against the rules of its kind,
 * collecting readable problems instead of stopping at the first. The name alone picks the kind,
 * and the kind decides which line checks run. Lists whose first line holds a row count get one
 * more check once the lines have been walked. No state outlives a call.
 */
#include "lint.h"

#include <cstdlib>

#include "demoset.h"

namespace demoset {

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a name shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool startsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// The lists that start with their row count.
bool countedList(const std::string& name) {
    static const char* const counted[] = {"data/char/emoticon.txt", "data/char/skin.txt",
                                          "data/char/actormotion.txt", "data/char/userjoint.txt"};
    for (const char* c : counted)
        if (name == c) return true;
    // The effect lists beside the folders; a mesh file in xobj/ starts with an unused number.
    return startsWith(name, "data/effect/") && name.find('/', 12) == std::string::npos &&
           endsWith(name, ".txt");
}

}  // namespace

// Order matters: a name ending in skillicon.txt is a word stream even under data/char/, since that
// test runs before the folder test. The search from 10 starts just past "data/char/", so text
// files in its subfolders fall through to KEYED, while data/effect/ is a list at any depth.
TextKind textKind(const std::string& name) {
    if (endsWith(name, ".map")) return TextKind::WORDS;
    if (!endsWith(name, ".txt")) return TextKind::NONE;
    if (name == "data/ui/uitex.txt" || name == "data/script/product.txt" || endsWith(name, "skillicon.txt"))
        return TextKind::WORDS;
    if ((startsWith(name, "data/char/") && name.find('/', 10) == std::string::npos) ||
        name == "data/item/texturelist.txt" || startsWith(name, "data/effect/"))
        return TextKind::LIST;
    return TextKind::KEYED;
}

std::vector<std::string> lintText(const std::string& name, const std::string& text) {
    std::vector<std::string> problems;
    const TextKind kind = textKind(name);
    if (kind == TextKind::NONE || text.empty()) return problems;
    // Takes a zero-based index and reports it one-based.
    auto problem = [&](size_t line, const std::string& what) {
        problems.push_back(name + ":" + std::to_string(line + 1) + ": " + what);
    };
    if (text.back() != '\n') problem(textLines(text).size() - 1, "last line without LF");
    const std::vector<std::string> lines = textLines(text);
    bool leadingComments = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Holds for word streams too; 510 bytes is the longest line that passes.
        if (l.size() >= 511) problem(i, "line of 511 bytes or more");
        if (kind == TextKind::LIST) {
            if (l.empty()) problem(i, "empty line in a list");
            if (l.find(' ') != std::string::npos) problem(i, "blank in a list");
            // The empty test guards front() and back(), which are undefined on an empty string.
            if (!l.empty() && (l.front() == '\t' || l.back() == '\t')) problem(i, "tab at a line's edge");
            if (l.find("\t\t") != std::string::npos) problem(i, "empty field");
        }
        if (kind == TextKind::KEYED) {
            if (l.empty()) problem(i, "empty line in a keyed file");
            // Comments ahead of the first keyed line are harmless; later, one could stand where a
            // free line belongs and be skipped, so the next keyed line is eaten in its place.
            if (!l.empty() && l[0] == '#' && !leadingComments) problem(i, "line starting with #");
            // An empty line ends the leading block too, so a # line after it is reported.
            if (l.empty() || l[0] != '#') leadingComments = false;
        }
    }
    if (kind == TextKind::LIST && countedList(name) && !lines.empty()) {
        char* end = nullptr;
        const long count = std::strtol(lines[0].c_str(), &end, 10);
        // The whole line must be a number: "12 rows" stops at the blank and is refused, as is a
        // line without digits.
        if (end == lines[0].c_str() || *end != '\0') {
            problem(0, "count expected");
        } else if (static_cast<size_t>(count) != lines.size() - 1) {
            problem(0,
                    "count " + std::to_string(count) + " but " + std::to_string(lines.size() - 1) + " rows");
        }
    }
    return problems;
}

}  // namespace demoset
