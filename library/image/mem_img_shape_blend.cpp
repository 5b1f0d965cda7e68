// Chooses the flat rule of the destination's depth.
#include "library/image/mem_img.h"
#include "library/image/mem_img_shape_blend.h"

bool PrepareMemImgFlatBlend(int formatIndex, uint32_t color, MemImgFlatBlend* blend) {
  if (formatIndex == MEMIMG_FORMAT_32BIT) return PrepareMemImgFlatBlend32(color, blend);
  if (formatIndex == MEMIMG_FORMAT_16BIT) return PrepareMemImgFlatBlend16(color, blend);
  return false;
}
