#pragma once
// The line walk every word-per-line demo source shares ("@map", "@world", "@images", "@sounds",
// "@effects", "@characters"): a "#" cuts the rest of its line, lines without a word are passed over,
// and the line number counts every line read, so an error names the line an editor shows.
#include <sstream>
#include <string>

namespace MkData {

class SourceLines {
public:
    explicit SourceLines(const std::string& source) : in_(source) {}

    // Moves to the next line that holds a word: `word` gets its first word and words() the rest.
    bool next(std::string& word) {
        std::string line;
        while (std::getline(in_, line)) {
            ++lineNo_;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            words_ = std::istringstream(line);
            if (words_ >> word) return true;
        }
        return false;
    }

    // The words after the first on the current line; the same stream for the whole walk, so a
    // reference taken once stays good.
    std::istringstream& words() { return words_; }

    // Names the current line (after the walk: the last line read); always false, to return at once.
    bool fail(std::string* error, const std::string& why) const {
        if (error) *error = "line " + std::to_string(lineNo_) + ": " + why;
        return false;
    }

private:
    std::istringstream in_;
    std::istringstream words_;
    int lineNo_ = 0;
};

}  // namespace MkData
