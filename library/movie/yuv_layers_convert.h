// A movie frame held as a Y layer and an interleaved U/V layer (U first), turned into an XRGB8 image.
#pragma once

#include <cstdint>

struct BASEIMAGE;

// Writes yWidth x yHeight pixels as bytes blue, green, red, 255 at the image's pitch. Chroma at half the luma size
// in both directions goes through the shared integer tables in 2x2 blocks; any other chroma size in floating
// point, each pixel taking the chroma sample at its place scaled by the UV size over the Y size. 0.
int ConvertYuvLayersToXrgb8(const uint8_t* yLayer, int yWidth, int yHeight, int yPitch, const uint8_t* uvLayer,
                            int uvWidth, int uvHeight, int uvPitch, BASEIMAGE* image);
