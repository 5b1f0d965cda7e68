// The rows that the JPEG and PNG writers hand to their libraries: red, green, blue (and alpha) bytes per pixel,
// read one by one through GetBaseImagePixel. Plain allocations, freed by the writers' jump paths too.
#pragma once

#include "library/image/base_image.h"

#include <cstdint>

// An array of height rows (each allocated on its own) of width x channels bytes, channels 3 or 4; null when an
// allocation fails or a pixel cannot be read (nothing is then left allocated). A missing channel reads as 0, a
// missing alpha as 255.
uint8_t** MakeWriterRows(BASEIMAGE* image, int channels);
// Frees what MakeWriterRows made; null is ignored.
void FreeWriterRows(uint8_t** rows, int height);
