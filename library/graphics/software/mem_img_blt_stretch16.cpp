// The stretched loops onto 16-bit images.
#include "library/graphics/software/mem_img_blt_kernels.h"

void MemImgRunStretchedBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  mem_img_blt::StretchedBlit<2>(job, choice);
}
