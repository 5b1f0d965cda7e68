// The clipboard: one block per format, one opener at a time, held in the process. Once the window side has
// started SDL's video, Unicode text also goes to the desktop's clipboard, and text another program put there is
// what the process reads.
#include "platform/include/win_clipboard.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct ClipboardState {
  std::mutex lock;
  bool open = false;
  std::thread::id opener;
  std::map<UINT, HGLOBAL> blocks;
  std::string desktopText;  // the desktop's text as the process last wrote or read it

  // The clipboard owns the blocks it was given; they go with it when the process ends.
  ~ClipboardState() {
    for (auto& entry : blocks) win::GlobalFree(entry.second);
  }
};

ClipboardState& Clipboard() {
  static ClipboardState state;
  return state;
}

bool OpenedByThisThread(const ClipboardState& c) { return c.open && c.opener == std::this_thread::get_id(); }

bool DesktopClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The UTF-16 text of a block, up to its terminator or its end.
std::string BlockText(HGLOBAL block) {
  const char16_t* text = static_cast<const char16_t*>(win::GlobalLock(block));
  if (!text) return std::string();
  size_t units = win::GlobalSize(block) / sizeof(char16_t), n = 0;
  while (n < units && text[n]) ++n;
  std::string utf8 = kernel::Utf16ToUtf8(text, n);
  win::GlobalUnlock(block);
  return utf8;
}

HGLOBAL TextBlock(const std::string& utf8) {
  std::u16string text = kernel::Utf8ToUtf16(utf8.c_str());
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (!block) return nullptr;
  void* p = win::GlobalLock(block);
  std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  win::GlobalUnlock(block);
  return block;
}

// Takes the desktop's text when another program changed it since the process last saw it.
void FollowDesktopText(ClipboardState& c) {
  if (!DesktopClipboard() || !SDL_HasClipboardText()) return;
  char* text = SDL_GetClipboardText();
  if (!text) return;
  std::string now = text;
  SDL_free(text);
  if (now == c.desktopText) return;
  HGLOBAL block = TextBlock(now);
  if (!block) return;
  auto found = c.blocks.find(CF_UNICODETEXT);
  if (found != c.blocks.end()) win::GlobalFree(found->second);
  c.blocks[CF_UNICODETEXT] = block;
  c.desktopText = now;
}

}  // namespace

namespace win {

BOOL OpenClipboard(HWND) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.open && c.opener != std::this_thread::get_id()) return FALSE_VALUE;
  c.open = true;
  c.opener = std::this_thread::get_id();
  return TRUE_VALUE;
}

BOOL CloseClipboard() {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c)) return FALSE_VALUE;
  c.open = false;
  return TRUE_VALUE;
}

BOOL EmptyClipboard() {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c)) return FALSE_VALUE;
  for (auto& entry : c.blocks) GlobalFree(entry.second);
  c.blocks.clear();
  // The desktop's text is part of the clipboard being emptied: left there, it would still read as available text
  // and come back at the next read.
  if (DesktopClipboard() && SDL_HasClipboardText()) SDL_SetClipboardText("");
  c.desktopText.clear();
  return TRUE_VALUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c) || !data) return nullptr;
  auto found = c.blocks.find(format);
  if (found != c.blocks.end() && found->second != data) GlobalFree(found->second);
  c.blocks[format] = data;
  if (format == CF_UNICODETEXT && DesktopClipboard()) {
    c.desktopText = BlockText(data);
    SDL_SetClipboardText(c.desktopText.c_str());
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c)) return nullptr;
  if (format == CF_UNICODETEXT) FollowDesktopText(c);
  auto found = c.blocks.find(format);
  return found == c.blocks.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (format == CF_UNICODETEXT && DesktopClipboard() && SDL_HasClipboardText()) return TRUE_VALUE;
  return c.blocks.count(format) ? TRUE_VALUE : FALSE_VALUE;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(User32ClipboardExports, PLATFORM_EXPORT_FN(OpenClipboard), PLATFORM_EXPORT_FN(CloseClipboard),
                        PLATFORM_EXPORT_FN(EmptyClipboard), PLATFORM_EXPORT_FN(SetClipboardData),
                        PLATFORM_EXPORT_FN(GetClipboardData), PLATFORM_EXPORT_FN(IsClipboardFormatAvailable));
