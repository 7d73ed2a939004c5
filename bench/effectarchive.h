#pragma once
// The effect benchmarks' data: the effect set built from a source text and packed into an archive at
// `folder`, which is then opened as the game's archive; false when the set or the archive failed.
#include <string>
#include <vector>

#include "tools/mkdata/effectset.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

inline bool benchOpenEffectArchive(const std::string& folder, const std::string& source) {
    std::vector<MkData::MapFile> files;
    std::string error;
    if (!MkData::buildEffectSet(source, files, &error)) return false;
    std::vector<VfsTool::Item> items;
    for (const MkData::MapFile& f : files)
        items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
    if (!VfsTool::writeArchive(folder, items, &error)) return false;
    return Vantrel::CVFSManager::instance().open(folder);
}
