/*
 * Keeps one mask screen, one byte per pixel sized to the graph mode or draw target, and mask
 * handles whose byte patterns come from image files, loaded at once or on a loader thread.
 * Patterns are stamped onto the mask screen by AND, OR or copy, and the changed rectangle is sent
 * to the device when hardware rendering is on. Masked drawing is bracketed by Mask_DrawBegin and
 * Mask_DrawEnd, counted so that only the outermost pair acts. In software, draws are redirected
 * into the work MEMIMG; the begin step fills it from the target and the end step copies back only
 * the pixels the mask lets through. InitializeMaskModule must run before any call that checks
 * MaskScreen.initialised.
 */
#include "library/graphics/mask.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/mem_img_blt.h"
#include "library/graphics/software/soft_screen.h"
#include "library/image/base_image_copy.h"
#include "library/image/dxt_codec.h"
#include "library/image/image_load.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cstring>

// State shared by every function here: the flags initialised, created, requested and active, the
// draw nesting count, the mask bytes with their pitch and size, and the software work image.
MASK_SCREEN MaskScreen{};

namespace {

// True while a device renders. The software work image and the target redirection are skipped
// then.
bool Hardware() { return GraphicsModule.hardwareRenderingActive != 0; }

// Blocks while the main window is inactive, before the mask screen is set up or cleared or a mask
// is made.
void WaitForWindow() {
  if (!IsMainWindowActive()) WaitWhileWindowInactive();
}

// Registered as the mask type's terminator. It frees the pattern and clears the allocated flag
// when a handle is deleted, so a record never keeps a freed pointer.
int MaskHandleTerminate(HANDLE_COMMON_HEAD* record) {
  auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(record);
  if (m->pattern) TrackedFree(m->pattern);
  m->pattern = nullptr;
  m->allocated = 0;
  return 0;
}

// The work image stands in for the draw target's own image while masked drawing is active.
MEMIMG* TargetMemImg() { return Graphics_GetSoftDrawTargetImage(); }

// Only the software renderer is redirected. While masking is active and the work image exists,
// draws land in the work image, otherwise in the target's own image; Mask_SoftDrawEnd then copies
// the allowed pixels back.
void PointSoftwareTarget() {
  if (Hardware()) return;
  if (MaskScreen.active && IsMemImgValid(&MaskScreen.work)) SoftScreen.drawTarget = &MaskScreen.work;
  else SoftScreen.drawTarget = TargetMemImg();
}

// A null rect stands for the whole draw area. The clipped result may be empty.
RECT ClippedToDrawArea(const RECT* rect) {
  RECT r = rect ? *rect : DrawSettings.drawArea;
  ClipRectToRect(&r, &DrawSettings.drawArea);
  return r;
}

// Mask bytes of a w x h screen, zeroed; null when the size is refused or memory runs out.
uint8_t* AllocMaskBytes(int width, int height, int* pitch) {
  if (width <= 0 || height <= 0) return nullptr;
  // Pitch is the width rounded up to a multiple of four, computed in 64 bits so a huge width
  // cannot wrap. For example, width 301 gives pitch 304, and 301 x 200 takes 60800 bytes; a size
  // is refused only above kBaseImageMaxBytes. The pitch is written only on success.
  const uint64_t p = (static_cast<uint64_t>(width) + 3) / 4 * 4;
  if (p * static_cast<uint64_t>(height) > kBaseImageMaxBytes) return nullptr;
  auto* bytes = static_cast<uint8_t*>(TrackedAllocZero(static_cast<size_t>(p * height), __FILE__, __LINE__));
  if (bytes) *pitch = static_cast<int>(p);
  return bytes;
}

}  // namespace

int InitializeMaskModule() {
  // A second call returns -1 without touching the handle type. MaskHandleTerminate is what frees
  // patterns later.
  if (MaskScreen.initialised) return -1;
  HandleTypeInitialize(MASK_HANDLE_TYPE, static_cast<int>(sizeof(MASK_HANDLE_DATA)), MASK_HANDLE_MAX, nullptr,
                       MaskHandleTerminate, nullptr, u"Mask");
  MaskScreen.initialised = 1;
  return 0;
}

// The screen is released first, switching drawing off, then every handle is deleted while the mask
// type is still registered, and only then is the type terminated.
int TerminateMaskModule() {
  if (!MaskScreen.initialised) return -1;
  ReleaseMaskScreen();
  DeleteAllMaskHandles();
  MaskScreen.initialised = 0;
  HandleTypeTerminate(MASK_HANDLE_TYPE);
  return 0;
}

// A create of 0 does nothing and succeeds. An existing screen at least as large both ways is kept
// as it is. A larger request grows the screen to the larger side on each axis, so 640 x 480 asked
// for 800 x 400 becomes 800 x 480.
int Mask_CreateScreen(int create, int width, int height) {
  if (!create) return 0;
  MASK_SCREEN& m = MaskScreen;
  const bool growing = m.bytes && (width > m.width || height > m.height);
  if (m.bytes && !growing) return 0;
  const int newWidth = m.bytes ? std::max(width, m.width) : width;
  const int newHeight = m.bytes ? std::max(height, m.height) : height;
  // Everything new is made before anything old is given up, so that a growth that fails keeps the mask.
  int newPitch = 0;
  uint8_t* bytes = AllocMaskBytes(newWidth, newHeight, &newPitch);
  if (!bytes) return -1;
  MEMIMG work{};
  // Only the software renderer keeps a work image. On a first creation a failure to make it is
  // logged and the screen is made without one; during growth the same failure fails the call.
  const bool workMade = !Hardware() && CreateMemImgSimple(&work, newWidth, newHeight, -1) == 0;
  if (!Hardware() && !workMade) {
    LogWriteTextUTF16LE(u"マスク用 MEMIMG の作成に失敗しました");
    if (growing) {
      TrackedFree(bytes);
      return -1;
    }
  }
  // A growth asks the back end to prepare before anything is replaced. On failure both new buffers
  // are dropped and the old mask stays.
  if (growing && Mask_Api_BuildSurfaces_Step0() < 0) {
    TrackedFree(bytes);
    if (workMade) ReleaseMemImg(&work);
    return -1;
  }
  // Device surfaces are built at the new size. If that fails, the new bytes are freed and the old
  // mask is kept.
  if (Hardware() && Mask_Api_BuildSurfaces_Step1(newWidth, newHeight) < 0) {
    TrackedFree(bytes);
    return -1;
  }
  if (growing) {
    // Old mask rows are copied into the larger buffer at the same place, width bytes each, so the
    // extra columns and rows start zeroed. The old work image's pixels are blitted into the new
    // one as well.
    for (int y = 0; y < m.height; ++y) {
      std::memcpy(bytes + static_cast<size_t>(y) * newPitch, m.bytes + static_cast<size_t>(y) * m.pitch,
                  static_cast<size_t>(m.width));
    }
    if (workMade && IsMemImgValid(&m.work)) MemImg_Blt(&work, &m.work, 0, 0, 0, nullptr);
  }
  // The old size is kept for Step2, which runs after the swap.
  const int oldWidth = m.width, oldHeight = m.height;
  if (m.bytes) TrackedFree(m.bytes);
  m.bytes = bytes;
  m.pitch = newPitch;
  m.width = newWidth;
  m.height = newHeight;
  // Without a new work image (hardware, or a failed first creation) the old m.work is left as it
  // is.
  if (workMade) {
    if (IsMemImgValid(&m.work)) ReleaseMemImg(&m.work);
    m.work = work;
    m.workImageMade = 1;
  }
  // Step2 runs after the new bytes are in place, so a failure here returns -1 with the grown
  // screen already installed.
  if (growing && Hardware() && Mask_Api_BuildSurfaces_Step2(oldWidth, oldHeight) < 0) return -1;
  // Re-points the software target at the new work image.
  PointSoftwareTarget();
  return 0;
}

// The screen is sized to the graph mode. Whatever requested held before, SwitchMaskDrawing(1)
// leaves masking both requested and active, since created is now 1.
int SetupMaskScreen() {
  if (!MaskScreen.initialised) return -1;
  WaitForWindow();
  int w = 0, h = 0;
  GetGraphModeSize(&w, &h);
  if (Mask_CreateScreen(1, w, h) < 0) return -1;
  MaskScreen.created = 1;
  MaskScreen.active = MaskScreen.requested;
  SwitchMaskDrawing(1);
  return 0;
}

int FreeMaskScreenBuffers() {
  if (MaskScreen.bytes) TrackedFree(MaskScreen.bytes);
  MaskScreen.bytes = nullptr;
  MaskScreen.width = MaskScreen.height = MaskScreen.pitch = 0;
  if (IsMemImgValid(&MaskScreen.work)) ReleaseMemImg(&MaskScreen.work);
  MaskScreen.work = MEMIMG{};
  MaskScreen.workImageMade = 0;
  Mask_Api_ReleaseScreen();
  // On software, the draw target is moved back to the target's own image when it still points at
  // the work image just released.
  if (!Hardware() && SoftScreen.drawTarget == &MaskScreen.work) SoftScreen.drawTarget = TargetMemImg();
  return 0;
}

// Drawing is switched off first only if it was requested, so the back end is told before the
// buffers go. All flags, including the nesting count, are then cleared.
int ReleaseMaskScreen() {
  if (!MaskScreen.initialised) return -1;
  if (MaskScreen.requested) SwitchMaskDrawing(0);
  FreeMaskScreenBuffers();
  MaskScreen.created = 0;
  MaskScreen.active = 0;
  MaskScreen.nesting = 0;
  return 0;
}

// Does nothing before SetupMaskScreen. After FreeMaskScreenBuffers this makes a new zeroed screen
// at the draw target's size. A screen still present and large enough is kept, and one that is too
// small grows.
int RestoreMaskScreen() {
  if (!MaskScreen.created) return 0;
  if (Mask_CreateScreen(1, DrawSettings.drawTargetWidth, DrawSettings.drawTargetHeight) < 0) return -1;
  if (MaskScreen.requested) SwitchMaskDrawing(1);
  return 0;
}

// Any nonzero value fills with 0xFF, zero fills with 0. Rows past the draw target's height keep
// their bytes: with a 480-row screen and a 400-row target, only 400 rows are cleared.
int ClearMaskScreenTo(int value) {
  if (!MaskScreen.bytes) return -1;
  WaitForWindow();
  const int rows = std::min(MaskScreen.height, std::max(0, DrawSettings.drawTargetHeight));
  std::memset(MaskScreen.bytes, value ? 0xFF : 0, static_cast<size_t>(rows) * MaskScreen.pitch);
  if (Hardware()) Mask_Api_FillScreen(value);
  return 0;
}

// A handle of another type gives null. After a pending load is completed the record is read again,
// because a failed load deletes the handle, and a loadResult below 0 counts as no mask.
MASK_HANDLE_DATA* GetMaskHandleData(int mask) {
  if (HandleTypeOf(mask) != MASK_HANDLE_TYPE) return nullptr;
  auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(mask));
  if (m && m->head.pendingLoads > 0) {
    // A queued load runs at once on the main thread rather than waiting for a loader thread.
    if (HandleCompletePendingLoad(mask, MASK_HANDLE_TYPE, &HandleTypeTables[MASK_HANDLE_TYPE].lock) < 0) return nullptr;
    m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(mask));
    if (!m || m->head.loadResult < 0) return nullptr;
  }
  return m;
}

// Stamps the pattern with its corner at x, y. Mode 0 ANDs, 1 ORs and 2 copies; any other mode
// changes no byte but still uploads on hardware. No screen or no pattern returns 0, and a bad
// handle returns -1.
int StampMaskOnMaskScreen(int x, int y, int mask, int mode) {
  if (!MaskScreen.initialised) return -1;
  MASK_HANDLE_DATA* m = GetMaskHandleData(mask);
  if (!m) return -1;
  if (!MaskScreen.bytes || !m->pattern) return 0;
  RECT r{x, y, x + m->width, y + m->height};
  ClipRectToRect(&r, &DrawSettings.drawArea);
  // The mask screen may be smaller than a draw area set before it grew.
  r.right = std::min<LONG>(r.right, MaskScreen.width);
  r.bottom = std::min<LONG>(r.bottom, MaskScreen.height);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  const int w = r.right - r.left;
  for (int row = r.top; row < r.bottom; ++row) {
    // The source starts inside the pattern when the corner was clipped. For example, x = -10 with
    // a draw area from column 0 reads the pattern from column 10.
    const uint8_t* s = m->pattern + static_cast<size_t>(row - y) * m->pitch + (r.left - x);
    uint8_t* d = MaskScreen.bytes + static_cast<size_t>(row) * MaskScreen.pitch + r.left;
    switch (mode) {
      case 0: for (int i = 0; i < w; ++i) d[i] &= s[i]; break;
      case 1: for (int i = 0; i < w; ++i) d[i] |= s[i]; break;
      case 2: std::memcpy(d, s, static_cast<size_t>(w)); break;
      default: break;
    }
  }
  // Only the stamped rectangle is sent to the device copy.
  if (Hardware()) Mask_Api_UploadMaskPattern(&r);
  return 0;
}

// An invalid handle reaches Mask_FillPattern as null and gives -1.
int Mask_SetPatternFromImage(const BASEIMAGE* image, int x, int y, int mask) {
  return Mask_FillPattern(image, x, y, GetMaskHandleData(mask));
}

// Reads one byte per pixel into the pattern, starting at x, y in the image.
int Mask_FillPattern(const BASEIMAGE* image, int x, int y, MASK_HANDLE_DATA* m) {
  if (!m || !image || !m->pattern) return -1;
  const PIXELFORMAT& f = image->format;
  // Plain 24- or 32-bit RGB with the usual masks is read in place. Any other format is first
  // copied into an RGB8 image.
  const bool plain = f.kind == PIXEL_KIND_PLAIN && f.channelCount == 0 && (f.colorBits == 24 || f.colorBits == 32) && !f.isFloat && f.redMask == 0xFF0000u &&
                     f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
  BASEIMAGE converted{};
  const BASEIMAGE* source = image;
  if (!plain) {
    if (AllocRGB8BaseImage(image->width, image->height, &converted) < 0) return -1;
    if (CopyBaseImage(0, 0, const_cast<BASEIMAGE*>(image), &converted) < 0) {
      ReleaseBaseImage(&converted);
      return -1;
    }
    source = &converted;
  }
  const int bpp = source->format.bytesPerPixel;
  // Width and height are cut to what the image holds past x, y. When x or y lies beyond the image
  // they drop to zero or below, no row is written, and the pattern is left unchanged.
  const int w = std::min(m->width, source->width - x), h = std::min(m->height, source->height - y);
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = static_cast<const uint8_t*>(source->pixels) + static_cast<size_t>(row + y) * source->pitch +
                       static_cast<size_t>(x) * bpp;
    uint8_t* d = m->pattern + static_cast<size_t>(row) * m->pitch;
    for (int i = 0; i < w; ++i) d[i] = s[static_cast<size_t>(i) * bpp];  // the blue byte
  }
  ReleaseBaseImage(&converted);
  return 0;
}

int Mask_AllocPatternBuffer(int mask, int width, int height) {
  // Looks the record up with no type check and no lock. The pattern gets the same
  // four-byte-aligned pitch as the mask screen and starts zeroed.
  auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(mask));
  if (!m) return -1;
  m->pattern = AllocMaskBytes(width, height, &m->pitch);
  if (!m->pattern) return -1;
  m->allocated = 1;
  m->width = width;
  m->height = height;
  return 0;
}

int Mask_LoadFromWideFile(int mask, const char16_t* name) {
  BASEIMAGE image{};
  if (LoadBaseImageOrDIBDefault(name, nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) != 0) return -1;
  // Images that are not plain pixels are first decoded from block compression. Once loaded, the
  // image is released on every path, failures included.
  bool ok = image.format.kind == PIXEL_KIND_PLAIN || DecodeBlockCompressedImage(&image, 1) == 0;
  ok = ok && Mask_AllocPatternBuffer(mask, image.width, image.height) == 0;
  // The pattern is written straight into the record: on a loader thread the handle's own look-up would wait
  // for this very load.
  if (ok) {
    auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(mask));
    ok = m && Mask_FillPattern(&image, 0, 0, m) == 0;
  }
  ReleaseBaseImage(&image);
  return ok ? 0 : -1;
}

void Mask_LoadJobASync(ASYNC_LOAD_ITEM* item) {
  // Runs on a loader thread and reads the parameters in the order MakeMaskFromWideImageFile put
  // them. The result and the cleared queue index are stored under the type's lock. A failed load
  // deletes the handle, so later look-ups of it give null.
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  const int mask = ParamBlockGetInt(block, &offset);
  const char16_t* name = ParamBlockGetString(block, &offset);
  const int result = Mask_LoadFromWideFile(mask, name);
  LOCK_RECORD* lock = &HandleTypeTables[MASK_HANDLE_TYPE].lock;
  SectionLockEnter(lock, __FILE__, __LINE__);
  if (auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(mask))) {
    m->head.loadResult = result;
    m->head.queueIndex = -1;
  }
  SectionLockLeave(lock);
  HandleASyncLoadEnd(mask);
  if (result < 0) HandleDelete(mask);
}

int MakeMaskFromWideImageFile(const char16_t* name, int asyncFlag) {
  if (!MaskScreen.initialised || !name) return -1;
  WaitForWindow();
  const int handle = HandleNew(MASK_HANDLE_TYPE, 0);
  if (handle < 0) return -1;
  // When loading asynchronously, the handle is returned at once. Its pattern is filled later by
  // Mask_LoadJobASync, or on the first look-up through GetMaskHandleData.
  if (asyncFlag || GetASyncLoadSwitch()) {
    // The loader thread may run after the current folder changed: it gets the full path.
    char16_t full[2048];
    if (ConvertToFullPath(name, full, sizeof full, nullptr) < 0) {
      HandleDelete(handle);
      return -1;
    }
    // put runs twice: once with no block to measure the parameters for the allocation, then again
    // into the item's own block.
    auto put = [&](void* block) {
      size_t offset = 0;
      ParamBlockPutInt(block, &offset, handle);
      ParamBlockPutString(block, &offset, full);
      return offset;
    };
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(put(nullptr));
    if (!item) {
      HandleDelete(handle);
      return -1;
    }
    put(ASyncLoadParamBlock(item));
    item->loadFunction = Mask_LoadJobASync;
    LOCK_RECORD* lock = &HandleTypeTables[MASK_HANDLE_TYPE].lock;
    SectionLockEnter(lock, __FILE__, __LINE__);
    // The async begin and the queuing happen under the type's lock. On failure the async mark, the
    // item and the handle are all undone.
    if (HandleASyncLoadBegin(handle, -1) != 0 || QueueASyncLoad(item) != 0) {
      if (HandleIsASyncLoading(handle) > 0) HandleASyncLoadEnd(handle);
      SectionLockLeave(lock);
      FreeASyncLoad(item);
      HandleDelete(handle);
      return -1;
    }
    // The queue index is stored only after queuing succeeded, still under the lock.
    if (auto* m = reinterpret_cast<MASK_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) m->head.queueIndex = item->queueIndex;
    SectionLockLeave(lock);
    return handle;
  }
  // The synchronous load deletes the handle on failure, so no empty mask handle is left behind.
  if (Mask_LoadFromWideFile(handle, name) < 0) {
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

int MakeMaskFromImageFile(const char* name) {
  if (!name) return -1;
  char16_t local[256];
  char16_t* allocated = nullptr;
  // The name is widened into the 256-unit local buffer, or into an allocated one that is freed
  // after the call.
  const char16_t* wide = Graphics_WidenFileName(name, local, sizeof local, &allocated);
  if (!wide) return -1;
  const int result = MakeMaskFromWideImageFile(wide);
  if (allocated) TrackedFree(allocated);
  return result;
}

int GetMaskHandleSize(int* width, int* height, int mask) {
  // Either output may be null. A pending load is completed first.
  MASK_HANDLE_DATA* m = GetMaskHandleData(mask);
  if (!m) return -1;
  if (width) *width = m->width;
  if (height) *height = m->height;
  return 0;
}

int DeleteMaskHandle(int mask) { return HandleDelete(mask); }

int DeleteAllMaskHandles() {
  if (!MaskScreen.initialised) return -1;
  return HandleDeleteAllOfType(MASK_HANDLE_TYPE);
}

// requested is what the caller asked for; active is that plus a created screen.
int IsMaskDrawingRequested() { return MaskScreen.requested; }
int IsMaskDrawingActive() { return MaskScreen.active; }

// Ends a pending draw over the whole draw area, but only while masking is active. The pending flag
// is cleared either way.
void Mask_ClosePendingDraw() {
  if (!MaskScreen.pendingEnd) return;
  if (MaskScreen.active) Mask_DrawEnd(&DrawSettings.drawArea);
  MaskScreen.pendingEnd = 0;
}

// The state and the back end are updated even when -1 comes back because the module is not
// initialised or has no mask bytes.
int SwitchMaskDrawing(int on) {
  Mask_ClosePendingDraw();
  MaskScreen.requested = on;
  MaskScreen.active = on && MaskScreen.created ? 1 : 0;
  Mask_Api_SwitchMaskDrawing();
  if (!MaskScreen.initialised || !MaskScreen.bytes) return -1;
  return 0;
}

int Mask_DrawBegin(const RECT* rect) {
  Mask_ClosePendingDraw();
  // Only the outermost begin reaches the back end: a nesting count going from 0 to 1 calls it,
  // while a nested begin only counts.
  if (MaskScreen.nesting++ != 0) return 0;
  const RECT r = ClippedToDrawArea(rect);
  Mask_Api_DrawBegin(&r);
  return 0;
}

int Mask_SoftDrawBegin(const RECT* r) {
  // Copies the target's pixels under r into the work image, so drawing into it starts from the
  // target's picture.
  if (MaskScreen.active && r->right > r->left && r->bottom > r->top && IsMemImgValid(&MaskScreen.work)) {
    CopyMemImg(&MaskScreen.work, TargetMemImg(), r, r->left, r->top);
  }
  return 0;
}

int Mask_SoftSwitchDrawing() {
  PointSoftwareTarget();
  return 0;
}

int Mask_DrawEnd(const RECT* rect) {
  // An end without a begin is ignored. Only the end that brings nesting back to 0 commits, with
  // the rectangle cut to the draw area and the mask screen.
  if (MaskScreen.nesting <= 0) return 0;
  if (--MaskScreen.nesting != 0) return 0;
  RECT r = ClippedToDrawArea(rect);
  r.right = std::min<LONG>(r.right, MaskScreen.width);
  r.bottom = std::min<LONG>(r.bottom, MaskScreen.height);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  Mask_Api_DrawEnd(&r);
  return 0;
}

// Copies drawn work pixels back to the target where the mask allows. Without reverse, a nonzero
// mask byte keeps the target's pixel and a zero byte takes the drawing; reverse swaps the two.
// Only 2- or 4-byte pixels of the same size in both images are handled; any other case changes
// nothing.
int Mask_SoftDrawEnd(const RECT* rect) {
  RECT r = *rect;
  MEMIMG* target = TargetMemImg();
  const MEMIMG& work = MaskScreen.work;
  if (!MaskScreen.active || !IsMemImgValid(target) || !IsMemImgValid(&work)) return 0;
  const int bpp = target->body->format->bytesPerPixel;
  if (bpp != work.body->format->bytesPerPixel || (bpp != 2 && bpp != 4)) return 0;
  // The rectangle is cut to both images, so pixels are copied only where the target and the work
  // image overlap.
  r.right = std::min<LONG>(r.right, std::min(target->width, work.width));
  r.bottom = std::min<LONG>(r.bottom, std::min(target->height, work.height));
  const uint8_t hidden = MaskScreen.reverse ? 0 : 1;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* mask = MaskScreen.bytes + static_cast<size_t>(y) * MaskScreen.pitch;
    const uint8_t* s = work.pixels + static_cast<ptrdiff_t>(y) * work.body->pitch;
    uint8_t* d = target->pixels + static_cast<ptrdiff_t>(y) * target->body->pitch;
    for (int x = r.left; x < r.right; ++x) {
      if ((mask[x] != 0 ? 1 : 0) == hidden) continue;
      std::memcpy(d + static_cast<size_t>(x) * bpp, s + static_cast<size_t>(x) * bpp, static_cast<size_t>(bpp));
    }
  }
  MarkMemImgPixelsChanged(target);
  return 0;
}

// Through the back end's table: the software entries do the work copy's part, a device its own.
int Mask_Api_BuildSurfaces_Step0() { return Graphics_Api_MaskBuildSurfacesStep0(); }
// Called only on hardware, with the new size.
int Mask_Api_BuildSurfaces_Step1(int width, int height) { return Graphics_Api_MaskBuildSurfacesStep1(width, height); }
// Gets the size from before the growth. It is called only when growing on hardware.
int Mask_Api_BuildSurfaces_Step2(int oldWidth, int oldHeight) {
  return Graphics_Api_MaskBuildSurfacesStep2(oldWidth, oldHeight);
}
int Mask_Api_DrawBegin(const RECT* rect) { return Graphics_Api_MaskDrawBegin(rect); }
int Mask_Api_DrawEnd(const RECT* rect) { return Graphics_Api_MaskDrawEnd(rect); }
// Passes the caller's value unchanged, while the mask bytes were filled with 0 or 0xFF.
int Mask_Api_FillScreen(int value) { return Graphics_Api_MaskFillScreen(value); }
int Mask_Api_ReleaseScreen() { return Graphics_Api_MaskReleaseScreen(); }
int Mask_Api_SwitchMaskDrawing() { return Graphics_Api_MaskSwitchDrawing(); }
int Mask_Api_UploadMaskPattern(const RECT* rect) { return Graphics_Api_MaskUploadPattern(rect); }
