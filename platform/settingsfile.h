#pragma once
// Whole-file reads and replacing writes for the small text files the program keeps its settings in
// (the settings store, option.ini). A read never blocks on a FIFO or a device under the name; a write
// goes to a temporary file that is synced and renamed over the old one, so a crash or a full disk
// leaves either the old file or the new one, never half of either.
#include <string>

namespace Platform {

enum class SettingsFileRead { READ, MISSING, UNREADABLE };

// The whole file into `text`. MISSING when there is no such file (or a folder on the way is missing);
// UNREADABLE, with `cause` set, when something exists but is not a regular file or cannot be read.
SettingsFileRead readSettingsFile(const std::string& path, std::string& text, std::string& cause);

// Replaces the file with `text`, making missing parent folders (mode 0700). False, with `cause` set
// and the temporary file removed, when any step fails; the old file is then left as it was.
bool replaceSettingsFile(const std::string& path, const std::string& text, std::string& cause);

}  // namespace Platform
