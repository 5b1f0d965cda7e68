// Float positions as whole pixels, truncated toward zero. Positions come from callers and their arithmetic and
// may lie anywhere a float reaches: far values are held at +-1e9 pixels, where the conversion is defined and
// sums and differences of a few of them still fit an int.
#pragma once

inline int WholePixels(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<int>(v);
}
