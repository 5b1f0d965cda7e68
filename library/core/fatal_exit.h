// The library's fatal-error exit: log the reason, run the library end, end the process with exit code -1
// (255 as the shell sees it). It never returns and never allocates from the library's heaps, which may be the
// very thing that is damaged.
#pragma once

// Declared int as the library's other entry points, but never returns.
[[noreturn]] int FatalErrorExit(const char16_t* text);
// Same for a UTF-16LE text (converted when the wide format is not UTF-16LE).
[[noreturn]] int FatalErrorExitUTF16LE(const char16_t* text);
// Formats a UTF-16LE message (print engine, 1,024 units) and exits with it.
[[noreturn]] int FormatFatalError(const char16_t* format, ...);

// Stop for a damaged heap: the message (and block line) have been logged already; the library end is not run,
// because it would free memory through the damaged heap. The text still reaches standard error.
[[noreturn]] void FatalErrorExitHeapDamaged(const char16_t* text);

// The library end body (LibraryEndBody) that the exit runs; set by library start-up. Null: none.
using FatalExitEndFunction = int (*)();
void SetFatalExitEndFunction(FatalExitEndFunction endBody);
