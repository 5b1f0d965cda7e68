// The system-memory staging objects of uploads and read-backs. Default-pool textures cannot be locked, so pixels
// reach them through system-memory surfaces and textures; making those is slow, so two caches keep them for
// reuse, keyed by size and format. A taken entry is in use until given back; an entry left free for 2000 ms is
// released by the message pump. At most 16 entries of one key are in use at once, so a burst of uploads of one
// size waits for the earlier ones instead of filling memory.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>

inline constexpr int D3D9_SYSMEM_CACHE_ENTRIES = 2048;
inline constexpr int D3D9_SYSMEM_CACHE_IN_USE_PER_KEY = 16;
inline constexpr uint32_t D3D9_SYSMEM_CACHE_IDLE_MS = 2000;
// What a Get answers besides an entry index: every entry of the key (or every entry) is in use, so waiting for a
// release helps; or the object could not be made even after the free entries were released, so waiting does not.
inline constexpr int D3D9_SYSMEM_CACHE_BUSY = -1;
inline constexpr int D3D9_SYSMEM_CACHE_FAILED = -2;

struct D3D9_SYSMEM_SURFACE_ENTRY {
  uint8_t valid, inUse;
  int16_t width, height;
  int32_t format;  // D3DFORMAT
  int32_t useCount;
  int32_t releaseTime;  // millisecond tick of the last release
  IDirect3DSurface9* surface;
};

struct D3D9_SYSMEM_TEXTURE_ENTRY {
  uint8_t valid, inUse, cube, mipCount;
  int16_t width, height;
  int32_t format;
  int32_t useCount;
  int32_t releaseTime;
  IDirect3DBaseTexture9* texture;
};

struct D3D9_SYSMEM_CACHES {
  int surfaceCount;  // valid surface entries
  D3D9_SYSMEM_SURFACE_ENTRY surfaces[D3D9_SYSMEM_CACHE_ENTRIES];
  int textureCount;
  D3D9_SYSMEM_TEXTURE_ENTRY textures[D3D9_SYSMEM_CACHE_ENTRIES];
  // The long failure report of each cache is written once in the program's life.
  int surfaceFailureLogged, textureFailureLogged;
};
extern D3D9_SYSMEM_CACHES D3D9SysMemCaches;
// The millisecond tick of release times (tests replace it). Ticks are compared by their difference, so the
// 2000 ms hold survives the counter's wrap.
extern uint32_t (*D3D9SysMemTick)();

// An entry index, D3D9_SYSMEM_CACHE_BUSY or D3D9_SYSMEM_CACHE_FAILED. asyncFlag non-null: on a loader thread,
// the request runs on the main thread.
int Graphics_D3D9_SysMemSurface_Get(int width, int height, D3DFORMAT format, void* asyncFlag);
int Graphics_D3D9_SysMemTexture_Get(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                    void* asyncFlag);
// Gives an entry back (in use 0, release time now). 0.
int Graphics_D3D9_SysMemSurface_Release(int index, void* asyncFlag);
int Graphics_D3D9_SysMemTexture_Release(int index, void* asyncFlag);
// Releases every entry's object, or with onlyFree those not in use. 0.
int Graphics_D3D9_SysMemSurface_ReleaseAll(int onlyFree);
int Graphics_D3D9_SysMemTexture_ReleaseAll(int onlyFree);
// Releases the entries free for 2000 ms or more. 0; -1 off the main thread.
int Graphics_D3D9_SysMemSurface_ReleaseIdle();
int Graphics_D3D9_SysMemTexture_ReleaseIdle();
// Both caches, textures first: the message pump's pass and the empty-everything of mode changes and shutdown.
int Graphics_D3D9_SysMemCache_ReleaseIdle();
int Graphics_D3D9_SysMemCache_ReleaseAll();
// Releases (keep 0) or re-makes (keep 1) the objects of every valid entry, for a device that goes and comes back.
void Graphics_D3D9_SysMemCache_ReleaseObjects();
void Graphics_D3D9_SysMemCache_RecreateObjects();

// A Get that waits while the cache is busy: on the main thread one message-pump pass and 1 ms of sleep per try
// (the wait ends with -1 once the pump says the program ends), on a loader thread only the sleep, since the
// pump belongs to the main thread. A creation failure ends the wait at once with -1.
int Graphics_D3D9_SysMemSurface_Wait(int width, int height, D3DFORMAT format, void* asyncFlag);
int Graphics_D3D9_SysMemTexture_Wait(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                     void* asyncFlag);
