/*
 * Reads and writes Game.ini. Reading drops every space and looks up each "key=" anywhere in the
 * text. Each value is taken as a few leading digits, or as the rest of its line for the proxy
 * texts, and a missing key keeps its default. ReadGameIni hands five values back through its
 * arguments and puts the rest into the globals defined here. WriteGameIni formats all values from
 * those globals plus its two arguments and writes them with CR LF line ends. If it fails, it shows
 * a message box.
 */
#include "runtime/game/game_ini.h"

#include "library/core/handle.h"
#include "library/file/file_handle.h"
#include "platform/include/win_message_box.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"

#include <cstdio>
#include <vector>

// These start values match GameIniSettings' defaults, so a write before any read stores the same
// values a read of an empty file would give.
int SoftModeFlag = 0;
int WindowModeFlag = 1;
std::string ProxyHost;
std::string ProxyPort;
int ScreenShotKeyEnabled = 1;
int ResetKeyEnabled = 1;
int DisplayNumber = 0;
int UseDirect3D9 = 0;
int ClipboardUse = 1;
int MessageTextToClipboard = 0;
int SelectedTextToClipboardF2 = 0;
bool GameIniWasRead = false;

namespace {

// Thirteen keys are filled from the globals and the arguments. The keys are the ones
// ParseGameIniText looks up, so the reader takes back what this writes.
const char kGameIniFormat[] =
    "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
    "FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\n"
    "Old_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n";

// Sign and digits from the start; anything else ends the number (none gives 0).
int DecimalValue(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  // Digits stop being added once the value reaches 100,000,000, so at most nine count. For
  // example, "12ab" gives 12, "-7" gives -7 and "x" gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i) value = value * 10 + (text[i] - '0');
  return static_cast<int>(negative ? -value : value);
}

// The position after "key=", or npos.
size_t ValueStart(const std::string& content, const char* key) {
  // The first match anywhere in the text counts, not only one at the start of a line.
  size_t at = content.find(std::string(key) + "=");
  return at == std::string::npos ? at : at + std::string(key).size() + 1;
}

void ReadDigits(const std::string& content, const char* key, size_t count, int& value) {
  size_t v = ValueStart(content, key);
  // `count` limits the characters read. "SoftModeFlag=12" gives 1, because one character is read.
  // Start reads to the end, but DecimalValue stops at the line end anyway.
  if (v != std::string::npos) value = DecimalValue(content.substr(v, count));
}

// The rest of the value's line, without the CR of a CR LF line end (an LF-only line keeps its last character).
void ReadText(const std::string& content, const char* key, std::string& value) {
  size_t v = ValueStart(content, key);
  if (v == std::string::npos) return;
  size_t end = content.find('\n', v);
  if (end == std::string::npos) end = content.size();
  if (end > v && content[end - 1] == '\r') --end;
  value = content.substr(v, end - v);
}

}  // namespace

GameIniSettings ParseGameIniText(const std::string& text) {
  std::string content;
  // Removing spaces lets "SEandBGM=3  # ..." become "SEandBGM=3#...". One character is read there,
  // so the value is 3.
  for (char c : text) {
    if (c == '\0') break;
    if (c != ' ') content += c;
  }
  GameIniSettings s;
  // A key that is absent leaves the field at its GameIniSettings default.
  ReadDigits(content, "Start", std::string::npos, s.start);
  ReadDigits(content, "SoftModeFlag", 1, s.softModeFlag);
  ReadDigits(content, "WindowModeFlag", 2, s.windowModeFlag);
  ReadDigits(content, "SEandBGM", 1, s.soundKinds);
  ReadDigits(content, "FrameSkip", 1, s.frameSkip);
  ReadText(content, "Proxy", s.proxyHost);
  ReadText(content, "ProxyPort", s.proxyPort);
  ReadDigits(content, "ScreenShotFlag", 1, s.screenShotKeyEnabled);
  ReadDigits(content, "F12_Reset", 1, s.resetKeyEnabled);
  ReadDigits(content, "Display_Number", 1, s.displayNumber);
  ReadDigits(content, "Old_DirectX_Use", 1, s.useDirect3D9);
  ReadDigits(content, "ClipBoard_Use", 1, s.clipboardUse);
  ReadDigits(content, "MainText_to_ClipBoard", 1, s.messageTextToClipboard);
  ReadDigits(content, "SelectedText_to_ClipBoard_F2", 1, s.selectedTextToClipboardF2);
  return s;
}

std::string FormatGameIniText(int start, int frameSkip) {
  // A looked-up format goes through the library's print engine, as every looked-up text does.
  return FormatText(LocalizeText(kGameIniFormat), start, SoftModeFlag, WindowModeFlag, SoundKindsSetting, frameSkip,
                    ProxyHost.c_str(), ProxyPort.c_str(), ScreenShotKeyEnabled, ResetKeyEnabled, DisplayNumber,
                    UseDirect3D9, ClipboardUse, MessageTextToClipboard, SelectedTextToClipboardF2);
}

void ReadGameIni(int* start, int* softMode, int* windowMode, int* soundKinds, int* frameSkip) {
  std::string path = ExeFolder + "Game.ini";
  std::string text;
  // A positive handle means the file opened. A missing file leaves `text` empty, and parsing an
  // empty text gives every default.
  int handle = OpenFileHandle(path.c_str(), 0);
  if (handle > 0) {
    int64_t size = GetFileSizeByName(path.c_str());
    if (size > 0) {
      // A 6,000-byte file is read only up to 4,999 bytes; keys past that point take their
      // defaults.
      size_t wanted = size > static_cast<int64_t>(kGameIniReadLimit) ? kGameIniReadLimit : static_cast<size_t>(size);
      text.resize(wanted);
      int64_t got = ReadFileHandle(text.data(), static_cast<int64_t>(wanted), handle);
      // The text is trimmed to the bytes actually read; a failed read leaves it empty.
      text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    HandleDelete(handle);
  }
  GameIniSettings s = ParseGameIniText(text);
  *start = s.start;
  *softMode = s.softModeFlag;
  *windowMode = s.windowModeFlag;
  *soundKinds = s.soundKinds;
  *frameSkip = s.frameSkip;
  ProxyHost = s.proxyHost;
  ProxyPort = s.proxyPort;
  ScreenShotKeyEnabled = s.screenShotKeyEnabled;
  ResetKeyEnabled = s.resetKeyEnabled;
  DisplayNumber = s.displayNumber;
  UseDirect3D9 = s.useDirect3D9;
  ClipboardUse = s.clipboardUse;
  MessageTextToClipboard = s.messageTextToClipboard;
  SelectedTextToClipboardF2 = s.selectedTextToClipboardF2;
  // This is set even when every value came from defaults; only the fact that a read happened
  // counts.
  GameIniWasRead = true;
}

bool WriteGameIni(int start, int frameSkip) {
  std::string text = FormatGameIniText(start, frameSkip);
  std::string crlf;
  // Each LF gets a CR before it: "Start=1\n" becomes "Start=1\r\n".
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string path = ExeFolder + "Game.ini";
  // Binary mode writes the CR LF pairs as they are and replaces any earlier contents.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    bool written = std::fwrite(crlf.data(), 1, crlf.size(), file) == crlf.size();
    // Success needs both the whole text written and a clean close; anything else falls through to
    // the message.
    if (std::fclose(file) == 0 && written) return true;
  }
  std::u16string message = Utf8ToWide(LocalizeText("Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"));
  std::u16string caption = Utf8ToWide(LocalizeText("書き込みエラー"));
  win::MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_OK);
  return false;
}
