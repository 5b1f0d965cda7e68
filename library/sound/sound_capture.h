// Sound capture: what the library plays written into a WAVE file whose header is written last. This system only
// ends a capture (at the sound system's end); StartSoundCaptureFile is the seam through which a capture begins.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

inline constexpr int kSoundCaptureHeaderBytes = 46;

struct SOUND_CAPTURE_STATE {
  int32_t capturing;
  HANDLE file;           // write-file handle
  int32_t framesWritten;  // stereo 16-bit frames at 44100 Hz
};
extern SOUND_CAPTURE_STATE SoundCapture;

// Opens the file for writing, leaves room for the header and starts counting frames; 0, or -1 when a capture
// runs or the file cannot be made.
int StartSoundCaptureFile(const char16_t* path);
// Writes the header for the frames written, closes the file; 0, or -1 when no capture runs.
int FinishSoundCaptureFile();
// The header for that many frames.
void MakeSoundCaptureHeader(uint8_t header[kSoundCaptureHeaderBytes], int32_t frames);
