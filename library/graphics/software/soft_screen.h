// The software renderer's screen images and its draw target and blend image.
#pragma once

#include "library/image/mem_img.h"

struct SOFT_SCREEN_STATE {
  MEMIMG mainScreen;  // the back buffer that the present shows
  MEMIMG auxScreen;
  MEMIMG textWork;
  MEMIMG textWorkAlpha;
  MEMIMG* drawTarget;  // what every software draw goes into
  MEMIMG* blendImage;  // the blend graph's image, or null
};
extern SOFT_SCREEN_STATE SoftScreen;

// 16-bit images for a 16-bit screen, else 32-bit; 0 or -1 (the images made so far are kept).
int Graphics_CreateScreenMemImages();
int Graphics_ReleaseScreenMemImages();

// The raw pixel value of an opaque colour in a software image's own format (components 0..255).
uint32_t SoftImagePixelValue(const MEMIMG* image, int red, int green, int blue);
