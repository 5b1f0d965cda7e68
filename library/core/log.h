// The library log: "Log.txt" in UTF-8 with a byte-order mark, one line per message, each stamped with the
// milliseconds since the log was created and indented with one tab per level so that nested start-up and
// shutdown steps read as a tree. Every piece of text is also sent to the debugger output, which here is
// standard error when that echo is switched on (ZARV_LOG_STDERR=1 or LogSetStderrEcho).
#pragma once

#include <cstdint>

// Writers. Each returns 0 after writing (or without writing while output is disabled), -1 when a buffer cannot be
// allocated or the file cannot be set up; the members taking an error code return -1 always.
// Text-only writers add no line feed: a text that does not end with one continues on the same line.
int LogWriteText(const char* text);                    // narrow character format
int LogWriteTextShiftJIS(const char* text);            // code page 932
// A Shift_JIS text of the log written in the source as UTF-16 for reading; at most 511 bytes once converted.
int LogWriteTextShiftJISFromUTF16(const char16_t* text);
int LogWriteTextUTF16LE(const char16_t* text);
int LogWriteTextWide(const char16_t* text);            // wide character format
int LogWriteTextWithErrorCodeUTF16LE(int errorCode, const char16_t* text);
int LogWriteTextReturnError(const char* text);         // LogWriteText, then -1

// Format writers: printf-style through the library's print engine; they always append a line feed.
int LogWriteFormatShiftJIS(const char* format, ...);
int LogWriteFormatUTF16LE(const char16_t* format, ...);
int LogWriteFormatWide(const char16_t* format, ...);
int LogWriteFormatWithErrorCodeUTF16LE(int errorCode, const char16_t* format, ...);

// The core writer. kind: 0 for LogWriteText, 1 for the others. errorCode != 0 stores code and text as the
// library's last error (even while output is disabled) and makes the result -1.
int LogWriteLine(int kind, int errorCode, const char16_t* text);

// Creates "Log.txt" (first time in the process) or reopens it for appending (any later set-up, so that a
// line logged after the library ended cannot wipe the log). 0, or -1 when the file cannot be created.
int LogFileSetup();
int LogIndentIncrease();
int LogIndentDecrease();   // never below 0
int SetLogOutputEnabled(int flag);
// Ends the log writer: deletes the guard and clears the set-up flag.
int LogFileEnd();

// File back end: delete and re-create the file with the signature; append one piece of text (wide format).
int LogFileCreateWin(const char16_t* path);
int LogFileAppendWin(const char16_t* path, const char16_t* text);

// Debugger output of this platform: standard error, when the echo is on. The start value comes from the
// environment variable ZARV_LOG_STDERR ("1" switches it on).
void LogSetStderrEcho(int on);
int LogGetStderrEcho();

// The millisecond clock of the time stamps (0 to 2^31-1). Null restores the library's millisecond tick.
using LogClockFunction = int (*)();
void LogSetClock(LogClockFunction clock);

// Folder of "Log.txt". Normally fixed at the first set-up from the current folder; setting it beforehand (or
// after LogResetForTest) puts the log elsewhere. Null or empty forgets it.
void LogSetFolder(const char16_t* folder);
// Forgets everything, as at process start (the next set-up creates the file afresh). For tests.
void LogResetForTest();
// Full path of the log file as UTF-8 (empty before the folder is known). For tests and messages.
const char* LogGetFilePathUtf8();
