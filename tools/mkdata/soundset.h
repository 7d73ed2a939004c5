#pragma once
// Builds the game's sounds as short tones, Ogg Vorbis at 22050 Hz: stereo under data/sound/2d/,
// mono under data/sound/3d/, each named by its nine-digit id.
//
//   @sounds
//   tone 2d 861010101 0.15 880     # folder (2d, 3d or both), id, seconds, pitch in Hz
#include <string>
#include <vector>

#include "tools/mkdata/mapwriter.h"

namespace MkData {

bool isSoundSource(const std::string& source);
bool buildSoundSet(const std::string& source, std::vector<MapFile>& out, std::string* error);
// A tone of `seconds` at `pitch` with a short fade at both ends, as Ogg Vorbis.
std::vector<uint8_t> toneOgg(float seconds, float pitch, int channels);

}  // namespace MkData
