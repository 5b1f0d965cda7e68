// The plain and run-table loops onto 32-bit images.
#include "library/graphics/software/mem_img_blt_kernels.h"

void MemImgRunPlainBlit32(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  mem_img_blt::PlainBlit<4>(job, choice);
}

void MemImgRunRunLengthBlit32(const MEMIMG_BLIT_JOB& job, const MEMIMG_BLIT_CHOICE& choice) {
  mem_img_blt::RunLengthBlit<4>(job, choice);
}
