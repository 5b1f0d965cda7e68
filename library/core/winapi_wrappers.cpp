// The WinAPI_ wrappers: the wide form of a function when the system supports wide calls, else the narrow
// form with string arguments converted to the library's narrow format and string results converted back.
#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_gdi.h"

#include <cstring>

// Each WinAPI_NarrowArgument conversion that reaches the buffer stage overwrites this thread's
// record with the buffer size and whether it came from the heap; null texts and atoms leave it as
// it was.
thread_local WINAPI_ARGUMENT_BUFFER_INFO WinAPI_LastArgumentBuffer = {};

// A count of -1 tells Convert to measure the text up to its terminator.
WinAPI_NarrowArgument::WinAPI_NarrowArgument(LPCWSTR text) { Convert(text, -1); }

// An explicit count converts exactly that many units, terminator or not.
WinAPI_NarrowArgument::WinAPI_NarrowArgument(LPCWSTR text, int count) { Convert(text, count); }

void WinAPI_NarrowArgument::Convert(LPCWSTR text, int count) {
  // A null text returns before any field is set, so failed_ is not set on this path.
  if (!text) return;
  // Pointer values below 0x10000 are not addresses of text and must not be read.
  if (reinterpret_cast<uintptr_t>(text) < 0x10000) {
    // An atom or a resource number, not a text.
    text_ = const_cast<char*>(reinterpret_cast<const char*>(text));
    return;
  }
  size_t length = 0;
  // length serves only to size the buffer: an explicit count is taken as given, otherwise units
  // are counted to the terminator.
  if (count >= 0) {
    length = static_cast<size_t>(count);
  } else {
    while (text[length]) ++length;
  }
  // A budget of six narrow bytes per wide unit plus 16: a 10-unit text gets 76 bytes, which goes
  // on the stack when stack_ is that large and on the heap otherwise.
  size_t bytes = length * 6 + 16;
  if (bytes <= sizeof(stack_)) {
    text_ = stack_;
  } else {
    heap_ = static_cast<char*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    // Only the heap path can fail, and failed_ is what every wrapper checks before calling the
    // narrow form.
    if (!heap_) {
      failed_ = true;
      return;
    }
    text_ = heap_;
  }
  // The caller's count, or -1, goes to TranscodeString, with the whole budget as the output cap.
  const int written = TranscodeString(text, count >= 0 ? count : -1, GetWideTextEncoding(), text_,
                                      static_cast<int>(bytes), GetNarrowTextEncoding());
  // A failed or empty conversion leaves an empty string without setting failed_, so the wrapper
  // still calls the narrow form with empty text.
  if (written <= 0) text_[0] = 0;
  // written includes the terminator: a text written as four bytes, terminator included, gives
  // length_ 3.
  length_ = written > 0 ? written - 1 : 0;
  WinAPI_LastArgumentBuffer = {bytes, heap_ != nullptr};
}

// heap_ is set only when the stack buffer was too small.
WinAPI_NarrowArgument::~WinAPI_NarrowArgument() { TrackedFree(heap_); }

// Picks stack_ when bytes fits, else a tracked heap block; it records no failure flag itself, and
// a failed allocation leaves text_ null.
WinAPI_NarrowBuffer::WinAPI_NarrowBuffer(size_t bytes) : bytes_(bytes) {
  if (bytes <= sizeof(stack_)) {
    text_ = stack_;
  } else {
    heap_ = static_cast<char*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    text_ = heap_;
  }
  // The buffer starts as an empty string so a call that writes nothing still leaves valid text; a
  // zero-byte request writes nothing.
  if (text_ && bytes > 0) text_[0] = 0;
}

WinAPI_NarrowBuffer::~WinAPI_NarrowBuffer() { TrackedFree(heap_); }

// wideUnits counts char16_t units and is turned into bytes for TranscodeString. The output is
// emptied first, so a null source or a failed conversion leaves an empty string.
void WinAPI_NarrowToWideField(const char* narrow, char16_t* wide, size_t wideUnits) {
  if (!wide || wideUnits == 0) return;
  wide[0] = 0;
  if (!narrow) return;
  TranscodeString(narrow, -1, GetNarrowTextEncoding(), wide, static_cast<int>(wideUnits * sizeof(char16_t)),
                  GetWideTextEncoding());
}

// The narrow counterpart: narrowBytes is already a byte count.
void WinAPI_WideToNarrowField(const char16_t* wide, char* narrow, size_t narrowBytes) {
  if (!narrow || narrowBytes == 0) return;
  narrow[0] = 0;
  if (!wide) return;
  TranscodeString(wide, -1, GetWideTextEncoding(), narrow, static_cast<int>(narrowBytes), GetNarrowTextEncoding());
}

namespace {

// Narrow text into a wide buffer of bufferUnits units, with the return convention of the Windows getters:
// the units written without the terminator, or the units needed with it when the buffer is too small.
DWORD NarrowResultToWide(const char* narrow, DWORD bufferUnits, LPWSTR buffer) {
  // A size-only pass with no output; the result counts bytes including the terminator.
  int neededBytes = TranscodeString(narrow, -1, GetNarrowTextEncoding(), nullptr, 0x7FFFFFFF, GetWideTextEncoding());
  if (neededBytes <= 0) return 0;
  DWORD neededUnits = static_cast<DWORD>(neededBytes) / sizeof(char16_t);
  // A text that widens to 8 bytes gives neededUnits 4: a buffer of 4 units gets the text and the
  // call returns 3, while a buffer of 3, or none, returns 4.
  if (!buffer || bufferUnits < neededUnits) return neededUnits;
  TranscodeString(narrow, -1, GetNarrowTextEncoding(), buffer, static_cast<int>(neededUnits * sizeof(char16_t)),
                  GetWideTextEncoding());
  return neededUnits - 1;
}

// A narrow getter of the (size, buffer) shape called into a buffer of the size it asks for, its text
// converted into the caller's wide buffer.
DWORD NarrowPathGetterToWide(DWORD (*narrow)(DWORD, LPSTR), DWORD bufferUnits, LPWSTR buffer) {
  // The first call asks for the size with the terminator; 0 means the getter failed.
  DWORD narrowSize = narrow(0, nullptr);
  if (narrowSize == 0) return 0;
  char stackBuffer[512];
  char* narrowText = stackBuffer;
  // Texts up to 512 bytes use the stack; larger ones take a tracked block, freed below on every
  // path after allocation.
  if (narrowSize > sizeof(stackBuffer)) {
    narrowText = static_cast<char*>(TrackedAlloc(narrowSize, __FILE__, __LINE__));
    if (!narrowText) return 0;
  }
  DWORD result = 0;
  DWORD written = narrow(narrowSize, narrowText);
  // The second call returns the length without the terminator; a value at or above narrowSize
  // means the text no longer fits, and the result is then 0, as it is when the call fails.
  if (written > 0 && written < narrowSize) result = NarrowResultToWide(narrowText, bufferUnits, buffer);
  if (narrowText != stackBuffer) TrackedFree(narrowText);
  return result;
}

// Copies every non-text field as is and widens both names, with the wide arrays' sizes of MAX_PATH
// and 14 units as limits.
void FindDataToWide(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW* wide) {
  wide->dwFileAttributes = narrow.dwFileAttributes;
  wide->ftCreationTime = narrow.ftCreationTime;
  wide->ftLastAccessTime = narrow.ftLastAccessTime;
  wide->ftLastWriteTime = narrow.ftLastWriteTime;
  wide->nFileSizeHigh = narrow.nFileSizeHigh;
  wide->nFileSizeLow = narrow.nFileSizeLow;
  wide->dwReserved0 = narrow.dwReserved0;
  wide->dwReserved1 = narrow.dwReserved1;
  WinAPI_NarrowToWideField(narrow.cFileName, wide->cFileName, MAX_PATH);
  WinAPI_NarrowToWideField(narrow.cAlternateFileName, wide->cAlternateFileName, 14);
}

}  // namespace

// ---- String arguments ---------------------------------------------------------------------------------------

BOOL WinAPI_SetCurrentDirectoryW(LPCWSTR path) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, SetCurrentDirectoryW);
    return wide ? wide(path) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, SetCurrentDirectoryA);
  if (!narrow) return 0;
  // The converted path lives until the return, so SetCurrentDirectoryA reads valid text.
  WinAPI_NarrowArgument narrowPath(path);
  if (narrowPath.Failed()) return 0;
  return narrow(narrowPath.Text());
}

void WinAPI_OutputDebugStringW(LPCWSTR text) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    // A missing export makes this a no-op, since there is no result to report.
    if (auto wide = WINAPI_FN(kernel32, OutputDebugStringW)) wide(text);
    return;
  }
  auto narrow = WINAPI_FN(kernel32, OutputDebugStringA);
  if (!narrow) return;
  WinAPI_NarrowArgument narrowText(text);
  if (narrowText.Failed()) return;
  narrow(narrowText.Text());
}

BOOL WinAPI_DeleteFileW(LPCWSTR path) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, DeleteFileW);
    return wide ? wide(path) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, DeleteFileA);
  if (!narrow) return 0;
  WinAPI_NarrowArgument narrowPath(path);
  if (narrowPath.Failed()) return 0;
  return narrow(narrowPath.Text());
}

HANDLE WinAPI_CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, CreateFileW);
    // Failure here is INVALID_HANDLE_VALUE, the value CreateFile uses for failure, not null.
    if (!wide) return INVALID_HANDLE_VALUE;
    return wide(path, access, shareMode, security, creationDisposition, flagsAndAttributes, templateFile);
  }
  auto narrow = WINAPI_FN(kernel32, CreateFileA);
  if (!narrow) return INVALID_HANDLE_VALUE;
  WinAPI_NarrowArgument narrowPath(path);
  // The allocation failure returns 0, as for every wrapper of this family.
  if (narrowPath.Failed()) return nullptr;
  return narrow(narrowPath.Text(), access, shareMode, security, creationDisposition, flagsAndAttributes,
                templateFile);
}

UINT WinAPI_GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetTempFileNameW);
    return wide ? wide(folder, prefix, unique, name) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, GetTempFileNameA);
  if (!narrow) return 0;
  WinAPI_NarrowArgument narrowFolder(folder);
  WinAPI_NarrowArgument narrowPrefix(prefix);
  if (narrowFolder.Failed() || narrowPrefix.Failed()) return 0;
  // A MAX_PATH byte buffer for the narrow name, emptied first.
  char narrowName[MAX_PATH];
  narrowName[0] = 0;
  UINT result = narrow(narrowFolder.Text(), narrowPrefix.Text(), unique, narrowName);
  // name is filled only on success and when non-null; the narrow result is passed back unchanged.
  if (result != 0 && name) WinAPI_NarrowToWideField(narrowName, name, MAX_PATH);
  return result;
}

// ---- String results -----------------------------------------------------------------------------------------

DWORD WinAPI_GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetCurrentDirectoryW);
    return wide ? wide(bufferLength, buffer) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, GetCurrentDirectoryA);
  // The narrow getter is read into its own sized buffer and widened by NarrowPathGetterToWide,
  // which gives the result the wide getter's return convention.
  return narrow ? NarrowPathGetterToWide(narrow, bufferLength, buffer) : 0;
}

DWORD WinAPI_GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetTempPathW);
    return wide ? wide(bufferLength, buffer) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, GetTempPathA);
  return narrow ? NarrowPathGetterToWide(narrow, bufferLength, buffer) : 0;
}

HANDLE WinAPI_FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, FindFirstFileW);
    return wide ? wide(pattern, data) : INVALID_HANDLE_VALUE;
  }
  auto narrow = WINAPI_FN(kernel32, FindFirstFileA);
  if (!narrow) return INVALID_HANDLE_VALUE;
  WinAPI_NarrowArgument narrowPattern(pattern);
  if (narrowPattern.Failed()) return nullptr;
  WIN32_FIND_DATAA narrowData{};
  HANDLE find = narrow(narrowPattern.Text(), &narrowData);
  // data is filled only when a handle came back; on failure it keeps what the caller put there,
  // and a null data is allowed on this path.
  if (find != INVALID_HANDLE_VALUE && data) FindDataToWide(narrowData, data);
  return find;
}

BOOL WinAPI_FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, FindNextFileW);
    return wide ? wide(find, data) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, FindNextFileA);
  if (!narrow) return 0;
  WIN32_FIND_DATAA narrowData{};
  BOOL found = narrow(find, &narrowData);
  // As in WinAPI_FindFirstFileW, data changes only on success.
  if (found && data) FindDataToWide(narrowData, data);
  return found;
}

// ---- The library's own code when there are no wide calls ---------------------------------------------------

int WinAPI_lstrlenW(LPCWSTR text) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrlenW);
  // The library's string code runs whenever the wide export is missing or unsupported; a null text
  // counts as length 0.
  if (WinAPI_WideSupported() && wide) return wide(text);
  return text ? CodeStrLength(GetWideTextEncoding(), text) : 0;
}

int WinAPI_lstrcmpW(LPCWSTR a, LPCWSTR b) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcmpW);
  if (WinAPI_WideSupported() && wide) return wide(a, b);
  // Null arguments compare as empty texts, so two nulls compare equal.
  return CodeStrCompare(GetWideTextEncoding(), a ? a : u"", b ? b : u"");
}

LPWSTR WinAPI_lstrcpyW(LPWSTR dst, LPCWSTR src) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcpyW);
  if (WinAPI_WideSupported() && wide) return wide(dst, src);
  // Without both pointers nothing is copied and null is returned.
  if (!dst || !src) return nullptr;
  CodeStrCopy(GetWideTextEncoding(), dst, src);
  return dst;
}

LPWSTR WinAPI_lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcpynW);
  if (WinAPI_WideSupported() && wide) return wide(dst, src, maxLength);
  if (!dst || !src) return nullptr;
  // At most maxLength - 1 units and a terminator.
  if (maxLength > 0) CodeStrCopyS(GetWideTextEncoding(), dst, static_cast<size_t>(maxLength) * sizeof(char16_t), src);
  return dst;
}

// ---- Wide only ----------------------------------------------------------------------------------------------

namespace {

using EnumFontFamiliesExWFunction = int (*)(HDC__*, LOGFONTW*, WINAPI_FONTENUMPROCW, LPARAM, DWORD);
using GetCharacterPlacementWFunction = DWORD (*)(HDC__*, LPCWSTR, int, int, GCP_RESULTSW*, DWORD);

}  // namespace

int WinAPI_EnumFontFamiliesExW(HDC__* dc, LOGFONTW* font, WINAPI_FONTENUMPROCW callback, LPARAM data,
                               DWORD flags) {
  WinAPI_EnsureLoaded();
  // The raw slot is cast to a locally declared type instead of being read through WINAPI_FN.
  auto wide = reinterpret_cast<EnumFontFamiliesExWFunction>(WinAPI.gdi32.EnumFontFamiliesExW);
  // There is no narrow fallback: without wide support or the export the result is -1.
  if (!WinAPI_WideSupported() || !wide) return -1;
  return wide(dc, font, callback, data, flags);
}

DWORD WinAPI_GetCharacterPlacementW(HDC__* dc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                                    DWORD flags) {
  WinAPI_EnsureLoaded();
  auto wide = reinterpret_cast<GetCharacterPlacementWFunction>(WinAPI.gdi32.GetCharacterPlacementW);
  // Returns 0 in the same cases, with no narrow form tried.
  if (!WinAPI_WideSupported() || !wide) return 0;
  return wide(dc, text, count, maxExtent, results, flags);
}

// ---- Fonts and glyphs ----------------------------------------------------------------------------------------

HFONT__* WinAPI_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                            DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, CreateFontW);
    if (!wide) return nullptr;
    return wide(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet, outPrecision,
                clipPrecision, quality, pitchAndFamily, faceName);
  }
  // Only the face name needs converting; every numeric argument goes through unchanged.
  auto narrow = WINAPI_FN(gdi32, CreateFontA);
  if (!narrow) return nullptr;
  WinAPI_NarrowArgument narrowName(faceName);
  if (narrowName.Failed()) return nullptr;
  return narrow(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet, outPrecision,
                clipPrecision, quality, pitchAndFamily, narrowName.Text());
}

DWORD WinAPI_GetGlyphOutlineW(HDC__* dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                              void* buffer, const MAT2* matrix) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, GetGlyphOutlineW);
    return wide ? wide(dc, character, format, metrics, bufferSize, buffer, matrix) : GDI_ERROR;
  }
  auto narrow = WINAPI_FN(gdi32, GetGlyphOutlineA);
  if (!narrow) return GDI_ERROR;
  UINT narrowCharacter = character;
  // A glyph index is passed through as a number; only character codes are converted.
  if (!(format & GGO_GLYPH_INDEX)) {
    // The character as the wide format holds it (a pair of units beyond the first plane), then its narrow
    // bytes, the first one highest.
    char16_t units[3] = {};
    // For 0x1F600, 0x1F600 - 0x10000 = 0xF600; its top ten bits 0x3D give 0xD83D and its low ten
    // bits 0x200 give 0xDE00.
    if (character >= 0x10000 && character <= 0x10FFFF) {
      units[0] = static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
      units[1] = static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    } else if (character < 0x10000) {
      units[0] = static_cast<char16_t>(character);
    } else {
      // Values past 0x10FFFF cannot be encoded and are refused.
      return GDI_ERROR;
    }
    char bytes[16];
    // Only the one or two units are converted; units[1] is nonzero exactly when a pair was built.
    const int written = TranscodeString(units, units[1] ? 2 : 1, GetWideTextEncoding(), bytes, sizeof(bytes),
                                        GetNarrowTextEncoding());
    // A character the narrow format cannot hold converts to nothing; so does the terminator alone.
    if (written < 2 && character != 0) return GDI_ERROR;
    // written counts the terminator, and more than four bytes of character cannot be packed into a
    // UINT.
    if (written - 1 > 4) return GDI_ERROR;
    narrowCharacter = 0;
    // Two bytes 0x82 and 0xA0 pack to 0x82A0, the first byte in the higher position.
    for (int i = 0; i < written - 1; ++i) narrowCharacter = (narrowCharacter << 8) | static_cast<uint8_t>(bytes[i]);
  }
  return narrow(dc, narrowCharacter, format, metrics, bufferSize, buffer, matrix);
}

BOOL WinAPI_GetTextExtentPoint32W(HDC__* dc, LPCWSTR text, int count, SIZE* size) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, GetTextExtentPoint32W);
    return wide ? wide(dc, text, count, size) : 0;
  }
  auto narrow = WINAPI_FN(gdi32, GetTextExtentPoint32A);
  // Negative counts and a null text with a positive count are refused before conversion; a null
  // text with count 0 is allowed.
  if (!narrow || count < 0 || (!text && count > 0)) return 0;
  WinAPI_NarrowArgument narrowText(text, count);
  if (narrowText.Failed()) return 0;
  // Length() is the narrow byte count, which can exceed count: three units that convert to six
  // bytes pass 6.
  return narrow(dc, narrowText.Text(), narrowText.Length(), size);
}

BOOL WinAPI_GetTextMetricsW(HDC__* dc, TEXTMETRICW* metrics) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, GetTextMetricsW);
    return wide ? wide(dc, metrics) : 0;
  }
  auto narrow = WINAPI_FN(gdi32, GetTextMetricsA);
  if (!narrow || !metrics) return 0;
  // The narrow structure is read into a zeroed local and copied field by field, since the wide
  // form's character members are wider; *metrics is untouched on failure.
  TEXTMETRICA narrowMetrics{};
  if (!narrow(dc, &narrowMetrics)) return 0;
  metrics->tmHeight = narrowMetrics.tmHeight;
  metrics->tmAscent = narrowMetrics.tmAscent;
  metrics->tmDescent = narrowMetrics.tmDescent;
  metrics->tmInternalLeading = narrowMetrics.tmInternalLeading;
  metrics->tmExternalLeading = narrowMetrics.tmExternalLeading;
  metrics->tmAveCharWidth = narrowMetrics.tmAveCharWidth;
  metrics->tmMaxCharWidth = narrowMetrics.tmMaxCharWidth;
  metrics->tmWeight = narrowMetrics.tmWeight;
  metrics->tmOverhang = narrowMetrics.tmOverhang;
  metrics->tmDigitizedAspectX = narrowMetrics.tmDigitizedAspectX;
  metrics->tmDigitizedAspectY = narrowMetrics.tmDigitizedAspectY;
  // The four character members take the numeric values of the narrow bytes.
  metrics->tmFirstChar = narrowMetrics.tmFirstChar;
  metrics->tmLastChar = narrowMetrics.tmLastChar;
  metrics->tmDefaultChar = narrowMetrics.tmDefaultChar;
  metrics->tmBreakChar = narrowMetrics.tmBreakChar;
  metrics->tmItalic = narrowMetrics.tmItalic;
  metrics->tmUnderlined = narrowMetrics.tmUnderlined;
  metrics->tmStruckOut = narrowMetrics.tmStruckOut;
  metrics->tmPitchAndFamily = narrowMetrics.tmPitchAndFamily;
  metrics->tmCharSet = narrowMetrics.tmCharSet;
  // Any nonzero narrow result is reported as 1.
  return 1;
}

BOOL WinAPI_TextOutW(HDC__* dc, int x, int y, LPCWSTR text, int count) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, TextOutW);
    return wide ? wide(dc, x, y, text, count) : 0;
  }
  auto narrow = WINAPI_FN(gdi32, TextOutA);
  if (!narrow || count < 0 || (!text && count > 0)) return 0;
  WinAPI_NarrowArgument narrowText(text, count);
  if (narrowText.Failed()) return 0;
  // The narrow byte count replaces the unit count, as in WinAPI_GetTextExtentPoint32W.
  return narrow(dc, x, y, narrowText.Text(), narrowText.Length());
}
