// Feeds arbitrary bytes to the FNTF font-file reader as a font image, then draws every glyph the file lists into
// the font's software glyph cache. Shared by the libFuzzer target and the ordinary test that replays the saved
// inputs; it must never read outside the input, hang or end the process.
#pragma once

#include "library/core/handle.h"
#include "library/font/font_file.h"
#include "library/font/glyph_cache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// 0 when the file was taken, -1 when refused.
inline int ExerciseFontFile(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return -1;
  if (!HandleTypeTables[HANDLE_TYPE_FONT].initialised) InitializeFontHandleType();
  // The reader may keep no pointer into the caller's bytes: give it a copy that dies first.
  std::vector<uint8_t> image(data, data + size);
  FONT_CREATE_PARAM param{};
  const int handle = MakeFontHandleFromFileImage(&param, image.data(), static_cast<int>(image.size()), 0, -1, 0);
  if (handle < 0) return -1;
  image.assign(image.size(), 0xA5);
  FONT_HANDLE_DATA* font = GetFontHandleData(handle);
  const auto* header = static_cast<const uint8_t*>(font->fileHeader);
  const uint32_t count = header[16] | header[17] << 8 | header[18] << 16 | static_cast<uint32_t>(header[19]) << 24;
  const auto* records = static_cast<const uint8_t*>(font->fileGlyphs);
  for (uint32_t i = 0; i < count && i < 4096; ++i) {
    const FONT_FILE_GLYPH g = ReadFontFileGlyphRecord(records + static_cast<size_t>(i) * FNTF_GLYPH_RECORD_SIZE);
    GetFontGlyph(font, g.code, 0, nullptr, nullptr, nullptr, 1, 0);
  }
  HandleDelete(handle);
  return 0;
}

}  // namespace fuzz
