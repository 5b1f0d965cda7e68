// MPEG audio frame headers: the 4 bytes before each frame, big-endian bit fields as ISO/IEC 11172-3 and 13818-3
// define them (MPEG-2.5 takes MPEG-2's bit rates and half its sample rates).
#include "library/sound/windows/sound_convert_windows.h"

namespace {

// kbit/s by [table][bit-rate index]; index 0 is the free format, 15 is invalid.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 and 2.5 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 and 2.5 Layers II, III
};

// Hz by [version][sampling index].
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

int ParseMP3FrameHeader(const uint8_t header[4], MP3_FRAME_INFO* frame) {
  if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return -2;
  MP3_FRAME_INFO f{};
  switch ((header[1] >> 3) & 3) {
    case 3: f.version = 0; break;
    case 2: f.version = 1; break;
    case 0: f.version = 2; break;
    default: return -1;
  }
  switch ((header[1] >> 1) & 3) {
    case 3: f.layer = 0; break;
    case 2: f.layer = 1; break;
    case 1: f.layer = 2; break;
    default: return -1;
  }
  f.bitRateIndex = header[2] >> 4;
  if (f.bitRateIndex == 15) return -1;
  f.samplingIndex = (header[2] >> 2) & 3;
  if (f.samplingIndex == 3) return -1;
  f.padding = (header[2] >> 1) & 1;
  f.channels = (header[3] >> 6) == 3 ? 1 : 2;
  f.sampleRate = kSampleRates[f.version][f.samplingIndex];
  const int table = f.version == 0 ? f.layer : (f.layer == 0 ? 3 : 4);
  f.bitRate = kBitRates[table][f.bitRateIndex];
  if (f.layer == 0) {
    f.frameLength = (12000 * f.bitRate / f.sampleRate + f.padding) * 4;
    f.samplesPerFrame = 384;
  } else if (f.layer == 1 || f.version == 0) {
    f.frameLength = 144000 * f.bitRate / f.sampleRate + f.padding;
    f.samplesPerFrame = 1152;
  } else {
    f.frameLength = 72000 * f.bitRate / f.sampleRate + f.padding;
    f.samplesPerFrame = 576;
  }
  // The free format carries no length in its header.
  if (f.bitRate == 0) f.frameLength = 0;
  if (frame) *frame = f;
  return 0;
}
