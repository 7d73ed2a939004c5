#pragma once
// The tools' saves go to real files: ToolFile under a root folder (the working folder) for the light
// and material tables, the terrain's light maps and the FX view's text files. The game itself reads only the
// archive.
#include <string>

// Installs the tool files over `root` in the light table, the material table, the terrain's
// light-map save and the FX view; an empty root puts the game's own files back (the FX view then
// saves nothing).
void installToolFiles(const std::string& root);
