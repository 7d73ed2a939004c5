#pragma once
// The notice table (errorinfo: an int32 count, then 58-byte records: id, flag, 50-byte text) and the
// dialog table (msginfo: 136-byte records up to the end: id, button mode, two 64-byte lines). Texts
// are CP949 and stop at their first NUL or at the end of their field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NoticeRecord {
    int32_t id = 0;
    int32_t flag = 0;  // kept, read by nothing
    std::string text;
};

struct DialogRecord {
    int32_t id = 0;
    uint8_t buttons = 0;  // 0 one button, 1 two, other values leave the buttons as they are
    std::string line1;
    std::string line2;
};

constexpr size_t NOTICE_RECORD_SIZE = 58;
constexpr size_t NOTICE_TEXT_SIZE = 50;
constexpr size_t DIALOG_RECORD_SIZE = 136;
constexpr size_t DIALOG_LINE_SIZE = 64;

// The records of the bytes, in file order. A count that is negative or larger than the bytes hold
// is not trusted: only whole records present are read, with a log line. False when there is not
// even a count.
bool parseErrorInfo(const uint8_t* data, size_t size, std::vector<NoticeRecord>& out);
// Every whole record; a partial one at the end is dropped with a log line.
void parseMsgInfo(const uint8_t* data, size_t size, std::vector<DialogRecord>& out);
