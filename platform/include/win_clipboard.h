// Windows-shaped global memory blocks (kernel32) and the clipboard (User32). The clipboard is held in the
// process; once the window side has started SDL's video, Unicode text is shared with the desktop's clipboard.
#pragma once

#include "platform/include/windows_types.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

namespace win {

// A block of `bytes` bytes (zero-filled with GMEM_ZEROINIT); null when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's memory; every lock is matched by an unlock. GlobalUnlock gives TRUE while other locks remain.
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the block back on failure.
HGLOBAL GlobalFree(HGLOBAL block);

// One owner at a time: a second open from another thread fails until the first closes.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Needs the clipboard open; frees the blocks it held.
BOOL EmptyClipboard();
// Needs the clipboard open; the clipboard takes the block over (and frees it when emptied). Gives the block.
HANDLE SetClipboardData(UINT format, HANDLE data);
// Needs the clipboard open; the block stays the clipboard's.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

}  // namespace win
