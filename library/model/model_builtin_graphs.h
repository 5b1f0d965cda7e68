// The graphs the model renderers use when a material names none: the toon gradation (toon index -2), the default
// toon texture (-1) and the white and black no-texture graphs. Each is made on demand, forgotten when it is
// deleted and deleted at device loss, so the next request makes it again.
#pragma once

#include <cstdint>
#include <vector>

int MDL_GetBuiltInToonGraph(int toonIndex);
int MDL_CreateGradationGraph();
int MDL_CreateNoTextureGraphs();

// The embedded images, as TGA files (run-length coded true colour, version 2 footer).
const std::vector<uint8_t>& MDL_WhiteTextureImage();
const std::vector<uint8_t>& MDL_BlackTextureImage();
const std::vector<uint8_t>& MDL_DefaultToonImage();
