// The stage choices of the platform-stage fuzz targets, shared with the ordinary test that replays their saved
// inputs.
#pragma once

#include "fuzz/sound_convert_input.h"

namespace fuzz {

// Only the Audio Compression Manager stages: compressed WAVE data and the MP3 scan.
inline constexpr int kMp3ScanSkipFlags = 0x7F & ~(kSoundSkipAcm | kSoundSkipMp3Frames);
// Only the Media Foundation stage, as the movie player opens its sound.
inline constexpr int kMfOpenSkipFlags = -65;

}  // namespace fuzz
