// Graphs on a started 32-bit software screen: pictures written as files, and a graph's pixels read back.
#pragma once

#include "screen_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

struct BASEIMAGE;

class GraphWorld : public SoftwareScreenWorld {
 protected:
  void SetUp() override;
  // A w x h XRGB image split into four quadrants: red, green / blue, white (top-left, top-right / bottom-left,
  // bottom-right). The caller releases it.
  static BASEIMAGE QuadrantImage(int w, int h);
  // Writes the quadrant picture as a PNG file; the file's bytes.
  static std::string WriteQuadrantPng(const std::string& name, int w, int h);
  // The graph's pixel at (x, y) of the graph, 0x00RRGGBB.
  static uint32_t GraphPixel(int graph, int x, int y);
};

inline constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
