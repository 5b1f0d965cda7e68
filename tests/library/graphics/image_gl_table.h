// The table of graph draws one Direct3D back end on the OpenGL shim (Mesa's llvmpipe) must draw as the software
// renderer does: one 32 x 32 cell per case on one screen, blend modes x graph kinds x filters x draw kinds. Each
// channel must lie within 2 of the software renderer's, except in as many pixels as the draw kind's budget allows
// (edges that the two rasterisers place differently).
#pragma once

#include <string>

struct IMAGE_GL_BACK_END {
  void (*useShim)(bool use);
  int apiKind;  // the graphics interface the library must choose with the shim on
  // Direct3D 9: Direct3D 11 is not allowed, and the fixed-function rule programs' own cases are left out.
  bool direct3D9;
};

// Draws the table in software and on the back end, and fails the test for every case over its budget. Where the
// renderers' blend rules part by design, a case is compared more loosely or left out, with the rule named beside it.
void CheckGraphDrawsMatchTheSoftwareRenderer(const std::string& title, const IMAGE_GL_BACK_END& backEnd);
