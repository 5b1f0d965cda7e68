/*
 * Makes and frees the software renderer's screen images: the main and auxiliary screens and the
 * two text work images, all sized to the graph mode and in one pixel format. Creation clears the
 * main screen to the background colour and makes it the draw target. Release drops all four images
 * and clears the draw target. SoftImagePixelValue turns an opaque colour into a raw pixel of an
 * image's own format and gives 0 for an invalid image.
 */
#include "library/graphics/software/soft_screen.h"

#include "library/core/log.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/screen_settings.h"
#include "library/image/color_code.h"

#include <cstring>

SOFT_SCREEN_STATE SoftScreen{};

uint32_t SoftImagePixelValue(const MEMIMG* image, int red, int green, int blue) {
  if (!IsMemImgValid(image)) return 0;
  return PackColorByFormat(image->body->format, red, green, blue, 255);
}

int Graphics_CreateScreenMemImages() {
  int width, height;
  GetGraphModeSize(&width, &height);
  // Format index 0 is the 16-bit layout and 1 the 32-bit one, so every depth but 16 takes 32-bit.
  int format = GetScreenColorBitDepth() == 16 ? 0 : 1;
  if (CreateMemImgSimple(&SoftScreen.mainScreen, width, height, format) < 0) {
    LogWriteTextUTF16LE(u"仮画面用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  // A failure here returns -1 with the main screen still held; the caller's release frees it.
  if (CreateMemImgSimple(&SoftScreen.auxScreen, width, height, format) < 0) {
    LogWriteTextUTF16LE(u"補助用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  std::memset(&SoftScreen.textWork, 0, sizeof(MEMIMG));
  std::memset(&SoftScreen.textWorkAlpha, 0, sizeof(MEMIMG));
  SetupMemImg(&SoftScreen.textWork, width, height, -1, 0, format, 0, 0, 0, nullptr);
  // Same size and format as the screens; this one differs from the other work image only in its
  // alpha kind argument, 1.
  SetupMemImg(&SoftScreen.textWorkAlpha, width, height, -1, 0, format, 0, 1, 0, nullptr);
  const int* c = BackgroundColorRGBA;
  // A null rectangle fills the whole image.
  FillMemImgRect(&SoftScreen.mainScreen, nullptr, SoftImagePixelValue(&SoftScreen.mainScreen, c[0], c[1], c[2]));
  SoftScreen.drawTarget = &SoftScreen.mainScreen;
  return 0;
}

int Graphics_ReleaseScreenMemImages() {
  ReleaseMemImg(&SoftScreen.mainScreen);
  ReleaseMemImg(&SoftScreen.auxScreen);
  ReleaseMemImg(&SoftScreen.textWork);
  ReleaseMemImg(&SoftScreen.textWorkAlpha);
  // Cleared so that no draw goes into an image that has just been freed.
  SoftScreen.drawTarget = nullptr;
  return 0;
}
