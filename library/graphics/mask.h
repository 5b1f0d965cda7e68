// Masks: a mask screen of one byte per pixel, at least as large as the draw target, limits where drawing shows.
// While masked drawing is active every draw is bracketed by Mask_DrawBegin and Mask_DrawEnd: the draw goes into
// a work copy of the target's rectangle, and the end takes over only the pixels whose mask byte is 0 (non-zero
// with reverse). Mask patterns are "Mask" handles (type 7) loaded from image files and stamped onto the mask
// screen. The mask dispatchers reach the active back end's entries of the dispatch table: in software they handle
// the work copy (a MEMIMG), a device back end its mask-screen texture.
#pragma once

#include "library/core/handle.h"
#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

#include <cstdint>

struct ASYNC_LOAD_ITEM;

inline constexpr int MASK_HANDLE_TYPE = 7;
inline constexpr int MASK_HANDLE_MAX = 32768;

struct MASK_SCREEN {
  int initialised;
  int width, height;   // only grows
  uint8_t* bytes;      // pitch * height
  int pitch;           // width rounded up to 4
  int maskGraph, maskGraphChannel;
  int reverse;         // 1: take over the pixels whose mask byte is non-zero
  int pendingEnd;      // a masked draw over the whole draw area is still open
  int created;
  int requested;
  int active;          // requested and created: every draw tests this
  int nesting;         // open masked draws
  int workImageMade;
  MEMIMG work;         // the software work image, the mask screen's size
};
extern MASK_SCREEN MaskScreen;

struct MASK_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  uint8_t* pattern;    // pitch * height, one byte per pixel
  int pitch;
  int width, height;
  int allocated;
};

int InitializeMaskModule();
int TerminateMaskModule();
// The mask screen at the screen size, and masked drawing on as requested. 0 or -1.
int SetupMaskScreen();
int ReleaseMaskScreen();
// The release of a device re-creation (the flags stay) and the re-creation at the draw-target size.
int FreeMaskScreenBuffers();
int RestoreMaskScreen();
// Fills the mask with 0xFF (value non-zero: drawing hidden) or 0 (shown). -1 without a mask screen.
int ClearMaskScreenTo(int value);
// Combines a pattern into the mask screen at (x, y), clipped to the draw area: mode 0 AND, 1 OR, 2 copy.
int StampMaskOnMaskScreen(int x, int y, int mask, int mode);
int MakeMaskFromImageFile(const char* name);
int MakeMaskFromWideImageFile(const char16_t* name, int asyncFlag = 0);
int GetMaskHandleSize(int* width, int* height, int mask);
int DeleteMaskHandle(int mask);
int DeleteAllMaskHandles();
MASK_HANDLE_DATA* GetMaskHandleData(int mask);
// Builds a pattern from a w x h image's blue bytes (from image pixel (x, y)). 0 or -1.
int Mask_SetPatternFromImage(const BASEIMAGE* image, int x, int y, int mask);
// The same into a record already looked up (a loader thread fills its own handle's record this way).
int Mask_FillPattern(const BASEIMAGE* image, int x, int y, MASK_HANDLE_DATA* record);
// A zeroed pattern of width x height for the mask (pitch rounded up to 4). 0 or -1.
int Mask_AllocPatternBuffer(int mask, int width, int height);
// Loads the image file into the mask's pattern (blue bytes). 0 or -1.
int Mask_LoadFromWideFile(int mask, const char16_t* name);
// The queued body of MakeMaskFromWideImageFile.
void Mask_LoadJobASync(ASYNC_LOAD_ITEM* item);

int IsMaskDrawingRequested();
int IsMaskDrawingActive();
int SwitchMaskDrawing(int on);
// The bracket of one masked draw over a rectangle; nested brackets combine once, at the outermost end.
int Mask_DrawBegin(const RECT* rect);
int Mask_DrawEnd(const RECT* rect);
// Closes a pending masked draw over the current draw area (present, erase, clip change, switch, begin).
void Mask_ClosePendingDraw();
// Creates or grows the mask screen; a growth that cannot be made keeps the old mask and gives -1.
int Mask_CreateScreen(int create, int width, int height);

// The software back end's mask entries: the work copy taken at a begin, combined at an end, and the software
// renderer's destination switched between the work copy and the target.
int Mask_SoftDrawBegin(const RECT* rect);
int Mask_SoftDrawEnd(const RECT* rect);
int Mask_SoftSwitchDrawing();

// Dispatchers through the back end's table.
int Mask_Api_BuildSurfaces_Step0();
int Mask_Api_BuildSurfaces_Step1(int width, int height);
int Mask_Api_BuildSurfaces_Step2(int oldWidth, int oldHeight);
int Mask_Api_DrawBegin(const RECT* rect);
int Mask_Api_DrawEnd(const RECT* rect);
int Mask_Api_FillScreen(int value);
int Mask_Api_ReleaseScreen();
int Mask_Api_SwitchMaskDrawing();
int Mask_Api_UploadMaskPattern(const RECT* rect);
