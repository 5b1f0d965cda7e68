// Command 122, the string operation: a text from a literal, a string variable or a typed string input, changed
// by one of sixteen operators (append, lines, characters, search, replace, text files, folder lists, Base64 and
// the "<<" queries) and stored as a string or, into an integer variable, as its leading number. Every file and
// folder name passes the game-folder path test before it is touched, and no operator changes the process's
// current folder.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_path_guard.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/variable_store.h"

#include "library/core/char_code.h"
#include "library/file/file_find_info.h"
#include "library/file/file_system.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "runtime/data/envelope.h"
#include "runtime/data/marked_text.h"
#include "runtime/data/no_string_text.h"
#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"
#include "runtime/text/internal_marker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Bits of Arg(2): the low nibble is the source kind, bits 8 to 11 the operator, and 0x10 reads the
// destination id through a variable.
constexpr int32_t kFlagIndirectDestination = 0x10;
constexpr int32_t kFlagCancelAllowed = 1 << 12;
constexpr int32_t kFlagStartWithDestination = 1 << 13;
constexpr int32_t kFlagModifier = 1 << 18;
constexpr int32_t kInputMinimum = 4;
constexpr int32_t kInputMaximum = 5000;
constexpr int32_t kWideInputVersion = 230;
constexpr int32_t kUtf8CodePage = 65001;

const char* const kNotFound = "<<NotFound>>";
const char* const kNoFile = "<NoFile>";
const char* const kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Operators 12 and 13 have no name here and run as kAssign; 15 runs as kAppend.
enum Operator : int32_t {
  kAssign = 0,
  kAppend = 1,
  kCopyFirstLine = 2,
  kCutFirstLine = 3,
  kCutFirstCharacter = 4,
  kReadFile = 5,
  kWriteFile = 6,
  kListFolder = 7,
  kRemove = 8,
  kReplace = 9,
  kPartBefore = 10,
  kPartAfter = 11,
  kBase64 = 14,
  kAppendAlias = 15,
};

// Dropping every CR lets CR LF text split on LF alone.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The byte length of the character at `at`: a marker counts whole, else the UTF-8 length (negative when the
// bytes start no valid character), never beyond the text.
int64_t CharacterLength(const std::string& text, size_t at) {
  // Callers keep at below the size, so left is at least 1.
  const size_t left = text.size() - at;
  // A marker's second byte gives its length: \x01 followed by byte 4 spans 5 bytes, capped at what
  // is left.
  if (text[at] == '\x01' && left >= 2) return std::min<size_t>(static_cast<uint8_t>(text[at + 1]) + size_t{1}, left);
  const int n = CharByteCountInFormat(kUtf8CodePage, text.c_str() + at);
  if (n < 0) return n;
  // A zero count still moves one byte, so callers always advance.
  return std::min<int64_t>(std::max(n, 1), static_cast<int64_t>(left));
}

// Where the last character of `text` begins.
size_t LastCharacterStart(const std::string& text) {
  // Walks from the start, as markers can't be told apart from behind; an invalid byte steps one.
  // For "aé" it stops at 1, where é's two bytes begin.
  size_t at = 0, last = 0;
  while (at < text.size()) {
    last = at;
    const int64_t n = CharacterLength(text, at);
    at += n > 0 ? static_cast<size_t>(n) : 1;
  }
  return last;
}

void ReportOutsideFolder(const std::string& name) {
  // Outside test play the refusal is silent; callers still store nothing.
  if (TestPlay == 0) return;
  ShowErrorMessage(LocalizeText("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   LocalizeText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)") +
                       std::string(name.empty() ? "" : " ") + name,
                   GetEventLocationText());
}

// The absolute path of a game-folder name; backslashes count as separators.
std::string GamePath(std::string name) {
  // Both backslash and \x01 become '/'; the name is not tested here, so callers test
  // IsPathInsideGameFolder first.
  std::replace(name.begin(), name.end(), '\\', '/');
  std::replace(name.begin(), name.end(), '\x01', '/');
  return ExeFolder + name;
}

bool ReadGameFileBytes(const std::string& name, std::vector<uint8_t>& bytes) {
  return ReadWholeGameFile(GamePath(name).c_str(), bytes);
}

bool GameDataIsUtf8() { return GameBasicInfo.gameDataIsUtf8 != 0; }

std::string ReadTextFile(const std::string& name, int32_t encoding) {
  std::vector<uint8_t> bytes;
  if (!ReadGameFileBytes(name, bytes)) return kNoFile;
  std::string text(bytes.begin(), bytes.end());
  // Everything from the first NUL byte on is dropped.
  text = text.substr(0, text.find('\0'));
  const bool startsWithMark = text.rfind(kUtf8ByteOrderMark, 0) == 0;
  // Non-UTF-8 game data always converts from the locale's code page; encoding 2 forces conversion,
  // encoding 1 or a BOM keeps the bytes, and otherwise only invalid UTF-8 converts.
  bool convert;
  if (!GameDataIsUtf8()) {
    convert = true;
  } else if (encoding == 2) {
    convert = true;
  } else if (encoding == 1 || startsWithMark) {
    convert = false;
  } else {
    convert = !IsValidUtf8(text.c_str());
  }
  if (convert) text = CodePageToUtf8(text, GameLocaleName());
  // A leading BOM is removed whichever way was taken.
  if (text.rfind(kUtf8ByteOrderMark, 0) == 0) text.erase(0, 3);
  return text;
}

bool IsProtectedDataName(const std::string& name) {
  const std::string upper = UpperAscii(name);
  // Upper-cased first, so the test ignores case; both parts may sit anywhere in the name, so
  // "basicdata/a.dat.txt" is refused too.
  const bool inData = upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos;
  return inData && (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos);
}

// Operator 6: C written to the file named S. Every refusal is reported and writes nothing.
void WriteTextFileOperator(const std::string& rawName, const std::string& content, int32_t encoding) {
  if (rawName.empty()) {
    if (TestPlay != 0) {
      ShowErrorMessage(LocalizeText("[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
                       GetEventLocationText(), "");
    }
    return;
  }
  // The raw name is tested before markers become text codes.
  if (!IsPathInsideGameFolder(rawName)) {
    ReportOutsideFolder("");
    return;
  }
  const std::string name = MarkersToTextCodes(rawName);
  if (!AllowCommandPath(name)) return;
  // Checked before any folder is made, so that a refused name leaves nothing behind.
  if (IsProtectedDataName(name)) {
    ShowErrorMessage(LocalizeText("【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                     name, GetEventLocationText());
    return;
  }
  // Missing folders along the path are made before the file opens.
  MakePathDirectories(name, ExeFolder);
  std::string text = MarkersToTextCodes(content);
  // For non-UTF-8 game data the text goes through wide characters into the locale's code page.
  if (!GameDataIsUtf8()) text = WideToCodePage(GameLocaleName(), Utf8ToWide(text.c_str()));
  // Encoding 1 adds a UTF-8 BOM unless the text already begins with one.
  if (encoding == 1 && text.rfind(kUtf8ByteOrderMark, 0) != 0) text.insert(0, kUtf8ByteOrderMark);
  // Each line feed goes out as CR LF, as a text-mode write makes it.
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  FILE* file = std::fopen(GamePath(name).c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // Closing is only tried on an opened file; a failed open, short write or failed close gives the
  // one report.
  const bool closed = file != nullptr && std::fclose(file) == 0;
  if (!written || !closed) {
    ShowErrorMessage(LocalizeText("【テキスト出力】 ファイルを出力できませんでした。"),
                     LocalizeText("フォルダが存在しないか、アクセス制限されている可能性があります"), name);
  }
}

// Operator 7: the names in a folder of the game, joined by line feeds; false when the command ends without
// storing. The folder is read by its absolute path: the current folder never changes.
bool ListFolder(const std::string& rawName, std::string& result) {
  const std::string name = MarkersToTextCodes(rawName);
  // Here the converted name is the one tested.
  if (!IsPathInsideGameFolder(name)) {
    if (TestPlay != 0) {
      ShowErrorMessage(LocalizeText("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), name,
                       GetEventLocationText());
    }
    return false;
  }
  const std::string path = GamePath(name);
  // An empty name skips this test and lists the game folder itself.
  if (!name.empty() && !win::PathFileExistsW(Utf8ToWide(path.c_str()))) {
    ShowErrorMessage(LocalizeText("【文字列操作】指定されたフォルダが存在しません。"), name, GetEventLocationText());
    return false;
  }
  if (!win::PathIsDirectoryW(Utf8ToWide(path.c_str()))) {
    // A name that exists but is no folder stores "<<ERROR>>".
    result = "<<ERROR>>";
    return true;
  }
  std::string pattern = path;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += '*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = win::FindFirstFileW(Utf8ToWide(pattern.c_str()), &entry);
  result.clear();
  // A failed search stores the empty text.
  if (find == INVALID_HANDLE_VALUE) return true;
  bool first = true;
  do {
    const std::string entryName = WideToUtf8(entry.cFileName);
    // continue in a do-while still reaches FindNextFileW, so skipping . and .. never stalls the
    // loop.
    if (entryName == "." || entryName == "..") continue;
    // Names are separated, not ended, by line feeds: "a\nb".
    if (!first) result += '\n';
    result += entryName;
    first = false;
  } while (win::FindNextFileW(find, &entry));
  win::FindClose(find);
  return true;
}

bool FileExists(const std::string& name) {
  FILE_FIND_INFO info{};
  const intptr_t find = StreamFindFirst(Utf8ToWide(GamePath(name).c_str()), &info);
  if (find == -1) return false;
  StreamFindClose(find);
  return true;
}

int32_t WidthCount(const Game_EventInterpreter& in, std::string text) {
  // Backslashes become 'X' before expansion, so they are not read as text codes and each counts as
  // an X's width; line breaks are then removed.
  std::replace(text.begin(), text.end(), '\\', 'X');
  text = ReplaceAll(text, kBackslashMarkerText, "X");
  text = StripControlMarkers(in.ExpandText(std::move(text)));
  text = ReplaceAll(text, "\r\n", "");
  text = ReplaceAll(text, "\n", "");
  return GetTextDisplayWidth(text);
}

bool StartsWith(const std::string& text, const char* keyword, std::string& rest) {
  const std::string k = keyword;
  // A text shorter than the keyword compares unequal; rest is only set on a match.
  if (text.compare(0, k.size(), k) != 0) return false;
  rest = text.substr(k.size());
  return true;
}

// Operator 5: a "<<" query or a text file; false when the command ends without storing.
bool QueryOrRead(const Game_EventInterpreter& in, const std::string& source, int32_t encoding, std::string& result) {
  const std::string s = MarkersToTextCodes(source);
  Interpreter_MapSeam& map = MapSeam();
  std::string a;
  // Only the sound-length and file-exists queries touch files, so only they take the path test;
  // the other queries look things up by name or number.
  const bool sound = StartsWith(s, "<<GET_SOUNDTIME>>", a);
  if (sound || StartsWith(s, "<<GET_FILE_EXIST>>", a)) {
    if (!IsPathInsideGameFolder(a)) {
      ReportOutsideFolder(a);
      return false;
    }
    // The sound query stores SoundFileLength's number; the file query stores "1" or "0".
    result = sound ? std::to_string(HostSeam().SoundFileLength(a)) : (FileExists(a) ? "1" : "0");
    return true;
  }
  if (StartsWith(s, "<<GET_MAPEVENT_ID_FROM_NAME>>", a)) {
    result = std::to_string(map.EventIdByName(a));
  } else if (StartsWith(s, "<<GET_MAPEVENT_NAME_FROM_ID>>", a)) {
    if (!map.EventName(LeadingDecimalNumber(a), result)) result = kNotFound;
  } else if (StartsWith(s, "<<GET_COMMONEVENT_ID_FROM_NAME>>", a)) {
    const auto found = CommonEventIdByName.find(a);
    // An unknown name stores "-1".
    result = found == CommonEventIdByName.end() ? "-1" : std::to_string(found->second);
  } else if (StartsWith(s, "<<GET_FILENAME_FROM_PICTURE>>", a)) {
    if (!HostSeam().PictureFileName(LeadingDecimalNumber(a), result)) result = kNotFound;
  } else if (StartsWith(s, "<<GET_TILE_FILENAME>>", a)) {
    const int32_t n = LeadingDecimalNumber(a);
    // Only tile numbers 0 to 31 are looked up.
    if (n < 0 || n > 31 || !map.TileFileName(n, result)) result = kNotFound;
  } else if (StartsWith(s, "<<GET_MAPEV_FILENAME>>", a)) {
    if (!map.EventGraphicText(LeadingDecimalNumber(a), result)) result = kNotFound;
  } else if (StartsWith(s, "<<GET_STRING_WIDTH_COUNT>>", a)) {
    result = std::to_string(WidthCount(in, a));
  } else {
    // No known query: the whole text is read as a file name.
    if (!IsPathInsideGameFolder(s)) {
      ReportOutsideFolder(s);
      return false;
    }
    result = ReadTextFile(s, encoding);
  }
  return true;
}

bool ReadBase64(const std::string& source, std::string& result) {
  const std::string name = MarkersToTextCodes(source);
  if (!IsPathInsideGameFolder(name)) {
    ReportOutsideFolder(name);
    return false;
  }
  std::vector<uint8_t> bytes;
  // A file that can't be read stores "<NoFile>" instead of failing.
  result = ReadGameFileBytes(name, bytes) ? BinaryToBase64(bytes.data(), bytes.size()) : kNoFile;
  return true;
}

// The variable that operators 3, 4 and the cut of the last character write the rest back to (source kinds 1 and
// 2 only).
int32_t WriteBackVariable(Game_EventInterpreter& in, int32_t sourceKind, int32_t op) {
  const int32_t operand = in.Arg(3);
  if (sourceKind == 1) return operand;
  // Kind 2 named the variable indirectly. For operator 3 an integer variable id is followed to the
  // id it holds; for the others, an operand whose string reads kNoStringText is followed through
  // its integer value instead.
  if (op == kCutFirstLine) return IsIntegerVariableId(operand) ? in.ReadOperand(operand) : operand;
  return in.ReadStringOperand(operand) == kNoStringText ? in.ReadOperand(operand) : operand;
}

void WriteBack(Game_EventInterpreter& in, int32_t sourceKind, int32_t op, std::string rest) {
  // Literal and input sources have no variable, so their rest is dropped.
  if (sourceKind == 1 || sourceKind == 2) in.StoreStringOperand(WriteBackVariable(in, sourceKind, op), std::move(rest));
}

// Source kind 3: opens the string input. False while another one is open (the command waits).
bool OpenStringInput(Game_EventInterpreter& in, int32_t flags, int32_t destination, const std::string& current) {
  // One string input at a time: a second one returns false, which makes the command yield false.
  if (StringInputActive) return false;
  Interpreter_HostSeam& host = HostSeam();
  StringInputActive = true;
  host.WriteSystemField(kSystemVariableStringInputState, 1);
  int64_t length = in.ArgOperand(3);
  // A length of 20 becomes 30 under an older behavior version or non-UTF-8 data, then is held to
  // 4..5000; under that rule 2 gives 3, then 4.
  if (GameBehaviorVersion() < kWideInputVersion || GameBasicInfo.gameDataIsUtf8 == 0) length = length * 3 / 2;
  length = std::clamp<int64_t>(length, kInputMinimum, kInputMaximum);
  const bool cancelAllowed = (flags & kFlagCancelAllowed) != 0;
  // Computed in 64 bits, with a screen scale below 1 taken as 1.
  const int32_t fontSize = static_cast<int32_t>(int64_t{GetSystemVariable(kSystemVariableBaseFontSize)} *
                                                std::max(1, ScreenScale));
  const int32_t handle = host.OpenKeyInput(static_cast<int32_t>(length), cancelAllowed, fontSize,
                                           GetSystemVariable(kSystemVariableFontThickness));
  in.stringInputHandle = handle;
  // Stored inverted: 1 when cancel is not allowed.
  in.stringInputNoCancel = cancelAllowed ? 0 : 1;
  if ((flags & kFlagStartWithDestination) != 0) {
    // Backslash markers are turned back into backslashes for editing.
    host.SetKeyInputText(handle, ReplaceAll(in.ReadStringOperand(destination), kBackslashMarkerText, "\\"));
  }
  in.stringInputTarget = destination;
  // The destination's current text, when the operator read it, is kept on the interpreter with the
  // target.
  in.stringInputText = current;
  return true;
}

}  // namespace

CommandResult CommandStringOperation(Game_EventInterpreter& in) {
  const int32_t flags = in.Arg(2);
  // Flags 0x0501 decode as source kind 1 with operator 5; 0x10 on top would read the destination
  // id from a variable.
  const int32_t sourceKind = flags & 0x0F;
  const bool modifier = (flags & kFlagModifier) != 0;
  int32_t op = (flags >> 8) & 0x0F;
  // Commands with fewer than five arguments read with encoding 0.
  const int32_t encoding = in.ArgCount() >= 5 ? in.Arg(4) : 0;
  int32_t destination = in.Arg(1);
  if ((flags & kFlagIndirectDestination) != 0) destination = in.ReadOperand(destination);

  // Only these operators start from the destination's text; the result is c + s, so for all others
  // c stays empty and the source alone is stored.
  const bool readsDestination = !modifier && (op == kAppend || op == kWriteFile || op == kRemove || op == kReplace ||
                                              op == kPartBefore || op == kPartAfter || op == kAppendAlias);
  std::string c = readsDestination ? in.ReadStringOperand(destination) : std::string();
  std::string s;
  switch (sourceKind) {
    // Kind 0 is the command's own text, expanded; 1 a string variable; 2 a variable named by
    // Arg(3), followed through when that is an integer variable id.
    case 0: s = in.ExpandText(in.Text(0)); break;
    case 1: s = in.ReadStringOperand(in.Arg(3)); break;
    case 2: {
      const int32_t operand = in.Arg(3);
      s = in.ReadStringOperand(IsIntegerVariableId(operand) ? in.ReadOperand(operand) : operand);
      break;
    }
    case 3:
      if (!OpenStringInput(in, flags, destination, c)) return CommandResult::YieldFalse;
      c.clear();
      break;
    default: break;
  }
  // The modifier turns operators 2-15 into a plain assignment; a string input stores the empty text at once and
  // leaves the rest to the interpreter's update.
  if ((modifier && op >= kCopyFirstLine) || sourceKind == 3) op = -1;
  if (op == 12 || op == 13) op = kAssign;
  if (op == kAppendAlias) op = kAppend;

  switch (op) {
    case kAssign:
      // With the modifier, plain assignment strips control markers.
      if (modifier) s = StripControlMarkers(s);
      break;
    case kAppend:
      if (modifier && !s.empty()) {
        // Modifier on append cuts the last character: "abc" leaves "ab", which is written back to
        // the source variable and also stored.
        s.erase(LastCharacterStart(s));
        WriteBack(in, sourceKind, op, s);
      }
      break;
    case kCopyFirstLine:
    case kCutFirstLine: {
      // For "a\r\nb\nc", s becomes "a" and the rest "b\nc"; text without LF is one whole line with
      // an empty rest.
      s = WithoutCarriageReturns(std::move(s));
      const size_t feed = s.find('\n');
      std::string rest = feed == std::string::npos ? std::string() : s.substr(feed + 1);
      if (feed != std::string::npos) s.erase(feed);
      if (op == kCutFirstLine) WriteBack(in, sourceKind, op, std::move(rest));
      break;
    }
    case kCutFirstCharacter: {
      std::string rest;
      if (!s.empty()) {
        int64_t n = CharacterLength(s, 0);
        // Bytes that start no valid character are reported and cut as one byte.
        if (n < 0) {
          ShowErrorMessage(LocalizeText("【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
                           s, GetEventLocationText());
          n = 1;
        }
        rest = s.substr(static_cast<size_t>(n));
        s.erase(static_cast<size_t>(n));
      }
      // An empty source still writes back the empty rest.
      WriteBack(in, sourceKind, op, std::move(rest));
      break;
    }
    case kReadFile:
      // Writes into s; false ends the command without storing anything.
      if (!QueryOrRead(in, s, encoding, s)) return CommandResult::YieldTrue;
      break;
    case kWriteFile:
      // Writing a file never stores into the destination.
      WriteTextFileOperator(s, c, encoding);
      return CommandResult::YieldTrue;
    case kListFolder:
      if (!ListFolder(s, s)) return CommandResult::YieldTrue;
      break;
    case kRemove:
      // An empty search text finds nothing: the text stays as it is.
      for (int32_t at; !s.empty() && (at = FindText(c, s, 0)) >= 0;) c.erase(static_cast<size_t>(at), s.size());
      s.clear();
      break;
    case kReplace: {
      const std::string replacement = in.ExpandText(in.Text(1));
      // The search goes on after the inserted text, so a replacement that contains the search text
      // can't loop: "aXa" with "a" replaced by "aa" gives "aaXaa".
      for (int32_t from = 0, at; !s.empty() && (at = FindText(c, s, from)) >= 0;) {
        c.replace(static_cast<size_t>(at), s.size(), replacement);
        from = static_cast<int32_t>(static_cast<size_t>(at) + replacement.size());
      }
      s.clear();
      break;
    }
    case kPartBefore:
    case kPartAfter: {
      s = WithoutCarriageReturns(std::move(s));
      // With "key=value" and "=", before keeps "key" and after keeps "value"; no match turns the
      // whole result into "<<NotFound>>".
      const int32_t at = FindText(c, s, 0);
      if (at < 0) {
        c = kNotFound;
      } else if (op == kPartBefore) {
        c.erase(static_cast<size_t>(at));
      } else {
        c.erase(0, static_cast<size_t>(at) + s.size());
      }
      s.clear();
      break;
    }
    case kBase64:
      if (!ReadBase64(s, s)) return CommandResult::YieldTrue;
      break;
    default:  // the modifier's plain assignment
      break;
  }

  // Only the operator's part is expanded again; the destination's kept text c is not.
  s = in.ExpandText(std::move(s));
  std::string result = c + s;
  if (IsIntegerVariableId(destination)) {
    in.StoreOperand(destination, LeadingDecimalNumber(result));
  } else {
    in.StoreStringOperand(destination, std::move(result));
  }
  return CommandResult::YieldTrue;
}
