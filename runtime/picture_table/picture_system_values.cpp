#include "runtime/picture_table/picture_system_values.h"

// Until the system state carries its captures and volumes, no capture exists and the defaults hold.
int32_t CaptureGraphOf(int32_t) { return -1; }
int32_t MusicVolumePercent() { return 100; }
int32_t PictureTextSpeed() { return 1000000; }
