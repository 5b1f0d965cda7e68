// COM object creation for the loader threads: the creation itself runs on the main thread, which owns the
// single-threaded apartment.
#include "library/core/async_load.h"
#include "library/core/winapi_table.h"

#include <cstring>

namespace {

using CoCreateInstanceFunction = HRESULT (*)(const GUID& classId, void* outer, DWORD context,
                                             const GUID& interfaceId, void** object);

HRESULT CallCoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& interfaceId,
                             void** object) {
  auto create = reinterpret_cast<CoCreateInstanceFunction>(WinAPI.ole32.CoCreateInstance);
  if (!create) {
    // No COM on this system: nothing can be created.
    if (object) *object = nullptr;
    return E_FAIL;
  }
  return create(classId, outer, context, interfaceId, object);
}

// The two ids travel in the request by value, each as two 64-bit words.
void PackGuid(const GUID& id, uintptr_t* words) {
  uint64_t halves[2];
  std::memcpy(halves, &id, sizeof(halves));
  static_assert(sizeof(GUID) == 16 && sizeof(uintptr_t) == 8);
  words[0] = halves[0];
  words[1] = halves[1];
}

GUID UnpackGuid(const uintptr_t* words) {
  uint64_t halves[2] = {words[0], words[1]};
  GUID id;
  std::memcpy(&id, halves, sizeof(id));
  return id;
}

int CreateOnMainThread(ASYNC_MAIN_REQUEST* request) {
  const GUID classId = UnpackGuid(&request->params[0]);
  const GUID interfaceId = UnpackGuid(&request->params[2]);
  return CallCoCreateInstance(classId, reinterpret_cast<void*>(request->params[4]),
                              static_cast<DWORD>(request->params[5]), interfaceId,
                              reinterpret_cast<void**>(request->params[6]));
}

}  // namespace

HRESULT WinAPI_CoCreateInstanceOnMainThread(const GUID& classId, void* outer, DWORD context,
                                            const GUID& interfaceId, void** object, int loaderThread) {
  WinAPI_EnsureLoaded();
  if (!loaderThread) return CallCoCreateInstance(classId, outer, context, interfaceId, object);
  ASYNC_MAIN_REQUEST request{};
  request.function = CreateOnMainThread;
  PackGuid(classId, &request.params[0]);
  PackGuid(interfaceId, &request.params[2]);
  request.params[4] = reinterpret_cast<uintptr_t>(outer);
  request.params[5] = context;
  request.params[6] = reinterpret_cast<uintptr_t>(object);
  return AddMainThreadRequest(&request);
}
