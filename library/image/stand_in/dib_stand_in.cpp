/*
 * Both bitmap conversions refuse every call by returning -1, so callers take their failure path.
 */
#include "library/image/stand_in/dib_stand_in.h"

int ConvertBaseImageToDib(const BASEIMAGE*, void*, void**, int, int) { return -1; }

int ConvertBmpThroughDevice(const uint8_t*, size_t, const uint8_t*, size_t, int, int, int, BASEIMAGE*) {
  return -1;
}
