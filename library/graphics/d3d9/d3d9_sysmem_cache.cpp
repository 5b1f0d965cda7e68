/*
 * Keeps two fixed tables of system-memory Direct3D objects, offscreen surfaces and 2D or cube
 * textures, that are reused by key: size and format, plus cube flag and mip count for textures.
 * Get returns the index of a free matching entry and marks it in use, or creates a new object in
 * an empty slot or in place of the least used free entry. Release only clears the in-use mark and
 * stamps the release time; ReleaseIdle later destroys entries that have stayed free for
 * D3D9_SYSMEM_CACHE_IDLE_MS. Callers must keep an index from Get until they pass it to Release,
 * and the Wait variants retry a Get that returned busy.
 */
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"

#include "library/core/async_load.h"
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d9/d3d9_api.h"

D3D9_SYSMEM_CACHES D3D9SysMemCaches{};

namespace {

uint32_t RealTick() { return static_cast<uint32_t>(GetMilliSecondTick()); }

// Short alias for the global tables; every helper below reads and writes through it.
D3D9_SYSMEM_CACHES& C = D3D9SysMemCaches;

// The tick counter may be 31 bits wide: a difference is read in 31 bits, so a release just before the wrap is
// still 2000 ms old only 2000 ms later.
bool Idle(int32_t releaseTime, uint32_t now) {
  // Example on a 31-bit counter: a release stamped 0x7FFFFF00 and now 0x00000100 gives 0x80000200
  // in 32 bits, which the mask turns into 0x200, so 512 ms have passed.
  return ((now - static_cast<uint32_t>(releaseTime)) & 0x7FFFFFFFu) >= D3D9_SYSMEM_CACHE_IDLE_MS;
}

bool SameKey(const D3D9_SYSMEM_SURFACE_ENTRY& e, const D3D9_SYSMEM_SURFACE_ENTRY& key) {
  return e.width == key.width && e.height == key.height && e.format == key.format;
}
bool SameKey(const D3D9_SYSMEM_TEXTURE_ENTRY& e, const D3D9_SYSMEM_TEXTURE_ENTRY& key) {
  return e.cube == key.cube && e.mipCount == key.mipCount && e.width == key.width && e.height == key.height &&
         e.format == key.format;
}

IUnknown* Object(D3D9_SYSMEM_SURFACE_ENTRY& e) { return e.surface; }
IUnknown* Object(D3D9_SYSMEM_TEXTURE_ENTRY& e) { return e.texture; }

// On failure the pointer is forced to null, so Object() and RecreateObjects see an entry without
// an object.
HRESULT MakeObject(D3D9_SYSMEM_SURFACE_ENTRY& e) {
  e.surface = nullptr;
  const HRESULT hr = D3D9Api_Device_CreateOffscreenPlainSurface(
      static_cast<UINT>(e.width), static_cast<UINT>(e.height), static_cast<D3DFORMAT>(e.format), D3DPOOL_SYSTEMMEM,
      &e.surface, nullptr);
  if (hr != D3D_OK) e.surface = nullptr;
  return hr;
}

// A cube texture takes width as its edge length; height still takes part in the key.
HRESULT MakeObject(D3D9_SYSMEM_TEXTURE_ENTRY& e) {
  e.texture = nullptr;
  HRESULT hr;
  if (e.cube) {
    IDirect3DCubeTexture9* cube = nullptr;
    hr = D3D9Api_Device_CreateCubeTexture(static_cast<UINT>(e.width), e.mipCount, D3DUSAGE_DYNAMIC,
                                          static_cast<D3DFORMAT>(e.format), D3DPOOL_SYSTEMMEM, &cube, nullptr);
    if (hr == D3D_OK) e.texture = cube;
  } else {
    IDirect3DTexture9* texture = nullptr;
    hr = D3D9Api_Device_CreateTexture(static_cast<UINT>(e.width), static_cast<UINT>(e.height), e.mipCount,
                                      D3DUSAGE_DYNAMIC, static_cast<D3DFORMAT>(e.format), D3DPOOL_SYSTEMMEM, &texture,
                                      nullptr);
    if (hr == D3D_OK) e.texture = texture;
  }
  return hr;
}

void Totals(int* count, int* bytes) {
  *count = GetTrackedAllocCount();
  *bytes = static_cast<int>(GetTrackedAllocTotal());
}

// Every failure logs the error code, size, format and the tracked allocation count and bytes. Only
// the first failure, while surfaceFailureLogged is still 0, also logs a second line, the entry
// count and each valid entry's in-use flag, use count, size and format.
void LogFailure(const D3D9_SYSMEM_SURFACE_ENTRY& e, HRESULT hr) {
  int count = 0, bytes = 0;
  Totals(&count, &bytes);
  // clang-format off
  LogWriteFormatUTF16LE(u"メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                        static_cast<unsigned>(hr), e.width, e.height, e.format, count, bytes, bytes / 1024);
  if (C.surfaceFailureLogged) return;
  C.surfaceFailureLogged = 1;
  LogWriteFormatUTF16LE(u"メモリサーフェスの作成に失敗しました PosNo.2  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                        static_cast<unsigned>(hr), e.width, e.height, e.format, count, bytes, bytes / 1024);
  // clang-format on
  LogWriteFormatUTF16LE(u"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d", C.surfaceCount);
  for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
    const auto& s = C.surfaces[i];
    if (!s.valid) continue;
    LogWriteFormatUTF16LE(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i, s.inUse, s.useCount,
                          s.width, s.height, s.format);
  }
}

// Same scheme as the surface log, with its own flag, and the cube flag and mip count in the entry
// dump.
void LogFailure(const D3D9_SYSMEM_TEXTURE_ENTRY& e, HRESULT hr) {
  int count = 0, bytes = 0;
  Totals(&count, &bytes);
  // clang-format off
  const char16_t* line = e.cube
      ? u"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)"
      : u"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
  // clang-format on
  LogWriteFormatUTF16LE(line, static_cast<unsigned>(hr), e.width, e.height, e.format, count, bytes, bytes / 1024);
  if (C.textureFailureLogged) return;
  C.textureFailureLogged = 1;
  LogWriteFormatUTF16LE(line, static_cast<unsigned>(hr), e.width, e.height, e.format, count, bytes, bytes / 1024);
  LogWriteFormatUTF16LE(u"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d", C.textureCount);
  for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
    const auto& t = C.textures[i];
    if (!t.valid) continue;
    LogWriteFormatUTF16LE(u"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i,
                          t.inUse, t.useCount, t.cube, t.width, t.height, t.mipCount, t.format);
  }
}

// Releases the object and zeroes the whole entry. The count drops only if the entry was valid, so
// clearing a slot that was never counted leaves the count right.
template <class ENTRY>
void Clear(ENTRY& e, int& count) {
  if (Object(e) != nullptr) Object(e)->Release();
  const bool wasValid = e.valid != 0;
  e = ENTRY{};
  if (wasValid) --count;
}

// onlyFree 1 spares entries in use, whose indices callers still hold; 0 clears everything.
template <class ENTRY>
int ReleaseAll(ENTRY (&entries)[D3D9_SYSMEM_CACHE_ENTRIES], int& count, int onlyFree) {
  for (auto& e : entries) {
    if (e.valid && !(onlyFree && e.inUse)) Clear(e, count);
  }
  return 0;
}

// Returns a slot index, D3D9_SYSMEM_CACHE_BUSY or D3D9_SYSMEM_CACHE_FAILED. The first free entry
// with the same key is reused, and its useCount grows to rank it against eviction.
template <class ENTRY>
int Get(ENTRY (&entries)[D3D9_SYSMEM_CACHE_ENTRIES], int& count, const ENTRY& key) {
  int inUse = 0;
  for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
    ENTRY& e = entries[i];
    if (!e.valid || !SameKey(e, key)) continue;
    if (!e.inUse) {
      e.inUse = 1;
      ++e.useCount;
      return i;
    }
    ++inUse;
  }
  // When enough entries of this key are already in use, the caller is made to wait rather than
  // given yet another object.
  if (inUse >= D3D9_SYSMEM_CACHE_IN_USE_PER_KEY) return D3D9_SYSMEM_CACHE_BUSY;
  int slot = -1;
  if (count >= D3D9_SYSMEM_CACHE_ENTRIES) {
    // Full: the least used free entry goes (the last of equals).
    for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES; ++i) {
      // Example: free entries at slots 2, 5 and 9 with use counts 3, 1 and 1 give slot 9, because
      // the comparison is <=.
      if (!entries[i].inUse && (slot < 0 || entries[i].useCount <= entries[slot].useCount)) slot = i;
    }
    if (slot < 0) return D3D9_SYSMEM_CACHE_BUSY;
    Clear(entries[slot], count);
  } else {
    for (int i = 0; i < D3D9_SYSMEM_CACHE_ENTRIES && slot < 0; ++i) {
      if (!entries[i].valid) slot = i;
    }
  }
  ENTRY& e = entries[slot];
  // Copying the key leaves valid and inUse at 0 until creation succeeds.
  e = key;
  e.useCount = 1;
  HRESULT hr = MakeObject(e);
  if (hr != D3D_OK) {
    LogFailure(e, hr);
    // The memory may be held by idle entries: let them go and try once more.
    ReleaseAll(entries, count, 1);
    hr = MakeObject(e);
    if (hr != D3D_OK) {
      LogFailure(e, hr);
      // The count was never raised for this slot, so it is simply emptied again.
      e = ENTRY{};
      return D3D9_SYSMEM_CACHE_FAILED;
    }
  }
  e.valid = 1;
  e.inUse = 1;
  ++count;
  return slot;
}

template <class ENTRY>
int Release(ENTRY (&entries)[D3D9_SYSMEM_CACHE_ENTRIES], int index) {
  // An out-of-range index, such as a negative result of Get, is ignored with 0.
  if (index < 0 || index >= D3D9_SYSMEM_CACHE_ENTRIES) return 0;
  ENTRY& e = entries[index];
  if (e.valid && e.inUse) {
    e.inUse = 0;
    // This stamp is what ReleaseIdle measures the idle time from.
    e.releaseTime = static_cast<int32_t>(D3D9SysMemTick());
  }
  return 0;
}

template <class ENTRY>
int ReleaseIdle(ENTRY (&entries)[D3D9_SYSMEM_CACHE_ENTRIES], int& count) {
  // Off the main thread nothing is destroyed and -1 is returned.
  if (!IsCurrentThreadMain()) return -1;
  const uint32_t now = D3D9SysMemTick();
  for (auto& e : entries) {
    if (e.valid && !e.inUse && Idle(e.releaseTime, now)) Clear(e, count);
  }
  return 0;
}

// Only a busy result is retried; any other negative result ends the wait with -1. Without
// asyncFlag each round runs the message pump body and gives up with -1 when it returns nonzero; a
// loader only sleeps 1 ms between tries.
template <class GET>
int Wait(GET get, void* asyncFlag) {
  const bool loader = asyncFlag != nullptr;
  for (;;) {
    const int index = get();
    if (index >= 0) return index;
    if (index != D3D9_SYSMEM_CACHE_BUSY) return -1;
    if (!loader && ClockRunMessagePumpBody() != 0) return -1;
    ClockSleep(1);
  }
}

}  // namespace

// The tick source is a function pointer starting at RealTick, so it can be replaced.
uint32_t (*D3D9SysMemTick)() = RealTick;

int Graphics_D3D9_SysMemSurface_Get(int width, int height, D3DFORMAT format, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    D3D9_SYSMEM_SURFACE_ENTRY key{};
    // Width and height are truncated to 16 bits here, and the key compares the truncated values.
    key.width = static_cast<int16_t>(width);
    key.height = static_cast<int16_t>(height);
    key.format = static_cast<int32_t>(format);
    return Get(C.surfaces, C.surfaceCount, key);
  });
}

int Graphics_D3D9_SysMemTexture_Get(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                    void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    D3D9_SYSMEM_TEXTURE_ENTRY key{};
    // Any nonzero cube argument becomes 1, so the keys of equal requests match.
    key.cube = cube ? 1 : 0;
    key.mipCount = static_cast<uint8_t>(mipCount);
    key.width = static_cast<int16_t>(width);
    key.height = static_cast<int16_t>(height);
    key.format = static_cast<int32_t>(format);
    return Get(C.textures, C.textureCount, key);
  });
}

int Graphics_D3D9_SysMemSurface_Release(int index, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return Release(C.surfaces, index); });
}

int Graphics_D3D9_SysMemTexture_Release(int index, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return Release(C.textures, index); });
}

int Graphics_D3D9_SysMemSurface_ReleaseAll(int onlyFree) { return ReleaseAll(C.surfaces, C.surfaceCount, onlyFree); }
int Graphics_D3D9_SysMemTexture_ReleaseAll(int onlyFree) { return ReleaseAll(C.textures, C.textureCount, onlyFree); }
int Graphics_D3D9_SysMemSurface_ReleaseIdle() { return ReleaseIdle(C.surfaces, C.surfaceCount); }
int Graphics_D3D9_SysMemTexture_ReleaseIdle() { return ReleaseIdle(C.textures, C.textureCount); }

// Textures are swept first; only the surfaces' result is returned.
int Graphics_D3D9_SysMemCache_ReleaseIdle() {
  Graphics_D3D9_SysMemTexture_ReleaseIdle();
  return Graphics_D3D9_SysMemSurface_ReleaseIdle();
}

int Graphics_D3D9_SysMemCache_ReleaseAll() {
  Graphics_D3D9_SysMemTexture_ReleaseAll(0);
  Graphics_D3D9_SysMemSurface_ReleaseAll(0);
  return 0;
}

// Drops each valid entry's object, but its key, in-use state and useCount stay, and so does the
// count. RecreateObjects then builds the objects again under the same indices.
void Graphics_D3D9_SysMemCache_ReleaseObjects() {
  for (auto& t : C.textures) {
    if (t.valid && t.texture != nullptr) t.texture->Release();
    if (t.valid) t.texture = nullptr;
  }
  for (auto& s : C.surfaces) {
    if (s.valid && s.surface != nullptr) s.surface->Release();
    if (s.valid) s.surface = nullptr;
  }
}

void Graphics_D3D9_SysMemCache_RecreateObjects() {
  for (auto& t : C.textures) {
    // A failed creation here leaves the pointer null, and nothing is logged.
    if (t.valid && t.texture == nullptr) MakeObject(t);
  }
  for (auto& s : C.surfaces) {
    if (s.valid && s.surface == nullptr) MakeObject(s);
  }
}

// asyncFlag both goes to Get and tells Wait whether the caller is a loader.
int Graphics_D3D9_SysMemSurface_Wait(int width, int height, D3DFORMAT format, void* asyncFlag) {
  return Wait([&] { return Graphics_D3D9_SysMemSurface_Get(width, height, format, asyncFlag); }, asyncFlag);
}

int Graphics_D3D9_SysMemTexture_Wait(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                     void* asyncFlag) {
  return Wait([&] { return Graphics_D3D9_SysMemTexture_Get(cube, width, height, mipCount, format, asyncFlag); },
              asyncFlag);
}
