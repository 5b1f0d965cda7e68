/*
 * Walks the format left to right and, for each "%" that starts a conversion, parses flags, width,
 * precision, one size prefix and the letter. It appends an "int" for each "*" and one kind for the
 * letter. Kind turns the letter and the prefix read before it into that kind name; the enum only
 * carries the prefix between the two. A conversion that meets a character it does not expect reads
 * nothing more, and that character is scanned again as text.
 */
#include "print_conversions.h"

#include <cstring>

namespace {

enum class Size { None, Short, Long, LongLong, Wide, Int32, Int64, Pointer };

// The argument a conversion letter reads with its size prefix, in a narrow call.
std::string Kind(char letter, Size size) {
  // 'c' and 'C' read an int like the integer letters: "ll" or "I64" widens them to int64, and a
  // bare "I" makes them a pointer.
  switch (letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 'C':
      if (size == Size::LongLong || size == Size::Int64) return "int64";
      return size == Size::Pointer ? "pointer" : "int";
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
      return "double";
    case 's':
      return size == Size::Long || size == Size::Wide ? "wide string" : "string";
    case 'S':
      return size == Size::Short ? "string" : "wide string";
    default:  // 'p', 'n'
      return "pointer";
  }
}

}  // namespace

std::vector<std::string> PrintConversions(const std::string& format) {
  std::vector<std::string> kinds;
  const char* codes = format.c_str();
  size_t i = 0;
  while (codes[i] != 0) {
    if (codes[i] != '%') {
      ++i;
      continue;
    }
    // "%%" is a literal percent sign and reads no argument.
    if (codes[i + 1] == '%') {
      i += 2;
      continue;
    }
    // flagsOpen closes at the first width, precision, star or size character, so a flag written
    // after any of these ends the conversion.
    bool flagsOpen = true, inPrecision = false, sizeRead = false, widthDigits = false, widthStar = false;
    Size size = Size::None;
    size_t j = i + 1;
    for (;;) {
      const char ch = codes[j];
      if (flagsOpen && (ch == ' ' || ch == '#' || ch == '+' || ch == '-')) {
        ++j;
      } else if (ch == '*' && !sizeRead && (inPrecision || !(widthDigits || widthStar))) {
        kinds.push_back("int");
        if (!inPrecision) widthStar = true;
        flagsOpen = false;
        ++j;
      } else if (ch >= '0' && ch <= '9' && !sizeRead) {
        // A digit after a "*" width ends the conversion: "%*5d" reads one int and drops at the 5.
        // A leading '0' is a flag, so in "%05d" widthDigits stays false until the 5.
        if (!inPrecision && widthStar) break;
        if (!inPrecision && !(ch == '0' && !widthDigits)) {
          widthDigits = true;
          flagsOpen = false;
        }
        ++j;
      } else if (ch == '.' && !inPrecision && !sizeRead) {
        inPrecision = true;
        flagsOpen = false;
        ++j;
      } else if (!sizeRead && (ch == 'h' || ch == 'l' || ch == 'w' || ch == 'I')) {
        sizeRead = true;
        flagsOpen = false;
        if (ch == 'h') {
          size = Size::Short, ++j;
        } else if (ch == 'l') {
          // "ll" is one prefix that takes both letters. Any second prefix, such as the second h of
          // "%hhd", ends the conversion.
          size = codes[j + 1] == 'l' ? Size::LongLong : Size::Long;
          j += size == Size::LongLong ? 2 : 1;
        } else if (ch == 'w') {
          size = Size::Wide, ++j;
        } else if (codes[j + 1] == '3' && codes[j + 2] == '2') {
          size = Size::Int32, j += 3;
        } else if (codes[j + 1] == '6' && codes[j + 2] == '4') {
          size = Size::Int64, j += 3;
        } else {
          size = Size::Pointer, ++j;
        }
      } else if (ch != 0 && std::strchr("cCdiouxXeEfgGaAnpsS", ch) != nullptr) {
        kinds.push_back(Kind(ch, size));
        ++j;
        break;
      } else if (ch == 'Z') {
        ++j;
        break;
      } else {
        break;  // dropped: this character is ordinary text again
      }
    }
    // Scanning resumes after the letter, or at the character that stopped the parse, such as the
    // "]" of "%]".
    i = j;
  }
  return kinds;
}
