// GetKerningPairsW over the face's 'kern' table: glyph pairs become character pairs (characters of the basic
// plane, as KERNINGPAIR holds 16-bit characters), amounts in pixels at the font's ppem.
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/kern_table.h"

#include "platform/include/platform_modules.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cmath>
#include <unordered_map>

namespace {

using namespace gdi;

// Caller holds the font's lock.
void ReadPairs(FontObject* f) {
  f->kerningRead = true;
  f->kerning.clear();
  if (!f->scalable) return;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(f->face, TTAG_kern, 0, nullptr, &length) != 0 || length == 0) return;
  std::vector<uint8_t> table(length);
  if (FT_Load_Sfnt_Table(f->face, TTAG_kern, 0, table.data(), &length) != 0) return;
  std::vector<KernTablePair> pairs = ReadKernTable(table.data(), table.size());
  if (pairs.empty()) return;
  // Characters of each glyph.
  std::unordered_map<FT_UInt, std::vector<WCHAR>> chars;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(f->face, &glyph); glyph != 0 && c <= 0xFFFF;
       c = FT_Get_Next_Char(f->face, c, &glyph)) {
    chars[glyph].push_back(static_cast<WCHAR>(c));
  }
  const double scale = static_cast<double>(f->ppem) / (f->face->units_per_EM ? f->face->units_per_EM : 1000);
  for (const KernTablePair& p : pairs) {
    auto left = chars.find(p.left);
    auto right = chars.find(p.right);
    if (left == chars.end() || right == chars.end()) continue;
    int amount = static_cast<int>(std::lround(p.value * scale));
    for (WCHAR a : left->second) {
      for (WCHAR b : right->second) f->kerning.push_back({a, b, amount});
    }
  }
}

}  // namespace

namespace win {

DWORD GetKerningPairsW(HDC dc, DWORD pairCount, KERNINGPAIR* pairs) {
  FontObject* f = FontOfDc(dc);
  if (!f) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  if (!f->kerningRead) ReadPairs(f);
  DWORD total = static_cast<DWORD>(f->kerning.size());
  if (!pairs) return total;
  DWORD n = pairCount < total ? pairCount : total;
  for (DWORD i = 0; i < n; ++i) pairs[i] = f->kerning[i];
  return n;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Gdi32KerningExports, PLATFORM_EXPORT_FN(GetKerningPairsW));
