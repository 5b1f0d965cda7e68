// The clipboard, held in the process: one block per format, one opener at a time.
#include "platform/include/win_clipboard.h"

#include "platform/include/platform_modules.h"

#include <map>
#include <mutex>
#include <thread>

namespace {

struct ClipboardState {
  std::mutex lock;
  bool open = false;
  std::thread::id opener;
  std::map<UINT, HGLOBAL> blocks;
};

ClipboardState& Clipboard() {
  static ClipboardState state;
  return state;
}

bool OpenedByThisThread(const ClipboardState& c) { return c.open && c.opener == std::this_thread::get_id(); }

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
  return TRUE_VALUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c) || !data) return nullptr;
  auto found = c.blocks.find(format);
  if (found != c.blocks.end() && found->second != data) GlobalFree(found->second);
  c.blocks[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByThisThread(c)) return nullptr;
  auto found = c.blocks.find(format);
  return found == c.blocks.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& c = Clipboard();
  std::lock_guard<std::mutex> g(c.lock);
  return c.blocks.count(format) ? TRUE_VALUE : FALSE_VALUE;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(User32ClipboardExports, PLATFORM_EXPORT_FN(OpenClipboard), PLATFORM_EXPORT_FN(CloseClipboard),
                        PLATFORM_EXPORT_FN(EmptyClipboard), PLATFORM_EXPORT_FN(SetClipboardData),
                        PLATFORM_EXPORT_FN(GetClipboardData), PLATFORM_EXPORT_FN(IsClipboardFormatAvailable));
