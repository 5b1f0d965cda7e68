// Task memory (ole32): blocks that one side allocates and the other frees, such as the wave formats Media
// Foundation hands out.
#include "platform/include/platform_modules.h"
#include "platform/include/win_media_foundation.h"

#include <cstdlib>

namespace win {

void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Ole32TaskMemoryExports, PLATFORM_EXPORT_FN(CoTaskMemAlloc), PLATFORM_EXPORT_FN(CoTaskMemFree));
