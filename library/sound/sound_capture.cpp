/*
 * Writes what the library plays into a WAVE file whose header is only correct once the capture
 * ends. The start reserves the header's place with a zeroed block and resets framesWritten. The
 * finish builds the real header from framesWritten, writes it over the placeholder at offset 0 and
 * closes the file. All state sits in the one SoundCapture record, so only one capture can run at a
 * time.
 */
#include "library/sound/sound_capture.h"

#include "library/file/file_handle.h"

SOUND_CAPTURE_STATE SoundCapture{};

namespace {

// Little-endian, as WAVE fields are stored: low byte first.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}
void PutTag(uint8_t* at, const char* tag) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(tag[i]);
}

}  // namespace

// The fmt body is 18 bytes (cbSize included), so the RIFF size is data plus 38, which is the
// 46-byte header less the 8-byte RIFF tag and size. For example, 44100 frames give 176400 data
// bytes and a RIFF size of 176438.
void MakeSoundCaptureHeader(uint8_t header[kSoundCaptureHeaderBytes], int32_t frames) {
  // 4 bytes per frame: 2 channels of 16 bits.
  const uint32_t dataBytes = static_cast<uint32_t>(frames) * 4;
  PutTag(header, "RIFF");
  Put32(header + 4, dataBytes + 38);
  PutTag(header + 8, "WAVE");
  PutTag(header + 12, "fmt ");
  Put32(header + 16, 18);
  Put16(header + 20, 1);
  Put16(header + 22, 2);
  Put32(header + 24, 44100);
  // The byte rate is 44100 frames × 4 bytes.
  Put32(header + 28, 176400);
  Put16(header + 32, 4);
  Put16(header + 34, 16);
  Put16(header + 36, 0);
  PutTag(header + 38, "data");
  Put32(header + 42, dataBytes);
}

int StartSoundCaptureFile(const char16_t* path) {
  if (SoundCapture.capturing) return -1;
  HANDLE file = WriteFileOpen(path);
  if (!file) return -1;
  uint8_t header[kSoundCaptureHeaderBytes]{};
  size_t written = 0;
  // A zeroed placeholder keeps the PCM starting at byte 46, where the finished header ends.
  WriteFileWrite(file, header, sizeof(header), &written);
  SoundCapture.file = file;
  SoundCapture.framesWritten = 0;
  SoundCapture.capturing = 1;
  return 0;
}

int FinishSoundCaptureFile() {
  if (!SoundCapture.capturing) return -1;
  uint8_t header[kSoundCaptureHeaderBytes];
  MakeSoundCaptureHeader(header, SoundCapture.framesWritten);
  WriteFileSeek(SoundCapture.file, 0, 0);
  size_t written = 0;
  WriteFileWrite(SoundCapture.file, header, sizeof(header), &written);
  WriteFileClose(SoundCapture.file);
  SoundCapture.file = nullptr;
  SoundCapture.capturing = 0;
  return 0;
}
