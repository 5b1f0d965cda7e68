// The library log writer: "Log.txt" in UTF-8 with a signature, time-stamped and indented lines, CR LF line ends,
// and a copy of every piece of text on the debugger output (standard error here, when switched on).
#include "library/core/log.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/format_print.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"

namespace {

constexpr size_t kFolderUnits = 3072 / sizeof(char16_t);
constexpr size_t kPathBytes = 4096;
constexpr size_t kStackUnits = 1024;
constexpr size_t kConvertStackUnits = 512;
const char16_t kFileName[] = u"Log.txt";

struct LogState {
  int setUp = 0;
  int outputDisabled = 0;
  int startTime = 0;
  int indent = 0;
  int lineContinues = 0;
  char16_t folder[kFolderUnits] = {};
  int folderKnown = 0;
  int utf8 = 0;
  // Set once "Log.txt" has been created in this process: any later set-up appends instead of wiping the log.
  int createdInProcess = 0;
  int stderrEcho = -1;  // -1: not read from the environment yet
  LogClockFunction clock = nullptr;
  char pathUtf8[kPathBytes] = {};
};

LogState& State() {
  static LogState state;
  return state;
}

// The guard lives for the whole process: deleting and re-creating it while another thread may log would race.
LOCK_RECORD* Guard() {
  static LOCK_RECORD* guard = [] {
    static LOCK_RECORD lock;
    SectionLockInitialize(&lock);
    return &lock;
  }();
  return guard;
}

int Now() {
  LogState& s = State();
  if (s.clock != nullptr) return s.clock();
  return GetMilliSecondTick();
}

size_t Length16(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// UTF-16 to UTF-8 through a stack buffer, one slice at a time, so that writing never allocates (the fatal exit
// and the heap's error reports write while the heap may be damaged). Slices end on whole characters.
template <typename Sink>
void ForEachUtf8Slice(const char16_t* text, size_t units, Sink sink) {
  constexpr size_t kSliceUnits = 512;
  char bytes[kSliceUnits * 3 + 8];
  size_t pos = 0;
  while (pos < units) {
    size_t take = units - pos < kSliceUnits ? units - pos : kSliceUnits;
    // Never split a surrogate pair between two slices.
    if (pos + take < units && take > 1 && text[pos + take - 1] >= 0xD800 && text[pos + take - 1] <= 0xDBFF) take--;
    int written = TranscodeString(text + pos, int(take), TEXT_ENCODING_UTF16LE, bytes, int(sizeof bytes),
                                  TEXT_ENCODING_UTF8);
    if (written > 1) sink(bytes, size_t(written - 1));
    pos += take;
  }
}

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

// The debugger output of this platform: standard error without the CR of CR LF.
void DebugOutput(const char16_t* text) {
  if (!LogGetStderrEcho()) return;
  ForEachUtf8Slice(text, Length16(text), [](const char* bytes, size_t count) {
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
      if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n') {
        WriteAll(2, bytes + start, i - start);
        start = i + 1;
      }
    }
    WriteAll(2, bytes + start, count - start);
  });
}

bool Utf16ToUtf8Path(const char16_t* path, char* out, size_t outBytes) {
  int n = TranscodeString(path, -1, TEXT_ENCODING_UTF16LE, out, int(outBytes), TEXT_ENCODING_UTF8);
  return n > 1;
}

// Reads the current folder once; the log stays in that folder for the life of the process.
void FixFolder() {
  LogState& s = State();
  if (s.folderKnown) return;
  if (GetCurrentDirCharCode(s.folder, sizeof s.folder) == nullptr) s.folder[0] = 0;
  s.folderKnown = 1;
}

// Folder, a separator unless the folder ends with one, then "Log.txt".
void BuildPath(char16_t* path, size_t units) {
  LogState& s = State();
  size_t n = 0;
  for (const char16_t* p = s.folder; *p != 0 && n + 1 < units; ++p) path[n++] = *p;
  if (n > 0 && path[n - 1] != u'\\' && path[n - 1] != u'/' && n + 1 < units) path[n++] = u'/';
  for (const char16_t* p = kFileName; *p != 0 && n + 1 < units; ++p) path[n++] = *p;
  path[n] = 0;
  if (!Utf16ToUtf8Path(path, s.pathUtf8, sizeof s.pathUtf8)) s.pathUtf8[0] = 0;
}

bool FileExists(const char16_t* path) {
  WinAPI_EnsureLoaded();
  auto closeHandle = WINAPI_FN(kernel32, CloseHandle);
  if (closeHandle == nullptr) return false;
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  closeHandle(file);
  return true;
}

// Converts a text of another format to the wide format and hands it to LogWriteLine.
int WriteConverted(int kind, int errorCode, const void* text, int format) {
  int wide = GetWideTextEncoding();
  if (format == wide) return LogWriteLine(kind, errorCode, static_cast<const char16_t*>(text));
  int unitBytes = FormatCodeUnitBytes(format);
  size_t length = 0;  // in code units of the source; a bound on the characters
  if (unitBytes == 2) {
    length = Length16(static_cast<const char16_t*>(text));
  } else if (unitBytes == 4) {
    while (static_cast<const uint32_t*>(text)[length] != 0) ++length;
  } else {
    length = strlen(static_cast<const char*>(text));
  }
  char16_t stackBuffer[kConvertStackUnits];
  char16_t* buffer = stackBuffer;
  size_t bytes = sizeof stackBuffer;
  if (length + 16 > kConvertStackUnits) {
    bytes = 2 * length + 32;
    buffer = static_cast<char16_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    if (buffer == nullptr) return -1;
  }
  int n = TranscodeString(text, -1, format, buffer, int(bytes), wide);
  if (n <= 0) buffer[0] = 0;
  int result = LogWriteLine(kind, errorCode, buffer);
  if (buffer != stackBuffer) TrackedFree(buffer);
  return result;
}

// Formats into units - 1 code units, so that the line feed and the terminator always fit after the result.
template <typename Unit>
size_t FormatWithLineFeed(Unit* buffer, size_t units, int format, int wideFlag, int narrow, const void* fmt,
                          va_list args) {
  int n = CodeFormatPrint(format, wideFlag, narrow, GetWideTextEncoding(), buffer, units - 1, fmt, args);
  if (n < 0) n = 0;
  buffer[n] = Unit('\n');
  buffer[n + 1] = 0;
  return size_t(n) + 1;
}

}  // namespace

// ---- Set-up and state -----------------------------------------------------------------------------------

int LogFileSetup() {
  LogState& s = State();
  if (s.setUp || s.outputDisabled) return 0;
  FixFolder();
  char16_t path[kPathBytes];
  BuildPath(path, kPathBytes);
  Guard();
  if (!s.createdInProcess || !FileExists(path)) {
    // A file that cannot be created is not reported: the log cannot report its own failure, and the text
    // still reaches the debugger output.
    LogFileCreateWin(path);
    s.createdInProcess = 1;
    s.startTime = Now();
  }
  s.utf8 = 1;
  s.indent = 0;
  s.lineContinues = 0;
  s.setUp = 1;
  return 0;
}

int LogIndentIncrease() {
  State().indent++;
  return 0;
}

int LogIndentDecrease() {
  LogState& s = State();
  if (s.indent > 0) s.indent--;
  return 0;
}

int SetLogOutputEnabled(int flag) {
  State().outputDisabled = flag == 0;
  return 0;
}

int LogFileEnd() {
  State().setUp = 0;
  return 0;
}

void LogSetStderrEcho(int on) { State().stderrEcho = on != 0; }

int LogGetStderrEcho() {
  LogState& s = State();
  if (s.stderrEcho < 0) {
    const char* env = getenv("ZARV_LOG_STDERR");
    s.stderrEcho = env != nullptr && strcmp(env, "1") == 0;
  }
  return s.stderrEcho;
}

void LogSetClock(LogClockFunction clock) { State().clock = clock; }

void LogSetFolder(const char16_t* folder) {
  LogState& s = State();
  if (folder == nullptr || folder[0] == 0) {
    s.folderKnown = 0;
    s.folder[0] = 0;
    return;
  }
  size_t n = 0;
  for (; folder[n] != 0 && n + 1 < kFolderUnits; ++n) s.folder[n] = folder[n];
  s.folder[n] = 0;
  s.folderKnown = 1;
}

void LogResetForTest() {
  LogState& s = State();
  LogClockFunction clock = s.clock;
  int echo = s.stderrEcho;
  s = LogState();
  s.clock = clock;
  s.stderrEcho = echo;
}

const char* LogGetFilePathUtf8() { return State().pathUtf8; }

// ---- File back end --------------------------------------------------------------------------------------

int LogFileCreateWin(const char16_t* path) {
  WinAPI_EnsureLoaded();
  auto writeFile = WINAPI_FN(kernel32, WriteFile);
  auto closeHandle = WINAPI_FN(kernel32, CloseHandle);
  if (writeFile == nullptr || closeHandle == nullptr) return -1;
  WinAPI_DeleteFileW(path);
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return -1;
  static const char kSignature[] = "\xEF\xBB\xBF";
  DWORD written = 0;
  writeFile(file, kSignature, 3, &written, nullptr);
  closeHandle(file);
  return 0;
}

int LogFileAppendWin(const char16_t* path, const char16_t* text) {
  WinAPI_EnsureLoaded();
  auto setFilePointer = WINAPI_FN(kernel32, SetFilePointer);
  auto writeFile = WINAPI_FN(kernel32, WriteFile);
  auto closeHandle = WINAPI_FN(kernel32, CloseHandle);
  if (setFilePointer == nullptr || writeFile == nullptr || closeHandle == nullptr) return -1;
  // Opened and closed for every piece of text, so that the log survives a crash up to its last line.
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == nullptr) file = INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE) {
    setFilePointer(file, 0, nullptr, FILE_END);
    ForEachUtf8Slice(text, Length16(text), [&](const char* bytes, size_t count) {
      DWORD written = 0;
      writeFile(file, bytes, DWORD(count), &written, nullptr);
    });
  }
  // The debugger output: this platform's echo on standard error when it is on, else the system's own (which
  // writes there too when asked to), never both.
  if (LogGetStderrEcho()) {
    DebugOutput(text);
  } else {
    WinAPI_OutputDebugStringW(text);
  }
  if (file != INVALID_HANDLE_VALUE) closeHandle(file);
  return 0;
}

// ---- The core writer ------------------------------------------------------------------------------------

int LogWriteLine(int, int errorCode, const char16_t* text) {
  if (text == nullptr) text = u"";
  int failure = errorCode != 0 ? -1 : 0;
  if (errorCode != 0) StoreLastErrorMessage(errorCode, text);
  LogState& s = State();
  if (s.outputDisabled) return failure;
  if (!s.setUp && LogFileSetup() != 0) return -1;

  // The work buffer is allocated before the guard is entered: the tracked allocator logs under its own lock, so
  // taking its lock while holding the guard could deadlock against a thread that dumps memory.
  size_t length = Length16(text);
  size_t needed = size_t(s.indent) + 2 * length + 16;
  char16_t stackBuffer[kStackUnits];
  char16_t* buffer = stackBuffer;
  size_t capacity = kStackUnits;
  if (needed > kStackUnits - 1) {
    buffer = static_cast<char16_t*>(TrackedAlloc(needed * sizeof(char16_t), nullptr, 0));
    if (buffer == nullptr) return -1;
    capacity = needed;
  }
  SectionLockEnter(Guard(), __FILE__, __LINE__);
  size_t n = 0;
  if (!s.lineContinues) {
    char stamp[16];
    int value = Now() - s.startTime;
    int len = CodeSNPrintf(TEXT_ENCODING_UTF8, 0, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, stamp, sizeof stamp,
                           "%d:", value);
    for (int i = 0; i < len; ++i) buffer[n++] = char16_t(stamp[i]);
    // Another thread may have indented further since the buffer was sized.
    size_t tabs = size_t(s.indent);
    size_t room = capacity - 2 * length - 16;
    for (size_t i = 0; i < tabs && i < room; ++i) buffer[n++] = u'\t';
  }
  // Bare LFs become CR LF; once an LF is found that already has its CR, the rest is copied as it is.
  size_t i = 0;
  for (; i < length; ++i) {
    char16_t c = text[i];
    if (c == u'\n') {
      if (i > 0 && text[i - 1] == u'\r') break;
      buffer[n++] = u'\r';
    }
    buffer[n++] = c;
  }
  for (; i < length; ++i) buffer[n++] = text[i];
  buffer[n] = 0;
  s.lineContinues = n == 0 || buffer[n - 1] != u'\n';

  char16_t path[kPathBytes];
  BuildPath(path, kPathBytes);
  LogFileAppendWin(path, buffer);
  if (buffer != stackBuffer) TrackedFree(buffer);
  SectionLockLeave(Guard());
  return failure;
}

// ---- Writers --------------------------------------------------------------------------------------------

int LogWriteText(const char* text) { return WriteConverted(0, 0, text, GetNarrowTextEncoding()); }
int LogWriteTextShiftJIS(const char* text) { return WriteConverted(1, 0, text, TEXT_ENCODING_SHIFT_JIS); }
int LogWriteTextShiftJISFromUTF16(const char16_t* text) {
  char buffer[512];
  if (TranscodeString(text, -1, TEXT_ENCODING_UTF16LE, buffer, sizeof buffer, TEXT_ENCODING_SHIFT_JIS) <= 0) return 0;
  return LogWriteTextShiftJIS(buffer);
}

int LogWriteTextUTF16LE(const char16_t* text) { return WriteConverted(1, 0, text, TEXT_ENCODING_UTF16LE); }
int LogWriteTextWide(const char16_t* text) { return LogWriteLine(1, 0, text); }

int LogWriteTextWithErrorCodeUTF16LE(int errorCode, const char16_t* text) {
  WriteConverted(1, errorCode, text, TEXT_ENCODING_UTF16LE);
  return -1;
}

int LogWriteTextReturnError(const char* text) {
  LogWriteText(text);
  return -1;
}

int LogWriteFormatShiftJIS(const char* format, ...) {
  if (State().outputDisabled) return 0;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Narrow arguments of a Shift_JIS format are Shift_JIS as well.
  FormatWithLineFeed(buffer, sizeof buffer, TEXT_ENCODING_SHIFT_JIS, 0, TEXT_ENCODING_SHIFT_JIS, format, args);
  va_end(args);
  return LogWriteTextShiftJIS(buffer);
}

int LogWriteFormatUTF16LE(const char16_t* format, ...) {
  if (State().outputDisabled) return 0;
  char16_t buffer[1024];
  va_list args;
  va_start(args, format);
  FormatWithLineFeed(buffer, 1024, TEXT_ENCODING_UTF16LE, 1, GetNarrowTextEncoding(), format, args);
  va_end(args);
  return LogWriteTextUTF16LE(buffer);
}

int LogWriteFormatWide(const char16_t* format, ...) {
  if (State().outputDisabled) return 0;
  char16_t buffer[2048];
  va_list args;
  va_start(args, format);
  FormatWithLineFeed(buffer, 2048, GetWideTextEncoding(), 1, GetNarrowTextEncoding(), format, args);
  va_end(args);
  return LogWriteLine(1, 0, buffer);
}

int LogWriteFormatWithErrorCodeUTF16LE(int errorCode, const char16_t* format, ...) {
  char16_t buffer[1024];
  va_list args;
  va_start(args, format);
  FormatWithLineFeed(buffer, 1024, TEXT_ENCODING_UTF16LE, 1, GetNarrowTextEncoding(), format, args);
  va_end(args);
  return LogWriteTextWithErrorCodeUTF16LE(errorCode, buffer);
}
