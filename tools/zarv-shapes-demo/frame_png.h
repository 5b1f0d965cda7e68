// The captured frame as an RGB PNG (8 bits per channel, filter 0 on every row, zlib level 9): the same bytes the
// graphics tests' golden files hold for the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool WriteFramePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);
