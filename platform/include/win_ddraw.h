// DirectDraw 7 as far as the library uses it: an object created through CoCreateInstance that only waits for the
// display's vertical blank. Here the blanks follow the refresh rate of SDL's first display (60 Hz when it gives
// none) on a timeline fixed at the first wait; there is no DirectDraw surface of any kind.
#pragma once

#include "platform/include/win_com.h"

inline constexpr GUID CLSID_DirectDraw7{0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
inline constexpr GUID IID_IDirectDraw7{0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x887600BEu);
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;

struct IDirectDraw7 : IUnknown {
  // Null: the primary display. Must precede the other calls.
  virtual HRESULT Initialize(GUID* driver) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Blocks until the next vertical blank begins (DDWAITVB_BLOCKBEGIN only; the event must be null).
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

 protected:
  ~IDirectDraw7() = default;
};

// Test hook: replaces the blocking part of WaitForVerticalBlank (null restores the display timeline), so that a
// test drives the blanks on its own clock.
void PlatformSetVerticalBlankWait(HRESULT (*wait)());
