// Stand-in for the image area's BASEIMAGE, as far as copying the draw target into an image needs it: a 32-bit
// X8R8G8B8 image. The image area's BASEIMAGE replaces this file.
#pragma once

struct BASEIMAGE {
  int width;
  int height;
  int pitch;     // bytes per row
  void* pixels;  // 32-bit pixels 0x00RRGGBB
};
