/*
 * Builds the shared clamp, YUV and alpha tables exactly once through call_once, and starts and
 * ends the module around the platform imaging factory. Started refuses a second start and an end
 * without a start.
 */
#include "library/image/image_module.h"

#include "library/image/image_load.h"

#include <mutex>

uint8_t ClampByteTable[1280];
YUV_TO_RGB_TABLES YuvToRgbTables;
uint8_t AlphaMulTable[256][256];
uint8_t AlphaDivTable[256][256];

namespace {

bool Started = false;
std::once_flag TablesOnce;

void BuildTables() {
  // Index v + 512: v = -3 gives entry 509 = 0, and v = 300 gives 255.
  for (int v = -512; v < 768; ++v) ClampByteTable[v + 512] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  for (int i = 0; i < 256; ++i) {
    YuvToRgbTables.vToRed[i] = 26148 * (i - 128);
    YuvToRgbTables.uToGreen[i] = 6406 * (128 - i);
    YuvToRgbTables.vToGreen[i] = 13320 * (128 - i);
    YuvToRgbTables.uToBlue[i] = 33062 * (i - 128);
    YuvToRgbTables.y[i] = 19070 * (i - 16);
  }
  for (int c = 0; c < 256; ++c) {
    for (int a = 0; a < 256; ++a) {
      // Colour 200 at alpha 128 gives 25600/255 = 100; the inverse of 100 at alpha 128 is
      // 25500/128 = 199, and colour 200 at alpha 100 is capped at 255.
      AlphaMulTable[c][a] = uint8_t(c * a / 255);
      const int inverse = a == 0 ? 0 : c * 255 / a;
      AlphaDivTable[c][a] = uint8_t(inverse > 255 ? 255 : inverse);
    }
  }
}

}  // namespace

void BuildBaseImageTables() { std::call_once(TablesOnce, BuildTables); }

int InitializeBaseImage() {
  if (Started) return -1;
  if (CreateWicFactory() != 0) return -1;
  BuildBaseImageTables();
  Started = true;
  return 0;
}

int TerminateBaseImage() {
  if (!Started) return -1;
  ReleaseWicFactory();
  Started = false;
  return 0;
}
