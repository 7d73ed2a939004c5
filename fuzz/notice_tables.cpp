// The notice table and the dialog table readers over arbitrary bytes; the first byte picks the
// reader. Every text must stay inside its field and no more records may come out than fit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imbrel/screen/noticetables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const uint8_t* data = input + 1;
    const size_t n = size - 1;
    if (input[0] & 1) {
        std::vector<DialogRecord> dialogs;
        parseMsgInfo(data, n, dialogs);
        if (dialogs.size() != n / DIALOG_RECORD_SIZE) std::abort();
        for (const DialogRecord& d : dialogs)
            if (d.line1.size() > DIALOG_LINE_SIZE || d.line2.size() > DIALOG_LINE_SIZE) std::abort();
    } else {
        std::vector<NoticeRecord> notices;
        const bool ok = parseErrorInfo(data, n, notices);
        if (!ok && !notices.empty()) std::abort();
        if (ok && notices.size() > (n - 4) / NOTICE_RECORD_SIZE) std::abort();
        for (const NoticeRecord& r : notices)
            if (r.text.size() > NOTICE_TEXT_SIZE) std::abort();
    }
    return 0;
}
