// libFuzzer target: the library's formatted print engine in every character format. The input is read as a
// recipe: the output, narrow and wide formats and the wide flag; the buffer size; then one conversion
// directive built from its parts (flags, a width and a precision as digits or "*", a size prefix, a letter),
// so that the arguments passed are always the ones it reads; the value of the argument; and the literal text
// around it, raw bytes in the output format ('%' units become 'x'). A string argument is raw bytes closed by a
// zero unit of any width. Output lands in a buffer of exactly the size given, so that ASan sees any overrun.
#include "library/core/char_code.h"
#include "library/core/format_print.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFormats[] = {TEXT_ENCODING_UTF8,    TEXT_ENCODING_SHIFT_JIS, TEXT_ENCODING_UTF16LE,
                            TEXT_ENCODING_UTF16BE, TEXT_ENCODING_WINDOWS_1252, TEXT_ENCODING_UTF32LE,
                            TEXT_ENCODING_UTF32BE, TEXT_ENCODING_GB2312,    TEXT_ENCODING_BIG5,
                            TEXT_ENCODING_UHC,     TEXT_ENCODING_LATIN1,    TEXT_ENCODING_WINDOWS_1252_LATIN9};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
const char* const kSizes[] = {"", "h", "l", "ll", "w", "I", "I32", "I64"};
constexpr char kLetters[] = "cCdiouxXeEfgGaAnpsSZ";

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t Bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
    return v;
  }
  std::vector<uint8_t> Chunk() {
    const size_t n = std::min<size_t>(Byte(), size_ - at_);
    std::vector<uint8_t> chunk(data_ + at_, data_ + at_ + n);
    at_ += n;
    return chunk;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ASCII text as code units of the format, little- or big-endian as the format is.
void PutAscii(std::vector<uint8_t>& out, const std::string& text, int format) {
  const int unit = FormatCodeUnitBytes(format);
  const bool big = format == TEXT_ENCODING_UTF16BE || format == TEXT_ENCODING_UTF32BE;
  for (char c : text) {
    for (int i = 0; i < unit; ++i) {
      const int shift = big ? 8 * (unit - 1 - i) : 8 * i;
      out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(static_cast<uint8_t>(c)) >> shift) & 0xFF));
    }
  }
}

// Raw bytes as whole code units of the format, with every unit that reads as '%' made an 'x'.
void PutLiteral(std::vector<uint8_t>& out, std::vector<uint8_t> bytes, int format) {
  const size_t unit = static_cast<size_t>(FormatCodeUnitBytes(format));
  bytes.resize((bytes.size() + unit - 1) / unit * unit, 0);
  std::vector<uint8_t> percent;
  PutAscii(percent, "%", format);
  std::vector<uint8_t> x;
  PutAscii(x, "x", format);
  for (size_t i = 0; i < bytes.size(); i += unit) {
    if (std::memcmp(bytes.data() + i, percent.data(), unit) == 0) std::memcpy(bytes.data() + i, x.data(), unit);
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string Digits(uint32_t value) { return std::to_string(value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Reader in(data, size);
  const int outputFormat = kFormats[in.Byte() % kFormatCount];
  const int narrowFormat = kFormats[in.Byte() % kFormatCount];
  const int wideFormat = kFormats[in.Byte() % kFormatCount];
  const uint8_t choice = in.Byte();
  const int wideFlag = choice & 1;
  const size_t units = static_cast<size_t>(in.Bytes(2) % 1025);

  // The conversion directive: flags, width, precision, size prefix, letter.
  const uint8_t flags = in.Byte();
  std::string spec = "%";
  if (flags & 1) spec += '-';
  if (flags & 2) spec += '+';
  if (flags & 4) spec += ' ';
  if (flags & 8) spec += '#';
  if (flags & 16) spec += '0';
  int stars = 0;
  int starValues[2] = {0, 0};
  const uint8_t widthKind = in.Byte() % 3;  // none, digits, "*"
  const uint32_t widthValue = static_cast<uint32_t>(in.Bytes(2));
  if (widthKind == 1) spec += Digits(widthValue % 5000);
  if (widthKind == 2) starValues[stars++] = static_cast<int16_t>(widthValue), spec += '*';
  const uint8_t precisionKind = in.Byte() % 4;  // none, ".", digits, "*"
  const uint32_t precisionValue = static_cast<uint32_t>(in.Bytes(2));
  if (precisionKind >= 1) spec += '.';
  if (precisionKind == 2) spec += Digits(precisionValue % 5000);
  if (precisionKind == 3) starValues[stars++] = static_cast<int16_t>(precisionValue), spec += '*';
  spec += kSizes[in.Byte() % 8];
  const char letter = kLetters[in.Byte() % (sizeof kLetters - 1)];
  spec += letter;
  const uint64_t value = in.Bytes(8);
  std::vector<uint8_t> stringArgument = in.Chunk();
  stringArgument.resize((stringArgument.size() + 3) / 4 * 4 + 4, 0);

  std::vector<uint8_t> format;
  PutLiteral(format, in.Chunk(), outputFormat);
  PutAscii(format, spec, outputFormat);
  PutLiteral(format, in.Chunk(), outputFormat);
  PutAscii(format, std::string(1, '\0'), outputFormat);

  const size_t unit = static_cast<size_t>(FormatCodeUnitBytes(outputFormat));
  std::vector<uint8_t> buffer(units * unit);
  void* out = buffer.empty() ? nullptr : buffer.data();
  // The argument the letter reads; the size prefix picks its width, and a wider one is passed for a narrower
  // read, as a caller of the engine does for the values it promotes.
  auto print = [&](auto argument) {
    if (stars == 0) {
      return CodeSNPrintf(outputFormat, wideFlag, narrowFormat, wideFormat, out, units, format.data(), argument);
    }
    if (stars == 1) {
      return CodeSNPrintf(outputFormat, wideFlag, narrowFormat, wideFormat, out, units, format.data(), starValues[0],
                          argument);
    }
    return CodeSNPrintf(outputFormat, wideFlag, narrowFormat, wideFormat, out, units, format.data(), starValues[0],
                        starValues[1], argument);
  };
  int written = 0;
  switch (letter) {
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A': {
      double d = 0;
      std::memcpy(&d, &value, sizeof d);
      written = print(d);
      break;
    }
    case 's': case 'S':
      written = print(static_cast<const void*>(stringArgument.data()));
      break;
    case 'p':
      written = print(reinterpret_cast<const void*>(static_cast<uintptr_t>(value)));
      break;
    default:
      written = print(static_cast<long long>(value));
      break;
  }
  // What the engine says it wrote lies inside the buffer, before its terminator.
  if (written < 0 || (units > 0 && static_cast<size_t>(written) >= units) || (units == 0 && written != 0)) {
    __builtin_trap();
  }
  return 0;
}
