// The fatal-error exit. It runs while the library may be in any state, the heaps included, so it formats on the
// stack, writes its text through the log's allocation-free path and ends the process without returning.
#include "library/core/fatal_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "library/core/api_lock.h"
#include "library/core/char_code.h"
#include "library/core/format_print.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"

namespace {

constexpr int kFatalExitCode = -1;  // 255 as the shell sees it

std::atomic<FatalExitEndFunction> g_endBody{nullptr};
std::atomic<int> g_exiting{0};

void WriteAll(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(2, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

// The text and a line feed on standard error, converted on the stack. Skipped when the log echoes to standard
// error anyway, so that the message appears once.
void ReportOnStandardError(const char16_t* text) {
  if (LogGetStderrEcho()) return;
  size_t units = 0;
  while (text[units] != 0) ++units;
  char bytes[1024 * 3 + 8];
  size_t pos = 0;
  while (pos < units) {
    size_t take = units - pos < 1024 ? units - pos : 1024;
    if (pos + take < units && text[pos + take - 1] >= 0xD800 && text[pos + take - 1] <= 0xDBFF) take--;
    int written = TranscodeString(text + pos, int(take), TEXT_ENCODING_UTF16LE, bytes, int(sizeof bytes),
                                  TEXT_ENCODING_UTF8);
    if (written > 1) WriteAll(bytes, size_t(written - 1));
    pos += take;
  }
  WriteAll("\n", 1);
}

// Writes the text to the log in slices short enough for the log's stack buffer, so that even a long message
// never makes the log allocate. The slices continue one another on one line.
void LogWithoutAllocating(const char16_t* text) {
  constexpr size_t kSliceUnits = 400;
  char16_t slice[kSliceUnits + 1];
  size_t pos = 0;
  while (text[pos] != 0) {
    size_t n = 0;
    while (n < kSliceUnits && text[pos + n] != 0) ++n;
    if (text[pos + n] != 0 && n > 1 && text[pos + n - 1] >= 0xD800 && text[pos + n - 1] <= 0xDBFF) --n;
    for (size_t i = 0; i < n; ++i) slice[i] = text[pos + i];
    slice[n] = 0;
    LogWriteTextWide(slice);
    pos += n;
  }
  LogWriteTextWide(u"\n");
}

[[noreturn]] void EndProcess() {
  fflush(stdout);
  _exit(kFatalExitCode);
}

}  // namespace

void SetFatalExitEndFunction(FatalExitEndFunction endBody) { g_endBody = endBody; }

int FatalErrorExit(const char16_t* text) {
  if (text == nullptr) text = u"";
  // A second fatal error while the first one runs the library end (a module failing on its way down) ends the
  // process at once instead of running the end again.
  if (g_exiting.exchange(1) != 0) {
    ReportOnStandardError(text);
    EndProcess();
  }
  LogWithoutAllocating(text);
  ReportOnStandardError(text);
  // The end body runs under no lock, as the normal end would with the API lock held by nobody else.
  if (FatalExitEndFunction endBody = g_endBody.load()) endBody();
  WinAPI_EnsureLoaded();
  CloseGlobalAPILock();
  EndProcess();
}

int FatalErrorExitUTF16LE(const char16_t* text) {
  // The wide format is UTF-16LE, so the text is already in it.
  FatalErrorExit(text);
}

int FormatFatalError(const char16_t* format, ...) {
  char16_t message[1024];
  va_list args;
  va_start(args, format);
  int n = CodeFormatPrint(TEXT_ENCODING_UTF16LE, 1, GetNarrowTextEncoding(), TEXT_ENCODING_UTF16LE, message, 1024,
                          format, args);
  va_end(args);
  if (n < 0) message[0] = 0;
  FatalErrorExitUTF16LE(message);
}

void FatalErrorExitHeapDamaged(const char16_t* text) {
  g_exiting = 1;
  ReportOnStandardError(text != nullptr ? text : u"");
  EndProcess();
}
