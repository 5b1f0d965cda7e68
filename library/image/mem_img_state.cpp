#include "library/image/mem_img_state.h"

RECT MemImgDrawArea{0, 0, 0, 0};
int32_t MemImgBlendMode = 0;
int32_t MemImgBlendParam = 255;
uint32_t MemImgDrawBright = 0xFFFFFF;
uint8_t MemImgBlendGraphTable[256];

int32_t MemImgMulTable[256][256];
int32_t MemImgDiffMulTable[256][512];
uint8_t MemImgLerp64Table[64][64][64];

namespace {
bool TablesBuilt = false;
}  // namespace

int InitializeMemImgTables() {
  if (TablesBuilt) return 0;
  for (int p = 0; p < 256; ++p) {
    for (int v = 0; v < 256; ++v) MemImgMulTable[p][v] = p * v / 255;
    // C++ integer division truncates toward zero, as the signed products need.
    for (int v = -255; v <= 255; ++v) MemImgDiffMulTable[p][v + 255] = p * v / 255;
    MemImgDiffMulTable[p][511] = 0;
  }
  for (int k = 0; k < 64; ++k) {
    for (int a = 0; a < 64; ++a) {
      for (int b = 0; b < 64; ++b) MemImgLerp64Table[k][a][b] = uint8_t((k * a + (63 - k) * b) / 63);
    }
  }
  TablesBuilt = true;
  return 0;
}

void SetMemImgBlendParam(int border, int width) {
  const int d = width + 1;
  // A width of -1 would divide by zero; the front end clamps to 0..255, this keeps a stray call harmless.
  if (d == 0) return;
  const int a = border * (65536 / d + 256) / 256;
  for (int i = 0; i < 256; ++i) {
    int entry = i * 256 / d + 256 - a;
    if (entry > 255) entry = 255;
    // Only a border past the middle (a of 256 or more) can push an entry below 0.
    if (entry < 0) entry = 0;
    MemImgBlendGraphTable[i] = uint8_t(entry);
  }
}

int SetMemImgDrawArea(const RECT* rect) {
  MemImgDrawArea = *rect;
  return 0;
}

int SetMemImgBlendMode(int mode, int parameter) {
  MemImgBlendMode = mode;
  MemImgBlendParam = parameter;
  return 0;
}

int SetMemImgDrawState(uint32_t color) {
  MemImgDrawBright = color;
  return 0;
}
