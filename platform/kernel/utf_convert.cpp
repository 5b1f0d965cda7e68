/*
 * Converts text between UTF-16 and UTF-8. AppendUtf8 and AppendUtf16 encode one code point each.
 * The two Append functions walk an explicit length and decode into code points, putting U+FFFD
 * where input is malformed. The string-returning wrappers find a length, from the terminator or
 * from strlen, and call the Append forms.
 */
#include "platform/kernel/utf_convert.h"

#include <cstring>

namespace kernel {
namespace {

// The callers never pass a surrogate or a value above 0x10FFFF. Example: U+00E9 gives 0xC0|3 =
// 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Example: U+1F600 less 0x10000 is 0xF600; 0xF600>>10 = 0x3D gives 0xD83D, and 0xF600&0x3FF =
// 0x200 gives 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

void Utf16ToUtf8Append(const char16_t* text, size_t length, std::string& out) {
  if (!text) return;
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    // A high surrogate joins only with a low one inside length: 0xD83D 0xDE00 gives 0x10000 +
    // (0x3D<<10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // an unpaired surrogate
    }
    AppendUtf8(out, c);
  }
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  if (!text) return out;
  // Each unit yields at least one byte, so length is a lower bound.
  out.reserve(length);
  Utf16ToUtf8Append(text, length, out);
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  if (!text) return {};
  size_t length = 0;
  while (text[length]) ++length;
  return Utf16ToUtf8(text, length);
}

// Null text appends nothing and counts as valid.
bool Utf8ToUtf16Append(const char* text, size_t length, Utf8Replacement replacement, std::u16string& out) {
  if (!text) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const bool strict = replacement == Utf8Replacement::MaximalSubpart;
  bool valid = true;
  size_t i = 0;
  while (i < length) {
    unsigned lead = p[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    int need;
    char32_t c;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (strict) {
      // Only the lead bytes of well-formed sequences start one; the second byte's range rules out overlong
      // forms, surrogate code points and values past U+10FFFF at once.
      if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, c = lead & 0x1F;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, c = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, c = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
      } else {
        need = -1, c = 0;
      }
    } else if ((lead & 0xE0) == 0xC0) {
      need = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      need = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      need = 3, c = lead & 0x07;
    } else {
      need = -1, c = 0;
    }
    if (need < 0) {  // a continuation byte or a byte that starts nothing
      out.push_back(u'\uFFFD');
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool bad = false;
    for (int k = 0; k < need; ++k, ++j) {
      // 0x100 lies outside every range, so a sequence cut off by the end of the input is
      // ill-formed.
      unsigned b = j < length ? p[j] : 0x100;
      if (b < (k == 0 ? lo : 0x80u) || b > (k == 0 ? hi : 0xBFu)) {
        bad = true;  // the bytes read so far count as one ill-formed sequence; b starts the next
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms matter here for the lenient mode: E0 80 80 decodes to 0 < 0x800 and gives one
    // U+FFFD, while the strict mode stops at 80 < 0xA0 and gives three.
    if (!bad && (c < kMinimum[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) bad = true;
    if (bad) {
      c = 0xFFFD;
      valid = false;
    }
    AppendUtf16(out, c);
    // After a bad byte, j points at it, so it starts the next sequence rather than being consumed.
    i = j;
  }
  return valid;
}

std::u16string Utf8ToUtf16(const char* text) {
  std::u16string out;
  if (!text) return out;
  // The validity result is dropped; replacements just appear in the text.
  Utf8ToUtf16Append(text, std::strlen(text), Utf8Replacement::WholeSequence, out);
  return out;
}

}  // namespace kernel
