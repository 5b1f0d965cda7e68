// A typed property value, shared by the audio devices' property stores and Media Foundation: only the kinds
// this platform hands out exist (64-bit integers for positions and durations, wide strings for names).
#pragma once

#include "platform/include/windows_types.h"

inline constexpr WORD VT_EMPTY = 0;
inline constexpr WORD VT_I8 = 20;
inline constexpr WORD VT_UI8 = 21;
inline constexpr WORD VT_LPWSTR = 31;
struct PROPVARIANT {
  WORD vt;
  union {
    LONGLONG hVal;
    ULONGLONG uhVal;
    char16_t* pwszVal;  // CoTaskMemAlloc'd; freed by PropVariantClear
  };
};
