// A slow reference of the software triangle rasteriser for differential tests: rows and spans in closed form
// (start plus k steps, not running sums), u and v of each pixel from the affine mapping directly, and every
// blend mode written per channel from the rules as stated, with a branch for every choice. It shares no code
// with the rasteriser.
#pragma once

#include "library/image/mem_img.h"
#include "library/image/mem_img_triangle.h"

#include <cstdint>

namespace triangle_reference {

void RasterTriangle(MEMIMG* dest, const MEMIMG* src, const MEMIMG_VERTEX* vertices, int trans, const MEMIMG* blend,
                    uint32_t color);

}  // namespace triangle_reference
