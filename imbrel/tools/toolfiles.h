#pragma once
// The tools' saves go to real files: ToolFile under a root folder (the working folder) for the light
// and material tables and for the terrain's light maps. The game itself reads only the archive.
#include <string>

// Installs the tool files over `root` in the light table, the material table and the terrain's
// light-map save; an empty root puts the game's own files back.
void installToolFiles(const std::string& root);
