/*
 * Builds the built-in font: the embedded font-file image becomes a font handle, and the Base64
 * sheet text is decoded into an LZ-packed buffer, unpacked into tracked memory, cut into one graph
 * per cell and attached as image glyphs. Builtin holds the shared state. The decoded text stays
 * for the whole process, so after ReleaseBuiltinFont frees the sheet and graphs, a later
 * MakeBuiltinFont only unpacks again.
 */
#include "library/font/builtin_font.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/handle.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_base64.h"
#include "library/file/archive_lz.h"
#include "library/font/font_file.h"
#include "library/font/font_graphics_calls.h"
#include "library/font/font_handle.h"

#include <cstring>
#include <vector>

namespace {

#include "library/font/builtin_font_data.inc"

struct BUILTIN_FONT_STATE {
  bool decoded;                     // the Base64 text was decoded (once per process)
  std::vector<uint8_t> packed;      // the decoded text: the LZ-packed sheet
  uint8_t* sheet;                   // the unpacked sheet in tracked memory
  size_t sheetSize;
  int graphs[BUILTIN_FONT_CELLS];
};
// Starts zeroed: a first graph of 0 means never made and -1 a failed attempt; both make the next
// MakeBuiltinFont try again.
BUILTIN_FONT_STATE Builtin;

int UnpackSheet() {
  if (Builtin.sheet) return 0;
  if (!Builtin.decoded) {
    // Each decode runs twice, first without output to learn the size; the length leaves out the
    // literal's terminating zero.
    const int64_t size = DecodeBase64(kBuiltinFontSheet, sizeof(kBuiltinFontSheet) - 1, nullptr, 0);
    if (size < 0) return -1;
    Builtin.packed.resize(static_cast<size_t>(size));
    if (DecodeBase64(kBuiltinFontSheet, sizeof(kBuiltinFontSheet) - 1, Builtin.packed.data(),
                     Builtin.packed.size()) != size) {
      return -1;
    }
    Builtin.decoded = true;
  }
  const int64_t size = Archive_LzDecode(Builtin.packed.data(), Builtin.packed.size(), nullptr, 0);
  if (size <= 0) return -1;
  auto* sheet = static_cast<uint8_t*>(TrackedAllocZero(static_cast<size_t>(size), "Font", __LINE__));
  if (!sheet) return -1;
  if (Archive_LzDecode(Builtin.packed.data(), Builtin.packed.size(), sheet, static_cast<uint64_t>(size)) != size) {
    TrackedFree(sheet);
    return -1;
  }
  Builtin.sheet = sheet;
  Builtin.sheetSize = static_cast<size_t>(size);
  return 0;
}

}  // namespace

const uint8_t* BuiltinFontFileImage(size_t* size) {
  if (size) *size = sizeof(kBuiltinFontFile);
  return kBuiltinFontFile;
}

const char* BuiltinFontSheetText(size_t* length) {
  if (length) *length = sizeof(kBuiltinFontSheet) - 1;
  return kBuiltinFontSheet;
}

const uint8_t* BuiltinFontSheet(size_t* size) {
  if (size) *size = Builtin.sheetSize;
  return Builtin.sheet;
}

int BuiltinGlyphGraphsExist() { return Builtin.graphs[0] > 0 ? 1 : 0; }

// Cell i is attached under the one-byte text of code i; the first failure returns -1 and keeps the
// glyphs already attached.
int AttachBuiltinGlyphs(int fontHandle) {
  if (!BuiltinGlyphGraphsExist()) return -1;
  for (int i = 0; i < BUILTIN_FONT_CELLS; ++i) {
    const char text[2] = {static_cast<char>(i), 0};
    if (AddFontImageGlyph(fontHandle, text, Builtin.graphs[i], 0, 0, 8) < 0) return -1;
  }
  return 0;
}

int MakeBuiltinFont(int* defaultHandle) {
  FONT_CREATE_PARAM param;
  InitFontCreateParam(&param);
  size_t imageSize = 0;
  const uint8_t* image = BuiltinFontFileImage(&imageSize);
  *defaultHandle = MakeFontHandleFromFileImage(&param, image, static_cast<int>(imageSize), 0, -1, GetASyncLoadSwitch());
  if (UnpackSheet() < 0) return -1;
  if (Builtin.graphs[0] <= 0) {
    int made = -1;
    if (FontGraphicsCalls.MakeDivGraphsFromMemoryImage) {
      made = FontGraphicsCalls.MakeDivGraphsFromMemoryImage(Builtin.sheet, static_cast<int>(Builtin.sheetSize),
                                                            BUILTIN_FONT_CELLS, 16, 8, 8, 16, Builtin.graphs);
    }
    // When the maker is absent or fails every graph is -1, so the font comes up without glyphs.
    if (made < 0) {
      for (int& g : Builtin.graphs) g = -1;
    } else {
      for (int& g : Builtin.graphs) HandleSetLostFlag(g, &g);
    }
  }
  if (*defaultHandle >= 0) AttachBuiltinGlyphs(*defaultHandle);
  return 0;
}

void ReleaseBuiltinFont() {
  TrackedFree(Builtin.sheet);
  Builtin.sheet = nullptr;
  Builtin.sheetSize = 0;
  // Every slot ends at 0, so the next MakeBuiltinFont cuts the graphs again.
  if (Builtin.graphs[0] > 0) {
    for (int& g : Builtin.graphs) {
      if (g > 0) {
        HandleSetLostFlag(g, nullptr);
        FontDeleteGraph(g);
      }
      g = 0;
    }
  }
}
