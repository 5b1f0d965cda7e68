// The fixed-function values that the back ends' own shaders read as constants, computed once for both: fog
// factors, spot-light cone scales and matrices laid out as shader registers.
#pragma once

#include "library/graphics/graphics_math.h"

// Writes the matrix transposed: element (r, c) at out[4c + r], rows of the transposed form 0..rows-1.
void WriteMatrixTransposed(const FMATRIX4& matrix, int rows, float* out);
// The fog constants end / (end - start), -1 / (end - start), density, e. A difference below 1e-6 in magnitude
// counts as 1e-6 of its sign, so that a fog whose start equals its end gives finite constants.
void FogShaderConstants(float start, float end, float density, float out[4]);
// 1 / (cos(theta / 2) - cos(phi / 2)) of a spot light's inner and outer cone angles (radians), or 100000 when the
// two cosines differ by less than 1e-7 (a cone without soft edge).
float SpotConeScale(float theta, float phi);
