// Builds the conversion tables of the Windows code pages by asking the system's MultiByteToWideChar about every
// single byte and every lead/trail pair, so that game texts convert exactly as the system converts them.
#include "library/core/code_page_tables.h"

#include "library/core/char_code.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_code_page.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct TABLE_SLOT {
  int format;
  UINT codePage;  // the Windows code page the table is built from
  std::atomic<const CODE_PAGE_TABLE*> table{nullptr};
};

TABLE_SLOT g_slots[] = {
    {TEXT_ENCODING_SHIFT_JIS, 932, {}},
    {TEXT_ENCODING_GB2312, 936, {}},
    {TEXT_ENCODING_UHC, 949, {}},
    {TEXT_ENCODING_BIG5, 950, {}},
    {TEXT_ENCODING_WINDOWS_1252, 1252, {}},
    {TEXT_ENCODING_WINDOWS_1252_LATIN9, 1252, {}},
};

// Stands in for a table while the system has no MultiByteToWideChar to build it from.
const CODE_PAGE_TABLE g_emptyTable = {};

std::mutex& BuildMutex() {
  static std::mutex mutex;
  return mutex;
}

using MultiByteToWideCharFn = decltype(&win::MultiByteToWideChar);

// Converts one candidate code (one byte below 256, else lead and trail byte) and gives the UTF-16 unit of the
// character it stands for. A candidate counts only when the whole byte sequence is one valid character:
// MB_ERR_INVALID_CHARS refuses invalid and incomplete sequences, and two bytes that the code page reads as two
// separate characters (such as 0x80 0x41 in code page 936, the euro sign and A) are no two-byte code at all;
// taking their first character would make the euro sign convert back to two bytes.
bool ConvertCandidate(MultiByteToWideCharFn convert, UINT codePage, unsigned code, uint16_t* unit) {
  char in[2];
  const int inLength = CodePageCandidateBytes(code, in);
  if (inLength == 0) return false;
  char16_t out[4];
  int produced = convert(codePage, MB_ERR_INVALID_CHARS, in, inLength, out, 4);
  if (produced < 1) return false;
  bool surrogatePair = out[0] >= 0xD800 && out[0] <= 0xDBFF;
  if (code >= 256 && produced != (surrogatePair ? 2 : 1)) return false;  // more than one character
  *unit = out[0];
  return true;
}

void Put(CODE_PAGE_TABLE* t, unsigned code, uint16_t unit) {
  t->forward[code] = unit;
  t->reverse[unit] = static_cast<uint16_t>(code);
}

const CODE_PAGE_TABLE* BuildTable(const TABLE_SLOT& slot, MultiByteToWideCharFn convert) {
  auto* t = new CODE_PAGE_TABLE;  // built once per format and kept for the life of the process
  std::memset(t, 0, sizeof(*t));
  // Ascending order: when several codes give the same character, the reverse entry keeps the highest.
  bool singleByteOnly = slot.codePage == 1252;
  unsigned last = singleByteOnly ? 255 : 65535;
  for (unsigned code = 0; code <= last; ++code) {
    if (code >= 256 && !IsLeadByteInFormat(slot.format, code >> 8)) continue;
    uint16_t unit;
    if (ConvertCandidate(convert, slot.codePage, code, &unit)) Put(t, code, unit);
  }
  if (slot.format == TEXT_ENCODING_WINDOWS_1252_LATIN9) {
    // The eight letters of ISO/IEC 8859-15 replace the code page 1252 characters at these bytes when reading.
    // The replaced characters keep their reverse entries, so they still write as these bytes.
    static const struct {
      unsigned byte;
      uint16_t unit;
    } kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                   {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
    for (const auto& entry : kLatin9) Put(t, entry.byte, entry.unit);
  }
  return t;
}

}  // namespace

const CODE_PAGE_TABLE* CodePageTableGet(int format) {
  for (TABLE_SLOT& slot : g_slots) {
    if (slot.format != format) continue;
    const CODE_PAGE_TABLE* table = slot.table.load(std::memory_order_acquire);
    if (table) return table;
    std::lock_guard<std::mutex> guard(BuildMutex());
    table = slot.table.load(std::memory_order_acquire);
    if (table) return table;
    WinAPI_EnsureLoaded();
    MultiByteToWideCharFn convert = WINAPI_FN(kernel32, MultiByteToWideChar);
    if (!convert) return &g_emptyTable;
    table = BuildTable(slot, convert);
    slot.table.store(table, std::memory_order_release);
    return table;
  }
  return nullptr;
}
