// The table of Windows functions that the media library calls. The library links no Windows function
// directly: it loads 19 system libraries by name at first use and looks every function up by name into one
// table, so that a function missing on an older system is a null slot that its caller can test. On top of the
// table sit the WinAPI_ wrappers for functions with a wide and a narrow form: they call the wide form when the
// system supports wide calls, and otherwise convert their strings to the library's narrow format and call the
// narrow form.
//
// Calling through a slot: WINAPI_FN(kernel32, CreateEventA)(...) gives the slot typed as the platform's own
// declaration of the function (the function must be declared in namespace win). Every caller first makes sure
// the table is loaded (WinAPI_EnsureLoaded).
#pragma once

#include "platform/include/windows_types.h"

#include <atomic>

struct SECURITY_ATTRIBUTES;
struct WIN32_FIND_DATAW;

// The functions of each library, in table order (Windows' own names).
// ws2_32.dll: 24 functions.
#define WINAPI_WS2_32_FUNCTIONS(X) \
  X(WSAGetLastError) X(WSAStartup) X(WSACleanup) X(WSAAsyncSelect) X(getaddrinfo) X(freeaddrinfo) \
  X(gethostbyaddr) X(gethostbyname) X(gethostname) X(ntohs) X(htons) X(connect) X(socket) X(send) \
  X(sendto) X(recvfrom) X(accept) X(closesocket) X(shutdown) X(listen) X(bind) X(inet_addr) X(recv) \
  X(setsockopt)

// Imm32.dll: 12 functions. ImmSetCompositionWindow is ours beyond the original eleven: it tells the system's
// input method where the drawn cursor is, since that input method shows its own candidates here.
#define WINAPI_IMM32_FUNCTIONS(X) \
  X(ImmAssociateContext) X(ImmGetContext) X(ImmReleaseContext) X(ImmGetOpenStatus) \
  X(ImmGetConversionStatus) X(ImmNotifyIME) X(ImmSetOpenStatus) X(ImmGetCandidateListW) \
  X(ImmGetCandidateListCountW) X(ImmGetCompositionStringW) X(ImmSetCompositionStringW) X(ImmSetCompositionWindow)

// winmm.dll: 15 functions.
#define WINAPI_WINMM_FUNCTIONS(X) \
  X(timeSetEvent) X(timeKillEvent) X(timeBeginPeriod) X(timeEndPeriod) X(timeGetTime) \
  X(timeGetDevCaps) X(joyGetPosEx) X(joyGetDevCapsW) X(mciSendCommandW) X(waveOutOpen) X(waveOutClose) \
  X(waveOutPrepareHeader) X(waveOutUnprepareHeader) X(waveOutWrite) X(waveOutReset)

// kernel32.dll: 90 functions.
#define WINAPI_KERNEL32_FUNCTIONS(X) \
  X(GetModuleHandleA) X(GetModuleHandleW) X(VerifyVersionInfoA) X(VerifyVersionInfoW) \
  X(VerSetConditionMask) X(CreateEventA) X(SetEvent) X(ResetEvent) X(CreateThread) \
  X(SetThreadPriority) X(GetThreadPriority) X(ExitThread) X(GetExitCodeThread) X(GetCurrentThread) \
  X(GetCurrentThreadId) X(SuspendThread) X(ResumeThread) X(WaitForSingleObject) \
  X(WaitForMultipleObjects) X(GetProcessHeap) X(HeapAlloc) X(HeapFree) X(VirtualAlloc) X(VirtualFree) \
  X(VirtualQuery) X(GlobalAlloc) X(GlobalFree) X(GlobalLock) X(GlobalUnlock) X(GlobalSize) \
  X(CreateSemaphoreA) X(ReleaseSemaphore) X(GetVersionExA) X(GetVersionExW) X(GetSystemInfo) \
  X(lstrlenA) X(lstrlenW) X(lstrcmpA) X(lstrcmpW) X(lstrcpyA) X(lstrcpyW) X(lstrcpynA) X(lstrcpynW) \
  X(GetTickCount) X(QueryPerformanceCounter) X(QueryPerformanceFrequency) X(CloseHandle) \
  X(GetTempPathA) X(GetTempPathW) X(GetTempFileNameA) X(GetTempFileNameW) X(CreateFileA) \
  X(CreateFileW) X(DeleteFileA) X(DeleteFileW) X(GetFileSize) X(WriteFile) X(ReadFile) \
  X(SetFilePointer) X(FindFirstFileA) X(FindFirstFileW) X(FindNextFileA) X(FindNextFileW) X(FindClose) \
  X(SetCurrentDirectoryA) X(SetCurrentDirectoryW) X(GetCurrentDirectoryA) X(GetCurrentDirectoryW) \
  X(Sleep) X(InitializeCriticalSection) X(DeleteCriticalSection) X(EnterCriticalSection) \
  X(LeaveCriticalSection) X(ExitProcess) X(LoadResource) X(FindResourceA) X(FindResourceW) \
  X(LockResource) X(SizeofResource) X(GetOEMCP) X(OutputDebugStringA) X(OutputDebugStringW) \
  X(GlobalMemoryStatus) X(MulDiv) X(GetLocalTime) X(GetSystemPowerStatus) X(FileTimeToLocalFileTime) \
  X(FileTimeToSystemTime) X(GetLastError) X(MultiByteToWideChar)

// ole32.dll: 7 functions.
#define WINAPI_OLE32_FUNCTIONS(X) \
  X(CoCreateInstance) X(CoTaskMemAlloc) X(CoTaskMemFree) X(CoInitializeEx) X(CoFreeUnusedLibraries) \
  X(CoUninitialize) X(CLSIDFromString)

// oleaut32.dll: 4 functions.
#define WINAPI_OLEAUT32_FUNCTIONS(X) \
  X(SysAllocString) X(SysFreeString) X(VariantClear) X(VariantInit)

// comctl32.dll: 1 functions.
#define WINAPI_COMCTL32_FUNCTIONS(X) \
  X(InitCommonControls)

// Ole32.dll: 2 functions.
#define WINAPI_OLE32SECOND_FUNCTIONS(X) \
  X(CoSetProxyBlanket) X(PropVariantClear)

// User32.dll: 138 functions.
#define WINAPI_USER32_FUNCTIONS(X) \
  X(WINNLSEnableIME) X(UpdateLayeredWindow) X(CreateWindowExA) X(CreateWindowExW) X(DestroyWindow) \
  X(IsWindow) X(ShowWindow) X(UpdateWindow) X(BringWindowToTop) X(SetForegroundWindow) \
  X(GetWindowThreadProcessId) X(SetActiveWindow) X(GetForegroundWindow) X(GetDesktopWindow) \
  X(FindWindowA) X(FindWindowW) X(MoveWindow) X(SetWindowPos) X(GetClientRect) X(AdjustWindowRectEx) \
  X(GetWindowRect) X(SetWindowLongA) X(SetWindowLongW) X(SetWindowLongPtrA) X(SetWindowLongPtrW) \
  X(GetWindowLongA) X(GetWindowLongW) X(GetWindowLongPtrA) X(GetWindowLongPtrW) X(SetWindowTextA) \
  X(SetWindowTextW) X(ClientToScreen) X(EnumDisplayDevicesA) X(EnumDisplayDevicesW) \
  X(CloseTouchInputHandle) X(GetTouchInputInfo) X(IsTouchWindow) X(RegisterTouchWindow) \
  X(UnregisterTouchWindow) X(ShutdownBlockReasonCreate) X(ShutdownBlockReasonDestroy) X(SetTimer) \
  X(PostThreadMessageA) X(PostThreadMessageW) X(PeekMessageA) X(PeekMessageW) X(GetMessageA) \
  X(GetMessageW) X(SendMessageA) X(SendMessageW) X(PostMessageA) X(PostMessageW) X(PostQuitMessage) \
  X(DefWindowProcA) X(DefWindowProcW) X(TranslateAcceleratorA) X(TranslateAcceleratorW) \
  X(TranslateMessage) X(DispatchMessageA) X(DispatchMessageW) X(MsgWaitForMultipleObjects) \
  X(GetQueueStatus) X(RegisterWindowMessageA) X(RegisterWindowMessageW) X(RegisterClassA) \
  X(RegisterClassW) X(RegisterClassExA) X(RegisterClassExW) X(UnregisterClassA) X(UnregisterClassW) \
  X(SetClassLongA) X(SetClassLongW) X(SetClassLongPtrA) X(SetClassLongPtrW) X(GetDC) X(ReleaseDC) \
  X(BeginPaint) X(EndPaint) X(MessageBoxA) X(MessageBoxW) X(GetSystemMetrics) \
  X(ChangeDisplaySettingsA) X(ChangeDisplaySettingsW) X(ShowCursor) X(SetCursorPos) X(GetCursorPos) \
  X(SetCursor) X(LoadCursorA) X(LoadCursorW) X(LoadIconA) X(LoadIconW) X(ClipCursor) X(LoadMenuA) \
  X(LoadMenuW) X(CreateMenu) X(DeleteMenu) X(DestroyMenu) X(EnableMenuItem) X(GetSubMenu) \
  X(SetMenuItemInfoA) X(SetMenuItemInfoW) X(GetMenuItemInfoA) X(GetMenuItemInfoW) X(SetMenu) \
  X(DrawMenuBar) X(GetMenuItemCount) X(InsertMenuItemA) X(InsertMenuItemW) X(SetWindowRgn) X(FillRect) \
  X(SystemParametersInfoA) X(SystemParametersInfoW) X(AttachThreadInput) X(UnhookWindowsHookEx) \
  X(GetKeyboardState) X(KillTimer) X(EnumDisplaySettingsA) X(EnumDisplaySettingsW) \
  X(EnumDisplayMonitors) X(IsDialogMessageA) X(IsDialogMessageW) X(OpenClipboard) X(CloseClipboard) \
  X(EmptyClipboard) X(SetClipboardData) X(GetClipboardData) X(IsClipboardFormatAvailable) \
  X(CreateAcceleratorTableA) X(CreateAcceleratorTableW) X(DestroyAcceleratorTable) \
  X(CopyAcceleratorTableA) X(CopyAcceleratorTableW) X(GetMonitorInfoA) X(GetMonitorInfoW) \
  X(CharLowerBuffA) X(CharLowerBuffW) X(GetRawInputDeviceList) X(GetRawInputDeviceInfoA)

// gdi32.dll: 39 functions.
#define WINAPI_GDI32_FUNCTIONS(X) \
  X(AddFontMemResourceEx) X(RemoveFontMemResourceEx) X(GetFontUnicodeRanges) X(GetDeviceCaps) \
  X(EnumFontFamiliesExA) X(EnumFontFamiliesExW) X(CreateFontA) X(CreateFontW) X(GetTextMetricsA) \
  X(GetTextMetricsW) X(GetTextExtentPoint32A) X(GetTextExtentPoint32W) X(GetCharacterPlacementA) \
  X(GetCharacterPlacementW) X(GetGlyphOutlineA) X(GetGlyphOutlineW) X(TextOutA) X(TextOutW) \
  X(SetTextColor) X(SetBkColor) X(SetBkMode) X(CreateCompatibleDC) X(CreateDCA) X(CreateDCW) \
  X(GetObjectA) X(GetObjectW) X(GetStockObject) X(SelectObject) X(DeleteObject) X(DeleteDC) \
  X(CreateSolidBrush) X(Rectangle) X(BitBlt) X(CreateDIBSection) X(StretchDIBits) X(SetDIBitsToDevice) \
  X(CreateRectRgn) X(CombineRgn) X(GetKerningPairsW)

// advapi32.dll: 8 functions.
#define WINAPI_ADVAPI32_FUNCTIONS(X) \
  X(RegOpenKeyA) X(RegOpenKeyW) X(RegEnumKeyA) X(RegEnumKeyW) X(RegOpenKeyExA) X(RegOpenKeyExW) \
  X(RegQueryValueExA) X(RegQueryValueExW)

// shell32.dll: 4 functions.
#define WINAPI_SHELL32_FUNCTIONS(X) \
  X(DragQueryFileA) X(DragQueryFileW) X(DragFinish) X(DragAcceptFiles)

// ntdll.dll: 1 functions.
#define WINAPI_NTDLL_FUNCTIONS(X) \
  X(RtlGetVersion)

// Mfplat.dll: 7 functions.
#define WINAPI_MFPLAT_FUNCTIONS(X) \
  X(MFStartup) X(MFShutdown) X(MFCreateMediaType) X(MFCreateWaveFormatExFromMFMediaType) \
  X(MFCreateAttributes) X(MFCreateAsyncResult) X(MFInvokeCallback)

// Mfreadwrite.dll: 2 functions.
#define WINAPI_MFREADWRITE_FUNCTIONS(X) \
  X(MFCreateSourceReaderFromURL) X(MFCreateSourceReaderFromByteStream)

// Propsys.dll: 1 functions.
#define WINAPI_PROPSYS_FUNCTIONS(X) \
  X(PropVariantToInt64)

// usp10.dll: 2 functions.
#define WINAPI_USP10_FUNCTIONS(X) \
  X(ScriptItemize) X(ScriptShape)

// shcore.dll: 3 functions.
#define WINAPI_SHCORE_FUNCTIONS(X) \
  X(SetProcessDpiAwareness) X(GetProcessDpiAwareness) X(GetDpiForMonitor)

// dwmapi.dll: 2 functions.
#define WINAPI_DWMAPI_FUNCTIONS(X) \
  X(DwmEnableComposition) X(DwmGetWindowAttribute)

#define WINAPI_LIBRARIES(L) \
  L(ws2_32, "ws2_32.dll", WINAPI_WS2_32_FUNCTIONS, 24) \
  L(imm32, "Imm32.dll", WINAPI_IMM32_FUNCTIONS, 12) \
  L(winmm, "winmm.dll", WINAPI_WINMM_FUNCTIONS, 15) \
  L(kernel32, "kernel32.dll", WINAPI_KERNEL32_FUNCTIONS, 90) \
  L(ole32, "ole32.dll", WINAPI_OLE32_FUNCTIONS, 7) \
  L(oleaut32, "oleaut32.dll", WINAPI_OLEAUT32_FUNCTIONS, 4) \
  L(comctl32, "comctl32.dll", WINAPI_COMCTL32_FUNCTIONS, 1) \
  L(ole32Second, "Ole32.dll", WINAPI_OLE32SECOND_FUNCTIONS, 2) \
  L(user32, "User32.dll", WINAPI_USER32_FUNCTIONS, 138) \
  L(gdi32, "gdi32.dll", WINAPI_GDI32_FUNCTIONS, 39) \
  L(advapi32, "advapi32.dll", WINAPI_ADVAPI32_FUNCTIONS, 8) \
  L(shell32, "shell32.dll", WINAPI_SHELL32_FUNCTIONS, 4) \
  L(ntdll, "ntdll.dll", WINAPI_NTDLL_FUNCTIONS, 1) \
  L(mfplat, "Mfplat.dll", WINAPI_MFPLAT_FUNCTIONS, 7) \
  L(mfreadwrite, "Mfreadwrite.dll", WINAPI_MFREADWRITE_FUNCTIONS, 2) \
  L(propsys, "Propsys.dll", WINAPI_PROPSYS_FUNCTIONS, 1) \
  L(usp10, "usp10.dll", WINAPI_USP10_FUNCTIONS, 2) \
  L(shcore, "shcore.dll", WINAPI_SHCORE_FUNCTIONS, 3) \
  L(dwmapi, "dwmapi.dll", WINAPI_DWMAPI_FUNCTIONS, 2)

#define WINAPI_DECLARE_SLOT(name) FARPROC name;
#define WINAPI_DECLARE_LIBRARY(member, fileName, functions, count) \
  struct {                                                          \
    HMODULE module;                                                 \
    functions(WINAPI_DECLARE_SLOT)                                  \
  } member;

struct WINAPI_TABLE {
  WINAPI_LIBRARIES(WINAPI_DECLARE_LIBRARY)
  // 1 once the table is filled; set last by WinAPI_LoadAll, cleared by WinAPI_FreeAll.
  std::atomic<int> loaded;
  // 1 when the wide forms of functions work; kept across WinAPI_FreeAll.
  int wideSupported;
};

#undef WINAPI_DECLARE_LIBRARY
#undef WINAPI_DECLARE_SLOT

extern WINAPI_TABLE WinAPI;

inline constexpr int kWinAPILibraryCount = 19;
inline constexpr int kWinAPIFunctionCount = 362;

// A slot typed as the platform's declaration of the function (null when the function is missing).
#define WINAPI_FN(library, name) (reinterpret_cast<decltype(&win::name)>(WinAPI.library.name))

// Fills the table when it is not loaded yet (see the source for the steps); later calls do nothing. 0.
int WinAPI_LoadAll();
// Frees the loaded libraries and clears every handle and slot and the loaded flag. 0, also when nothing was
// loaded.
int WinAPI_FreeAll();

// The load check that precedes every call through the table: when the table is not loaded, load it and then
// ask the system for system DPI awareness (SetProcessDpiAwareness(1)) when it offers that function.
void WinAPI_LoadAllAndSetDpiAwareness();
inline void WinAPI_EnsureLoaded() {
  if (!WinAPI.loaded.load(std::memory_order_acquire)) WinAPI_LoadAllAndSetDpiAwareness();
}
inline bool WinAPI_WideSupported() { return WinAPI.wideSupported != 0; }

// ---- Wrappers over functions with a wide and a narrow form --------------------------------------------------

// The size and origin of the buffer that the last narrow-form call converted a string argument into (a
// debugging aid: the conversion buffer comes from the tracked allocator only for long strings).
struct WINAPI_ARGUMENT_BUFFER_INFO {
  size_t bytes;
  bool fromTrackedMemory;
};
extern thread_local WINAPI_ARGUMENT_BUFFER_INFO WinAPI_LastArgumentBuffer;

// A wide string argument converted to the library's narrow format for the narrow form of a function, into
// (length x 6 + 16) bytes: on the stack when that is at most 512, else from the tracked allocator (freed with
// the object). A null text stays null, and so does an atom or a resource number (a value below 0x10000 in place
// of a pointer), which passes unchanged. When the allocation fails, Failed() is true and the wrapper returns 0.
class WinAPI_NarrowArgument {
 public:
  explicit WinAPI_NarrowArgument(LPCWSTR text);
  // A text of `count` units (not terminated; a negative count: up to the terminator), for the functions that
  // take a text with its length: Length() is then the narrow text's length in bytes.
  WinAPI_NarrowArgument(LPCWSTR text, int count);
  ~WinAPI_NarrowArgument();
  WinAPI_NarrowArgument(const WinAPI_NarrowArgument&) = delete;
  WinAPI_NarrowArgument& operator=(const WinAPI_NarrowArgument&) = delete;

  bool Failed() const { return failed_; }
  const char* Text() const { return text_; }
  // The converted text's bytes without the terminator (0 for a null text, an atom or a failed allocation).
  int Length() const { return length_; }

 private:
  void Convert(LPCWSTR text, int count);

  char stack_[512];
  char* heap_ = nullptr;
  char* text_ = nullptr;
  int length_ = 0;
  bool failed_ = false;
};

// A buffer for the narrow form's text results: on the stack up to 512 bytes, else from the tracked allocator
// (freed with the object); Failed() when that allocation fails. Aligned for any unit size.
class WinAPI_NarrowBuffer {
 public:
  explicit WinAPI_NarrowBuffer(size_t bytes);
  ~WinAPI_NarrowBuffer();
  WinAPI_NarrowBuffer(const WinAPI_NarrowBuffer&) = delete;
  WinAPI_NarrowBuffer& operator=(const WinAPI_NarrowBuffer&) = delete;

  bool Failed() const { return text_ == nullptr; }
  char* Text() const { return text_; }
  size_t Bytes() const { return bytes_; }

 private:
  alignas(8) char stack_[512];
  char* heap_ = nullptr;
  char* text_ = nullptr;
  size_t bytes_ = 0;
};

// Text fields of a narrow record to the wide one and back, each cut at a whole character to fit the field
// (wideUnits or narrowBytes with the terminator).
void WinAPI_NarrowToWideField(const char* narrow, char16_t* wide, size_t wideUnits);
void WinAPI_WideToNarrowField(const char16_t* wide, char* narrow, size_t narrowBytes);

// String arguments: the narrow form with the strings converted when wide calls are unsupported; a conversion
// buffer that cannot be allocated makes the wrapper return 0 without calling the system.
BOOL WinAPI_SetCurrentDirectoryW(LPCWSTR path);
void WinAPI_OutputDebugStringW(LPCWSTR text);
BOOL WinAPI_DeleteFileW(LPCWSTR path);
HANDLE WinAPI_CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
UINT WinAPI_GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);
// String results: the narrow form's texts converted back when wide calls are unsupported.
DWORD WinAPI_GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
DWORD WinAPI_GetTempPathW(DWORD bufferLength, LPWSTR buffer);
HANDLE WinAPI_FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL WinAPI_FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
// The library's own code when wide calls are unsupported (or the system lacks the wide function).
int WinAPI_lstrlenW(LPCWSTR text);
int WinAPI_lstrcmpW(LPCWSTR a, LPCWSTR b);
LPWSTR WinAPI_lstrcpyW(LPWSTR dst, LPCWSTR src);
LPWSTR WinAPI_lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength);

// CoCreateInstance; with loaderThread set, the creation runs on the main thread through the loading pool's
// request queue (a thread that is not a loader is refused: -1). Without COM on the system: E_FAIL, object null.
HRESULT WinAPI_CoCreateInstanceOnMainThread(const GUID& classId, void* outer, DWORD context,
                                            const GUID& interfaceId, void** object, int loaderThread);

// Wide only: without wide calls these fail (-1 for the font enumeration, 0 for the character placement).
struct HDC__;
struct LOGFONTW;
struct TEXTMETRICW;
struct GCP_RESULTSW;
using WINAPI_FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                     LPARAM data);
int WinAPI_EnumFontFamiliesExW(HDC__* dc, LOGFONTW* font, WINAPI_FONTENUMPROCW callback, LPARAM data,
                               DWORD flags);
DWORD WinAPI_GetCharacterPlacementW(HDC__* dc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                                    DWORD flags);
struct HFONT__;
struct SIZE;
struct GLYPHMETRICS;
struct MAT2;
// Without wide calls: the narrow forms with the face name and the texts converted (TextOutW and
// GetTextExtentPoint32W pass the narrow text's length in bytes), the narrow text metrics copied field by field
// (its four characters widened as they are), and the glyph's character converted to the narrow format's bytes in
// one number, the first byte highest (a glyph index, GGO_GLYPH_INDEX, passes as it is). Failures: null,
// GDI_ERROR, 0.
HFONT__* WinAPI_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                            DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
DWORD WinAPI_GetGlyphOutlineW(HDC__* dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                              void* buffer, const MAT2* matrix);
BOOL WinAPI_GetTextExtentPoint32W(HDC__* dc, LPCWSTR text, int count, SIZE* size);
BOOL WinAPI_GetTextMetricsW(HDC__* dc, TEXTMETRICW* metrics);
BOOL WinAPI_TextOutW(HDC__* dc, int x, int y, LPCWSTR text, int count);
