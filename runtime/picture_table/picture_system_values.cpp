/*
 * Reads the system state's values for picture code; any capture kind other than 1 or 2 gives -1.
 */
#include "runtime/picture_table/picture_system_values.h"

#include "runtime/picture/system_state.h"

int32_t CaptureGraphOf(int32_t kind) {
  if (kind == 1) return SystemState.mapCaptureGraph;
  if (kind == 2) return SystemState.screenCaptureGraph;
  return -1;
}

int32_t MusicVolumePercent() { return SystemState.musicVolume; }

int32_t PictureTextSpeed() { return SystemState.pictureTextSpeed; }
