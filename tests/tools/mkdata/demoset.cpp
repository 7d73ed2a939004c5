/*
 * Builds the demo archive and hands its files to tests from memory. The first call of demo(),
 * direct or through entry() or has(), generates the sources, packs them, lists the index and cuts
 * the archive into one string per name; later calls share that result. A failed step leaves its
 * message in error and entries empty, so lookups then find nothing.
 */
#include "demoset.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"

namespace demoset {

namespace fs = std::filesystem;

Built buildDemo(const std::string& tag) {
    Built b;
    // The process id keeps test programs running side by side out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("demoset_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    b.folder = root / "packed";
    std::string error;
    if (!MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", (root / "src").string(),
                             &error) ||
        !VfsTool::pack((root / "src").string(), b.folder.string(), &error)) {
        b.error = error;
        return b;
    }
    std::vector<VfsTool::IndexRecord> records;
    if (!VfsTool::list(b.folder.string(), records, &error)) {
        b.error = error;
        return b;
    }
    std::ifstream data(b.folder / "data" / "data.vfs", std::ios::binary);
    std::stringstream whole;
    whole << data.rdbuf();
    const std::string bytes = whole.str();
    // Offsets count from the start of data.vfs, hence the whole binary read above.
    for (const auto& r : records) b.entries[r.name] = bytes.substr(r.offset, r.size);
    b.packedBytes = fs::file_size(b.folder / "data.inf") + fs::file_size(b.folder / "data" / "data.vfs");
    return b;
}

namespace {

struct SharedDemo {
    Built built = buildDemo("shared");
    // The parent of packed is the root, so the generated src goes too.
    ~SharedDemo() { fs::remove_all(built.folder.parent_path()); }
};

}  // namespace

const Built& demo() {
    static SharedDemo shared;
    return shared.built;
}

// A final newline adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Empty fields keep their place: "a\t\tb" gives three, an empty line one.
std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (true) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    return fields;
}

// A missing name reads like an empty file; has() tells them apart.
const std::string& entry(const std::string& name) {
    static const std::string none;
    auto it = demo().entries.find(name);
    return it == demo().entries.end() ? none : it->second;
}

bool has(const std::string& name) {
    return demo().entries.count(name) != 0;
}

}  // namespace demoset
