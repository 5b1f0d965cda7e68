/*
 * Counts the display cells of a UTF-8 string: printable ASCII takes one cell, each multibyte
 * sequence two, and the half-width forms one.
 */
#include "runtime/interpreter/variable_store.h"

int32_t GetTextDisplayWidth(const std::string& text) {
  int32_t width = 0;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    // Control codes, continuation bytes and invalid leads add nothing and step one byte. A
    // sequence cut short at the end still counts, then ends the loop.
    size_t length = 1;
    int32_t count = 0;
    if (lead >= 0x20 && lead <= 0x7E) {
      count = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, count = 2;
      // U+FF66 to U+FFDF (EF BD A6 .. EF BF 9F): half-width katakana and hangul, judged on the bytes present.
      if (lead == 0xEF && i + 2 < size) {
        const uint32_t tail = (static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1])) << 8) |
                              static_cast<uint8_t>(text[i + 2]);
        if (tail >= 0xBDA6 && tail <= 0xBF9F) count = 1;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, count = 2;
    }
    width += count;
    i += length;
  }
  return width;
}
