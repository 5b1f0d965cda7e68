// Temporary body; replaced by the full log writer.
#include "library/core/log.h"

#include <cstdio>

static int Put16(const char16_t* t) {
  for (; t && *t; ++t) fputc(*t < 0x80 ? char(*t) : '?', stderr);
  return 0;
}
int LogWriteLine(int, int errorCode, const char16_t* text) { Put16(text); return errorCode ? -1 : 0; }
int LogWriteText(const char* text) { fputs(text, stderr); return 0; }
int LogWriteTextShiftJIS(const char* text) { fputs(text, stderr); return 0; }
int LogWriteTextUTF16LE(const char16_t* text) { return LogWriteLine(1, 0, text); }
int LogWriteTextWide(const char16_t* text) { return LogWriteLine(1, 0, text); }
int LogWriteTextWithErrorCodeUTF16LE(int code, const char16_t* text) { return LogWriteLine(1, code, text); }
int LogWriteTextReturnError(const char* text) { LogWriteText(text); return -1; }
int LogWriteFormatShiftJIS(const char* format, ...) { fputs(format, stderr); fputc('\n', stderr); return 0; }
int LogWriteFormatUTF16LE(const char16_t* format, ...) { Put16(format); Put16(u"\n"); return 0; }
int LogWriteFormatWide(const char16_t* format, ...) { Put16(format); Put16(u"\n"); return 0; }
int LogWriteFormatWithErrorCodeUTF16LE(int, const char16_t* format, ...) { Put16(format); Put16(u"\n"); return -1; }
int LogFileSetup() { return 0; }
int LogIndentIncrease() { return 0; }
int LogIndentDecrease() { return 0; }
int SetLogOutputEnabled(int) { return 0; }
int LogFileEnd() { return 0; }
int LogFileCreateWin(const char16_t*) { return 0; }
int LogFileAppendWin(const char16_t*, const char16_t* text) { return Put16(text); }
void LogSetStderrEcho(int) {}
int LogGetStderrEcho() { return 1; }
void LogSetClock(LogClockFunction) {}
void LogSetFolder(const char16_t*) {}
void LogResetForTest() {}
const char* LogGetFilePathUtf8() { return ""; }
