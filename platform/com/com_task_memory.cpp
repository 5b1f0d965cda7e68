// ole32's task memory and property values: blocks that one side allocates and the other frees (mix formats,
// device names).
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_com.h"

#include <cstdlib>

namespace win {

void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_POINTER;
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  value->vt = VT_EMPTY;
  value->pwszVal = nullptr;
  return S_OK;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Ole32TaskMemoryExports, PLATFORM_EXPORT_FN(CoTaskMemAlloc), PLATFORM_EXPORT_FN(CoTaskMemFree),
                        PLATFORM_EXPORT_FN(PropVariantClear));
