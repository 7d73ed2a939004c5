#pragma once
// One line of an item or skill tooltip as a builder fills it. The window owns a buffer of `capacity`
// bytes per line (40 for items, 60 for skills, the closing NUL included); names from the tables run
// to 255 bytes and special names to 511, so a line keeps only what fits and is cut only between
// CP949 characters, never inside one. Once cut, nothing more is added to the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace TooltipColour {
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t YELLOW = 0xFFFFFF00u;
constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t LIGHT_RED = 0xFFFF4040u;
constexpr uint32_t GREEN = 0xFF00FF00u;
}  // namespace TooltipColour

class TooltipLine {
public:
    static constexpr size_t ITEM_CAPACITY = 40;
    static constexpr size_t SKILL_CAPACITY = 60;

    explicit TooltipLine(size_t capacity, uint32_t colour = TooltipColour::WHITE)
        : capacity_(capacity), colour(colour) {}

    // Starts the line over with `cp949` (what fits of it).
    void set(std::string_view cp949);
    void append(std::string_view cp949);
    void appendNumber(long long n);
    // The label (UTF-8 in the source) and n; no line when n is 0.
    void setNumber(const char* utf8Label, long long n);
    // A requirement's colour; the row is marked unmet when it is not met.
    void judge(bool met, uint32_t unmetColour, uint32_t metColour);

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    size_t capacity() const { return capacity_; }

private:
    size_t capacity_;
    std::string text_;
    bool cut_ = false;

public:
    // Requirement builders set the colour and mark the row unmet; others leave both to the window.
    uint32_t colour;
    bool unmet = false;
};

// A label written in UTF-8 in the source, in CP949; converted on first use and kept (main thread
// only).
const std::string& tooltipText(const char* utf8);
// A rate from a file as a whole number: toward zero, held inside the int range, 0 for not a number.
long long truncatedRate(double v);

// The names other windows use as well, CP949; empty for a value without a name.
std::string_view className(int characterClass);  // 1-4, 5 for every class
std::string_view itemTypeName(int type);
std::string_view skillKindName(int kind);  // 0-18
void appendClassName(TooltipLine& line, int characterClass);
void appendItemTypeName(TooltipLine& line, int type);
void appendSkillKindName(TooltipLine& line, int kind);
