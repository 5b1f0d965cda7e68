// The values of the system state that the picture sources and the picture reader read: the two capture graphs,
// the music volume and the reveal speed of string pictures.
#pragma once

#include <cstdint>

// Graph of capture 1 (the map screenshot) or 2 (the screenshot); -1 when not taken.
int32_t CaptureGraphOf(int32_t kind);
// Music volume percent, 0 to 100.
int32_t MusicVolumePercent();
// Characters per second of a string picture whose text gives no speed of its own.
int32_t PictureTextSpeed();
