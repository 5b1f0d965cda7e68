/*
 * Expands the text codes in an event text in place. A scan lists the codes and their positions,
 * and each code is then replaced, from the last position to the first. A value code becomes a
 * value read from the game state, a display code becomes an internal marker built with
 * AppendMarker, and a carriage return becomes nothing. Display arguments are kept to the ranges
 * their digit bytes can hold. Database codes can bring in texts that hold codes of their own, so
 * ExpandTextCodes then runs one further pass. A leading "@digits" line and an optional prefix and
 * suffix are handled before the first scan.
 */
#include "runtime/text/text_code_expansion.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_model.h"
#include "runtime/data/no_string_text.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/internal_marker.h"
#include "runtime/text/text_code_services.h"
#include "runtime/text/text_codes.h"

namespace {

// Variable-ID bases of the variable store.
constexpr int64_t kSelfVariableBase = 1'000'000;
constexpr int64_t kVariableBase = 2'000'000;
// Spare array k (1 to 9) starts at kVariableBase + k x 100,000, so "\v2[7]" reads ID 2,200,007.
constexpr int64_t kSpareVariableStep = 100'000;
constexpr int64_t kStringVariableBase = 3'000'000;
constexpr int64_t kSystemVariableBase = 9'000'000;
constexpr int64_t kSystemStringBase = 9'900'000;
constexpr int64_t kCommonSelfBase = 15'000'000;
// Database cells: (base + type) x 1,000,000 + row x 100 + field.
constexpr int64_t kUserDatabaseBase = 1000;
constexpr int64_t kVariableDatabaseBase = 1100;
constexpr int64_t kSystemDatabaseBase = 1300;
// Common-self variables 5 to 9 hold texts.
constexpr int32_t kFirstCommonSelfText = 5;
constexpr int32_t kLastCommonSelfText = 9;
// A number line longer than this many bytes after its "@" holds more than digits.
constexpr size_t kNumberLineMaxDigits = 9;

// The variable store takes 32-bit IDs; arguments far out of range wrap as the store's 32-bit arithmetic does,
// and the store then reports the ID as unknown.
int32_t VariableId(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(id))); }

// Every caller passes bounds inside the 32-bit range, so the narrowing cast after clamping keeps
// the value.
int32_t Clamp(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::max(low, std::min(value, high)));
}

// The decimal number from `position`: leading blanks and a sign allowed, up to the first non-digit, held to
// the 32-bit range; 0 when no digit follows.
int32_t ReadDecimal(const std::string& text, size_t position) {
  size_t i = position;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at 2^31 keeps long digit runs from overflowing and still lets "-2147483648" reach
    // INT32_MIN; "99999999999" stops at 2147483648, and the clamp below gives INT32_MAX.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  // A lone sign or no digit leaves the value at 0, so "\v[]" reads variable 2,000,000.
  return Clamp(negative ? -value : value, INT32_MIN, INT32_MAX);
}

std::string Localized(const char* japanese) { return LocalizeText(japanese); }

// Length of a code's name up to and including its "[", where the argument starts.
size_t ArgumentStart(int32_t code) {
  // The count includes the backslash: "\v[" is 3, "\sys[" 5, "\self[" 6 and "\cself[" 7, so
  // ReadDecimal starts just after the bracket.
  switch (code) {
    case TextCodeVariable: case TextCodeStringVariable: case TextCodeColour: case TextCodeFontSize:
    case TextCodeMove: case TextCodeLetterSpacing: case TextCodeIcon:
      return 3;
    case TextCodeSystemVariable: case TextCodePicture:
      return 5;
    case TextCodeSelfVariable: case TextCodeSystemString: case TextCodeFontSlot:
      return 6;
    case TextCodeCommonSelf: case TextCodeSpace: case TextCodeIconSize:
      return 7;
    default:  // "\v1[" and the four-character names ("\sp[", "\mx[", "\cE[", ...)
      return 4;
  }
}

// The report when no "]" follows a code with an argument.
const char* MissingBracketMessage(int32_t code) {
  // The nine spare arrays share one message.
  if (code >= TextCodeSpareVariable1 && code <= TextCodeSpareVariable9) return "エラー：\\v?の「]」が見つかりません";
  switch (code) {
    case TextCodeVariable: return "エラー：\\v[の「]」が見つかりません";
    case TextCodeStringVariable: return "エラー：\\sの「]」が見つかりません";
    case TextCodeSelfVariable: return "エラー：\\selfの「]」が見つかりません";
    case TextCodeCommonSelf: return "エラー：\\cselfの「]」が見つかりません";
    case TextCodeSystemVariable: return "エラー：\\sysの「]」が見つかりません";
    case TextCodeSystemString: return "エラー：\\sysSの「]」が見つかりません";
    case TextCodeColour: return "エラー：\\cの「]」が見つかりません";
    case TextCodeFontSlot: return "エラー：\\fontの「]」が見つかりません";
    case TextCodeFontSize: return "エラー：\\fの「]」が見つかりません";
    case TextCodeMove: return "エラー：\\mの「]」が見つかりません";
    case TextCodeLetterSpacing: return "エラー：\\-の「]」が見つかりません";
    case TextCodeSpeed: return "エラー：\\spの「]」が見つかりません";
    case TextCodeSpace: return "エラー：\\spaceの「]」が見つかりません";
    case TextCodeIcon: case TextCodeSmallIcon: return "エラー：\\iの「]」が見つかりません";
    case TextCodeMoveX: return "エラー：\\mxの「]」が見つかりません";
    case TextCodeMoveY: return "エラー：\\myの「]」が見つかりません";
    case TextCodePositionX: return "エラー：\\axの「]」が見つかりません";
    case TextCodePositionY: return "エラー：\\ayの「]」が見つかりません";
    case TextCodeEdgeColour: return "エラー：\\cE[の「]」が見つかりません";
    case TextCodeEdgeWidth: return "エラー：\\wE[の「]」が見つかりません";
    case TextCodeShadowColour: return "エラー：\\cS[の「]」が見つかりません";
    case TextCodeIconSize: return "エラー：\\isize[の「]」が見つかりません";
    case TextCodeBaseX: return "エラー：\\bx[の「]」が見つかりません";
    case TextCodeFontSizeOffset: return "エラー：\\f+[の「]」が見つかりません";
    case TextCodePicture: return "エラー：\\pic[の「]」が見つかりません";
    default: return nullptr;
  }
}

// Characters a code without an argument occupies (the marker replaces exactly these); 0 for other codes.
size_t PlainCodeLength(int32_t code) {
  // Replace swaps exactly this many characters for the marker, so each length must match the
  // written form the scanner recognises; a lone backslash loses only itself.
  switch (code) {
    case TextCodeLoneBackslash: return 1;  // the character after it stays
    case TextCodeBackslash: case TextCodeEnd: case TextCodeNoWait: case TextCodeSkip: case TextCodeSkipEnd:
    case TextCodePause: case TextCodeKeyWait: case TextCodeClose:
      return 2;
    case TextCodeAlignLeft: case TextCodeAlignCentre: case TextCodeAlignRight: case TextCodeAntialiasOn:
    case TextCodeAntialiasOff: case TextCodeRuby:
      return 3;
    case TextCodeShadowOn: case TextCodeShadowOff: return 4;
    case TextCodeImage: return 5;
    case TextCodeSharpImage: return 6;
    default: return 0;
  }
}

uint8_t PlainCodeMarker(int32_t code) {
  switch (code) {
    case TextCodeEnd: return MarkerEnd;
    case TextCodeNoWait: return MarkerNoWait;
    case TextCodeSkip: return MarkerSkip;
    case TextCodeSkipEnd: return MarkerSkipEnd;
    case TextCodePause: return MarkerPause;
    case TextCodeKeyWait: return MarkerKeyWait;
    case TextCodeClose: return MarkerClose;
    case TextCodeAlignLeft: return MarkerAlignLeft;
    case TextCodeAlignCentre: return MarkerAlignCentre;
    case TextCodeAlignRight: return MarkerAlignRight;
    case TextCodeAntialiasOn: return MarkerAntialiasOn;
    case TextCodeAntialiasOff: return MarkerAntialiasOff;
    case TextCodeRuby: return MarkerRuby;
    case TextCodeShadowOn: return MarkerShadowOn;
    case TextCodeShadowOff: return MarkerShadowOff;
    case TextCodeImage: return MarkerImage;
    case TextCodeSharpImage: return MarkerSharpImage;
    // Both backslash codes reach MarkerBackslash here, so a doubled backslash and a lone backslash
    // both become backslash markers.
    default: return MarkerBackslash;
  }
}

// Builds a fresh marker string through AppendMarker; the default empty arguments give a marker
// with no argument bytes.
std::string Marker(uint8_t code, const std::string& arguments = {}) {
  std::string marker;
  AppendMarker(marker, code, arguments);
  return marker;
}

// Two base-64 digits and the tail byte: the offset, size and move markers.
std::string TwoDigitsWithTail(int32_t value) { return MarkerDigits(value, 2) + kMarkerStart; }

class Expansion {
 public:
  Expansion(std::string& text, int32_t mapEventId, int32_t commonEventId, int32_t mapId)
      : text_(text), mapEventId_(mapEventId), commonEventId_(commonEventId), mapId_(mapId) {}

  // Handles the occurrences of one scan from the last to the first; true when a database text came in.
  bool RunPass(bool valuesOnly) {
    std::vector<int32_t> codes;
    std::vector<int32_t> positions;
    FindTextCodes(text_, codes, positions, valuesOnly);
    // Reset at the start of each pass, so the flag reflects only this scan.
    insertedDatabaseText_ = false;
    // Walking from the last position down keeps earlier positions valid, because each replacement
    // changes the text only at and after its own position.
    for (size_t i = codes.size(); i-- > 0;) Handle(codes[i], static_cast<size_t>(positions[i]));
    return insertedDatabaseText_;
  }

 private:
  void Replace(size_t position, size_t count, const std::string& replacement) {
    // A position beyond the end changes nothing, and the count is cut to the characters left, so
    // std::string::replace never throws.
    if (position > text_.size()) return;
    text_.replace(position, std::min(count, text_.size() - position), replacement);
  }

  void Handle(int32_t code, size_t p) {
    if (code == TextCodeCarriageReturn) {
      Replace(p, 1, {});
      return;
    }
    if (code == TextCodeUserDatabase || code == TextCodeVariableDatabase || code == TextCodeSystemDatabase) {
      DatabaseCode(code, p);
      return;
    }
    // A nonzero length marks a display code without an argument; every code left after this has a
    // bracketed argument.
    if (const size_t length = PlainCodeLength(code)) {
      Replace(p, length, Marker(PlainCodeMarker(code)));
      return;
    }
    ArgumentCode(code, p);
  }

  void ArgumentCode(int32_t code, size_t p) {
    // The first "]" anywhere after the code closes it, even one that belongs to later text.
    size_t close = text_.find(']', p);
    if (close == std::string::npos) {
      TextServiceReport(Localized(MissingBracketMessage(code)), TextServiceEventLocation(), "");
      close = p + 1;  // only the backslash and its next character give way
    }
    const int32_t n = ReadDecimal(text_, p + ArgumentStart(code));
    // Picture lies outside the range of IsValueTextCode but is still read as a value: the
    // picture's file name.
    const bool isValue = IsValueTextCode(code) || code == TextCodePicture;
    // For example, "\v[5]" at p replaces five characters, p through the "]", with the text of
    // variable 2,000,005.
    Replace(p, close - p + 1, isValue ? Value(code, n) : DisplayMarker(code, n));
  }

  std::string Value(int32_t code, int32_t n) {
    switch (code) {
      case TextCodeVariable:
        return IntToText(TextServiceGetVariable(VariableId(kVariableBase + n)));
      case TextCodeStringVariable:
        return TextServiceGetStringVariable(VariableId(kStringVariableBase + n));
      case TextCodeSelfVariable:
        // The map is selected before the read because the ID carries only the event and the slot:
        // event 3, slot 2 reads ID 1,000,032 from map mapId_.
        TextServiceSelectSelfVariableMap(mapId_);
        return IntToText(TextServiceGetVariable(VariableId(kSelfVariableBase + int64_t{10} * mapEventId_ + n)));
      case TextCodeCommonSelf: {
        const int32_t id = VariableId(kCommonSelfBase + int64_t{100} * commonEventId_ + n);
        // Common event 4, slot 7 gives ID 15,000,407 and, being in 5 to 9, is read as a text; slot
        // 2 gives 15,000,402 and is read as a number.
        if (n >= kFirstCommonSelfText && n <= kLastCommonSelfText) return TextServiceGetStringVariable(id);
        return IntToText(TextServiceGetVariable(id));
      }
      case TextCodeSystemVariable:
        return IntToText(TextServiceGetVariable(VariableId(kSystemVariableBase + n)));
      case TextCodeSystemString:
        return TextServiceGetStringVariable(VariableId(kSystemStringBase + n));
      case TextCodePicture:
        return TextServicePictureFileName(n);
      default: {  // spare variable arrays 1 to 9
        // code - TextCodeVariable is 1 to 9 for "\v1[" to "\v9[".
        const int64_t array = code - TextCodeVariable;
        return IntToText(TextServiceGetVariable(VariableId(kVariableBase + kSpareVariableStep * array + n)));
      }
    }
  }

  std::string DisplayMarker(int32_t code, int32_t n) {
    switch (code) {
      case TextCodeColour:
        // The report only informs; the colour still goes out, clamped to 9999.
        if (n > 9999) {
          const std::string detail = FormatText(Localized("指定色 > %d").c_str(), n);
          TextServiceReport(Localized("エラー：\\cの[]内は9999以下までしか受け付けません"), detail,
                            TextServiceEventLocation());
        }
        // Three marker digits plus the tail byte; a negative colour becomes 0.
        return Marker(MarkerColour, MarkerDigits(Clamp(n, 0, 9999), 3) + kMarkerStart);
      case TextCodeFontSlot: {
        if (n < 0 || n > 3) TextServiceReport(Localized("エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
        // The slot byte is n + 14 modulo 256; the four values whose byte would be 0x00 or 0x01 would cut the
        // text or start a false marker, so they are stored as the slot the renderer would clamp them to.
        uint8_t slotByte = static_cast<uint8_t>(static_cast<uint32_t>(n) + kMarkerDigitOffset);
        // For n = 242 the byte would be 256 mod 256 = 0, so it becomes Clamp(242, 0, 3) + 14 = 17,
        // slot 3.
        if (slotByte <= 1) slotByte = static_cast<uint8_t>(Clamp(n, 0, 3) + kMarkerDigitOffset);
        return Marker(MarkerFontSlot, std::string{static_cast<char>(slotByte), kMarkerStart});
      }
      case TextCodeFontSize:
        return Marker(MarkerFontSize, TwoDigitsWithTail(Clamp(n, 2, 999)));
      case TextCodeMove: {
        // Two digits hold at most 15487 before the leading digit byte wraps.
        const int64_t width = std::min<int64_t>(TextServiceScreenWidth(), 64 * (255 - kMarkerDigitOffset) + 63);
        // The move is capped at the screen width and at what two digits hold, and is at least 1.
        // With the screen width of 0 that an empty service entry gives, the min is 0 and the clamp
        // raises the result to 1.
        return Marker(MarkerMove, TwoDigitsWithTail(Clamp(std::min<int64_t>(n, width), 1, INT32_MAX)));
      }
      case TextCodeLetterSpacing:
        // Out-of-range spacing is reported only in test play; either way it is clamped.
        if ((n < -100 || n > 100) && TextServiceIsTestPlay()) {
          TextServiceReport(Localized("エラー：\\-の数値が-100～100の範囲を超えています"), IntToText(n),
                            TextServiceEventLocation());
        }
        // The single byte is n + 120, so -100 to 100 maps to 20 to 220 and stays clear of 0x00 and
        // 0x01; -5 becomes 115.
        return Marker(MarkerLetterSpacing, std::string(1, static_cast<char>(Clamp(n, -100, 100) + 120)));
      case TextCodeSpeed: {
        // Zero or a negative speed becomes 65535, a value above the 60000 cap; "\sp[30]" stays 30.
        const int32_t speed = n <= 0 ? 65535 : std::min(n, 60000);
        return Marker(MarkerSpeed, MarkerDigits(speed, 3) + kMarkerStart);
      }
      case TextCodeSpace:
        // Stored as n + 1000 in two digits with no tail byte: "\space[-40]" becomes 960.
        return Marker(MarkerSpace, MarkerDigits(Clamp(int64_t{n} + 1000, 0, 2000), 2));
      case TextCodeIcon:
        return Marker(MarkerIcon, MarkerDigits(Clamp(n, 0, 9999), 3));
      case TextCodeSmallIcon:
        return Marker(MarkerSmallIcon, MarkerDigits(Clamp(n, 0, 9999), 3));
      case TextCodeEdgeColour:
        // -1 is allowed and shifted to 0, so the stored range is 0 to 10000.
        return Marker(MarkerEdgeColour, MarkerDigits(Clamp(n, -1, 9999) + 1, 3));
      case TextCodeShadowColour:
        return Marker(MarkerShadowColour, MarkerDigits(Clamp(n, -1, 9999) + 1, 3));
      case TextCodeEdgeWidth:
        return Marker(MarkerEdgeWidth, TwoDigitsWithTail(Clamp(n, 1, 5)));
      case TextCodeIconSize:
        return Marker(MarkerIconSize, MarkerDigits(Clamp(n, 0, 999), 3));
      default:  // the offsets, stored as n + 5000 within 0 to 10000
        // Only MoveX, MoveY, PositionX, PositionY, BaseX and FontSizeOffset reach here; "\mx[-20]"
        // stores 4980.
        return Marker(OffsetMarker(code), TwoDigitsWithTail(Clamp(int64_t{n} + 5000, 0, 10000)));
    }
  }

  static uint8_t OffsetMarker(int32_t code) {
    switch (code) {
      case TextCodeMoveX: return MarkerMoveX;
      case TextCodeMoveY: return MarkerMoveY;
      case TextCodePositionX: return MarkerPositionX;
      case TextCodePositionY: return MarkerPositionY;
      case TextCodeBaseX: return MarkerBaseX;
      // Any code not named above maps to the font-size offset marker.
      default: return MarkerFontSizeOffset;
    }
  }

  void DatabaseCode(int32_t code, size_t p) {
    constexpr size_t kArgumentStart = 5;  // "\udb["
    // The separators are searched to the text's end, not only to the code's "]".
    const size_t colon1 = text_.find(':', p);
    const size_t colon2 = colon1 == std::string::npos ? std::string::npos : text_.find(':', colon1 + 1);
    const size_t lastNumber = colon2 != std::string::npos   ? colon2 + 1
                              : colon1 != std::string::npos ? colon1 + 1
                                                            : p + kArgumentStart;
    const size_t close = text_.find(']', lastNumber);
    if (close == std::string::npos) {
      TextServiceReport(Localized("エラー：\\?dbの「]」が見つかりません"), TextServiceEventLocation(), "");
      // With no "]", the code is left in the text as written.
      return;
    }
    // The type is the first number; a colon right after it ends the read.
    const int32_t type = ReadDecimal(text_, p + kArgumentStart);
    const Game_Database& database = code == TextCodeUserDatabase       ? UserDatabase
                                    : code == TextCodeVariableDatabase ? VariableDatabase
                                                                       : SystemDatabase;
    std::string value;
    if (colon2 != std::string::npos) {
      const int64_t base = code == TextCodeUserDatabase       ? kUserDatabaseBase
                           : code == TextCodeVariableDatabase ? kVariableDatabaseBase
                                                              : kSystemDatabaseBase;
      const int64_t row = ReadDecimal(text_, colon1 + 1);
      const int64_t field = ReadDecimal(text_, colon2 + 1);
      const int32_t id = VariableId((base + type) * 1'000'000 + row * 100 + field);
      value = TextServiceGetStringVariable(id);
      // When the string read answers kNoStringText, the same ID is read as a number instead; only
      // a text sets the flag for another pass.
      if (value == kNoStringText) {
        value = IntToText(TextServiceGetVariable(id));
      } else {
        insertedDatabaseText_ = true;
      }
    } else if (colon1 != std::string::npos) {
      // A row name can hold codes of its own, so it sets the flag as well.
      value = database.GetRowName(type, ReadDecimal(text_, colon1 + 1), 0);
      insertedDatabaseText_ = true;
    } else {
      // With no colon, the result is the type's name, which does not set the flag.
      value = database.GetTypeName(type);
    }
    Replace(p, close - p + 1, value);
  }

  // Refers to the caller's string, which every replacement edits in place.
  std::string& text_;
  const int32_t mapEventId_;
  const int32_t commonEventId_;
  const int32_t mapId_;
  // Set by DatabaseCode when a text, not a number, came in; RunPass resets it and returns it.
  bool insertedDatabaseText_ = false;
};

// Consumes a leading "@digits" line into system variable 0.
void ReadNumberLine(std::string& text) {
  // Without a line feed, the whole text is the number line: the text is cleared, and system
  // variable 0 is left as it was.
  const size_t lineFeed = text.find('\n');
  if (lineFeed == std::string::npos) {
    text.clear();
    return;
  }
  int32_t value = 0;
  // lineFeed - 1 counts the bytes between "@" and the line feed: "@123\n" has 3. More than 9 is
  // reported, and 0 is stored.
  if (lineFeed - 1 > kNumberLineMaxDigits) {
    TextServiceReport(Localized("＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
  } else {
    // The number ends with its line: blanks that atoi-style reading skips must not reach the text below.
    value = ReadDecimal(text.substr(0, lineFeed), 1);
  }
  // System variable 0 has ID 9,000,000.
  TextServiceSetVariable(VariableId(kSystemVariableBase), value);
  // The "@" line and its line feed go in every case that reaches here.
  text.erase(0, lineFeed + 1);
}

}  // namespace

std::string ExpandTextCodes(std::string text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                            bool valuesOnly, bool addAffixes, const char* prefix, const char* suffix,
                            bool readNumberLine) {
  // The number line is read before the affixes go on, so a prefix is never taken for it.
  if (readNumberLine && !text.empty() && text[0] == '@') ReadNumberLine(text);
  if (addAffixes) text = std::string(prefix ? prefix : "") + text + (suffix ? suffix : "");

  // A database text may hold codes of its own: one more pass reads them, never more.
  Expansion expansion(text, mapEventId, commonEventId, mapId);
  // The second pass's result is ignored, so any database text that this pass brings in stays as
  // written.
  if (expansion.RunPass(valuesOnly)) expansion.RunPass(valuesOnly);
  return text;
}
