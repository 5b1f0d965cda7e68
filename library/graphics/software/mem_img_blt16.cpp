// The plain and run-table loops onto 16-bit images.
#include "library/graphics/software/mem_img_blt_kernels.h"

void MemImgRunPlainBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  mem_img_blt::PlainBlit<2>(job, choice);
}

void MemImgRunRunLengthBlit16(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  mem_img_blt::RunLengthBlit<2>(job, choice);
}
