/*
 * Computes, as pure functions of their arguments, the shader constants both back ends need for
 * fixed-function state: matrices transposed into register rows, fog factors and spot-cone scales.
 */
#include "library/graphics/fixed_function_constants.h"

#include <cmath>

void WriteMatrixTransposed(const FMATRIX4& matrix, int rows, float* out) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 4; ++c) out[4 * r + c] = matrix.m[c][r];
  }
}

void FogShaderConstants(float start, float end, float density, float out[4]) {
  float range = end - start;
  if (std::fabs(range) < 1e-6f) range = std::signbit(range) ? -1e-6f : 1e-6f;
  out[0] = end / range;
  out[1] = -1.0f / range;
  out[2] = density;
  out[3] = 2.7182817f;
}

float SpotConeScale(float theta, float phi) {
  const float difference = std::cos(theta / 2.0f) - std::cos(phi / 2.0f);
  return std::fabs(difference) < 1e-7f ? 100000.0f : 1.0f / difference;
}
