// Conversion tables of the table formats (932, 936, 949, 950, 1252, 32764): one pair per format, built once on
// first use from the system's code-page conversion (MultiByteToWideChar through the function table) and never
// freed.
#pragma once

#include <cstdint>

struct CODE_PAGE_TABLE {
  uint16_t forward[65536];  // format's character code -> UTF-16 unit, 0 when none
  uint16_t reverse[65536];  // code point U+0000-U+FFFF -> format's character code, 0 when none
};

// The built table pair of a table format, building it on the first call (thread-safe: a second thread that needs
// the same table waits for the first build to finish). Null for every other format. While the system offers no
// MultiByteToWideChar the result is an empty table (nothing maps), and the build is tried again on the next call.
const CODE_PAGE_TABLE* CodePageTableGet(int format);
