// Builds the conversion tables of the Windows code pages from glibc's iconv, then patches the few places where
// glibc's tables and Windows' code pages disagree, so that game texts convert as they do on Windows. This is the
// only place that asks iconv about these code pages.
#include "platform/text/code_page_tables.h"

#include "platform/include/win_code_page.h"

#include <iconv.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace text {
namespace {

struct TABLE_SLOT {
  UINT codePage;
  const char* iconvName;  // the glibc name of the Windows code page the table is built from
  std::once_flag once;
  std::atomic<const CodePageTable*> table{nullptr};
};

TABLE_SLOT g_slots[] = {
    {932, "CP932", {}, {}}, {936, "CP936", {}, {}}, {949, "CP949", {}, {}},
    {950, "CP950", {}, {}}, {1252, "CP1252", {}, {}},
};

bool IsShiftJisLead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Converts `inLength` bytes from a fresh state; true when all of them converted, with the bytes written in
// `produced`.
bool ConvertWhole(iconv_t cd, char* in, size_t inLength, char* out, size_t outSize, size_t* produced) {
  char* inPtr = in;
  char* outPtr = out;
  size_t outLeft = outSize;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLength, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLength != 0) return false;
  *produced = static_cast<size_t>(outPtr - out);
  return true;
}

// Converts one candidate code (one byte below 256, else lead and trail byte) and gives the UTF-16 unit of the
// character it stands for. A candidate counts only when the whole byte sequence is one valid character: iconv
// refuses invalid and incomplete sequences as Windows does with MB_ERR_INVALID_CHARS, and two bytes that the
// code page reads as two separate characters (such as 0x80 0x41 in code page 936, the euro sign and A) are no
// two-byte code at all; taking their first character would make the euro sign convert back to two bytes.
bool ConvertCandidate(iconv_t cd, unsigned code, uint16_t* unit) {
  char in[2];
  const size_t inLength = static_cast<size_t>(CodePageCandidateBytes(code, in));
  if (inLength == 0) return false;
  char out[16];
  size_t produced = 0;
  if (!ConvertWhole(cd, in, inLength, out, sizeof(out), &produced)) return false;
  // Exactly one character that is one UTF-16 unit: none of these code pages has characters beyond U+FFFF.
  if (produced != 2) return false;
  *unit = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
  return true;
}

// The code iconv writes for one UTF-16 unit, when it is one or two bytes.
bool ConvertUnitBack(iconv_t cd, uint16_t unit, uint16_t* code) {
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[8];
  size_t produced = 0;
  if (!ConvertWhole(cd, in, 2, out, sizeof(out), &produced)) return false;
  if (produced == 1) {
    *code = static_cast<uint8_t>(out[0]);
  } else if (produced == 2) {
    *code = static_cast<uint16_t>((static_cast<uint8_t>(out[0]) << 8) | static_cast<uint8_t>(out[1]));
  } else {
    return false;
  }
  return true;
}

void Put(CodePageTable* t, unsigned code, uint16_t unit) {
  t->forward[code] = unit;
  t->reverse[unit] = static_cast<uint16_t>(code);
}

// Fills a run of codes that glibc leaves out (user-defined areas) with consecutive private-use characters, row by
// row over the given trail-byte ranges, as Windows maps them. Entries glibc did give are kept.
void FillPrivateUseRows(CodePageTable* t, unsigned firstLead, unsigned lastLead, unsigned firstTrailA,
                        unsigned lastTrailA, unsigned firstTrailB, unsigned lastTrailB, unsigned* nextUnit) {
  for (unsigned lead = firstLead; lead <= lastLead; ++lead) {
    for (unsigned range = 0; range < 2; ++range) {
      unsigned from = range == 0 ? firstTrailA : firstTrailB;
      unsigned to = range == 0 ? lastTrailA : lastTrailB;
      if (from == 0) continue;
      for (unsigned trail = from; trail <= to; ++trail) {
        unsigned code = lead * 256 + trail;
        if (t->forward[code] == 0 && t->reverse[*nextUnit] == 0) Put(t, code, static_cast<uint16_t>(*nextUnit));
        ++*nextUnit;
      }
    }
  }
}

void FillSingleIfMissing(CodePageTable* t, unsigned byte, uint16_t unit) {
  if (t->forward[byte] == 0) Put(t, byte, unit);
}

// Where glibc's conversion and Windows' differ, the tables take Windows' mapping: game data and archive names were
// written on Windows.
void PatchForWindows(UINT codePage, CodePageTable* t) {
  switch (codePage) {
    case 932:
      // glibc's CP932 rejects these five single bytes; Windows reads 0x80 as U+0080 and 0xA0, 0xFD-0xFF as the
      // private-use characters U+F8F0-U+F8F3.
      FillSingleIfMissing(t, 0x80, 0x0080);
      FillSingleIfMissing(t, 0xA0, 0xF8F0);
      FillSingleIfMissing(t, 0xFD, 0xF8F1);
      FillSingleIfMissing(t, 0xFE, 0xF8F2);
      FillSingleIfMissing(t, 0xFF, 0xF8F3);
      break;
    case 936: {
      // Windows reads the single byte 0xFF as U+F8F5 and maps the three user-defined areas of code page 936 to
      // consecutive private-use characters; glibc's GBK rejects them all.
      FillSingleIfMissing(t, 0xFF, 0xF8F5);
      unsigned next = 0xE000;
      FillPrivateUseRows(t, 0xAA, 0xAF, 0xA1, 0xFE, 0, 0, &next);
      FillPrivateUseRows(t, 0xF8, 0xFE, 0xA1, 0xFE, 0, 0, &next);
      FillPrivateUseRows(t, 0xA1, 0xA7, 0x40, 0x7E, 0x80, 0xA0, &next);
      // The five codes after the last GB2312 character and the row FE50-FEA0, which GBK leaves unassigned,
      // take the private-use characters U+E810-U+E864 on Windows.
      next = 0xE810;
      FillPrivateUseRows(t, 0xD7, 0xD7, 0xFA, 0xFE, 0, 0, &next);
      FillPrivateUseRows(t, 0xFE, 0xFE, 0x50, 0x7E, 0x80, 0xA0, &next);
      break;
    }
    case 949:
      // Single bytes 0x80 and 0xFF: U+0080 and U+F8F7 on Windows, rejected by glibc's UHC.
      FillSingleIfMissing(t, 0x80, 0x0080);
      FillSingleIfMissing(t, 0xFF, 0xF8F7);
      break;
    case 950: {
      // Single byte 0xFF is U+F8F8 on Windows; the user-defined areas of code page 950 map to consecutive
      // private-use characters, which glibc's BIG5 lacks (so 8DFE, the last of them, is U+F6B0).
      FillSingleIfMissing(t, 0x80, 0x0080);
      FillSingleIfMissing(t, 0xFF, 0xF8F8);
      unsigned next = 0xE000;
      FillPrivateUseRows(t, 0xFA, 0xFE, 0x40, 0x7E, 0xA1, 0xFE, &next);
      FillPrivateUseRows(t, 0x8E, 0xA0, 0x40, 0x7E, 0xA1, 0xFE, &next);
      FillPrivateUseRows(t, 0x81, 0x8D, 0x40, 0x7E, 0xA1, 0xFE, &next);
      break;
    }
    case 1252:
      // The five bytes that code page 1252 leaves undefined read as the C1 controls of the same value on
      // Windows; glibc refuses them, which would make them vanish from game texts.
      for (unsigned byte : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) FillSingleIfMissing(t, byte, static_cast<uint16_t>(byte));
      break;
    default:
      break;
  }
}

const CodePageTable* BuildTable(const TABLE_SLOT& slot) {
  auto* t = new CodePageTable;  // built once per code page and kept for the life of the process
  std::memset(t, 0, sizeof(*t));
  iconv_t toWide = iconv_open("UTF-16LE", slot.iconvName);
  if (toWide != reinterpret_cast<iconv_t>(-1)) {
    // Ascending order: when several codes give the same character, the reverse entry keeps the highest.
    unsigned last = CodePageIsDoubleByte(slot.codePage) ? 65535 : 255;
    for (unsigned code = 0; code <= last; ++code) {
      if (code >= 256 && !CodePageIsLeadByte(slot.codePage, code >> 8)) continue;
      uint16_t unit;
      if (ConvertCandidate(toWide, code, &unit)) Put(t, code, unit);
    }
    iconv_close(toWide);
  }
  PatchForWindows(slot.codePage, t);
  // For writing, iconv's own choice wins where it has one: where several codes read as one character the code
  // page prefers one of them (not simply the highest), and a few characters are written as a near one.
  iconv_t fromWide = iconv_open(slot.iconvName, "UTF-16LE");
  if (fromWide != reinterpret_cast<iconv_t>(-1)) {
    for (unsigned unit = 1; unit < 65536; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      uint16_t code;
      if (ConvertUnitBack(fromWide, static_cast<uint16_t>(unit), &code)) t->reverse[unit] = code;
    }
    iconv_close(fromWide);
  }
  return t;
}

}  // namespace

bool CodePageIsDoubleByte(UINT codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool CodePageIsLeadByte(UINT codePage, unsigned byte) {
  if (codePage == 932) return IsShiftJisLead(byte);
  if (CodePageIsDoubleByte(codePage)) return byte >= 0x81 && byte <= 0xFE;
  return false;
}

bool CodePageIsTrailByte(UINT codePage, unsigned byte) {
  if (codePage == 932) return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
  if (codePage == 949) return byte >= 0x41 && byte <= 0xFE;
  return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

const CodePageTable* CodePageTableGet(UINT codePage) {
  for (TABLE_SLOT& slot : g_slots) {
    if (slot.codePage != codePage) continue;
    const CodePageTable* table = slot.table.load(std::memory_order_acquire);
    if (table) return table;
    std::call_once(slot.once, [&slot] { slot.table.store(BuildTable(slot), std::memory_order_release); });
    return slot.table.load(std::memory_order_acquire);
  }
  return nullptr;
}

}  // namespace text
