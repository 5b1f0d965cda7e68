// The clipboard of the window side.
#pragma once

#include <cstddef>

// Clipboard text in the wide format, on the main thread (the main window owns the clipboard while it is open).
// Without a destination: the text's size in bytes + 1, for sizing the destination. With one: copies the text
// and its terminator, cut to destinationBytes (the clipboard may have changed since the size was asked), and
// gives 0. -1 when the clipboard cannot be opened or holds no Unicode text.
int GetClipboardTextWide(char16_t* destination, size_t destinationBytes);
// Puts the text on the clipboard as Unicode text. Returns 0 (also when the clipboard cannot be opened).
int SetClipboardTextWide(const char16_t* text);
