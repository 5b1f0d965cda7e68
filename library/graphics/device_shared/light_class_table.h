// The light-combination class tables that index the 3-D and model shaders of both device back ends.
#pragma once

#include <cstdint>

// The class numbers of the non-increasing sequences of `count` values 0..maxValue (base maxValue + 1 digits,
// the first slot the most significant), every other index 0; `table` holds (maxValue + 1)^count entries.
void D3D11_BuildLightClassTable(int count, int maxValue, uint16_t* table);
