// Small test images for generated games: a 24-bit BMP whose cells each get a colour of their own (by cell number
// and a seed), framed by a dark one-pixel line so that a misplaced cell shows in a drawn frame.
#pragma once

#include <cstdint>
#include <vector>

// The file's bytes; width and height at least 1, cells at least 1 pixel.
std::vector<uint8_t> MakeCellImageBmp(int width, int height, int cellWidth, int cellHeight, uint32_t seed);
