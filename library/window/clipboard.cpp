/*
 * Reads and writes Unicode text on the clipboard through user32 and kernel32 functions resolved at
 * run time. If any of them is missing, reading gives -1 and writing gives 0. Both open the
 * clipboard for the main window and close it on every path once it was opened.
 */
#include "library/window/clipboard.h"

#include "library/core/winapi_table.h"
#include "library/window/window.h"
#include "platform/include/win_clipboard.h"

#include <cstring>

int GetClipboardTextWide(char16_t* destination, size_t destinationBytes) {
  WinAPI_EnsureLoaded();
  auto openClipboard = WINAPI_FN(user32, OpenClipboard);
  auto closeClipboard = WINAPI_FN(user32, CloseClipboard);
  auto isAvailable = WINAPI_FN(user32, IsClipboardFormatAvailable);
  auto getData = WINAPI_FN(user32, GetClipboardData);
  auto globalSize = WINAPI_FN(kernel32, GlobalSize);
  auto globalLock = WINAPI_FN(kernel32, GlobalLock);
  auto globalUnlock = WINAPI_FN(kernel32, GlobalUnlock);
  if (!openClipboard || !closeClipboard || !isAvailable || !getData || !globalSize || !globalLock ||
      !globalUnlock) {
    return -1;
  }
  if (!openClipboard(GetMainWindowHwnd())) return -1;
  HANDLE data = isAvailable(CF_UNICODETEXT) ? getData(CF_UNICODETEXT) : nullptr;
  if (!data) {
    closeClipboard();
    return -1;
  }
  const size_t dataBytes = globalSize(data);
  if (!destination) {
    closeClipboard();
    // Size query: a text of 3 characters plus its terminator is 8 bytes, so the call returns 9.
    return static_cast<int>(dataBytes + 1);
  }
  // With fewer than 2 bytes of room nothing is written, and the result is still 0.
  if (destinationBytes >= sizeof(char16_t)) {
    const auto* text = static_cast<const char16_t*>(globalLock(data));
    // One slot is kept for the terminator, so 10 bytes give 5 slots and at most 4 characters. A
    // 6-byte text lowers the limit to 3, and copying also stops at the first zero.
    size_t limit = destinationBytes / sizeof(char16_t) - 1;
    if (text && dataBytes / sizeof(char16_t) < limit) limit = dataBytes / sizeof(char16_t);
    size_t length = 0;
    if (text) {
      while (length < limit && text[length]) ++length;
      std::memcpy(destination, text, length * sizeof(char16_t));
    }
    // The terminator is written even when the lock failed and nothing was copied.
    destination[length] = 0;
    if (text) globalUnlock(data);
  }
  closeClipboard();
  return 0;
}

int SetClipboardTextWide(const char16_t* text) {
  WinAPI_EnsureLoaded();
  auto globalAlloc = WINAPI_FN(kernel32, GlobalAlloc);
  auto globalLock = WINAPI_FN(kernel32, GlobalLock);
  auto globalUnlock = WINAPI_FN(kernel32, GlobalUnlock);
  auto globalFree = WINAPI_FN(kernel32, GlobalFree);
  auto openClipboard = WINAPI_FN(user32, OpenClipboard);
  auto closeClipboard = WINAPI_FN(user32, CloseClipboard);
  auto emptyClipboard = WINAPI_FN(user32, EmptyClipboard);
  auto setData = WINAPI_FN(user32, SetClipboardData);
  if (!text || !globalAlloc || !globalLock || !globalUnlock || !globalFree || !openClipboard || !closeClipboard ||
      !emptyClipboard || !setData) {
    return 0;
  }
  size_t length = 0;
  while (text[length]) ++length;
  // The size includes the terminator, so "ab" takes 6 bytes.
  const size_t bytes = length * sizeof(char16_t) + sizeof(char16_t);
  HGLOBAL block = globalAlloc(GMEM_FIXED, bytes);
  if (!block) return 0;
  void* memory = globalLock(block);
  if (!memory) {
    globalFree(block);
    return 0;
  }
  std::memcpy(memory, text, bytes);
  globalUnlock(block);
  if (!openClipboard(GetMainWindowHwnd())) {
    globalFree(block);
    return 0;
  }
  emptyClipboard();
  // The clipboard owns the block once it took it; a refused block is still ours to free.
  if (!setData(CF_UNICODETEXT, block)) globalFree(block);
  closeClipboard();
  return 0;
}
