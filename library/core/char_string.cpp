// String functions by character format.
#include "library/core/char_string.h"

#include "library/core/char_code.h"

#include <climits>
#include <cstring>

namespace {

// Code units as unsigned numbers in the format's own byte order.
struct UNIT_ACCESS {
  int size = -1;  // 1, 2 or 4; -1 for an unknown format
  bool bigEndian = false;

  // FormatCodeUnitBytes gives -1 for an unknown format, which Valid() then rejects. Only the two
  // big-endian Unicode formats flip the byte order; UTF-8 and the table formats have one-byte
  // units, where order does not matter.
  explicit UNIT_ACCESS(int format) : size(FormatCodeUnitBytes(format)) {
    bigEndian = format == TEXT_ENCODING_UTF16BE || format == TEXT_ENCODING_UTF32BE;
  }
  bool Valid() const { return size > 0; }

  // Builds unit number index from single bytes, so the result depends neither on the host's byte
  // order nor on base being aligned; for example, bytes 0x00 0x41 read as UTF-16BE give 0x41.
  uint32_t Get(const void* base, size_t index) const {
    const uint8_t* p = static_cast<const uint8_t*>(base) + index * static_cast<size_t>(size);
    switch (size) {
      case 1:
        return p[0];
      case 2:
        return bigEndian ? (uint32_t(p[0]) << 8) | p[1] : p[0] | (uint32_t(p[1]) << 8);
      default:
        return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                         : p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
  }
  bool IsZero(const void* base, size_t index) const { return Get(base, index) == 0; }
  // Copies one unit as bytes (byte order kept).
  void Copy(void* dst, size_t dstIndex, const void* src, size_t srcIndex) const {
    std::memcpy(static_cast<uint8_t*>(dst) + dstIndex * size, static_cast<const uint8_t*>(src) + srcIndex * size,
                static_cast<size_t>(size));
  }
  void Zero(void* dst, size_t index) const { std::memset(static_cast<uint8_t*>(dst) + index * size, 0, size); }
  // Counts units before the first zero unit, not characters: a two-byte Shift_JIS character counts
  // as 2.
  size_t Length(const void* s) const {
    size_t n = 0;
    while (!IsZero(s, n)) ++n;
    return n;
  }
  // Length, searching at most limit units; limit when no terminator lies within.
  size_t BoundedLength(const void* s, size_t limit) const {
    size_t n = 0;
    while (n < limit && !IsZero(s, n)) ++n;
    return n;
  }
};

// Units compare as unsigned numbers, so every ordering in this file is by raw unit value, not by
// any collation.
int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Only tab, line feed, vertical tab, form feed, carriage return and space count as blanks.
bool IsScanBlank(uint32_t c) { return (c >= 9 && c <= 13) || c == 32; }

// Reads an optional sign and the run of decimal digits after the leading blanks. Digits are handed to onDigit
// most significant first; returns the number of digits.
template <typename OnDigit>
size_t ReadDecimal(int format, const void* string, bool* negative, OnDigit onDigit) {
  const uint8_t* p = static_cast<const uint8_t*>(string);
  int bytes = 0;
  uint32_t c = CodeGetFirstChar(p, format, &bytes);
  while (c != 0 && IsScanBlank(c)) {
    p += bytes;
    c = CodeGetFirstChar(p, format, &bytes);
  }
  *negative = false;
  if (c == '+' || c == '-') {
    *negative = c == '-';
    p += bytes;
    c = CodeGetFirstChar(p, format, &bytes);
  }
  size_t digits = 0;
  // c is a decoded character code, so only the ASCII digit codes count here; a terminator or an
  // invalid character reads as 0 and ends the run.
  while (c >= '0' && c <= '9') {
    onDigit(c - '0');
    ++digits;
    p += bytes;
    c = CodeGetFirstChar(p, format, &bytes);
  }
  return digits;
}

}  // namespace

// The result is in units, not characters, and is 0 for an unknown format.
int CodeStrLength(int format, const void* string) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return 0;
  return static_cast<int>(u.Length(string));
}

void CodeStrCopy(int format, void* dst, const void* src) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return;
  size_t i = 0;
  for (; !u.IsZero(src, i); ++i) u.Copy(dst, i, src, i);
  u.Zero(dst, i);
}

void CodeStrCopyS(int format, void* dst, size_t dstBytes, const void* src) {
  UNIT_ACCESS u(format);
  // The buffer must hold at least the terminator; a smaller buffer is left untouched.
  if (!u.Valid() || dstBytes < static_cast<size_t>(u.size)) return;
  // One unit is kept for the terminator: dstBytes 7 in UTF-16 gives 3 units, so at most 2 are
  // copied and longer text is cut there.
  size_t limit = dstBytes / u.size - 1;
  size_t i = 0;
  for (; i < limit && !u.IsZero(src, i); ++i) u.Copy(dst, i, src, i);
  u.Zero(dst, i);
}

void CodeStrCat(int format, void* dst, const void* src) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return;
  // dst must already be terminated; src is written over that terminator.
  size_t end = u.Length(dst);
  CodeStrCopy(format, static_cast<uint8_t*>(dst) + end * u.size, src);
}

void CodeStrCatS(int format, void* dst, size_t dstBytes, const void* src) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return;
  size_t unitsInBuffer = dstBytes / u.size;
  // The end of dst is looked for inside the buffer only: an unterminated dst is left alone instead of being
  // searched (and appended to) past its end.
  size_t end = u.BoundedLength(dst, unitsInBuffer);
  size_t usedBytes = end * u.size;
  // Nothing is appended when dst has no terminator inside the buffer or when only the terminator
  // would fit: dstBytes 8 in UTF-16 with 3 units used gives 6 + 2 >= 8.
  if (usedBytes + u.size >= dstBytes) return;
  CodeStrCopyS(format, static_cast<uint8_t*>(dst) + usedBytes, dstBytes - usedBytes, src);
}

void CodeStrNCopy(int format, void* dst, const void* src, size_t n) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return;
  size_t i = 0;
  for (; i < n && !u.IsZero(src, i); ++i) u.Copy(dst, i, src, i);
  // As with strncpy, the rest up to n is zero-filled, and when src has n or more units dst gets no
  // terminator.
  for (; i < n; ++i) u.Zero(dst, i);
}

void CodeStrNCopyS(int format, void* dst, size_t dstBytes, const void* src, size_t n) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return;
  // n is clamped to the units the buffer holds, so the zero fill stays within dstBytes; dstBytes 5
  // in UTF-16 gives room 2.
  size_t room = dstBytes / u.size;
  if (n > room) n = room;
  if (n == 0) return;
  CodeStrNCopy(format, dst, src, n);
}

int CodeStrCompare(int format, const void* a, const void* b) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return 0;
  for (size_t i = 0;; ++i) {
    // The loop ends at the first differing unit or at a shared terminator; a string that is a
    // prefix of the other sorts first because its 0 is smaller.
    uint32_t x = u.Get(a, i), y = u.Get(b, i);
    if (x != y) return Sign(x, y);
    if (x == 0) return 0;
  }
}

int CodeStrNCompare(int format, const void* a, const void* b, size_t n) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = u.Get(a, i), y = u.Get(b, i);
    if (x != y) return Sign(x, y);
    if (x == 0) return 0;
  }
  return 0;
}

int CodeStrCompareAscii(int format, const void* a, const char* plain) {
  UNIT_ACCESS u(format);
  if (!u.Valid()) return 0;
  for (size_t i = 0;; ++i) {
    // plain is read as unsigned bytes, so its bytes above 0x7F compare as 0x80-0xFF against the
    // unit.
    uint32_t x = u.Get(a, i), y = static_cast<uint8_t>(plain[i]);
    if (x != y) return Sign(x, y);
    if (x == 0) return 0;
  }
}

const void* CodeStrFindStr(int format, const void* haystack, const void* needle) {
  UNIT_ACCESS u(format);
  // An empty haystack gives null even when the needle is empty too.
  if (!u.Valid() || u.IsZero(haystack, 0)) return nullptr;
  if (u.IsZero(needle, 0)) return haystack;
  for (size_t start = 0; !u.IsZero(haystack, start); ++start) {
    size_t i = 0;
    while (!u.IsZero(needle, i) && u.Get(haystack, start + i) == u.Get(needle, i)) ++i;
    if (u.IsZero(needle, i)) return static_cast<const uint8_t*>(haystack) + start * u.size;
  }
  return nullptr;
}

const void* CodeStrFindChar(int format, const void* string, uint32_t code) {
  if (FormatCodeUnitBytes(format) < 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(string);
  for (;;) {
    int bytes = 0;
    uint32_t c = CodeGetFirstChar(p, format, &bytes);
    // The string is walked by decoded character, so a trail byte never matches code. An invalid
    // character gives 0 with bytes 0, which this test rejects, and the next line then returns
    // null.
    if (c == code && bytes > 0) return p;  // code 0 finds the terminator, as strchr does
    if (c == 0) return nullptr;
    p += bytes;
  }
}

namespace {

// XOR with 0x20 swaps an ASCII letter's case, and the letter is rewritten in place with the same
// length, so the following characters keep their offsets. Whole characters are decoded, so trail
// bytes inside first..last are left unchanged.
void* ChangeCase(int format, void* string, uint32_t first, uint32_t last) {
  if (FormatCodeUnitBytes(format) < 0) return string;
  uint8_t* p = static_cast<uint8_t*>(string);
  for (;;) {
    int bytes = 0;
    uint32_t c = CodeGetFirstChar(p, format, &bytes);
    if (c == 0) return string;
    if (c >= first && c <= last) CodePutCharUnbounded(c ^ 0x20, format, p);
    p += bytes;
  }
}

}  // namespace

void* CodeStrUpper(int format, void* string) { return ChangeCase(format, string, 'a', 'z'); }

void* CodeStrLower(int format, void* string) { return ChangeCase(format, string, 'A', 'Z'); }

int CodeStrCompareNoCase(int format, const void* a, const void* b) {
  if (FormatCodeUnitBytes(format) < 0) return 0;
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  for (;;) {
    int na = 0, nb = 0;
    uint32_t ca = CodeGetFirstChar(pa, format, &na);
    uint32_t cb = CodeGetFirstChar(pb, format, &nb);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    // When the characters differ in byte count, the longer one ranks after the shorter whatever
    // its code. Otherwise the upper-cased codes decide: "abc" against "ABD" gives -1.
    if (ca != cb || na != nb) {
      if (na != nb) return na < nb ? -1 : 1;
      return Sign(ca, cb);
    }
    if (ca == 0) return 0;
    pa += na;
    pb += nb;
  }
}

void* CodeStrIntToText(int format, int value, void* dst, int radix) {
  if (FormatCodeUnitBytes(format) < 0) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(dst);
  if (radix < 2 || radix > 36) {  // no digits exist for such a radix (and radix 1 would never end)
    CodePutCharUnbounded(0, format, p);
    return dst;
  }
  // The magnitude is kept unsigned so that negating the most negative int is defined.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    p += CodePutCharUnbounded('-', format, p);
    magnitude = 0u - magnitude;  // 2147483648 for the most negative value
  }
  // 33 places hold the 32 binary digits of the largest magnitude.
  char digits[33];
  int count = 0;
  do {
    uint32_t d = magnitude % static_cast<uint32_t>(radix);
    // d + 87 maps 10 to 'a', so digits above 9 come out as lowercase letters.
    digits[count++] = static_cast<char>(d < 10 ? d + 48 : d + 87);
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  while (count > 0) p += CodePutCharUnbounded(static_cast<uint8_t>(digits[--count]), format, p);
  CodePutCharUnbounded(0, format, p);
  return dst;
}

int CodeStrToInt(int format, const void* string) {
  if (!string || FormatCodeUnitBytes(format) < 0) return 0;
  bool negative = false;
  // Leading zeros never count towards the clamp: only significant digits are gathered, and more than ten of them
  // exceed the 32-bit range whatever they are.
  int64_t value = 0;
  int significant = 0;
  ReadDecimal(format, string, &negative, [&](uint32_t d) {
    if (significant == 0 && d == 0) return;
    // Gathering stops at 11 significant digits. value then stays below 10^11, well inside int64,
    // and an 11th digit already forces the clamp.
    if (++significant <= 11) value = value * 10 + d;
  });
  if (negative) {
    // "-2147483648" gives value 2147483648, so -value equals INT_MIN and INT_MIN is returned;
    // "-2147483649" clamps to the same value.
    if (significant > 10 || -value <= INT_MIN) return INT_MIN;
    return static_cast<int>(-value);
  }
  // "2147483647" meets value >= INT_MAX and returns INT_MAX, the same value the cast would give.
  if (significant > 10 || value >= INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

int64_t CodeStrToInt64(int format, const void* string) {
  if (!string || FormatCodeUnitBytes(format) < 0) return 0;
  bool negative = false;
  uint64_t value = 0;
  size_t digits = ReadDecimal(format, string, &negative, [&](uint32_t d) { value = value * 10 + d; });
  if (digits > 255) return -1;
  // The negation is done in unsigned arithmetic and then cast: "-5" gives 5, then 2^64 - 5, which
  // reads back as -5.
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}
