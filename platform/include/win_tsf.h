// The Text Services Framework's thread manager and UI-element sink, as far as an application that draws an input
// method's candidates itself uses them. This platform registers no thread manager class: creating it fails, and
// the library's IME handling works through Imm32 alone. Tests put a fake class in its place.
//
// Strings handed out by a candidate-list element (GetString) are zero-terminated UTF-16 blocks of CoTaskMemAlloc,
// freed by the caller with CoTaskMemFree.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/windows_types.h"

inline constexpr GUID CLSID_TF_ThreadMgr{0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
inline constexpr GUID IID_ITfThreadMgrEx{0x3E90ADE3, 0x7594, 0x4CB0, {0xBB, 0x58, 0x69, 0x62, 0x8F, 0x5F, 0x45, 0x8C}};
inline constexpr GUID IID_ITfSource{0x4EA48A35, 0x60AE, 0x446F, {0x8F, 0xD6, 0xE6, 0xA8, 0xD8, 0x24, 0x59, 0xF7}};
inline constexpr GUID IID_ITfUIElementMgr{0xEA1EA135, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
inline constexpr GUID IID_ITfUIElementSink{0xEA1EA136, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
inline constexpr GUID IID_ITfCandidateListUIElement{0xEA1EA138, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};

// ActivateEx flag: the client draws every UI element itself.
inline constexpr DWORD TF_TMAE_UIELEMENTENABLEDONLY = 0x4;
using TfClientId = DWORD;

// A UI element of an input method (a candidate list, a reading window...). QueryInterface for
// IID_ITfCandidateListUIElement tells a candidate list from the others.
struct ITfUIElement : IUnknown {};

struct ITfCandidateListUIElement : ITfUIElement {
  virtual HRESULT GetCount(UINT* count) = 0;
  virtual HRESULT GetSelection(UINT* index) = 0;
  virtual HRESULT GetString(UINT index, char16_t** text) = 0;
};

struct ITfUIElementMgr : IUnknown {
  virtual HRESULT GetUIElement(DWORD elementId, ITfUIElement** element) = 0;
};

struct ITfUIElementSink : IUnknown {
  virtual HRESULT BeginUIElement(DWORD elementId, BOOL* show) = 0;
  virtual HRESULT UpdateUIElement(DWORD elementId) = 0;
  virtual HRESULT EndUIElement(DWORD elementId) = 0;
};

struct ITfSource : IUnknown {
  virtual HRESULT AdviseSink(const GUID& interfaceId, IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT UnadviseSink(DWORD cookie) = 0;
};

// Also answers QueryInterface for IID_ITfSource and IID_ITfUIElementMgr.
struct ITfThreadMgrEx : IUnknown {
  virtual HRESULT ActivateEx(TfClientId* clientId, DWORD flags) = 0;
  virtual HRESULT Deactivate() = 0;
};
