// Golden images of presented frames and drawn images: RGB PNGs of 0x00RRGGBB pixels written and read with zlib.
// A test compares a frame with tests/fixtures/graphics/<name>.png pixel for pixel; with ZARV_UPDATE_GOLDEN set it
// writes the file instead (look at it before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

std::string EncodeRgbPng(int width, int height, const std::vector<uint32_t>& pixels);
// Reads back what EncodeRgbPng wrote; false for anything else.
bool DecodeRgbPng(const std::string& png, int* width, int* height, std::vector<uint32_t>* pixels);
// Success when the frame equals the golden image; on a mismatch the frame is written beside the test's folder
// as <name>.actual.png and the first differing pixel is named.
::testing::AssertionResult MatchesGoldenPng(const std::string& name, int width, int height,
                                            const std::vector<uint32_t>& pixels);
