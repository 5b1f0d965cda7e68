// The formatted scan engine.
#include "library/core/format_scan.h"

#include "library/core/char_code.h"
#include "library/core/scratch_buffer.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool IsScanSpace(uint32_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

int DigitValue(uint32_t c, int radix) {
  int v;
  if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<int>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') v = static_cast<int>(c - 'A' + 10);
  else return -1;
  return v < radix ? v : -1;
}

// At most this many digits are read into one number (or one part of a number).
constexpr int kMaxDigits = 255;

// The input as decoded codes with a cursor and the current conversion's width budget.
struct INPUT {
  const uint32_t* codes;
  size_t pos = 0;
  long long budget = LLONG_MAX;  // input characters the current conversion may still consume

  uint32_t Peek() const { return budget > 0 ? codes[pos] : 0; }
  void Take() {
    ++pos;
    --budget;
  }
  bool AtEnd() const { return codes[pos] == 0; }
  void SkipSpace() {
    while (codes[pos] != 0 && IsScanSpace(codes[pos])) ++pos;
  }
};

// Reads up to kMaxDigits digits of radix; returns how many were read.
int ReadDigits(INPUT& in, int radix, uint64_t* value) {
  int count = 0;
  while (count < kMaxDigits) {
    int d = DigitValue(in.Peek(), radix);
    if (d < 0) break;
    *value = *value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    in.Take();
    ++count;
  }
  return count;
}

enum SCAN_SIZE { SCAN_SIZE_NONE, SCAN_SIZE_16, SCAN_SIZE_64, SCAN_SIZE_DOUBLE };

struct ARGUMENTS {
  va_list list;
};

// Stores a character code in a result buffer of format, within unitsLeft code units; returns the units used, 0
// when it does not fit or has no form there.
size_t StoreChar(uint32_t code, int format, uint8_t* dst, size_t unitsLeft) {
  int unit = FormatCodeUnitBytes(format);
  if (unit <= 0) return 0;
  int n = CodePutChar(code, format, dst, unitsLeft * static_cast<size_t>(unit));
  return static_cast<size_t>(n) / static_cast<size_t>(unit);
}

// Membership of a code in the scan set written between format[first] and format[last] (exclusive), read from the
// format itself so that no set has to be copied into a buffer of fixed size.
bool InScanSet(uint32_t c, const uint32_t* format, size_t first, size_t last, bool negated) {
  bool found = false;
  for (size_t k = first; k < last && !found; ++k) {
    // "-" between two members makes a range; a "-" first or last is a member of its own.
    bool isRange = format[k + 1] == '-' && k + 2 < last;
    if (isRange) {
      uint32_t a = format[k] & 0xFF, b = format[k + 2] & 0xFF;
      if (a > b) {
        uint32_t t = a;
        a = b;
        b = t;
      }
      found = c >= a && c <= b;
      k += 2;
    } else {
      found = c == format[k];
    }
  }
  return found != negated;
}

}  // namespace

int CodeFormatScan(int inputFormat, int wideFlag, int narrowFormat, int wideFormat, const void* input,
                   const void* format, va_list argumentList) {
  if (FormatCodeUnitBytes(inputFormat) <= 0 || !input || !format) return 0;
  SCRATCH_BUFFER<4096> inputBuffer, formatBuffer;
  size_t inputBytes = CodeStrToCodeArray(input, inputFormat, nullptr);
  size_t formatBytes = CodeStrToCodeArray(format, inputFormat, nullptr);
  auto* inputCodes = static_cast<uint32_t*>(inputBuffer.Get(inputBytes + 64, __FILE__, __LINE__));
  auto* f = static_cast<uint32_t*>(formatBuffer.Get(formatBytes + 64, __FILE__, __LINE__));
  if (!inputCodes || !f) return 0;
  CodeStrToCodeArray(input, inputFormat, inputCodes);
  CodeStrToCodeArray(format, inputFormat, f);

  ARGUMENTS args;
  va_copy(args.list, argumentList);
  INPUT in{inputCodes};
  int stored = 0;
  size_t i = 0;
  bool ended = false;
  while (!ended && f[i] != 0) {
    in.budget = LLONG_MAX;
    if (IsScanSpace(f[i])) {
      while (IsScanSpace(f[i])) ++i;
      in.SkipSpace();
      if (in.AtEnd()) break;
      continue;
    }
    if (f[i] != '%' || f[i + 1] == '%') {
      if (f[i] == '%') {
        // "%%" matches one "%" in the input, as the print engine prints one.
        if (!in.AtEnd() && in.codes[in.pos] == '%') in.Take();
        i += 2;
        continue;
      }
      // A literal run: each comparison consumes one input character; the run stops at the first difference.
      while (f[i] != 0 && !IsScanSpace(f[i]) && f[i] != '%') {
        if (in.AtEnd()) {
          while (f[i] != 0 && !IsScanSpace(f[i]) && f[i] != '%') ++i;
          break;
        }
        uint32_t got = in.codes[in.pos];
        in.Take();
        if (got != f[i]) {
          while (f[i] != 0 && !IsScanSpace(f[i]) && f[i] != '%') ++i;
          break;
        }
        ++i;
      }
      continue;
    }

    // A conversion: "*", width, size, letter.
    ++i;
    bool suppress = false;
    if (f[i] == '*') {
      suppress = true;
      ++i;
    }
    long long width = -1;
    while (f[i] >= '0' && f[i] <= '9') {
      if (width < 0) width = 0;
      if (width < INT_MAX) width = width * 10 + (f[i] - '0');
      ++i;
    }
    if (width == 0) break;
    SCAN_SIZE size = SCAN_SIZE_NONE;
    if (f[i] == 'h' || f[i] == 'H') {
      size = SCAN_SIZE_16;
      ++i;
    } else if (f[i] == 'I' && f[i + 1] == '6' && f[i + 2] == '4') {
      size = SCAN_SIZE_64;
      i += 3;
    } else if (f[i] == 'l' || f[i] == 'L') {
      size = SCAN_SIZE_DOUBLE;
      ++i;
    }
    uint32_t letter = f[i];
    if (letter == 0) break;
    ++i;
    in.budget = width > 0 ? width : LLONG_MAX;

    switch (letter) {
      case 'd': case 'D': case 'u': case 'U': case 'i': case 'I': case 'o': case 'O': case 'x': case 'X': {
        in.SkipSpace();
        bool negative = false;
        if (in.Peek() == '-') {
          negative = true;
          in.Take();
        }
        uint64_t value = 0;
        int digits = 0;
        if (letter == 'i' || letter == 'I') {
          uint32_t c = in.Peek();
          if (c >= '1' && c <= '9') {
            digits = ReadDigits(in, 10, &value);
          } else if (c == '0') {
            in.Take();
            if (in.Peek() == 'x') {
              in.Take();
              digits = ReadDigits(in, 16, &value);
            } else {
              digits = ReadDigits(in, 8, &value);
            }
          }
        } else {
          int radix = (letter == 'o' || letter == 'O') ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
          digits = ReadDigits(in, radix, &value);
        }
        if (digits == 0) {
          ended = true;
          break;
        }
        if (negative) value = 0 - value;
        if (suppress) break;
        if (size == SCAN_SIZE_64) *va_arg(args.list, int64_t*) = static_cast<int64_t>(value);
        else if (size == SCAN_SIZE_16) *va_arg(args.list, int16_t*) = static_cast<int16_t>(value);
        else *va_arg(args.list, int32_t*) = static_cast<int32_t>(value);
        ++stored;
        break;
      }
      case 'e': case 'f': case 'g': case 'E': case 'F': case 'G': {
        in.SkipSpace();
        bool negative = false;
        if (in.Peek() == '-') {
          negative = true;
          in.Take();
        }
        // Integer digits, most significant first, kept to weigh them from the last digit up.
        uint8_t integerDigits[kMaxDigits];
        int integerCount = 0;
        while (integerCount < kMaxDigits && in.Peek() >= '0' && in.Peek() <= '9') {
          integerDigits[integerCount++] = static_cast<uint8_t>(in.Peek() - '0');
          in.Take();
        }
        double fraction = 0.0;
        int fractionCount = 0;
        if (in.Peek() == '.') {
          in.Take();
          double scale = 1.0;
          while (fractionCount < kMaxDigits && in.Peek() >= '0' && in.Peek() <= '9') {
            scale /= 10.0;
            fraction += (in.Peek() - '0') * scale;
            in.Take();
            ++fractionCount;
          }
        }
        if (integerCount == 0 && fractionCount == 0) {
          ended = true;
          break;
        }
        long long exponent = 0;
        if (in.Peek() == 'e' || in.Peek() == 'E') {
          in.Take();
          bool exponentNegative = false;
          if (in.Peek() == '+' || in.Peek() == '-') {
            exponentNegative = in.Peek() == '-';
            in.Take();
          }
          int count = 0;
          while (count < kMaxDigits && in.Peek() >= '0' && in.Peek() <= '9') {
            // Beyond a few hundred the power of ten is already infinite or zero: the count saturates.
            if (exponent < 100000) exponent = exponent * 10 + (in.Peek() - '0');
            in.Take();
            ++count;
          }
          if (exponentNegative) exponent = -exponent;
        }
        double integer = 0.0, weight = 1.0;
        for (int k = integerCount - 1; k >= 0; --k) {
          integer += integerDigits[k] * weight;
          weight *= 10.0;
        }
        if (negative) {
          integer = -integer;
          fraction = -fraction;
        }
        double power = 1.0;
        for (long long k = 0; k < exponent && power != HUGE_VAL; ++k) power *= 10.0;
        for (long long k = 0; k > exponent && power != 0.0; --k) power /= 10.0;
        double value = (integer + fraction) * power;
        if (suppress) break;
        if (size == SCAN_SIZE_DOUBLE) *va_arg(args.list, double*) = value;
        else *va_arg(args.list, float*) = static_cast<float>(value);
        ++stored;
        break;
      }
      case 'c': case 'C': case 's': case 'S': {
        bool lower = letter == 'c' || letter == 's';
        int resultFormat = (lower == (wideFlag == 0)) ? narrowFormat : wideFormat;
        bool word = letter == 's' || letter == 'S';
        if (word) in.SkipSpace();
        if (in.AtEnd()) {
          ended = true;
          break;
        }
        // The width counts code units of the result format.
        size_t unitsLeft = width > 0 ? static_cast<size_t>(width) : (word ? SIZE_MAX / 8 : 1);
        in.budget = LLONG_MAX;
        uint8_t* dst = suppress ? nullptr : va_arg(args.list, uint8_t*);
        int unit = FormatCodeUnitBytes(resultFormat);
        if (unit <= 0) {
          ended = true;
          break;
        }
        size_t used = 0;
        while (unitsLeft > 0 && !in.AtEnd()) {
          uint32_t c = in.codes[in.pos];
          if (word && IsScanSpace(c)) break;
          uint32_t mapped = TranscodeChar(c, inputFormat, resultFormat);
          if (mapped == 0) {  // no such character in the result format: dropped
            in.Take();
            continue;
          }
          size_t n = StoreChar(mapped, resultFormat, dst ? dst + used * unit : nullptr, unitsLeft);
          if (n == 0) break;  // does not fit in the width
          in.Take();
          used += n;
          unitsLeft -= n;
        }
        if (word && dst) std::memset(dst + used * unit, 0, static_cast<size_t>(unit));
        if (!suppress) ++stored;
        break;
      }
      case '[': {
        if (size != SCAN_SIZE_NONE) {  // a set after "h", "l" or "I64" ends the scan
          ended = true;
          break;
        }
        bool negated = false;
        if (f[i] == '^') {
          negated = true;
          ++i;
        }
        size_t first = i;
        while (f[i] != 0 && f[i] != ']') ++i;
        size_t last = i;
        if (f[i] == ']') ++i;
        in.SkipSpace();
        int unit = FormatCodeUnitBytes(inputFormat);
        uint8_t* dst = suppress ? nullptr : va_arg(args.list, uint8_t*);
        size_t unitsLeft = width > 0 ? static_cast<size_t>(width) : SIZE_MAX / 8;
        in.budget = LLONG_MAX;
        size_t used = 0;
        while (unitsLeft > 0 && !in.AtEnd() && InScanSet(in.codes[in.pos], f, first, last, negated)) {
          size_t n = StoreChar(in.codes[in.pos], inputFormat, dst ? dst + used * unit : nullptr, unitsLeft);
          if (n == 0) break;
          in.Take();
          used += n;
          unitsLeft -= n;
        }
        if (dst) std::memset(dst + used * unit, 0, static_cast<size_t>(unit));
        if (!suppress) ++stored;
        break;
      }
      default:
        ended = true;  // any other letter ends the scan
        break;
    }
  }
  va_end(args.list);
  return stored;
}

int CodeSScanf(int inputFormat, int wideFlag, int narrowFormat, int wideFormat, const void* input, const void* format,
               ...) {
  va_list args;
  va_start(args, format);
  int result = CodeFormatScan(inputFormat, wideFlag, narrowFormat, wideFormat, input, format, args);
  va_end(args);
  return result;
}
