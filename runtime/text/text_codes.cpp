/*
 * Finds the text codes in a text without changing it. CodeScanner walks the bytes once and appends
 * each code's number and starting position to the caller's two vectors, in ascending position
 * order. Internal markers are skipped whole and multi-byte characters are stepped over, so neither
 * is read as the start of a code. With valuesOnly, only value codes are recorded, but every code
 * is still recognised, so the walk moves the same way in both modes.
 */
#include "runtime/text/text_codes.h"

#include <string_view>

#include "library/core/char_code.h"
#include "runtime/text/internal_marker.h"

namespace {

// One scan. A code counts only when every character it inspects lies inside the text; the byte at the text's
// length reads as the terminating zero.
class CodeScanner {
 public:
  CodeScanner(const std::string& text, std::vector<int32_t>& codeNumbers, std::vector<int32_t>& positions,
              bool valuesOnly)
      : text_(text), codeNumbers_(codeNumbers), positions_(positions), valuesOnly_(valuesOnly) {}

  void Run() {
    const size_t length = text_.size();
    for (size_t p = 0; p < length; ++p) {
      const char byte = text_[p];
      if (byte == kMarkerStart) {
        // The loop's own ++p supplies the last byte, hence the - 1.
        p += ReadMarkerAt(text_, p).byteCount - 1;
      } else if (byte == '\r') {
        Record(TextCodeCarriageReturn, p);
      } else if (byte == '<') {
        // Only "<L>", "<C>" and "<R>" count, and their three bytes are passed over; any other "<"
        // is plain text.
        if (p + 2 < length && text_[p + 2] == '>') {
          const char kind = text_[p + 1];
          const int32_t code = kind == 'L'   ? TextCodeAlignLeft
                               : kind == 'C' ? TextCodeAlignCentre
                               : kind == 'R' ? TextCodeAlignRight
                                             : 0;
          if (code != 0) {
            Record(code, p);
            p += 2;
          }
        }
      } else if (byte == '\\') {
        p += Backslash(p);
      } else {
        // Steps over the remaining bytes of a multi-byte character.
        const int count = CharByteCountInFormat(TEXT_ENCODING_UTF8, &text_[p]);
        if (count > 1) p += static_cast<size_t>(count - 1);
      }
    }
  }

 private:
  char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  // True when `name` stands at `p` and its last character lies inside the text.
  bool Matches(size_t p, std::string_view name) const {
    // For "\c[" at p, the "[" must lie at p + 2 inside the text before the substring is compared.
    return p + name.size() - 1 < text_.size() && std::string_view(text_).substr(p, name.size()) == name;
  }
  void Record(int32_t code, size_t p) {
    // The filter comes after recognition, so a skipped display code still consumes the same bytes
    // in both modes.
    if (valuesOnly_ && !IsValueTextCode(code)) return;
    codeNumbers_.push_back(code);
    positions_.push_back(static_cast<int32_t>(p));
  }
  // Records the first of `names` found at `p` with its code; false when none matches.
  bool RecordFirst(size_t p, std::initializer_list<std::pair<std::string_view, int32_t>> names) {
    // No name in any of these lists is a prefix of another, so at most one can match.
    for (const auto& [name, code] : names) {
      if (Matches(p, name)) {
        Record(code, p);
        return true;
      }
    }
    return false;
  }

  // The code that a backslash at `p` starts; returns the bytes consumed beyond the backslash's own.
  size_t Backslash(size_t p) {
    const char c = At(p + 1);
    switch (c) {
      case '\\':
        // Both backslashes are consumed, so in "\\v[" the second backslash starts no code and "v["
        // stays plain text.
        Record(TextCodeBackslash, p);
        return 1;
      // Other codes consume nothing extra: the walk revisits the letters after the backslash, and
      // as plain letters they start no code.
      case '!': Record(TextCodeKeyWait, p); return 0;
      case '.': Record(TextCodePause, p); return 0;
      case '<': Record(TextCodeSkipEnd, p); return 0;
      case '>': Record(TextCodeSkip, p); return 0;
      case '^': Record(TextCodeClose, p); return 0;
      case 'E': Record(TextCodeEnd, p); return 0;
      case 'N': Record(TextCodeNoWait, p); return 0;
      case '-': RecordFirst(p, {{"\\-[", TextCodeLetterSpacing}}); return 0;
      case 'A': RecordFirst(p, {{"\\A+", TextCodeAntialiasOn}, {"\\A-", TextCodeAntialiasOff}}); return 0;
      case 'a': RecordFirst(p, {{"\\ax[", TextCodePositionX}, {"\\ay[", TextCodePositionY}}); return 0;
      case 'b': RecordFirst(p, {{"\\bx[", TextCodeBaseX}}); return 0;
      case 'c':
        RecordFirst(p, {{"\\cself[", TextCodeCommonSelf},
                        {"\\c[", TextCodeColour},
                        {"\\cE[", TextCodeEdgeColour},
                        {"\\cS[", TextCodeShadowColour},
                        {"\\cdb[", TextCodeVariableDatabase}});
        return 0;
      case 'f':
        RecordFirst(p, {{"\\f[", TextCodeFontSize}, {"\\font[", TextCodeFontSlot}, {"\\f+[", TextCodeFontSizeOffset}});
        return 0;
      case 'i':
        RecordFirst(p, {{"\\i[", TextCodeIcon},
                        {"\\img[", TextCodeImage},
                        {"\\iS[", TextCodeSmallIcon},
                        {"\\imgS[", TextCodeSharpImage},
                        {"\\isize[", TextCodeIconSize}});
        return 0;
      case 'm':
        RecordFirst(p, {{"\\m[", TextCodeMove}, {"\\mx[", TextCodeMoveX}, {"\\my[", TextCodeMoveY}});
        return 0;
      case 'p':
        // "\pic[" needs one byte beyond its "[".
        if (p + 5 < text_.size() && Matches(p, "\\pic[")) Record(TextCodePicture, p);
        return 0;
      case 'r': RecordFirst(p, {{"\\r[", TextCodeRuby}}); return 0;
      case 's':
        if (p + 2 < text_.size()) {
          RecordFirst(p, {{"\\s[", TextCodeStringVariable},
                          {"\\sdb[", TextCodeSystemDatabase},
                          {"\\self[", TextCodeSelfVariable},
                          {"\\sh+", TextCodeShadowOn},
                          {"\\sh-", TextCodeShadowOff},
                          {"\\sp[", TextCodeSpeed},
                          {"\\space[", TextCodeSpace},
                          {"\\sys[", TextCodeSystemVariable},
                          {"\\sysS[", TextCodeSystemString}});
        }
        return 0;
      case 'u': RecordFirst(p, {{"\\udb[", TextCodeUserDatabase}}); return 0;
      case 'v':
        // Every form inspects one byte beyond the "[" of "\v[".
        if (p + 3 < text_.size()) {
          const char third = text_[p + 2];
          if (text_[p + 3] == '[') {
            // "\v3[" records 13; "\v0[" or "\vx[" records nothing, and that backslash counts as no
            // code at all.
            if (third >= '1' && third <= '9') Record(TextCodeSpareVariable1 + (third - '1'), p);
          } else if (third == '[') {
            Record(TextCodeVariable, p);
          }
        }
        return 0;
      case 'w': RecordFirst(p, {{"\\wE[", TextCodeEdgeWidth}}); return 0;
      default:
        // Any other character after the backslash, including the '\0' that At gives past the end,
        // makes a lone backslash, whose replacement removes only the backslash.
        Record(TextCodeLoneBackslash, p);
        return 0;
    }
  }

  const std::string& text_;
  std::vector<int32_t>& codeNumbers_;
  std::vector<int32_t>& positions_;
  const bool valuesOnly_;
};

}  // namespace

void FindTextCodes(const std::string& text, std::vector<int32_t>& codeNumbers, std::vector<int32_t>& positions,
                   bool valuesOnly) {
  // The vectors are appended to, not cleared; RunPass passes fresh ones.
  CodeScanner(text, codeNumbers, positions, valuesOnly).Run();
}
