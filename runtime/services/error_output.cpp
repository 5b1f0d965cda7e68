#include "runtime/services/error_output.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/text_helpers.h"

#include <cstdio>

RunningCommandLocation RunningCommand;
ErrorOutputHooks ErrorOutput;

namespace {

// Polls with the decide key or the left button held before the wait ends: the eleventh ends it (about 0.2 s).
constexpr int kHeldPollsToLeave = 10;
constexpr int kWaitPollMilliSeconds = 16;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Two pumps, as the library's own waits do; false when the second reports the end.
bool PumpTwice() {
  if (ErrorOutput.pumpMessages == nullptr) return true;
  ErrorOutput.pumpMessages();
  return ErrorOutput.pumpMessages();
}

void CloseExit() {
  if (ErrorOutput.closeExit != nullptr) ErrorOutput.closeExit();
}

// True when the player confirmed; false when the window closed during the wait.
bool WaitForPlayer() {
  if (ErrorOutput.pollInput == nullptr) return true;
  int heldPolls = 0;
  for (;;) {
    const ErrorWaitInput input = ErrorOutput.pollInput();
    if (input.functionKey) {
      if (ErrorOutput.handleFunctionKeys != nullptr) ErrorOutput.handleFunctionKeys();
      return true;
    }
    if (input.pressed) return true;
    if (input.held) {
      if (++heldPolls > kHeldPollsToLeave) return true;
    } else {
      heldPolls = 0;
    }
    if (ErrorOutput.waitMilliSeconds != nullptr) ErrorOutput.waitMilliSeconds(kWaitPollMilliSeconds);
    if (!PumpTwice()) return false;
  }
}

// The log is a text-mode file of the game's home system: every line ends in CR LF, also inside an entry.
void WriteEntry(FILE* file, const char* text) {
  const std::string entry = ReplaceAll(text, "\n", "\r\n") + "\r\n";
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fclose(file);
}

}  // namespace

bool AppendErrorLog(const char* text) {
  if (FILE* file = std::fopen(kErrorLogFileName, "ab")) {
    WriteEntry(file, text);
    return true;
  }
  // Create it only when it is missing: "x" never truncates, so an existing log survives whatever kept it shut.
  if (FILE* file = std::fopen(kErrorLogFileName, "wbx")) WriteEntry(file, text);
  return false;
}

TextHalves CutTextInHalves(const std::string& text) {
  size_t cut = text.size() / 2;
  while (cut > 0 && IsContinuationByte(static_cast<unsigned char>(text[cut]))) --cut;
  return {text.substr(0, cut), text.substr(cut)};
}

std::string RunningCommandLocationText(const RunningCommandLocation& location) {
  std::string line = " -->[";
  if (location.mapEvent != -1) line += FormatText("MapEv%d/", location.mapEvent);
  if (location.commonEvent != -1) line += FormatText(LocalizeText("ｺﾓﾝ%d/"), location.commonEvent);
  line += FormatText(LocalizeText("%d行]"), location.line);
  return line;
}

bool ErrorMessageSuppressed() {
  return ErrorOutput.report == nullptr && ErrorOutput.suppressed != nullptr && ErrorOutput.suppressed();
}

void ShowErrorMessage(std::string text1, std::string text2, std::string text3) {
  if (ErrorOutput.report != nullptr) {
    ErrorOutput.report(text1, text2, text3);
    return;
  }
  if (ErrorOutput.suppressed != nullptr && ErrorOutput.suppressed()) return;

  if (ErrorOutput.gameFolder != nullptr) {
    const std::string folder = ErrorOutput.gameFolder();
    if (!folder.empty()) {
      const size_t at = text1.find(folder);
      if (at != std::string::npos) text1 = text1.substr(at + folder.size());
      if (text2.starts_with(folder)) text2.erase(0, folder.size());
      if (text3.starts_with(folder)) text3.erase(0, folder.size());
    }
  }

  AppendErrorLog(text1.c_str());
  AppendErrorLog(text2.c_str());
  AppendErrorLog(text3.c_str());
  AppendErrorLog(kErrorLogSeparator);

  if (ErrorOutput.windowCloseRequested != nullptr && ErrorOutput.windowCloseRequested()) {
    CloseExit();
    return;
  }
  if (ErrorOutput.drawBand != nullptr) ErrorOutput.drawBand(text1, text2, text3);

  if (ErrorOutput.appendDebugLog != nullptr) {
    ErrorOutput.appendDebugLog(text1);
    ErrorOutput.appendDebugLog(text2);
    ErrorOutput.appendDebugLog(text3);
  }
  if (ErrorOutput.storeLastError != nullptr) ErrorOutput.storeLastError(text1 + "\n" + text2 + "\n" + text3);
  if (ErrorOutput.appendDebugLog != nullptr) ErrorOutput.appendDebugLog(RunningCommandLocationText(RunningCommand));
  if (ErrorOutput.refreshDebugLogWindow != nullptr) ErrorOutput.refreshDebugLogWindow();

  if (!PumpTwice() || !WaitForPlayer()) {
    CloseExit();
    return;
  }
  if (ErrorOutput.restoreFontSize != nullptr) ErrorOutput.restoreFontSize();
}
