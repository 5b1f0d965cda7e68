// Character formats: settings, per-character primitives and conversion between any two formats.
#include "library/core/char_code.h"

#include "library/core/code_page_tables.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_kernel.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <map>
#include <vector>
#include <cstdint>
#include <cstring>

namespace {

// Written before the library starts and only read afterwards; atomics keep late readers on other threads
// well-defined without a lock.
std::atomic<int> g_narrowFormat{0};
std::atomic<int> g_wideFormat{0};
std::atomic<int> g_charSetIndex{0};

constexpr size_t kUncounted = SIZE_MAX;

// The system's OEM code page through the Windows function table, which picks the narrow format when the program
// chose none; 0 when the system lacks the function (the home format 932 is then taken).
int QuerySystemOemCodePage() {
  WinAPI_EnsureLoaded();
  auto getOemCodePage = WINAPI_FN(kernel32, GetOEMCP);
  return getOemCodePage ? static_cast<int>(getOemCodePage()) : 0;
}

// ---- decoding ----------------------------------------------------------------------------------------------

enum DecodeResult { DECODE_END = 0, DECODE_OK = 1, DECODE_BAD = -1 };

inline uint32_t ReadUnit16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 8) | p[1] : p[0] | (uint32_t(p[1]) << 8);
}

inline uint32_t ReadUnit32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                   : p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Decodes the character at p with at most availUnits code units readable (kUncounted: the string ends at its
// terminator). DECODE_END at the terminator or when no unit is left; DECODE_BAD for an unknown format, an
// invalid UTF-8 lead byte, or a character cut by the terminator or the counted end (its missing units are never
// read). A character that needs more units reads none beyond a zero unit, so no decoder runs past the terminator.
__attribute__((always_inline)) inline int DecodeChar(int format, const uint8_t* p, size_t availUnits,
                                                     uint32_t* code, int* bytes, int* units) {
  if (availUnits == 0) return DECODE_END;
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS:
    case TEXT_ENCODING_GB2312:
    case TEXT_ENCODING_UHC:
    case TEXT_ENCODING_BIG5: {
      uint32_t b = p[0];
      if (b == 0) return DECODE_END;
      if (!IsLeadByteInFormat(format, b)) {
        *code = b;
        *bytes = *units = 1;
        return DECODE_OK;
      }
      if (availUnits < 2 || p[1] == 0) return DECODE_BAD;
      *code = b * 256 + p[1];
      *bytes = *units = 2;
      return DECODE_OK;
    }
    case TEXT_ENCODING_WINDOWS_1252:
    case TEXT_ENCODING_WINDOWS_1252_LATIN9:
    case TEXT_ENCODING_LATIN1:
      if (p[0] == 0) return DECODE_END;
      *code = p[0];
      *bytes = *units = 1;
      return DECODE_OK;
    case TEXT_ENCODING_UTF8: {
      uint32_t b = p[0];
      if (b < 0x80) {
        if (b == 0) return DECODE_END;
        *code = b;
        *bytes = *units = 1;
        return DECODE_OK;
      }
      int n;
      uint32_t c;
      if (b < 0xC0) return DECODE_BAD;
      if (b < 0xE0) n = 2, c = b & 0x1F;
      else if (b < 0xF0) n = 3, c = b & 0x0F;
      else if (b < 0xF8) n = 4, c = b & 0x07;
      else if (b < 0xFC) n = 5, c = b & 0x03;
      else if (b < 0xFE) n = 6, c = b & 0x01;
      else return DECODE_BAD;
      if (availUnits < static_cast<size_t>(n)) return DECODE_BAD;
      // Following bytes are taken as they come (not checked to be continuation bytes), but a zero byte is the
      // terminator and ends the string inside the character.
      for (int i = 1; i < n; ++i) {
        if (p[i] == 0) return DECODE_BAD;
        c = (c << 6) | (p[i] & 0x3F);
      }
      *code = c;
      *bytes = *units = n;
      return DECODE_OK;
    }
    case TEXT_ENCODING_UTF16LE:
    case TEXT_ENCODING_UTF16BE: {
      bool big = format == TEXT_ENCODING_UTF16BE;
      uint32_t u = ReadUnit16(p, big);
      if (u == 0) return DECODE_END;
      if (u < 0xD800 || u > 0xDBFF) {
        *code = u;
        *bytes = 2;
        *units = 1;
        return DECODE_OK;
      }
      if (availUnits < 2) return DECODE_BAD;
      uint32_t next = ReadUnit16(p + 2, big);
      if (next == 0) return DECODE_BAD;
      // The unit after a high surrogate is combined whatever it is, as Windows' own converter of this
      // library does.
      *code = ((u & 0x3FF) * 1024 + (next & 0x3FF)) + 0x10000;
      *bytes = 4;
      *units = 2;
      return DECODE_OK;
    }
    case TEXT_ENCODING_UTF32LE:
    case TEXT_ENCODING_UTF32BE: {
      uint32_t u = ReadUnit32(p, format == TEXT_ENCODING_UTF32BE);
      if (u == 0) return DECODE_END;
      *code = u;
      *bytes = 4;
      *units = 1;
      return DECODE_OK;
    }
    default:
      return DECODE_BAD;
  }
}

// ---- encoding ----------------------------------------------------------------------------------------------

// Bytes that code takes in format; 0 when it cannot be written there.
__attribute__((always_inline)) inline int EncodedBytes(int format, uint32_t code) {
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS:
    case TEXT_ENCODING_GB2312:
    case TEXT_ENCODING_UHC:
    case TEXT_ENCODING_BIG5:
      // A code above 0xFFFF has no two-byte form: refused rather than written with its high bits lost.
      return code < 256 ? 1 : code <= 0xFFFF ? 2 : 0;
    case TEXT_ENCODING_WINDOWS_1252:
    case TEXT_ENCODING_WINDOWS_1252_LATIN9:
    case TEXT_ENCODING_LATIN1:
      return 1;
    case TEXT_ENCODING_UTF8:
      return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : code <= 0x1FFFFF ? 4
             : code <= 0x3FFFFFF ? 5 : code <= 0x7FFFFFFF ? 6 : 0;
    case TEXT_ENCODING_UTF16LE:
    case TEXT_ENCODING_UTF16BE:
      return code < 0x10000 ? 2 : code <= 0x10FFFF ? 4 : 0;
    case TEXT_ENCODING_UTF32LE:
    case TEXT_ENCODING_UTF32BE:
      return 4;
    default:
      return 0;
  }
}

inline void WriteUnit16(uint8_t* d, uint32_t u, bool bigEndian) {
  if (bigEndian) {
    d[0] = uint8_t(u >> 8);
    d[1] = uint8_t(u);
  } else {
    d[0] = uint8_t(u);
    d[1] = uint8_t(u >> 8);
  }
}

// Writes code, which must have a form in format (EncodedBytes non-zero); returns its bytes.
__attribute__((always_inline)) inline int EncodeChar(int format, uint32_t code, uint8_t* d) {
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS:
    case TEXT_ENCODING_GB2312:
    case TEXT_ENCODING_UHC:
    case TEXT_ENCODING_BIG5:
      if (code < 256) {
        d[0] = uint8_t(code);
        return 1;
      }
      d[0] = uint8_t(code >> 8);
      d[1] = uint8_t(code);
      return 2;
    case TEXT_ENCODING_WINDOWS_1252:
    case TEXT_ENCODING_WINDOWS_1252_LATIN9:
    case TEXT_ENCODING_LATIN1:
      d[0] = uint8_t(code);
      return 1;
    case TEXT_ENCODING_UTF8:
      if (code < 0x80) {
        d[0] = uint8_t(code);
        return 1;
      } else {
        int n = EncodedBytes(format, code);
        static const uint8_t kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        for (int i = n - 1; i > 0; --i) {
          d[i] = uint8_t(0x80 | (code & 0x3F));
          code >>= 6;
        }
        d[0] = uint8_t(kLead[n] | code);
        return n;
      }
    case TEXT_ENCODING_UTF16LE:
    case TEXT_ENCODING_UTF16BE: {
      bool big = format == TEXT_ENCODING_UTF16BE;
      if (code < 0x10000) {
        WriteUnit16(d, code, big);
        return 2;
      }
      WriteUnit16(d, 0xD800 | (((code >> 10) - 64) & 0x3FF), big);
      WriteUnit16(d + 2, 0xDC00 | (code & 0x3FF), big);
      return 4;
    }
    case TEXT_ENCODING_UTF32LE:
      d[0] = uint8_t(code);
      d[1] = uint8_t(code >> 8);
      d[2] = uint8_t(code >> 16);
      d[3] = uint8_t(code >> 24);
      return 4;
    case TEXT_ENCODING_UTF32BE:
      d[0] = uint8_t(code >> 24);
      d[1] = uint8_t(code >> 16);
      d[2] = uint8_t(code >> 8);
      d[3] = uint8_t(code);
      return 4;
    default:
      return 0;
  }
}

// ---- mapping -----------------------------------------------------------------------------------------------

constexpr bool IsTableFormat(int f) {
  return f == TEXT_ENCODING_SHIFT_JIS || f == TEXT_ENCODING_GB2312 || f == TEXT_ENCODING_UHC ||
         f == TEXT_ENCODING_BIG5 || f == TEXT_ENCODING_WINDOWS_1252 || f == TEXT_ENCODING_WINDOWS_1252_LATIN9;
}

constexpr bool IsUnicodeFormat(int f) {
  return f == TEXT_ENCODING_UTF8 || f == TEXT_ENCODING_UTF16LE || f == TEXT_ENCODING_UTF16BE ||
         f == TEXT_ENCODING_UTF32LE || f == TEXT_ENCODING_UTF32BE;
}

// The per-character mapping of the general path (and of TranscodeChar). Table-format codes bound for 32765
// pass as they are when below 256; 32765 bytes pass unchanged into any format.
__attribute__((always_inline)) inline uint32_t MapGeneral(uint32_t c, int from, int to, const CODE_PAGE_TABLE* fromTable,
                                                          const CODE_PAGE_TABLE* toTable) {
  if (from == to) return c;
  if (IsTableFormat(from)) {
    if (to == TEXT_ENCODING_LATIN1) return c < 256 ? c : 0;
    if (c > 0xFFFF) return 0;
    uint32_t u = fromTable->forward[c];
    if (IsUnicodeFormat(to)) return u;
    if (IsTableFormat(to)) return toTable->reverse[u];
    return 0;
  }
  if (IsUnicodeFormat(from)) {
    if (IsUnicodeFormat(to)) return c;
    if (to == TEXT_ENCODING_LATIN1) return c < 256 ? c : 0;
    if (IsTableFormat(to)) return c <= 0xFFFF ? toTable->reverse[c] : 0;
    return 0;
  }
  if (from == TEXT_ENCODING_LATIN1) return c;
  return 0;
}

// The mapping of the dedicated converters among 932 and the Unicode formats, and from those to 32765: always
// through Unicode, so 932 bound for 32765 keeps only characters up to U+00FF.
__attribute__((always_inline)) inline uint32_t MapDirect(uint32_t c, int from, int to, const CODE_PAGE_TABLE* fromTable,
                                                         const CODE_PAGE_TABLE* toTable) {
  uint32_t u = from == TEXT_ENCODING_SHIFT_JIS ? (c <= 0xFFFF ? fromTable->forward[c] : 0) : c;
  if (to == TEXT_ENCODING_SHIFT_JIS) return u <= 0xFFFF ? toTable->reverse[u] : 0;
  if (to == TEXT_ENCODING_LATIN1) return u < 256 ? u : 0;
  return u;
}

bool IsDirectFormat(int f) {
  return f == TEXT_ENCODING_SHIFT_JIS || f == TEXT_ENCODING_UTF16LE || f == TEXT_ENCODING_UTF16BE ||
         f == TEXT_ENCODING_UTF32LE || f == TEXT_ENCODING_UTF32BE || f == TEXT_ENCODING_UTF8;
}

struct CONVERT_ARGS {
  const uint8_t* src;
  size_t srcUnits;  // kUncounted: up to the terminator
  uint8_t* dst;     // null: measure
  size_t room;      // bytes of dst, terminator included (unbounded when measuring)
  const CODE_PAGE_TABLE* fromTable;
  const CODE_PAGE_TABLE* toTable;
};

// The conversion loop shared by every pair. It stops at the terminator, at an invalid or cut character and at
// the first character that does not fit with the terminator: a cut text is always a prefix of the whole text,
// never a text with a character missing in the middle. Characters without a mapping are dropped; a mapped
// character the target cannot encode is dropped by the dedicated converters and ends the general path.
// ConvertLoopFrom continues a conversion at source position s (left units left) with written bytes already out.
template <int F, int T, bool Direct>
__attribute__((always_inline)) inline int ConvertLoopFrom(const CONVERT_ARGS& a, int runtimeFrom, int runtimeTo,
                                                          const uint8_t* s, size_t left, size_t written) {
  const int from = F ? F : runtimeFrom;
  const int to = T ? T : runtimeTo;
  const size_t term = static_cast<size_t>(EncodedBytes(to, 0));
  for (;;) {
    uint32_t c;
    int bytes, units;
    if (DecodeChar(from, s, left, &c, &bytes, &units) != DECODE_OK || c == 0) break;
    s += bytes;
    if (left != kUncounted) left -= static_cast<size_t>(units);
    uint32_t m = Direct ? MapDirect(c, from, to, a.fromTable, a.toTable) : MapGeneral(c, from, to, a.fromTable, a.toTable);
    if (m == 0) continue;
    size_t n = static_cast<size_t>(EncodedBytes(to, m));
    if (n == 0) {
      if (Direct) continue;
      break;
    }
    if (written + n + term > a.room) break;
    if (a.dst) EncodeChar(to, m, a.dst + written);
    written += n;
  }
  if (a.dst) EncodeChar(to, 0, a.dst + written);
  return static_cast<int>(written + term);
}

template <int F, int T, bool Direct>
__attribute__((always_inline)) inline int ConvertLoop(const CONVERT_ARGS& a, int runtimeFrom, int runtimeTo) {
  return ConvertLoopFrom<F, T, Direct>(a, runtimeFrom, runtimeTo, a.src, a.srcUnits, 0);
}

// The exact UTF-8 to UTF-16LE loop, from source position s (left units left) with written bytes already
// out: runs of plain ASCII are copied without the general decoder.
int ExactUtf8ToUtf16le(const CONVERT_ARGS& a, const uint8_t* s, size_t left, size_t written) {
  uint8_t* d = a.dst;
  for (;;) {
    if (left == 0) break;
    uint32_t b = *s;
    if (b - 1 < 0x7F) {  // 0x01-0x7F
      if (written + 4 > a.room) break;
      if (d) {
        d[written] = uint8_t(b);
        d[written + 1] = 0;
      }
      written += 2;
      ++s;
      if (left != kUncounted) --left;
      continue;
    }
    uint32_t c;
    int bytes, units;
    if (DecodeChar(TEXT_ENCODING_UTF8, s, left, &c, &bytes, &units) != DECODE_OK || c == 0) break;
    s += bytes;
    if (left != kUncounted) left -= static_cast<size_t>(units);
    size_t n = c < 0x10000 ? 2 : c <= 0x10FFFF ? 4 : 0;
    if (n == 0) continue;
    if (written + n + 2 > a.room) break;
    if (d) EncodeChar(TEXT_ENCODING_UTF16LE, c, d + written);
    written += n;
  }
  if (d) d[written] = d[written + 1] = 0;
  return static_cast<int>(written + 2);
}

// A window step for mixed text: the characters of 1 to 3 bytes that end within the first 12 bytes of a 16-byte
// window, at least four and at most eight, decoded at once. The shape of the window (where its characters end)
// picks a table entry built once: how many characters and bytes the step takes, and two byte shuffles that gather
// every character's last two bytes and its 3-byte lead into one 16-bit lane each.
struct Utf8WindowShape {
  uint8_t chars;       // 0: the window's first characters do not fit the step
  uint8_t bytes;
  uint16_t shuffle;    // index into the shuffles
  uint16_t checked;    // the bytes whose grouping must agree with the exact decoder's: those taken and one more
  uint16_t outUnits;   // the output bytes the characters fill (two per character)
};

struct Utf8WindowTables {
  Utf8WindowShape shapes[1 << 12];
  // Per distinct shape, three vectors: the shuffle giving lanes of (next-to-last byte << 8 | last byte), the
  // shuffle giving lanes of (3-byte lead << 8), and the payload bits of the first: 0x7F for a 1-byte character,
  // 0x3F3F for the others (the second byte of a 2-byte character is its lead, whose payload fits 0x3F as well).
  std::vector<std::array<uint8_t, 48>> shuffles;
  // For k characters (4 to 8): moves lanes k-4 to k-1 down to lanes 0 to 3, for the step's second 8-byte store.
  uint8_t lastFour[9][16];
};

const Utf8WindowTables& WindowTables() {
  static const Utf8WindowTables* tables = [] {
    auto* t = new Utf8WindowTables();
    std::map<std::array<uint8_t, 48>, uint16_t> known;
    for (uint32_t ends = 0; ends < (1u << 12); ++ends) {
      std::array<uint8_t, 48> shuffle;
      std::fill(shuffle.begin(), shuffle.begin() + 32, 0x80);  // a zero byte in the lane
      std::fill(shuffle.begin() + 32, shuffle.end(), 0);
      int chars = 0, pos = 0;
      while (chars < 8) {
        int end = pos;
        while (end < 12 && (ends & (1u << end)) == 0) ++end;
        if (end == 12 || end - pos >= 3) break;
        const int length = end - pos + 1;
        shuffle[2 * chars] = uint8_t(end);
        if (length >= 2) shuffle[2 * chars + 1] = uint8_t(end - 1);
        if (length == 3) shuffle[16 + 2 * chars + 1] = uint8_t(pos);
        shuffle[32 + 2 * chars] = length == 1 ? 0x7F : 0x3F;
        shuffle[32 + 2 * chars + 1] = length == 1 ? 0x00 : 0x3F;
        ++chars;
        pos = end + 1;
      }
      if (chars < 4) continue;
      auto found = known.find(shuffle);
      if (found == known.end()) {
        found = known.emplace(shuffle, uint16_t(t->shuffles.size())).first;
        t->shuffles.push_back(shuffle);
      }
      t->shapes[ends] = {uint8_t(chars), uint8_t(pos), found->second, uint16_t((2u << pos) - 1),
                         uint16_t((1u << (2 * chars)) - 1)};
    }
    for (int k = 4; k <= 8; ++k) {
      for (int i = 0; i < 16; ++i) t->lastFour[k][i] = i < 8 ? uint8_t(2 * (k - 4) + i) : 0x80;
    }
    return t;
  }();
  return *tables;
}

// Steps through a 64-byte block of mixed text from s, which must start a character and have 80 readable bytes,
// writing at most two bytes per byte taken into d + *written (null: measure only). The block's byte classes are
// worked out once as 64-bit masks, so that a step's only dependency on the one before it is its start position.
// A step takes 16 ASCII bytes, or the 4 to 8 characters of 1 to 3 bytes that end within the 12 bytes from its
// start when the exact decoder would group those bytes the same way (it takes a lead's length from the lead
// alone, while the step splits before each non-continuation byte) and none of them is an overlong zero (which
// ends the text). Returns where it stopped: at the block's end, or at the first window no step fits, for the
// character-by-character part.
__attribute__((target("ssse3"))) inline const uint8_t* MixedBlock(const Utf8WindowTables& tables, const uint8_t* s,
                                                                 uint8_t* d, size_t* writtenOut) {
  // Bit i of high, top2, top3 and top4: byte i has its top 1, 2, 3 or 4 bits set (doubling a byte moves its next
  // bit to the top).
  uint64_t high = 0, top2 = 0, top3 = 0, top4 = 0, zero = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    const __m128i b2 = _mm_add_epi8(b1, b1);
    const __m128i b3 = _mm_add_epi8(b2, b2);
    const __m128i b4 = _mm_add_epi8(b3, b3);
    high |= uint64_t(uint32_t(_mm_movemask_epi8(b1))) << (16 * i);
    zero |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b1, _mm_setzero_si128())))) << (16 * i);
    top2 |= uint64_t(uint32_t(_mm_movemask_epi8(b2))) << (16 * i);
    top3 |= uint64_t(uint32_t(_mm_movemask_epi8(b3))) << (16 * i);
    top4 |= uint64_t(uint32_t(_mm_movemask_epi8(b4))) << (16 * i);
  }
  const uint64_t continuation = high & ~top2;  // 0x80-0xBF
  const uint64_t lead2 = high & top2;          // 0xC0 and above
  const uint64_t lead3 = lead2 & top3;         // 0xE0 and above
  const uint64_t lead4 = lead3 & top4;         // 0xF0 and above
  // Bytes that break the step's grouping: continuation bytes not right after a lead (or two after a 3-byte
  // lead), non-continuation bytes where the lead before wants one, and leads of 4 or more bytes.
  // A zero byte (the terminator of a counted text) stops the steps as well.
  const uint64_t wrong = (((lead2 << 1) | (lead3 << 2)) ^ continuation) | lead4 | zero;
  const uint64_t notPlain = high | zero;
  const uint64_t starts = ~continuation;
  const uint8_t* const shuffles = tables.shuffles.front().data();
  static_assert(sizeof(tables.shuffles[0]) == 48, "shuffle entries are read as one array");
  size_t written = *writtenOut;
  int pos = 0;
  while (pos <= 48) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    if (((notPlain >> pos) & 0xFFFF) == 0) {
      if (d) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written + 16), _mm_unpackhi_epi8(bytes, zero));
      }
      pos += 16;
      written += 32;
      continue;
    }
    // Four 3-byte characters (kana and kanji, the commonest window of Japanese text) need no table: their shape
    // is fixed, so the next step's start does not wait for a table load.
    if (((starts >> pos) & 0x1FFF) == 0x1249 && ((wrong >> pos) & 0x1FFF) == 0) {
      const __m128i tails =
          _mm_shuffle_epi8(bytes, _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, -1, -1, -1, -1, -1, -1, -1, -1));
      const __m128i heads =
          _mm_shuffle_epi8(bytes, _mm_setr_epi8(-1, 0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1));
      const __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(tails, _mm_set1_epi16(0x3F)),
                                                    _mm_and_si128(_mm_srli_epi16(tails, 2), _mm_set1_epi16(0x0FC0))),
                                       _mm_slli_epi16(heads, 4));
      if ((_mm_movemask_epi8(_mm_cmpeq_epi16(out, _mm_setzero_si128())) & 0xFF) != 0) break;
      if (d) _mm_storel_epi64(reinterpret_cast<__m128i*>(d + written), out);
      written += 8;
      pos += 12;
      continue;
    }
    const uint32_t ends = uint32_t(starts >> (pos + 1)) & 0xFFF;
    const Utf8WindowShape shape = tables.shapes[ends];
    // Where the step ends is the last character end in the window, found from the mask alone: the next step's
    // start then need not wait for the table. Only a window of more than eight characters (the step takes
    // eight) or one that fits no step has a shape that disagrees.
    int take = 32 - __builtin_clz(ends | 1);
    if (__builtin_expect(shape.bytes != take, 0)) {
      if (shape.chars == 0) break;
      take = shape.bytes;
    }
    if (((wrong >> pos) & shape.checked) != 0) break;
    const uint8_t* shuffle = shuffles + 48 * size_t(shape.shuffle);
    const __m128i tails = _mm_and_si128(
        _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + 32)));
    const __m128i heads = _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + 16)));
    const __m128i out =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(tails, _mm_set1_epi16(0xFF)),
                                  _mm_and_si128(_mm_srli_epi16(tails, 2), _mm_set1_epi16(0x0FC0))),
                     _mm_slli_epi16(heads, 4));
    const int k = shape.chars;
    if ((uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(out, _mm_setzero_si128()))) & shape.outUnits) != 0) break;
    if (d) {
      // Two 8-byte stores (the second overlapping the first when k < 8) write exactly the k characters.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + written), out);
      const __m128i last = _mm_shuffle_epi8(out, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.lastFour[k])));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + written + 2 * k - 8), last);
    }
    written += 2 * size_t(k);
    pos += take;
  }
  *writtenOut = written;
  return s + pos;
}

#define ZARV_AVX512_UTF8 "avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"

struct WideBlockState {
  const uint8_t* p;           // the block's start
  size_t written;
  uint64_t lead2Before = 0;   // the lead masks of the block before
  uint64_t lead3Before = 0;
  uint64_t behind = 0;        // bits 0 and 1: the two bytes before p may be read (they belong to the text taken)
};

// The code of the character that would end at each of the 32 positions from q, from the byte there and the two
// before it: (byte & 0x3F) | (byte before & 0x3F) << 6 where the byte is a continuation (tail: the last byte of a
// 2- or 3-byte character, and a 2-byte lead's payload fits six bits), the byte itself for ASCII, and a 3-byte
// lead's low four bits shifted in on top where it is two back (three). The masks say which bytes at q, q - 1 and
// q - 2 may be read; the others count as zero.
template <bool Partial>
__attribute__((target(ZARV_AVX512_UTF8), always_inline)) inline __m512i WideUnits(const uint8_t* q, __mmask32 here,
                                                                                 __mmask32 back1, __mmask32 back2,
                                                                                 __mmask32 tail, __mmask32 three) {
  const __m256i* q0 = reinterpret_cast<const __m256i*>(q);
  const __m512i w0 = _mm512_cvtepu8_epi16(Partial ? _mm256_maskz_loadu_epi8(here, q0) : _mm256_loadu_si256(q0));
  const __m512i w1 = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(back1, q - 1));
  const __m512i w2 = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(back2, q - 2));
  const __m512i multi = _mm512_ternarylogic_epi32(
      w0, _mm512_set1_epi16(0x3F), _mm512_and_si512(_mm512_slli_epi16(w1, 6), _mm512_set1_epi16(0x0FC0)), 0xEA);
  return _mm512_or_si512(_mm512_mask_mov_epi16(w0, tail, multi), _mm512_maskz_slli_epi16(three, w2, 12));
}

// One block at st.p, of which `avail` (a mask of the first n bits) holds text; true when it was taken whole and the
// next may follow. Partial: the block holds fewer than 64 bytes, and only those (and the two before) are read,
// with zeros after them, which stop the block there as a terminator would.
template <bool Partial>
__attribute__((target(ZARV_AVX512_UTF8), always_inline)) inline bool WideBlock(WideBlockState& st, uint8_t* d,
                                                                              uint64_t avail) {
  const uint8_t* const p = st.p;
  const __m512i bytes = Partial ? _mm512_maskz_loadu_epi8(avail, p) : _mm512_loadu_si512(p);
  const uint64_t high = _mm512_movepi8_mask(bytes);
  const uint64_t zero = _mm512_testn_epi8_mask(bytes, bytes);
  const uint64_t lead2 = _mm512_cmpge_epu8_mask(bytes, _mm512_set1_epi8(char(0xC0)));
  const uint64_t lead3 = _mm512_cmpge_epu8_mask(bytes, _mm512_set1_epi8(char(0xE0)));
  const uint64_t lead4 = _mm512_cmpge_epu8_mask(bytes, _mm512_set1_epi8(char(0xF0)));
  const uint64_t continuation = high & ~lead2;
  const uint64_t wanted = (lead2 << 1) | (st.lead2Before >> 63) | (lead3 << 2) | (st.lead3Before >> 62);
  const uint64_t wrong = (wanted ^ continuation) | lead4 | zero;
  if ((wrong | high) == 0) {  // never a partial block, whose zero bytes after its text are wrong
    if (d) {
      const __m256i* in = reinterpret_cast<const __m256i*>(p);
      _mm512_storeu_si512(d + st.written, _mm512_cvtepu8_epi16(_mm256_loadu_si256(in)));
      _mm512_storeu_si512(d + st.written + 64, _mm512_cvtepu8_epi16(_mm256_loadu_si256(in + 1)));
    }
    st.written += 128;
    st.p += 64;
    st.lead2Before = st.lead3Before = 0;
    st.behind = 3;
    return true;
  }
  // A character ends at a byte unless that byte is a lead or the byte before it is a 3-byte lead.
  const uint64_t ends = ~(lead2 | (lead3 << 1) | (st.lead3Before >> 63));
  // Characters are taken up to the first wrong byte (bzhi keeps every bit when there is none).
  uint64_t take = ends & _bzhi_u64(~uint64_t(0), unsigned(_tzcnt_u64(wrong)));
  // The loads of the byte one and two before each position: bit i of these masks is position i - 1 or i - 2.
  const uint64_t readable1 = (avail << 1) | (st.behind & 1);
  const uint64_t readable2 = (avail << 2) | st.behind;
  const uint64_t threeEnds = (lead3 << 2) | (st.lead3Before >> 62);
  const __m512i units0 = WideUnits<Partial>(p, __mmask32(avail), __mmask32(readable1), __mmask32(readable2),
                                            __mmask32(continuation), __mmask32(threeEnds));
  const __m512i units1 = WideUnits<Partial>(p + 32, __mmask32(avail >> 32), __mmask32(readable1 >> 32),
                                            __mmask32(readable2 >> 32), __mmask32(continuation >> 32),
                                            __mmask32(threeEnds >> 32));
  const uint64_t zeroUnits = uint64_t(uint32_t(_mm512_testn_epi16_mask(units0, units0))) |
                             (uint64_t(uint32_t(_mm512_testn_epi16_mask(units1, units1))) << 32);
  // An overlong zero ends the text: the characters before it are taken.
  const uint64_t overlong = zeroUnits & take;
  take &= (overlong & (0 - overlong)) - 1;
  const unsigned k0 = unsigned(__builtin_popcount(uint32_t(take)));
  const unsigned k1 = unsigned(__builtin_popcount(uint32_t(take >> 32)));
  if (d) {
    _mm512_mask_storeu_epi16(d + st.written, __mmask32(_bzhi_u32(~0u, k0)),
                             _mm512_maskz_compress_epi16(__mmask32(take), units0));
    _mm512_mask_storeu_epi16(d + st.written + 2 * k0, __mmask32(_bzhi_u32(~0u, k1)),
                             _mm512_maskz_compress_epi16(__mmask32(take >> 32), units1));
  }
  st.written += 2 * size_t(k0 + k1);
  if ((wrong | overlong) != 0) {
    // Stop after the last character taken (or, with none, before the one the block before left unfinished).
    if (take != 0) {
      st.p += 64 - __builtin_clzll(take);
      st.lead2Before = st.lead3Before = 0;
    }
    return false;
  }
  st.p += 64;
  st.lead2Before = lead2;
  st.lead3Before = lead3;
  st.behind = 3;
  return true;
}

// 64-byte blocks of UTF-8 where AVX-512 is there, from s (a character start) up to end, for as long as the
// destination has room for a block (at most two bytes per byte, and the terminator). Every byte
// position gets the code its character would have if it ended there, worked out from the byte and the two before
// it; the positions where characters end are then packed together and stored, exactly as many as there are.
// A block's only dependency on the one before it is the lead bytes of its last two positions, so the blocks run
// without a serial chain through a table. Stops before the first byte the exact decoder would group otherwise
// (as the SSSE3 blocks do: a continuation byte where none belongs or a non-continuation where one is wanted, a lead
// of 4 or more bytes, a zero byte) and before an overlong zero, and returns the start of the first character not
// taken, with *writtenOut advanced.
__attribute__((target(ZARV_AVX512_UTF8))) inline const uint8_t* WideBlocks(const uint8_t* s, const uint8_t* end,
                                                                          uint8_t* d, size_t room,
                                                                          size_t* writtenOut) {
  WideBlockState st{s, *writtenOut};
  bool more = true;
  while (end - st.p >= 64 && room - st.written >= 128 + 2) {
    if (!(more = WideBlock<false>(st, d, ~uint64_t(0)))) break;
  }
  if (more && end > st.p && end - st.p < 64 && room - st.written >= 2 * size_t(end - st.p) + 2) {
    WideBlock<true>(st, d, _bzhi_u64(~uint64_t(0), unsigned(end - st.p)));
  }
  // The character the last block left unfinished starts one or two bytes back.
  const uint8_t* p = st.p;
  if (st.lead3Before >> 62) p -= (st.lead3Before >> 63) ? 1 : 2;
  else if (st.lead2Before >> 63) p -= 1;
  *writtenOut = st.written;
  return p;
}

#define ZARV_AVX2_UTF8 "avx2,popcnt"

// For each 8-bit mask of character ends among eight 16-bit lanes: the byte shuffle that moves those lanes, in order,
// to the front.
struct Utf8PackTable {
  uint8_t shuffles[256][16];
};

const Utf8PackTable& PackTable() {
  static const Utf8PackTable* table = [] {
    auto* t = new Utf8PackTable();
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int i = 0; i < 8; ++i) {
        if ((m & (1 << i)) == 0) continue;
        t->shuffles[m][2 * k] = uint8_t(2 * i);
        t->shuffles[m][2 * k + 1] = uint8_t(2 * i + 1);
        ++k;
      }
      for (int j = 2 * k; j < 16; ++j) t->shuffles[m][j] = 0x80;
    }
    return t;
  }();
  return *table;
}

// The codes of the characters that would end at each of a 16-byte chunk's positions (as WideUnits), from the
// chunk and the one before it (zero before the first chunk taken, so that nothing before s counts), with those of
// the ends in `ends` packed to the front of each 8-lane half. *overlong gets bits where one of those is zero: an
// overlong zero, which ends the text.
struct Avx2Packed {
  __m256i units;
  uint32_t low, high;  // characters in each half
};

__attribute__((target(ZARV_AVX2_UTF8), always_inline)) inline Avx2Packed Avx2Pack(__m128i chunk, __m128i before,
                                                                                  uint32_t ends,
                                                                                  const Utf8PackTable& table,
                                                                                  uint32_t* overlong) {
  const __m256i w0 = _mm256_cvtepu8_epi16(chunk);
  const __m256i w1 = _mm256_cvtepu8_epi16(_mm_alignr_epi8(chunk, before, 15));
  const __m256i w2 = _mm256_cvtepu8_epi16(_mm_alignr_epi8(chunk, before, 14));
  const __m256i multi = _mm256_or_si256(_mm256_and_si256(w0, _mm256_set1_epi16(0x3F)),
                                        _mm256_and_si256(_mm256_slli_epi16(w1, 6), _mm256_set1_epi16(0x0FC0)));
  // At a character's end a byte of 0x80 or above is its last continuation byte, and a byte of 0xE0 or above two
  // back is its 3-byte lead.
  __m256i u = _mm256_blendv_epi8(w0, multi, _mm256_cmpgt_epi16(w0, _mm256_set1_epi16(0x7F)));
  u = _mm256_or_si256(u, _mm256_and_si256(_mm256_cmpgt_epi16(w2, _mm256_set1_epi16(0xDF)), _mm256_slli_epi16(w2, 12)));
  const uint32_t lo = ends & 0xFF, hi = (ends >> 8) & 0xFF;
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.shuffles[lo]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.shuffles[hi])), 1);
  Avx2Packed out;
  out.units = _mm256_shuffle_epi8(u, shuffle);
  out.low = uint32_t(__builtin_popcount(lo));
  out.high = uint32_t(__builtin_popcount(hi));
  const uint32_t zero = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(out.units, _mm256_setzero_si256())));
  *overlong |= (zero & ((1u << (2 * out.low)) - 1)) | ((zero >> 16) & ((1u << (2 * out.high)) - 1));
  return out;
}

// Stores both halves at d, one after the other; each store is 16 bytes, whatever its characters fill.
__attribute__((target(ZARV_AVX2_UTF8), always_inline)) inline uint8_t* Avx2Store(const Avx2Packed& q, uint8_t* d) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(q.units));
  d += 2 * q.low;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_extracti128_si256(q.units, 1));
  return d + 2 * q.high;
}

// 64-byte blocks where AVX2 is there and AVX-512 is not: the same classification and the same codes per position
// as WideBlocks, packed by a table per eight positions and stored 16 bytes at a time. Each store's bytes past its
// characters are covered by the next store, so only the 16 bytes after the output written so far can differ from
// what the destination held; those original bytes are kept (read before any store reaches them) and put back at
// the end, so that nothing past the text's output changes. Needs whole blocks and room for a block's output and 16
// bytes more; a block that holds an overlong zero is left to the windows.
__attribute__((target(ZARV_AVX2_UTF8))) inline const uint8_t* Avx2Blocks(const uint8_t* s, const uint8_t* end,
                                                                        uint8_t* d, size_t room,
                                                                        size_t* writtenOut) {
  const Utf8PackTable& table = PackTable();
  size_t written = *writtenOut;
  const uint8_t* p = s;
  uint64_t lead2Before = 0, lead3Before = 0;
  __m128i before = _mm_setzero_si128();  // the last 16 bytes of the block before
  __m128i kept = _mm_setzero_si128();    // what the destination held at [written, written + 16)
  bool ran = false;
  alignas(16) uint8_t joined[32];
  while (end - p >= 64 && room - written >= 128 + 16 + 2) {
    if (d && !ran) kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + written));
    ran = true;
    const __m256i lowHalf = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i highHalf = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    uint64_t top[4], zero;
    {
      // Bit i of top[j]: byte i has its top j + 1 bits set (doubling a byte moves its next bit to the top).
      __m256i a = lowHalf, b = highHalf;
      for (int i = 0; i < 4; ++i) {
        top[i] = uint64_t(uint32_t(_mm256_movemask_epi8(a))) | (uint64_t(uint32_t(_mm256_movemask_epi8(b))) << 32);
        a = _mm256_add_epi8(a, a);
        b = _mm256_add_epi8(b, b);
      }
      const __m256i z = _mm256_setzero_si256();
      zero = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lowHalf, z)))) |
             (uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(highHalf, z)))) << 32);
    }
    const uint64_t high = top[0];
    const uint64_t lead2 = high & top[1], lead3 = lead2 & top[2], lead4 = lead3 & top[3];
    const uint64_t continuation = high & ~lead2;
    const uint64_t wanted = (lead2 << 1) | (lead2Before >> 63) | (lead3 << 2) | (lead3Before >> 62);
    const uint64_t wrong = (wanted ^ continuation) | lead4 | zero;
    const __m128i c0 = _mm256_castsi256_si128(lowHalf), c1 = _mm256_extracti128_si256(lowHalf, 1);
    const __m128i c2 = _mm256_castsi256_si128(highHalf), c3 = _mm256_extracti128_si256(highHalf, 1);
    if ((wrong | high) == 0) {
      if (d) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + written + 128));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + written), _mm256_cvtepu8_epi16(c0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + written + 32), _mm256_cvtepu8_epi16(c1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + written + 64), _mm256_cvtepu8_epi16(c2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + written + 96), _mm256_cvtepu8_epi16(c3));
        kept = next;
      }
      written += 128;
      p += 64;
      lead2Before = lead3Before = 0;
      before = c3;
      continue;
    }
    const uint64_t ends = ~(lead2 | (lead3 << 1) | (lead3Before >> 63));
    // Up to the first wrong byte (every bit when there is none).
    const uint64_t take = ends & ((wrong & (0 - wrong)) - 1);
    uint32_t overlong = 0;
    const Avx2Packed q0 = Avx2Pack(c0, before, uint32_t(take), table, &overlong);
    const Avx2Packed q1 = Avx2Pack(c1, c0, uint32_t(take >> 16), table, &overlong);
    const Avx2Packed q2 = Avx2Pack(c2, c1, uint32_t(take >> 32), table, &overlong);
    const Avx2Packed q3 = Avx2Pack(c3, c2, uint32_t(take >> 48), table, &overlong);
    if (overlong != 0) break;
    const size_t n = 2 * size_t(__builtin_popcountll(take));
    if (d) {
      // The original bytes after this block's output: past the kept ones, still in the destination.
      __m128i next;
      if (n >= 16) {
        next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + written + n));
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(joined), kept);
        _mm_store_si128(reinterpret_cast<__m128i*>(joined + 16),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + written + 16)));
        next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(joined + n));
      }
      uint8_t* out = d + written;
      out = Avx2Store(q0, out);
      out = Avx2Store(q1, out);
      out = Avx2Store(q2, out);
      Avx2Store(q3, out);
      kept = next;
    }
    written += n;
    if (wrong != 0) {
      if (take != 0) {
        p += 64 - __builtin_clzll(take);
        lead2Before = lead3Before = 0;
      }
      break;
    }
    p += 64;
    lead2Before = lead2;
    lead3Before = lead3;
    before = c3;
  }
  if (d && ran) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written), kept);
  if (lead3Before >> 62) p -= (lead3Before >> 63) ? 1 : 2;
  else if (lead2Before >> 63) p -= 1;
  *writtenOut = written;
  return p;
}

// Four 3-byte characters (kana and kanji) at once, when bytes 0, 3, 6 and 9 of the 16 are all 3-byte leads;
// false (nothing written) when they are not or when one of the four is an overlong zero, which ends the text.
__attribute__((target("ssse3"))) inline bool FourThreeByteChars(__m128i bytes, uint8_t* d) {
  const __m128i leads = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xF0))), _mm_set1_epi8(char(0xE0)));
  if ((_mm_movemask_epi8(leads) & 0x249) != 0x249) return false;
  // Lanes of (second byte << 8 | third byte), and of the lead, whose high nibble falls out of the 16-bit shift.
  const __m128i tails =
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m128i heads =
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m128i units = _mm_or_si128(_mm_or_si128(_mm_and_si128(tails, _mm_set1_epi16(0x3F)),
                                                  _mm_and_si128(_mm_srli_epi16(tails, 2), _mm_set1_epi16(0x0FC0))),
                                     _mm_slli_epi16(heads, 12));
  if ((_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128())) & 0xFF) != 0) return false;
  if (d) _mm_storel_epi64(reinterpret_cast<__m128i*>(d), units);
  return true;
}

// The fast part of UTF-8 to UTF-16LE, on the readable bytes [s, end). It stops at the first character it does
// not take, and returns where that is, with *written advanced. Blocks: the text is long, and goes by 64-byte
// blocks (MixedBlock), which also stop at a zero byte; otherwise [s, end) holds no zero byte, and the text goes
// by 16-byte windows, four 3-byte characters at a time where it can.
template <bool Ssse3, bool Blocks, bool Wide = false, bool Avx2 = false>
__attribute__((always_inline)) inline const uint8_t* FastUtf8ToUtf16le(const CONVERT_ARGS& a, const uint8_t* s,
                                                                        const uint8_t* end, size_t* writtenOut) {
  uint8_t* d = a.dst;
  size_t written = *writtenOut;
  [[maybe_unused]] const Utf8WindowTables* tables = Blocks && !Wide && !Avx2 ? &WindowTables() : nullptr;
  for (;;) {
    if constexpr (Wide) {
      const uint8_t* next = WideBlocks(s, end, d, a.room, &written);
      if (next != s) {
        s = next;
        continue;
      }
    } else if constexpr (Avx2) {
      const uint8_t* next = Avx2Blocks(s, end, d, a.room, &written);
      if (next != s) {
        s = next;
        continue;
      }
    } else if constexpr (Blocks) {
      // A block reads at most 80 bytes and writes at most two bytes per byte it takes (64 at most).
      if (end - s >= 80 && a.room - written >= 128 + 2) {
        const uint8_t* next = MixedBlock(*tables, s, d, &written);
        if (next != s) {
          s = next;
          continue;
        }
      }
    }
    // A window reads at most 18 bytes (a character starting at the 16th) and writes at most 32.
    if (end - s < 18 || a.room - written < 32 + 2) break;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    int notPlain = _mm_movemask_epi8(bytes);
    if constexpr (Blocks) notPlain |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (notPlain == 0) {
      if (d) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written + 16), _mm_unpackhi_epi8(bytes, zero));
      }
      s += 16;
      written += 32;
      continue;
    }
    if constexpr (Ssse3 && !Blocks) {
      if (FourThreeByteChars(bytes, d ? d + written : nullptr)) {
        s += 12;
        written += 8;
        continue;
      }
    }
    const uint8_t* const windowEnd = s + 16;
    bool exact = false;
    while (s < windowEnd) {
      const uint32_t b0 = s[0];
      uint32_t c;
      if (b0 - 1 < 0x7F) {
        c = b0;
        s += 1;
      } else if (b0 - 0xC0 < 0x30) {  // a 2- or 3-byte lead; the exact decoder takes the bytes after it as they come
        const bool three = b0 >= 0xE0;
        if constexpr (Blocks) {
          if (s[1] == 0 || (three && s[2] == 0)) {  // the terminator cuts the character
            exact = true;
            break;
          }
        }
        const uint32_t b1 = s[1] & 0x3F, b2 = s[2] & 0x3F;
        c = three ? ((b0 & 0x0F) << 12) | (b1 << 6) | b2 : ((b0 & 0x1F) << 6) | b1;
        if (c == 0) {  // an overlong zero ends the text there
          exact = true;
          break;
        }
        s += three ? 3 : 2;
      } else {
        exact = true;  // a zero byte, a stray continuation byte or a lead of 4 or more bytes
        break;
      }
      if (d) {
        d[written] = uint8_t(c);
        d[written + 1] = uint8_t(c >> 8);
      }
      written += 2;
      if constexpr (Ssse3) {
        if (c >= 0x80) break;  // back to the steps of several characters
      }
    }
    if (exact) break;
  }
  *writtenOut = written;
  return s;
}

__attribute__((target("ssse3"))) const uint8_t* FastUtf8ToUtf16leSsse3(const CONVERT_ARGS& a, const uint8_t* s,
                                                                        const uint8_t* end, size_t* written) {
  return FastUtf8ToUtf16le<true, false>(a, s, end, written);
}

__attribute__((target("ssse3"))) const uint8_t* FastUtf8ToUtf16leSsse3Blocks(const CONVERT_ARGS& a,
                                                                              const uint8_t* s, const uint8_t* end,
                                                                              size_t* written) {
  return FastUtf8ToUtf16le<true, true>(a, s, end, written);
}

__attribute__((target(ZARV_AVX512_UTF8))) const uint8_t* FastUtf8ToUtf16leWide(const CONVERT_ARGS& a,
                                                                             const uint8_t* s, const uint8_t* end,
                                                                             size_t* written) {
  return FastUtf8ToUtf16le<true, true, true>(a, s, end, written);
}

__attribute__((target(ZARV_AVX2_UTF8))) const uint8_t* FastUtf8ToUtf16leAvx2(const CONVERT_ARGS& a, const uint8_t* s,
                                                                         const uint8_t* end, size_t* written) {
  return FastUtf8ToUtf16le<true, true, false, true>(a, s, end, written);
}

const uint8_t* FastUtf8ToUtf16leSse2(const CONVERT_ARGS& a, const uint8_t* s, const uint8_t* end,
                                     size_t* written) {
  return FastUtf8ToUtf16le<false, false>(a, s, end, written);
}

// UTF-8 to UTF-16LE is the commonest conversion (every narrow string bound for a wide call, every text of a
// game's data). The fast part takes 16 ASCII bytes at a time; where SSSE3 is there, a short text takes four
// 3-byte characters at a time and a long one four to eight mixed 1- to 3-byte characters at a time; other 2- and
// 3-byte characters take one branch each. It takes only what the exact loop would convert the same way, with
// room for a whole step's output, and hands everything else (the terminator, a character it would cut, a stray
// continuation byte, 4- to 6-byte forms, an overlong zero, the last bytes, a nearly full destination) to the
// exact loop at the first such character.
//
// Measured on Japanese text: while a text stays in the nearer caches, the windows (searched for the terminator
// first) are the faster by half; once it streams from farther away, the blocks (which read a text once, 64 bytes
// at a time, and stop at a terminator by themselves) are the faster by a fifth. They cross near 128 KiB.
//
//
// Where AVX-512 with VBMI2 is there (whose processors no longer slow their clock much for it), texts of a block or
// more go by its blocks (WideBlocks), which need no table and stop at a terminator by themselves: measured on
// Japanese text, twice the speed of the SSSE3 route from 200 bytes up while the text stays in the nearer caches,
// and four times once it streams. Below a block the windows are as fast or faster. Where only AVX2 is there, the
// same texts go by its blocks (Avx2Blocks), twice the speed of the SSSE3 route on the streamed text.
constexpr size_t kUtf8BlockText = 128 * 1024;
constexpr size_t kUtf8WideText = 64;

enum { UTF8_LEVEL_SSE2 = 0, UTF8_LEVEL_SSSE3 = 1, UTF8_LEVEL_AVX2 = 2, UTF8_LEVEL_AVX512 = 3 };

int ProcessorUtf8Level() {
  static const int level = [] {
    const bool bits = __builtin_cpu_supports("popcnt");
    if (bits && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2")) {
      return UTF8_LEVEL_AVX512;
    }
    if (bits && __builtin_cpu_supports("avx2")) return UTF8_LEVEL_AVX2;
    return __builtin_cpu_supports("ssse3") ? UTF8_LEVEL_SSSE3 : UTF8_LEVEL_SSE2;
  }();
  return level;
}

std::atomic<int> g_utf8LevelCap{INT_MAX};

int ConvertUtf8ToUtf16le(const CONVERT_ARGS& a) {
  const uint8_t* s = a.src;
  size_t left = a.srcUnits;
  const int level = std::min(ProcessorUtf8Level(), g_utf8LevelCap.load(std::memory_order_relaxed));
  const bool ssse3 = level >= UTF8_LEVEL_SSSE3;
  const bool wideLevel = level >= UTF8_LEVEL_AVX2;
  size_t length;
  bool blocks = false, wide = false;
  if (left == kUncounted) {
    length = strlen(reinterpret_cast<const char*>(s));
    wide = wideLevel && length >= kUtf8WideText;
    blocks = ssse3 && length >= kUtf8BlockText;
  } else if ((wideLevel && left >= kUtf8WideText) || (ssse3 && left >= kUtf8BlockText)) {
    length = left;  // may hold a zero byte, where the blocks stop
    wide = wideLevel;
    blocks = true;
  } else {
    const void* zero = memchr(s, 0, left);
    length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - s) : left;
  }
  size_t written = 0;
  const uint8_t* stop = wide    ? (level >= UTF8_LEVEL_AVX512 ? FastUtf8ToUtf16leWide(a, s, s + length, &written)
                                                              : FastUtf8ToUtf16leAvx2(a, s, s + length, &written))
                        : blocks  ? FastUtf8ToUtf16leSsse3Blocks(a, s, s + length, &written)
                        : ssse3 ? FastUtf8ToUtf16leSsse3(a, s, s + length, &written)
                                : FastUtf8ToUtf16leSse2(a, s, s + length, &written);
  const size_t used = static_cast<size_t>(stop - s);
  return ExactUtf8ToUtf16le(a, stop, left == kUncounted ? kUncounted : left - used, written);
}

// ---- CP932 to UTF-16LE ----------------------------------------------------------------------------------------

// True when the table maps every byte 0x01-0x7F to itself, so that ASCII runs may be widened without it (a
// table whose build failed maps nothing).
bool AsciiMapsToItself(const CODE_PAGE_TABLE* table) {
  __m128i differ = _mm_setzero_si128();
  const __m128i eight = _mm_set1_epi16(8);
  __m128i expected = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = 0; i < 128; i += 8) {
    const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table->forward + i));
    differ = _mm_or_si128(differ, _mm_xor_si128(got, expected));
    expected = _mm_add_epi16(expected, eight);
  }
  // Entry 0 is the terminator's and never looked up.
  return (_mm_movemask_epi8(_mm_cmpeq_epi16(differ, _mm_setzero_si128())) | 3) == 0xFFFF;
}

// Bit i set: byte i of the 64 at s is a CP932 lead byte (0x81-0x9F, 0xE0-0xFC), is zero, or has its top bit set.
struct Cp932BlockMasks {
  uint64_t lead = 0, zero = 0, high = 0;
};

Cp932BlockMasks Cp932Masks(const uint8_t* s) {
  Cp932BlockMasks m;
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    // Unsigned "x <= limit" as "the saturated difference is zero".
    const auto upTo = [](__m128i x, uint8_t limit) {
      return _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(char(limit))), _mm_setzero_si128());
    };
    const __m128i lead = _mm_or_si128(upTo(_mm_sub_epi8(b, _mm_set1_epi8(char(0x81))), 0x9F - 0x81),
                                      upTo(_mm_sub_epi8(b, _mm_set1_epi8(char(0xE0))), 0xFC - 0xE0));
    m.lead |= uint64_t(uint32_t(_mm_movemask_epi8(lead))) << (16 * i);
    m.zero |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128())))) << (16 * i);
    m.high |= uint64_t(uint32_t(_mm_movemask_epi8(b))) << (16 * i);
  }
  return m;
}

// The second bytes of the double-byte characters of a block that starts a character: in a run of lead-class
// bytes from p, the bytes p+1, p+3, ... are second bytes (a second byte may itself look like a lead), and so is
// the byte after the run when the run's length is odd. Adding the run's lowest bit to an even-started run clears
// it, which tells the runs that start at even positions from the others.
inline uint64_t Cp932SecondBytes(uint64_t lead) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t runStarts = lead & ~(lead << 1);
  const uint64_t evenRuns = lead & ~(lead + (runStarts & kEven));
  const uint64_t oddRuns = lead & ~evenRuns;
  return ((evenRuns << 1) & ~kEven) | ((oddRuns << 1) & kEven);
}

// The characters starting at the set bits of starts, written from d + written (Write false: counted only).
// Selecting a character's code and length is arithmetic rather than a branch, which mixed text would mispredict.
template <bool Write>
__attribute__((always_inline)) inline size_t Cp932BlockChars(const uint8_t* s, uint64_t starts, uint64_t lead,
                                                             const uint16_t* forward, uint8_t* d, size_t written) {
  while (starts != 0) {
    const int i = __builtin_ctzll(starts);
    starts &= starts - 1;
    const uint32_t isLead = uint32_t(lead >> i) & 1;
    const uint32_t code = (uint32_t(s[i]) << (8 * isLead)) | (s[i + 1] & (0u - isLead));
    const uint16_t u = forward[code];
    if (u == 0) continue;
    if constexpr (Write) memcpy(d + written, &u, 2);
    written += 2;
  }
  return written;
}

// CP932 to UTF-16LE, the conversion of every Japanese game's texts. It goes by 64-byte blocks that start a
// character. Where each character starts follows from the block's lead-byte mask with a few word operations (see
// Cp932SecondBytes), so that stepping from one character to the next waits neither for the byte nor for a
// branch; each character then takes one conversion-table load. An unmapped character is skipped as the exact
// loop drops it. ASCII blocks are widened directly when the table maps ASCII to itself. A block holding a zero
// byte, the last bytes and a nearly full destination go to the exact loop.
int ConvertCp932ToUtf16le(const CONVERT_ARGS& a) {
  const uint8_t* s = a.src;
  const size_t left = a.srcUnits;
  const uint8_t* const end = left == kUncounted ? s + strlen(reinterpret_cast<const char*>(s)) : s + left;
  const uint16_t* const forward = a.fromTable->forward;
  uint8_t* const d = a.dst;
  size_t written = 0;
  int asciiIdentity = -1;  // not known yet
  // A block reads at most 65 bytes (a lead byte at its 64th) and writes at most 64 characters.
  while (end - s >= 65 && a.room - written >= 128 + 2) {
    const Cp932BlockMasks m = Cp932Masks(s);
    if (m.zero != 0) break;
    if (m.high == 0) {
      if (asciiIdentity < 0) asciiIdentity = AsciiMapsToItself(a.fromTable) ? 1 : 0;
      if (asciiIdentity == 1) {
        if (d) {
          const __m128i zero = _mm_setzero_si128();
          for (int i = 0; i < 4; ++i) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written + 32 * i), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + written + 32 * i + 16), _mm_unpackhi_epi8(b, zero));
          }
        }
        s += 64;
        written += 128;
        continue;
      }
    }
    const uint64_t second = Cp932SecondBytes(m.lead);
    uint64_t starts = ~second;
    // A character that starts at the last byte and needs the next one: the exact loop stops at a zero there.
    const bool lastIsLead = (starts & m.lead) >> 63 != 0;
    if (lastIsLead && s[64] == 0) break;
    written = d ? Cp932BlockChars<true>(s, starts, m.lead, forward, d, written)
                : Cp932BlockChars<false>(s, starts, m.lead, forward, d, written);
    s += lastIsLead ? 65 : 64;
  }
  const size_t used = static_cast<size_t>(s - a.src);
  return ConvertLoopFrom<TEXT_ENCODING_SHIFT_JIS, TEXT_ENCODING_UTF16LE, true>(
      a, TEXT_ENCODING_SHIFT_JIS, TEXT_ENCODING_UTF16LE, s, left == kUncounted ? kUncounted : left - used, written);
}

template <int F>
int DirectTo(int to, const CONVERT_ARGS& a) {
  switch (to) {
    case TEXT_ENCODING_SHIFT_JIS: return ConvertLoop<F, TEXT_ENCODING_SHIFT_JIS, true>(a, F, to);
    case TEXT_ENCODING_UTF16LE:
      if constexpr (F == TEXT_ENCODING_UTF8) return ConvertUtf8ToUtf16le(a);
      if constexpr (F == TEXT_ENCODING_SHIFT_JIS) return ConvertCp932ToUtf16le(a);
      return ConvertLoop<F, TEXT_ENCODING_UTF16LE, true>(a, F, to);
    case TEXT_ENCODING_UTF16BE: return ConvertLoop<F, TEXT_ENCODING_UTF16BE, true>(a, F, to);
    case TEXT_ENCODING_UTF32LE: return ConvertLoop<F, TEXT_ENCODING_UTF32LE, true>(a, F, to);
    case TEXT_ENCODING_UTF32BE: return ConvertLoop<F, TEXT_ENCODING_UTF32BE, true>(a, F, to);
    case TEXT_ENCODING_UTF8: return ConvertLoop<F, TEXT_ENCODING_UTF8, true>(a, F, to);
    case TEXT_ENCODING_LATIN1: return ConvertLoop<F, TEXT_ENCODING_LATIN1, true>(a, F, to);
    default: return 0;
  }
}

int ConvertDirect(int from, int to, const CONVERT_ARGS& a) {
  switch (from) {
    case TEXT_ENCODING_SHIFT_JIS: return DirectTo<TEXT_ENCODING_SHIFT_JIS>(to, a);
    case TEXT_ENCODING_UTF16LE: return DirectTo<TEXT_ENCODING_UTF16LE>(to, a);
    case TEXT_ENCODING_UTF16BE: return DirectTo<TEXT_ENCODING_UTF16BE>(to, a);
    case TEXT_ENCODING_UTF32LE: return DirectTo<TEXT_ENCODING_UTF32LE>(to, a);
    case TEXT_ENCODING_UTF32BE: return DirectTo<TEXT_ENCODING_UTF32BE>(to, a);
    case TEXT_ENCODING_UTF8: return DirectTo<TEXT_ENCODING_UTF8>(to, a);
    default: return 0;
  }
}

int ConvertGeneral(int from, int to, const CONVERT_ARGS& a) { return ConvertLoop<0, 0, false>(a, from, to); }

// Same format on both sides: a copy by code units (a cut may split a multi-unit character).
int CopySameFormat(const void* src, int srcCount, int format, void* dst, int dstBytes) {
  int unit = FormatCodeUnitBytes(format);
  if (unit < 0) return -1;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  size_t limit = SIZE_MAX;
  if (d) {
    if (dstBytes < unit) return 0;
    limit = static_cast<size_t>(dstBytes / unit) - 1;
  }
  size_t copied = 0;
  for (;;) {
    if (copied >= limit) break;
    if (srcCount >= 0 && copied >= static_cast<size_t>(srcCount)) break;
    const uint8_t* u = s + copied * static_cast<size_t>(unit);
    bool zero = true;
    for (int i = 0; i < unit; ++i) zero = zero && u[i] == 0;
    if (zero) break;
    if (d)
      for (int i = 0; i < unit; ++i) d[copied * unit + i] = u[i];
    ++copied;
  }
  if (d)
    for (int i = 0; i < unit; ++i) d[copied * unit + i] = 0;
  return static_cast<int>((copied + 1) * static_cast<size_t>(unit));
}

int CharSetIndexOf(int format) {
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS: return CHAR_SET_INDEX_SHIFT_JIS;
    case TEXT_ENCODING_UHC: return CHAR_SET_INDEX_UHC;
    case TEXT_ENCODING_BIG5: return CHAR_SET_INDEX_BIG5;
    case TEXT_ENCODING_GB2312: return CHAR_SET_INDEX_GB2312;
    case TEXT_ENCODING_WINDOWS_1252: return CHAR_SET_INDEX_WINDOWS_1252;
    case TEXT_ENCODING_WINDOWS_1252_LATIN9: return CHAR_SET_INDEX_WINDOWS_1252_LATIN9;
    case TEXT_ENCODING_UTF8: return CHAR_SET_INDEX_UTF8;
    default: return CHAR_SET_INDEX_NONE;
  }
}

}  // namespace

// ---- settings ----------------------------------------------------------------------------------------------

int SetNarrowTextEncoding(int format) {
  StoreNarrowTextEncoding(format);
  return 0;
}

int StoreNarrowTextEncoding(int format) {
  g_narrowFormat.store(format);
  int index = CharSetIndexOf(format);
  if (index != CHAR_SET_INDEX_NONE) {
    g_charSetIndex.store(index);
  } else if (g_charSetIndex.load() == CHAR_SET_INDEX_NONE) {
    g_charSetIndex.store(CHAR_SET_INDEX_SHIFT_JIS);
  }
  if (g_wideFormat.load() == 0) g_wideFormat.store(TEXT_ENCODING_UTF16LE);
  return 0;
}

int GetCharSetIndex() { return g_charSetIndex.load(); }

int ChooseDefaultTextEncodings() {
  if (g_charSetIndex.load() != CHAR_SET_INDEX_NONE) return 0;
  g_wideFormat.store(TEXT_ENCODING_UTF16LE);
  int format;
  switch (QuerySystemOemCodePage()) {
    case 936: format = TEXT_ENCODING_GB2312; break;
    case 949: format = TEXT_ENCODING_UHC; break;
    case 950: format = TEXT_ENCODING_BIG5; break;
    case 1252: format = TEXT_ENCODING_WINDOWS_1252; break;
    case 32764: format = TEXT_ENCODING_WINDOWS_1252_LATIN9; break;
    default: format = TEXT_ENCODING_SHIFT_JIS; break;  // 437, 850, 65001 ...: the library's home format
  }
  g_charSetIndex.store(CharSetIndexOf(format));
  StoreNarrowTextEncoding(format);
  return 0;
}

int GetNarrowTextEncoding() {
  int format = g_narrowFormat.load();
  if (format == 0) {
    ChooseDefaultTextEncodings();
    format = g_narrowFormat.load();
  }
  return format;
}

int GetWideTextEncoding() {
  int format = g_wideFormat.load();
  if (format == 0) {
    ChooseDefaultTextEncodings();
    format = g_wideFormat.load();
  }
  return format;
}

void TextEncodingSettingsReset() {
  g_narrowFormat.store(0);
  g_wideFormat.store(0);
  g_charSetIndex.store(0);
}

bool IsTableTextEncoding(int format) { return IsTableFormat(format); }
bool IsUnicodeTextEncoding(int format) { return IsUnicodeFormat(format); }

// ---- per-character primitives --------------------------------------------------------------------------------

int FormatCodeUnitBytes(int format) {
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS:
    case TEXT_ENCODING_GB2312:
    case TEXT_ENCODING_UHC:
    case TEXT_ENCODING_BIG5:
    case TEXT_ENCODING_WINDOWS_1252:
    case TEXT_ENCODING_WINDOWS_1252_LATIN9:
    case TEXT_ENCODING_LATIN1:
    case TEXT_ENCODING_UTF8:
      return 1;
    case TEXT_ENCODING_UTF16LE:
    case TEXT_ENCODING_UTF16BE:
      return 2;
    case TEXT_ENCODING_UTF32LE:
    case TEXT_ENCODING_UTF32BE:
      return 4;
    default:
      return -1;
  }
}

int CharByteCountInFormat(int format, const void* string) {
  const uint8_t* p = static_cast<const uint8_t*>(string);
  switch (format) {
    case TEXT_ENCODING_SHIFT_JIS:
    case TEXT_ENCODING_GB2312:
    case TEXT_ENCODING_UHC:
    case TEXT_ENCODING_BIG5:
      return IsLeadByteInFormat(format, p[0]) ? 2 : 1;
    case TEXT_ENCODING_WINDOWS_1252:
    case TEXT_ENCODING_WINDOWS_1252_LATIN9:
    case TEXT_ENCODING_LATIN1:
      return 1;
    case TEXT_ENCODING_UTF8: {
      uint8_t b = p[0];
      if (b < 0x80) return 1;
      if (b < 0xC0) return -1;
      if (b < 0xE0) return 2;
      if (b < 0xF0) return 3;
      if (b < 0xF8) return 4;
      if (b < 0xFC) return 5;
      if (b < 0xFE) return 6;
      return -1;
    }
    case TEXT_ENCODING_UTF16LE:
      return p[1] >= 0xD8 && p[1] <= 0xDB ? 4 : 2;
    case TEXT_ENCODING_UTF16BE:
      return p[0] >= 0xD8 && p[0] <= 0xDB ? 4 : 2;
    case TEXT_ENCODING_UTF32LE:
    case TEXT_ENCODING_UTF32BE:
      return 4;
    default:
      return -1;
  }
}

int CodeCharBytes(const void* string, int format) { return CharByteCountInFormat(format, string); }

uint32_t CodeGetChar(const void* string, int format, int* bytesOut, int* unitCounter) {
  uint32_t code = 0;
  int bytes = 0, units = 0;
  int r = DecodeChar(format, static_cast<const uint8_t*>(string), kUncounted, &code, &bytes, &units);
  if (r == DECODE_END) {
    code = 0;
    bytes = FormatCodeUnitBytes(format);
    units = 1;
  } else if (r == DECODE_BAD) {
    code = 0;
    bytes = units = 0;
  }
  if (bytesOut) *bytesOut = bytes;
  if (unitCounter) *unitCounter += units;
  return code;
}

uint32_t CodeGetFirstChar(const void* string, int format, int* bytesOut) {
  int counter = 0;
  return CodeGetChar(string, format, bytesOut, &counter);
}

int CodePutChar(uint32_t code, int format, void* dst, size_t dstBytes) {
  int n = EncodedBytes(format, code);
  if (n == 0 || static_cast<size_t>(n) > dstBytes) return 0;
  if (dst) EncodeChar(format, code, static_cast<uint8_t*>(dst));
  return n;
}

int CodePutCharUnbounded(uint32_t code, int format, void* dst) {
  int n = EncodedBytes(format, code);
  if (n == 0) return 0;
  if (dst) EncodeChar(format, code, static_cast<uint8_t*>(dst));
  return n;
}

int CodeStrCharCount(const void* string, int format) {
  const uint8_t* p = static_cast<const uint8_t*>(string);
  int count = 0;
  for (;;) {
    uint32_t c;
    int bytes, units;
    if (DecodeChar(format, p, kUncounted, &c, &bytes, &units) != DECODE_OK || c == 0) return count;
    p += bytes;
    ++count;
  }
}

const void* CodeStrCharAddress(const void* string, int format, int index) {
  if (index < 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(string);
  for (int i = 0; i < index; ++i) {
    uint32_t c;
    int bytes, units;
    if (DecodeChar(format, p, kUncounted, &c, &bytes, &units) != DECODE_OK || c == 0) return nullptr;
    p += bytes;
  }
  return p;
}

size_t CodeStrToCodeArray(const void* string, int format, uint32_t* out) {
  const uint8_t* p = static_cast<const uint8_t*>(string);
  size_t count = 0;
  for (;;) {
    uint32_t c;
    int bytes, units;
    if (DecodeChar(format, p, kUncounted, &c, &bytes, &units) != DECODE_OK || c == 0) break;
    if (out) out[count] = c;
    p += bytes;
    ++count;
  }
  if (out) out[count] = 0;
  return count * 4 + 4;
}

// ---- conversion ------------------------------------------------------------------------------------------

uint32_t TranscodeChar(uint32_t code, int fromFormat, int toFormat) {
  const CODE_PAGE_TABLE* fromTable = CodePageTableGet(fromFormat);
  const CODE_PAGE_TABLE* toTable = CodePageTableGet(toFormat);
  if (FormatCodeUnitBytes(fromFormat) < 0 || FormatCodeUnitBytes(toFormat) < 0) return 0;
  if (fromFormat == toFormat) return code;
  return MapGeneral(code, fromFormat, toFormat, fromTable, toTable);
}

int SetUtf8FastPathLevelForTest(int level) { return g_utf8LevelCap.exchange(level); }

int TranscodeString(const void* src, int srcCount, int srcFormat, void* dst, int dstBytes, int dstFormat) {
  const CODE_PAGE_TABLE* fromTable = CodePageTableGet(srcFormat);
  const CODE_PAGE_TABLE* toTable = CodePageTableGet(dstFormat);
  if (srcFormat == dstFormat) return CopySameFormat(src, srcCount, srcFormat, dst, dstBytes);
  int term = EncodedBytes(dstFormat, 0);
  if (term == 0) return 0;  // unknown target: not even its terminator can be written
  if (dst && dstBytes < term) return 0;
  CONVERT_ARGS a;
  a.src = static_cast<const uint8_t*>(src);
  a.srcUnits = srcCount < 0 ? kUncounted : static_cast<size_t>(srcCount);
  a.dst = static_cast<uint8_t*>(dst);
  a.room = dst ? static_cast<size_t>(dstBytes) : SIZE_MAX;
  a.fromTable = fromTable;
  a.toTable = toTable;
  bool direct = IsDirectFormat(srcFormat) && (IsDirectFormat(dstFormat) || dstFormat == TEXT_ENCODING_LATIN1);
  return direct ? ConvertDirect(srcFormat, dstFormat, a) : ConvertGeneral(srcFormat, dstFormat, a);
}
