/*
 * Turns the raw bytes of the two notice tables into records, replacing whatever the output vector
 * held. The error table starts with a record count that is checked against the file's size; the
 * message table has no header, so its size alone gives the number. Damaged sizes are logged and
 * the whole records are still read.
 */
#include "imbrel/screen/noticetables.h"

#include "imbrel/data/recordbytes.h"
#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"

bool parseErrorInfo(const uint8_t* data, size_t size, std::vector<NoticeRecord>& out) {
    out.clear();
    if (!data || size < 4) {
        tableLog("errorinfo: %zu bytes, no record count\n", size);
        return false;
    }
    const int32_t count = RecordBytes::i32(data, 0);
    const size_t present = (size - 4) / NOTICE_RECORD_SIZE;
    size_t wanted = count < 0 ? 0 : static_cast<size_t>(count);
    // The smaller number wins: a count of 5 with 3 whole records present reads 3. A negative count
    // reads none, yet the parse still succeeds.
    if (count < 0 || wanted > present) {
        tableLog("errorinfo: count %d, but the file holds %zu records\n", count, present);
        if (count >= 0) wanted = present;
    }
    out.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        const uint8_t* p = data + 4 + i * NOTICE_RECORD_SIZE;
        NoticeRecord r;
        r.id = RecordBytes::i32(p, 0);
        r.flag = RecordBytes::i32(p, 4);
        // The string owns its characters, so the records outlive the byte buffer.
        r.text = std::string(RecordBytes::text(p, 8, NOTICE_TEXT_SIZE));
        out.push_back(std::move(r));
    }
    return true;
}

void parseMsgInfo(const uint8_t* data, size_t size, std::vector<DialogRecord>& out) {
    out.clear();
    if (!data) return;
    const size_t whole = size / DIALOG_RECORD_SIZE;
    if (size % DIALOG_RECORD_SIZE != 0)
        tableLog("msginfo: %zu bytes after record %zu dropped\n", size % DIALOG_RECORD_SIZE, whole);
    out.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* p = data + i * DIALOG_RECORD_SIZE;
        DialogRecord r;
        r.id = RecordBytes::i32(p, 0);
        r.buttons = RecordBytes::u8(p, 4);
        // Fields are packed without padding: the first line follows the button byte directly, and
        // the second starts 64 bytes later.
        r.line1 = std::string(RecordBytes::text(p, 5, DIALOG_LINE_SIZE));
        r.line2 = std::string(RecordBytes::text(p, 69, DIALOG_LINE_SIZE));
        Tovask::debugTrace("id %d msg1 %s msg2 %s\n", r.id, r.line1.c_str(), r.line2.c_str());
        out.push_back(std::move(r));
    }
}
