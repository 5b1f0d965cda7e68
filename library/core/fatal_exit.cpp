// Temporary body; replaced by the full exit.
#include "library/core/fatal_exit.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "library/core/log.h"

static FatalExitEndFunction g_endBody = nullptr;
void SetFatalExitEndFunction(FatalExitEndFunction endBody) { g_endBody = endBody; }

static void PutUtf16(const char16_t* t) {
  for (; t && *t; ++t) { char c = *t < 0x80 ? char(*t) : '?'; (void)!write(2, &c, 1); }
  (void)!write(2, "\n", 1);
}
int FatalErrorExit(const char16_t* text) {
  LogWriteTextWide(text);
  LogWriteTextWide(u"\n");
  PutUtf16(text);
  if (g_endBody) g_endBody();
  _exit(255);
}
int FatalErrorExitUTF16LE(const char16_t* text) { FatalErrorExit(text); }
int FormatFatalError(const char16_t* format, ...) { FatalErrorExit(format); }
void FatalErrorExitHeapDamaged(const char16_t* text) { PutUtf16(text); _exit(255); }
