#pragma once
// The kind of a demo source file is the first word of its first line that is neither empty nor a
// comment: "@table", "@map", "@world", "@images", "@sounds", "@effects", "@characters".
#include <sstream>
#include <string>

namespace MkData {

inline std::string sourceKindWord(const std::string& source) {
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        return first;
    }
    return {};
}

}  // namespace MkData
