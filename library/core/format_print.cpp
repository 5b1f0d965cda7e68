// The formatted print engine.
#include "library/core/format_print.h"

#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/scratch_buffer.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Writes characters of one format into a room that must keep space for the terminator; the first character
// that does not fit closes the sink.
struct SINK {
  uint8_t* dst;
  size_t room;
  int format;
  // Bytes in one code unit of format. The same number of bytes is kept free at the end of room for
  // the terminator, which the sink itself never writes.
  size_t term;
  size_t used = 0;
  // Once set, every Put, Pad, Text and Units call fails, so output ends at the first character
  // that did not fit, even when a later, shorter one would fit.
  bool full = false;

  // An unknown format (unit size 0 or less), or a room smaller than one terminator, makes the sink
  // full from the start, so it writes nothing.
  SINK(void* d, size_t r, int f) : dst(static_cast<uint8_t*>(d)), room(r), format(f) {
    int unit = FormatCodeUnitBytes(f);
    term = unit > 0 ? static_cast<size_t>(unit) : 0;
    if (unit <= 0 || room < term) full = true;
  }
  // Bytes still free for characters. used plus term never passes room: Put and Units advance used
  // only by what fits, and the constructor marks a room smaller than term as full.
  size_t Left() const { return room - used - term; }
  bool Put(uint32_t code) {
    if (full) return false;
    // CodePutChar gets only the free bytes and returns 0 when the encoded character does not fit.
    // That return is the only way the sink learns it is out of room.
    int n = CodePutChar(code, format, dst + used, Left());
    if (n == 0) {
      full = true;
      return false;
    }
    used += static_cast<size_t>(n);
    return true;
  }
  // A count of zero or below writes nothing and succeeds, so callers may pass a padding that came
  // out negative.
  bool Pad(long long count, uint32_t code) {
    for (long long i = 0; i < count; ++i)
      if (!Put(code)) return false;
    return true;
  }
  // Each byte is put as a code of its own, which suits the ASCII digits, signs and prefixes built
  // in this file.
  bool Text(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
      if (!Put(static_cast<uint8_t>(text[i]))) return false;
    return true;
  }
  // Copies count code units of the sink's format. When the room runs out the copy ends before the character
  // that does not fit whole, so no half character is left before the terminator; a character cut by count
  // itself (a precision) is copied as far as count goes.
  bool Units(const uint8_t* units, size_t count) {
    size_t unit = term;
    size_t total = count * unit;
    size_t at = 0;
    while (at < total) {
      // A count of 0 or less, from a unit that does not start a character, is copied as a single
      // unit.
      int charBytes = CharByteCountInFormat(format, units + at);
      size_t chunk = charBytes > 0 ? static_cast<size_t>(charBytes) : unit;
      // Example, UTF-16 with a precision of 1 over a surrogate pair: total is 2 bytes and the pair
      // is 4, so chunk is cut to 2 and only the lead surrogate is copied.
      if (chunk > total - at) chunk = total - at;
      if (full || Left() < chunk) {
        full = true;
        return false;
      }
      std::memcpy(dst + used, units + at, chunk);
      used += chunk;
      at += chunk;
    }
    return true;
  }
};

// Digit text of a floating-point conversion, built as single bytes. Its size comes from the value's decimal
// exponent and the precision, so a large value with a large precision (1e308 has 309 integer digits) never runs
// past the buffer.
class DIGIT_TEXT {
 public:
  bool Reserve(size_t bytes) {
    // data_ then points at the block from this call. After a failure the capacity is 0, so every
    // later Push is dropped.
    data_ = static_cast<char*>(scratch_.Get(bytes, __FILE__, __LINE__));
    capacity_ = data_ ? bytes : 0;
    size_ = 0;
    return data_ != nullptr;
  }
  void Clear() { size_ = 0; }
  void Push(char c) {
    if (size_ < capacity_) data_[size_++] = c;
  }
  const char* Data() const { return data_; }
  // Characters beyond the reserved capacity are dropped without notice; CodeFormatFloat sizes the
  // reservation from the precision.
  char* Data() { return data_; }
  size_t Size() const { return size_; }

 private:
  SCRATCH_BUFFER<1024> scratch_;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

// 10 to the power k, formed by multiplying or dividing 1 by 10 once per unit of k.
double PowerOfTenSteps(int k) {
  // k = -2 divides twice and gives about 0.01. Each step may round, so the result is close to the
  // power but not always exact.
  double v = 1.0;
  for (int i = 0; i < k; ++i) v *= 10.0;
  for (int i = 0; i > k; --i) v /= 10.0;
  return v;
}

// d is expected to be a whole number from 0 to 9, as the trunc of an fmod by 10 gives.
char DigitChar(double d) { return static_cast<char>('0' + static_cast<int>(d)); }

// Plain decimal digits of x (finite, not negative) with p fraction digits. Rounds once, when the digit after the
// last one shown, with what follows, is above 5, by adding 10^-p and making every digit again. allowRound false
// prints an already rounded value as it is.
double BuildFixed(double x, int p, bool alt, bool allowRound, DIGIT_TEXT& out) {
  // With allowRound false, the loop starts as if it had already rounded, so the digits are made
  // only once.
  bool rounded = !allowRound;
  for (;;) {
    out.Clear();
    double fraction = std::fmod(x, 1.0);
    double integer = x - fraction;
    if (x < 1) {
      out.Push('0');
    } else {
      // 330 slots cover the 309 integer digits of the largest double, and the n check stops a
      // longer count from running past them.
      char reversed[330];
      int n = 0;
      while (integer >= 1 && n < static_cast<int>(sizeof(reversed))) {
        // Digits come out least significant first, so they are stored reversed and pushed back in
        // order below.
        double d = std::trunc(std::fmod(integer, 10.0));
        reversed[n++] = DigitChar(d);
        integer = (integer - d) / 10.0;
      }
      while (n > 0) out.Push(reversed[--n]);
    }
    if (p > 0 || alt) out.Push('.');
    double f = fraction;
    // Each pass moves the next decimal digit in front of the point and strips it off, leaving f in
    // [0, 1).
    for (int i = 0; i < p; ++i) {
      f *= 10.0;
      double d = std::trunc(std::fmod(f, 10.0));
      out.Push(DigitChar(d));
      f -= d;
    }
    // f times 10 is the next digit plus what follows it. Example x = 0.46, p = 1: digit 4 leaves f
    // about 0.6, and 6 is above 5, so x becomes 0.56 and the text is rebuilt as 0.5. A next digit
    // of exactly 5 with nothing after it does not round up.
    if (!rounded && std::fmod(f * 10.0, 10.0) > 5.0) {
      x += PowerOfTenSteps(-p);
      rounded = true;
      continue;
    }
    // Returns the value the digits show, which is rounded when rounding took place.
    return x;
  }
}

// Result of BuildScaled; the digits after the lead are in the DIGIT_TEXT passed to it.
struct DECIMAL_DIGITS {
  int exponent;       // X: the value is lead.digits × 10^X
  char lead;
  int lastNonZero;    // index of the last non-zero digit after the lead, -1 when none
  double value;       // the value after rounding
};

// Scales x into [1, 10) step by step and makes count digits after the lead digit, rounding once at 10^(X-count).
DECIMAL_DIGITS BuildScaled(double x, int count, DIGIT_TEXT& digits) {
  // Rounding happens at most once. A value that rounds up past a power of ten is scaled again, and
  // its new digits are kept as they come.
  bool rounded = false;
  for (;;) {
    digits.Clear();
    double s = x;
    int exponent = 0;
    // Zero keeps exponent 0 and lead 0; the scaling loops would never end for it.
    if (s != 0.0) {
      while (s >= 10.0) {
        s /= 10.0;
        ++exponent;
      }
      while (s < 1.0) {
        s *= 10.0;
        --exponent;
      }
    }
    double lead = std::trunc(s);
    double f = s - lead;
    int lastNonZero = -1;
    for (int i = 0; i < count; ++i) {
      f *= 10.0;
      double d = std::trunc(std::fmod(f, 10.0));
      digits.Push(DigitChar(d));
      if (d != 0.0) lastNonZero = i;
      f -= d;
    }
    // Example x = 9.96, count 1: s = 9.96, lead 9, digit 9, and the 6 after it is above 5, so
    // 10^(0 - 1) = 0.1 is added. The pass over 10.06 then gives lead 1, digit 0 and exponent 1.
    if (!rounded && std::fmod(f * 10.0, 10.0) > 5.0) {
      const double up = x + PowerOfTenSteps(exponent - count);
      if (std::isfinite(up)) {
        x = up;
        rounded = true;
        continue;
      }
      // Near the largest double the rounded value has no double of its own (scaling infinity would never end):
      // the digits carry instead. Only the exponential form shows them here; the value stays as it was.
      int i = static_cast<int>(digits.Size()) - 1;
      // Nines become zeros from the right until a digit can take the carry. If every digit was a
      // nine, the carry goes into the lead, and a lead of 10 becomes 1 with the exponent raised by
      // one.
      for (; i >= 0 && digits.Data()[i] == '9'; --i) digits.Data()[i] = '0';
      if (i >= 0) {
        ++digits.Data()[i];
      } else if (++lead == 10.0) {
        lead = 1.0;
        ++exponent;
      }
      // The carry changed which digits are zero, so lastNonZero is counted again.
      lastNonZero = -1;
      for (int j = 0; j < static_cast<int>(digits.Size()); ++j) {
        if (digits.Data()[j] != '0') lastNonZero = j;
      }
    }
    // value is the rounded x. BuildGeneral passes it to BuildFixed, which prints it without
    // rounding again.
    return DECIMAL_DIGITS{exponent, DigitChar(lead), lastNonZero, x};
  }
}

// Always a sign and three digits: exponent 5 gives e+005 and -12 gives e-012. The decimal
// exponents of a double stay between -324 and 308, so three digits hold them.
void PushExponent(DIGIT_TEXT& out, char letter, int exponent) {
  out.Push(letter);
  out.Push(exponent < 0 ? '-' : '+');
  int a = exponent < 0 ? -exponent : exponent;
  out.Push(static_cast<char>('0' + a / 100 % 10));
  out.Push(static_cast<char>('0' + a / 10 % 10));
  out.Push(static_cast<char>('0' + a % 10));
}

void BuildExponential(double x, int p, bool alt, char letter, DIGIT_TEXT& scratch, DIGIT_TEXT& out) {
  // The lead and p digits after it are rounded once by BuildScaled. Example 1500 with p = 2: lead
  // 1, digits 50, exponent 3, giving 1.50e+003.
  DECIMAL_DIGITS d = BuildScaled(x, p, scratch);
  out.Clear();
  out.Push(d.lead);
  if (p > 0 || alt) out.Push('.');
  for (size_t i = 0; i < scratch.Size(); ++i) out.Push(scratch.Data()[i]);
  PushExponent(out, letter, d.exponent);
}

void BuildGeneral(double x, int p, bool alt, char letter, DIGIT_TEXT& scratch, DIGIT_TEXT& out) {
  // P is the number of significant digits: 6 when no precision is given, and a precision of 0
  // counts as 1.
  int P = p < 0 ? 6 : p == 0 ? 1 : p;
  // The lead plus P - 1 digits means X is the exponent after rounding to P significant digits, and
  // X picks the form.
  DECIMAL_DIGITS d = BuildScaled(x, P - 1, scratch);
  int X = d.exponent, L = d.lastNonZero;
  // Example 12.5 with P = 6: digits 25000, X = 1, L = 1, so the precision is 1 and the text is
  // 12.5. With the alt flag the precision is P - X - 1 = 4, giving 12.5000.
  if (X >= 0 && X < P) {
    int precision = alt ? P - X - 1 : (L - X + 1 > 0 ? L - X + 1 : 0);
    BuildFixed(d.value, precision, alt, false, out);
  } else if (X >= -4 && X < 0) {
    int precision = alt ? P - X - 1 : (P - X - 1 < L - X + 1 ? P - X - 1 : L - X + 1);
    BuildFixed(d.value, precision, alt, false, out);
  } else {
    // Example 1000000 with P = 6: X = 6 is not below P, L = -1, so no digits are shown and the
    // text is 1e+006, or 1.00000e+006 with the alt flag.
    int shown = alt ? P - 1 : L + 1;
    out.Clear();
    out.Push(d.lead);
    if (shown > 0 || alt) out.Push('.');
    for (int i = 0; i < shown; ++i) out.Push(scratch.Data()[i]);
    PushExponent(out, letter, X);
  }
}

void BuildHex(double x, int p, bool alt, bool upper, DIGIT_TEXT& out) {
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  bool rounded = false;
  for (;;) {
    out.Clear();
    double m = x;
    int exponent = 0;
    // The value is halved or doubled into [1, 2), so the lead digit is 1 (0 for zero) and the
    // exponent, a power of two, is written in decimal. Example 3.0 with p = 2: m = 1.5, exponent
    // 1, digits 8 and 0, giving 0x1.80p+1.
    if (m != 0.0) {
      while (m >= 2.0) {
        m /= 2.0;
        ++exponent;
      }
      while (m < 1.0) {
        m *= 2.0;
        --exponent;
      }
    }
    double lead = std::trunc(m);
    double f = m - lead;
    out.Push('0');
    out.Push('x');
    out.Push(DigitChar(lead));
    if (p > 0 || alt) out.Push('.');
    for (int i = 0; i < p; ++i) {
      f *= 16.0;
      double d = std::trunc(std::fmod(f, 16.0));
      out.Push(digitSet[static_cast<int>(d)]);
      f -= d;
    }
    // A next hex digit above 8 adds one unit in the last place shown, 2^(exponent - 4p), since
    // each hex digit holds four bits.
    if (!rounded && std::fmod(f * 16.0, 16.0) > 8.0) {
      const double up = x + std::ldexp(1.0, exponent - 4 * p);
      if (std::isfinite(up)) {
        x = up;
        rounded = true;
        continue;
      }
      // Past the largest double the digits carry instead; a carry out of the lead digit makes 1.00…0 of the
      // next power of two.
      const size_t first = (p > 0 || alt) ? 4 : 3;
      size_t i = out.Size();
      bool carry = true;
      while (carry && i > first) {
        char& c = out.Data()[--i];
        if (c == 'f' || c == 'F') {
          c = '0';
        } else {
          c = c == '9' ? (upper ? 'A' : 'a') : static_cast<char>(c + 1);
          carry = false;
        }
      }
      // A carry out of every fraction digit, or a carry with no fraction digits at all, raises the
      // exponent by one.
      if (carry) ++exponent;
    }
    out.Push(upper ? 'P' : 'p');
    out.Push(exponent < 0 ? '-' : '+');
    char reversed[8];
    int n = 0;
    int a = exponent < 0 ? -exponent : exponent;
    // The exponent gets at least one digit and no leading zeros: exponent 0 gives p+0.
    do {
      reversed[n++] = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a != 0);
    while (n > 0) out.Push(reversed[--n]);
    return;
  }
}

// The texts that stand for a NaN or an infinity, indexed by length - 1.
const char* const kNanTexts[] = {"1", "1.", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
// Both tables are indexed by length - 1; chooseText asks for at most 7 characters of a NaN text
// and 6 of an infinity text.
const char* const kInfTexts[] = {"1", "1.", "1.$", "1.#J", "1.#IO", "1.#INF"};

void PushText(DIGIT_TEXT& out, const char* text) {
  for (; *text; ++text) out.Push(*text);
}

// CodeFormatFloat adds the sign; this builds only the body, which depends on the conversion and
// the precision.
void BuildSpecial(bool nan, int conversion, int p, bool alt, DIGIT_TEXT& out) {
  auto chooseText = [&](int precision) -> const char* {
    if (precision == 0) return alt ? "1." : "1";
    // NaN texts take precision + 2 characters capped at 7, and infinity texts are capped at 6.
    int length = nan ? (precision < 5 ? precision : 5) + 2 : (precision < 4 ? precision : 4) + 2;
    return nan ? kNanTexts[length - 1] : kInfTexts[length - 1];
  };
  auto pushFixed = [&]() {
    const char* text = chooseText(p);
    PushText(out, text);
    // Zeros fill the text out to p + 2 characters. Example: infinity with p = 6 takes the
    // six-character text plus two zeros.
    for (long long n = static_cast<long long>(std::strlen(text)); n < static_cast<long long>(p) + 2; ++n) out.Push('0');
  };
  out.Clear();
  switch (conversion) {
    case 'e':
    case 'E':
      pushFixed();
      out.Push(static_cast<char>(conversion));
      PushText(out, "+000");
      break;
    case 'g':
    case 'G':
      // g gets no zero fill, and its precision is one less, since it counts significant digits.
      PushText(out, chooseText(p == 0 ? 0 : p - 1));
      break;
    case 'a':
    case 'A':
      PushText(out, "0x");
      pushFixed();
      out.Push(conversion == 'a' ? 'p' : 'P');
      PushText(out, "+0");
      break;
    default:
      pushFixed();
      break;
  }
}

// The string form of an argument, converted to the output format when its own format differs.
class STRING_ARGUMENT {
 public:
  // Null when nothing is to be printed (null pointer or failed conversion).
  const void* Prepare(const void* string, int argumentFormat, int outputFormat) {
    // A null argument prints nothing. When the formats match, the caller's pointer is returned
    // without conversion.
    if (!string) return nullptr;
    if (argumentFormat == outputFormat) return string;
    int outUnit = FormatCodeUnitBytes(outputFormat);
    int units = CodeStrLength(argumentFormat, string);
    if (outUnit <= 0 || FormatCodeUnitBytes(argumentFormat) <= 0) return nullptr;
    // Eight output units per input unit, plus the terminator. A size above INT_MAX could not be
    // passed to TranscodeString, whose size is an int.
    size_t bytes = (static_cast<size_t>(units) + 1) * static_cast<size_t>(outUnit) * 8;
    if (bytes > static_cast<size_t>(INT_MAX)) return nullptr;
    // The converted text is in memory from scratch_. Convert keeps this object in scope until
    // CodeFormatString has read it.
    void* buffer = scratch_.Get(bytes, __FILE__, __LINE__);
    if (!buffer) return nullptr;
    if (TranscodeString(string, -1, argumentFormat, buffer, static_cast<int>(bytes), outputFormat) <= 0) return nullptr;
    return buffer;
  }

 private:
  SCRATCH_BUFFER<512> scratch_;
};

// Convert reads SIZE_LONG, SIZE_WIDE and SIZE_32 the same as no prefix: as an int or unsigned.
enum SIZE_PREFIX { SIZE_NONE, SIZE_SHORT, SIZE_LONG, SIZE_LONG_LONG, SIZE_WIDE, SIZE_POINTER, SIZE_32, SIZE_64 };

struct SPEC {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  // A width or precision of -1 means none was given. A negative precision from * is treated by the
  // formatters the same way.
  int width = -1;
  int precision = -1;
  SIZE_PREFIX size = SIZE_NONE;
};

// Any other character ends the directive. The parser drops what it has read so far and prints that
// character as text.
bool IsConversionLetter(uint32_t c) {
  switch (c) {
    case 'c': case 'C': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'e': case 'E':
    case 'f': case 'g': case 'G': case 'a': case 'A': case 'n': case 'p': case 's': case 'S':
      return true;
    default:
      return false;
  }
}

// Digits of a width or precision beyond what an int holds add nothing.
int AppendDigit(int value, uint32_t digit) {
  // Once the value is above 214748363, further digits are ignored, so the result never overflows
  // an int.
  if (value > (INT_MAX - 9) / 10) return value;
  return value * 10 + static_cast<int>(digit - '0');
}

// A portable wrapper so the argument list can be passed down by address and read in order.
struct ARGUMENTS {
  va_list list;
};

uint32_t ReadCharArgument(ARGUMENTS& a, int argumentFormat) {
  // A character argument arrives promoted to int size. The mask keeps one code unit of its format:
  // a one-byte format keeps the low 8 bits.
  unsigned value = va_arg(a.list, unsigned);
  switch (FormatCodeUnitBytes(argumentFormat)) {
    case 1: return value & 0xFF;
    case 2: return value & 0xFFFF;
    default: return value;
  }
}

// Runs one conversion; returns the bytes written.
size_t Convert(uint32_t letter, const SPEC& spec, ARGUMENTS& args, int outputFormat, int wideFlag, int narrowFormat,
               int wideFormat, uint8_t* dst, size_t room) {
  bool lowerLetter = letter == 'c' || letter == 's';
  // With wideFlag 0, c and s read the narrow format and C and S the wide one. A nonzero wideFlag
  // swaps them, so FormatFatalError, which passes 1, reads %s in the wide format.
  int argumentFormat = (lowerLetter == (wideFlag == 0)) ? narrowFormat : wideFormat;
  switch (letter) {
    case 'c':
    case 'C': {
      uint32_t code = ReadCharArgument(args, argumentFormat);
      if (argumentFormat != outputFormat) {
        uint32_t mapped = TranscodeChar(code, argumentFormat, outputFormat);
        // A character with no equivalent in the output format prints as its padding alone, width -
        // 1 units.
        if (mapped == 0 && code != 0) return CodeFormatPad(spec.width - 1, spec.zero && !spec.left ? '0' : ' ', dst, room, outputFormat);
        code = mapped;
      }
      return CodeFormatChar(code, spec.zero, spec.left, spec.width, dst, room, outputFormat);
    }
    case 'd':
    case 'i': {
      int64_t value;
      if (spec.size == SIZE_SHORT) value = static_cast<short>(va_arg(args.list, int));
      else if (spec.size == SIZE_LONG_LONG || spec.size == SIZE_64) value = va_arg(args.list, long long);
      else if (spec.size == SIZE_POINTER) value = va_arg(args.list, intptr_t);
      else value = va_arg(args.list, int);
      // Negating in unsigned arithmetic gives the magnitude of INT64_MIN, which has no positive
      // int64_t.
      uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      return CodeFormatInteger(magnitude, value < 0, true, 10, spec.alt, spec.zero, spec.left, spec.plus, spec.space,
                               spec.width, spec.precision, false, dst, room, outputFormat);
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      uint64_t value;
      // An h prefix cuts the promoted argument to 16 bits.
      if (spec.size == SIZE_SHORT) value = static_cast<unsigned short>(va_arg(args.list, unsigned));
      else if (spec.size == SIZE_LONG_LONG || spec.size == SIZE_64) value = va_arg(args.list, unsigned long long);
      else if (spec.size == SIZE_POINTER) value = va_arg(args.list, uintptr_t);
      else value = va_arg(args.list, unsigned);
      int radix = letter == 'o' ? 8 : letter == 'u' ? 10 : 16;
      return CodeFormatInteger(value, false, false, radix, spec.alt, spec.zero, spec.left, spec.plus, spec.space,
                               spec.width, spec.precision, letter == 'X', dst, room, outputFormat);
    }
    case 'p': {
      uint64_t value = reinterpret_cast<uintptr_t>(va_arg(args.list, void*));
      // Pointers always get a precision of 8, so at least 8 upper-case hex digits; any precision
      // in the directive is not used.
      return CodeFormatInteger(value, false, false, 16, spec.alt, spec.zero, spec.left, spec.plus, spec.space,
                               spec.width, 8, true, dst, room, outputFormat);
    }
    case 'n':
      return 0;
    case 's':
    case 'S': {
      const void* string = va_arg(args.list, const void*);
      STRING_ARGUMENT converted;
      const void* text = converted.Prepare(string, argumentFormat, outputFormat);
      if (!text) return 0;
      return CodeFormatString(text, spec.zero, spec.left, spec.width, spec.precision, dst, room, outputFormat);
    }
    default: {  // e E f g G a A
      double value = va_arg(args.list, double);
      return CodeFormatFloat(value, static_cast<int>(letter), spec.alt, spec.zero, spec.left, spec.plus, spec.space,
                             spec.width, spec.precision, dst, room, outputFormat);
    }
  }
}

}  // namespace

size_t CodeFormatPad(int count, uint32_t code, void* dst, size_t room, int format) {
  SINK sink(dst, room, format);
  sink.Pad(count, code);
  return sink.used;
}

size_t CodeFormatChar(uint32_t code, bool zeroFlag, bool leftFlag, int width, void* dst, size_t room, int format) {
  SINK sink(dst, room, format);
  // Zero padding is used only when the character is right aligned.
  if (width >= 2) {
    if (leftFlag) {
      if (sink.Put(code)) sink.Pad(width - 1, ' ');
    } else {
      if (sink.Pad(width - 1, zeroFlag ? '0' : ' ')) sink.Put(code);
    }
  } else {
    sink.Put(code);
  }
  return sink.used;
}

size_t CodeFormatString(const void* string, bool zeroFlag, bool leftFlag, int width, int precision, void* dst,
                        size_t room, int format) {
  SINK sink(dst, room, format);
  if (sink.full) return 0;
  // string is already in format, so its length is counted in code units of format, and a precision
  // cuts it to that many units.
  long long n = CodeStrLength(format, string);
  if (precision >= 0 && precision < n) n = precision;
  // Example ab with width 5: pad is 3, so three spaces come before ab, or after it with the left
  // flag. A width below the length makes pad negative, and nothing is padded.
  long long pad = width >= 0 ? width - n : 0;
  const uint8_t* units = static_cast<const uint8_t*>(string);
  if (leftFlag) {
    if (sink.Units(units, static_cast<size_t>(n))) sink.Pad(pad, ' ');
  } else {
    if (sink.Pad(pad, zeroFlag ? '0' : ' ')) sink.Units(units, static_cast<size_t>(n));
  }
  return sink.used;
}

size_t CodeFormatInteger(uint64_t magnitude, bool negative, bool signedConversion, int radix, bool altFlag,
                         bool zeroFlag, bool leftFlag, bool plusFlag, bool spaceFlag, int width, int precision,
                         bool upperCase, void* dst, size_t room, int format) {
  SINK sink(dst, room, format);
  // Defaults follow printf: precision 1 means at least one digit, and the zero flag is dropped for
  // left alignment or when a precision is given.
  if (width < 0) width = 0;
  bool precisionGiven = precision >= 0;
  if (!precisionGiven) precision = 1;
  if (leftFlag || precisionGiven) zeroFlag = false;
  if (radix < 2 || radix > 16) radix = 10;

  char sign = 0;
  // Only signed decimal takes a sign. It also drops the alt flag, which adds a prefix only for
  // radix 8 and 16.
  if (signedConversion && radix == 10) {
    if (negative) sign = '-';
    else if (plusFlag) sign = '+';
    else if (spaceFlag) sign = ' ';
    altFlag = false;
  }
  const char* digitSet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  // 72 slots hold the 64 digits of the largest magnitude in base 2.
  char digits[72];
  int count = 0;
  // Zero with a precision of 0 prints as 0. With any other precision, precisionZeros supplies that
  // many zeros.
  if (magnitude == 0) {
    if (precision == 0) digits[count++] = '0';
  } else {
    char reversed[72];
    int n = 0;
    while (magnitude != 0) {
      reversed[n++] = digitSet[magnitude % static_cast<uint64_t>(radix)];
      magnitude /= static_cast<uint64_t>(radix);
    }
    while (n > 0) digits[count++] = reversed[--n];
  }
  long long precisionZeros = precision > count ? precision - count : 0;
  const char* prefix = "";
  if (altFlag) prefix = radix == 8 ? "0" : radix == 16 ? (upperCase ? "0X" : "0x") : "";
  long long prefixLength = static_cast<long long>(std::strlen(prefix));
  // Example -42, width 6, zero flag: padding = 6 - 0 - 1 - 0 - 2 = 3, so the text is -00042.
  // Without the zero flag it is three spaces, then -42.
  long long padding = width - precisionZeros - (sign ? 1 : 0) - prefixLength - count;

  auto body = [&]() {
    return sink.Pad(precisionZeros, '0') && sink.Text(digits, static_cast<size_t>(count));
  };
  auto head = [&]() { return (!sign || sink.Put(static_cast<uint8_t>(sign))) && sink.Text(prefix, prefixLength); };
  // Zero padding goes between the sign and prefix and the digits. Space padding goes before the
  // sign, or after the digits when left aligned.
  if (leftFlag) {
    if (head() && body()) sink.Pad(padding, ' ');
  } else if (zeroFlag) {
    if (head() && sink.Pad(padding, '0')) body();
  } else {
    if (sink.Pad(padding, ' ') && head()) body();
  }
  return sink.used;
}

size_t CodeFormatFloat(double value, int conversion, bool altFlag, bool zeroFlag, bool leftFlag, bool plusFlag,
                       bool spaceFlag, int width, int precision, void* dst, size_t room, int format) {
  SINK sink(dst, room, format);
  if (sink.full) return 0;
  // Precision defaults to 6. Unlike integers, the zero flag is kept when a precision is given.
  int p = precision < 0 ? 6 : precision;
  bool nan = std::isnan(value);
  bool inf = std::isinf(value);
  bool negative = false;
  // An infinity keeps its sign, and a NaN never shows a minus sign. A finite negative value is
  // made positive, so the builders see x of 0 or more.
  if (inf) {
    negative = value < 0;
  } else if (!nan && value < 0) {
    negative = true;
    value = -value;
  }
  char sign = negative ? '-' : plusFlag ? '+' : spaceFlag ? ' ' : 0;
  if (leftFlag) zeroFlag = false;
  if (width < 0) width = 0;

  // Digits past what the room can show change nothing visible except through rounding, and the fraction of a
  // double runs out of non-zero digits long before 1,100 places: a huge precision is cut to the room plus that.
  size_t roomUnits = sink.Left() / sink.term;
  if (static_cast<size_t>(p) > roomUnits + 1100) p = static_cast<int>(roomUnits + 1100);

  DIGIT_TEXT text;
  DIGIT_TEXT scratch;
  // Integer digits (at most 309), the precision's digits, and point, exponent and prefix.
  size_t needed = 330 + static_cast<size_t>(p) + 32;
  // The 330 bytes match the integer digits BuildFixed can produce; scratch needs only the digits
  // after the lead plus a margin.
  if (!text.Reserve(needed) || !scratch.Reserve(static_cast<size_t>(p) + 32)) {
    // No memory for the digits of this precision: fall back to what the local buffers hold.
    p = 1024 - 330 - 32;
    text.Reserve(1024);
    scratch.Reserve(1024);
  }
  if (nan || inf) {
    BuildSpecial(nan, conversion, p, altFlag, text);
  } else {
    switch (conversion) {
      case 'e':
      case 'E':
        BuildExponential(value, p, altFlag, static_cast<char>(conversion), scratch, text);
        break;
      case 'g':
      case 'G':
        // g receives -1 when no precision was given, so BuildGeneral can apply its default of 6
        // and its rule that 0 counts as 1.
        BuildGeneral(value, precision < 0 ? -1 : p, altFlag, conversion == 'G' ? 'E' : 'e', scratch, text);
        break;
      case 'a':
      case 'A':
        BuildHex(value, p, altFlag, conversion == 'A', text);
        break;
      default:
        BuildFixed(value, p, altFlag, true, text);
        break;
    }
  }
  // padding may come out negative; Pad then writes nothing.
  long long padding = static_cast<long long>(width) - (sign ? 1 : 0) - static_cast<long long>(text.Size());
  auto putSign = [&]() { return !sign || sink.Put(static_cast<uint8_t>(sign)); };
  if (leftFlag) {
    if (putSign() && sink.Text(text.Data(), text.Size())) sink.Pad(padding, ' ');
  } else if (zeroFlag) {
    if (putSign() && sink.Pad(padding, '0')) sink.Text(text.Data(), text.Size());
  } else {
    if (sink.Pad(padding, ' ') && putSign()) sink.Text(text.Data(), text.Size());
  }
  return sink.used;
}

int CodeFormatPrint(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer,
                    size_t sizeInUnits, const void* format, va_list argumentList) {
  int unit = FormatCodeUnitBytes(outputFormat);
  // An output format with no known unit size returns 0 and writes nothing, not even a terminator.
  if (unit <= 0) return 0;
  // Decode the whole format string first.
  size_t codeBytes = CodeStrToCodeArray(format, outputFormat, nullptr);
  SCRATCH_BUFFER<4096> codeBuffer;
  auto* codes = static_cast<uint32_t*>(codeBuffer.Get(codeBytes + 64, __FILE__, __LINE__));
  if (!codes) return -1;
  CodeStrToCodeArray(format, outputFormat, codes);

  const size_t term = static_cast<size_t>(unit);
  // The capacity in bytes stops at SIZE_MAX instead of overflowing for a huge unit count.
  size_t capacity = sizeInUnits > SIZE_MAX / term ? SIZE_MAX : sizeInUnits * term;
  if (!buffer || capacity < term) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Writing the terminator first leaves an empty string when the first character does not fit.
  std::memset(out, 0, term);
  size_t pos = 0;

  ARGUMENTS args;
  // Convert takes args by reference, so each directive reads its arguments where the previous one
  // stopped.
  va_copy(args.list, argumentList);
  auto room = [&]() { return capacity - pos; };
  auto putLiteral = [&](uint32_t code) {
    // A literal gets the room minus one terminator. A 0 return means it did not fit, and the
    // output ends.
    int n = CodePutChar(code, outputFormat, out + pos, room() - term);
    pos += static_cast<size_t>(n);
    return n != 0;
  };

  size_t i = 0;
  while (codes[i] != 0) {
    uint32_t c = codes[i];
    if (c != '%') {
      if (!putLiteral(c)) break;
      ++i;
      // Example UTF-16, sizeInUnits 4, format abcdef: capacity is 8 bytes. After abc, pos is 6 and
      // room is 2, only the terminator's space, so the loop stops and 3 is returned.
      if (room() <= term) break;
      continue;
    }
    if (codes[i + 1] == '%') {
      if (!putLiteral('%')) break;
      i += 2;
      if (room() <= term) break;
      continue;
    }
    // A conversion directive: flags, width, precision, size prefix, letter.
    SPEC spec;
    bool flagsOpen = true, inPrecision = false, sizeRead = false, widthDigits = false, widthStar = false;
    size_t j = i + 1;
    bool converted = false, skipped = false;
    for (;;) {
      uint32_t ch = codes[j];
      if (flagsOpen && (ch == ' ' || ch == '#' || ch == '+' || ch == '-')) {
        if (ch == ' ') spec.space = true;
        else if (ch == '#') spec.alt = true;
        else if (ch == '+') spec.plus = true;
        else spec.left = true;
        ++j;
      } else if (ch == '*' && !sizeRead && !(inPrecision ? false : (widthDigits || widthStar))) {
        int v = va_arg(args.list, int);
        if (inPrecision) spec.precision = v;  // a negative value is kept as it is
        else spec.width = v, widthStar = true;
        flagsOpen = false;
        ++j;
      } else if (ch >= '0' && ch <= '9' && !sizeRead) {
        if (inPrecision) {
          spec.precision = AppendDigit(spec.precision, ch);
        } else if (widthStar) {
          break;  // digits after a "*" width are not allowed
        } else if (ch == '0' && !widthDigits) {
          spec.zero = true;
        } else {
          spec.width = AppendDigit(widthDigits ? spec.width : 0, ch);
          widthDigits = true;
          flagsOpen = false;
        }
        ++j;
      } else if (ch == '.' && !inPrecision && !sizeRead) {
        inPrecision = true;
        spec.precision = 0;
        flagsOpen = false;
        ++j;
      } else if (!sizeRead && (ch == 'h' || ch == 'l' || ch == 'w' || ch == 'I')) {
        sizeRead = true;
        flagsOpen = false;
        if (ch == 'h') {
          spec.size = SIZE_SHORT;
          ++j;
        } else if (ch == 'l') {
          if (codes[j + 1] == 'l') {
            spec.size = SIZE_LONG_LONG;
            j += 2;
          } else {
            spec.size = SIZE_LONG;
            ++j;
          }
        } else if (ch == 'w') {
          spec.size = SIZE_WIDE;
          ++j;
        } else if (codes[j + 1] == '3' && codes[j + 2] == '2') {
          spec.size = SIZE_32;
          j += 3;
        } else if (codes[j + 1] == '6' && codes[j + 2] == '4') {
          spec.size = SIZE_64;
          j += 3;
        } else {
          spec.size = SIZE_POINTER;
          ++j;
        }
      } else if (IsConversionLetter(ch)) {
        // Convert gets the whole room left, terminator included; its sink keeps the terminator's
        // space free.
        size_t written = Convert(ch, spec, args, outputFormat, wideFlag, narrowFormat, wideFormat, out + pos, room());
        pos += written;
        converted = true;
        ++j;
        break;
      } else if (ch == 'Z') {
        // Z ends the directive without reading an argument or printing anything.
        skipped = true;
        ++j;
        break;
      } else {
        break;  // not allowed here: the conversion is dropped and this character is ordinary text
      }
    }
    // After a dropped directive, i points at the character that ended it, so the next pass prints
    // that character; the % and what followed it are lost.
    i = j;
    // Only a converted or skipped directive checks for a full buffer here. After a dropped one,
    // the next literal's putLiteral stops the loop if it does not fit.
    if ((converted || skipped) && room() <= term) break;
  }
  va_end(args.list);
  // The terminator goes right after the last whole character, and the return counts units without
  // it.
  std::memset(out + pos, 0, term);
  return static_cast<int>(pos / term);
}

int CodeSNPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, size_t sizeInUnits,
                 const void* format, ...) {
  va_list args;
  va_start(args, format);
  // The bounded form: sizeInUnits includes the terminator.
  int result = CodeFormatPrint(outputFormat, wideFlag, narrowFormat, wideFormat, buffer, sizeInUnits, format, args);
  va_end(args);
  return result;
}

int CodeVSPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, const void* format,
                 va_list args) {
  // The buffer is taken as 2147483647 units long, so the caller must supply one that holds the
  // whole result.
  return CodeFormatPrint(outputFormat, wideFlag, narrowFormat, wideFormat, buffer, 2147483647u, format, args);
}

int CodeSPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, const void* format,
                ...) {
  va_list args;
  va_start(args, format);
  int result = CodeVSPrintf(outputFormat, wideFlag, narrowFormat, wideFormat, buffer, format, args);
  va_end(args);
  return result;
}
