// The COM classes this platform provides, one list per topic, and CoCreateInstance over them.
#include "platform/include/platform_modules.h"
#include "platform/include/win_com.h"

// Class lists, one per topic; each is defined beside the classes it lists.
// (Add a topic: define its list with PLATFORM_DEFINE_COM_CLASSES, declare it here, name it in ClassLists.)
extern const PLATFORM_COM_CLASS_LIST DirectInputClasses;
extern const PLATFORM_COM_CLASS_LIST DirectDrawClasses;

namespace {

const PLATFORM_COM_CLASS_LIST* const ClassLists[] = {&DirectInputClasses, &DirectDrawClasses};

}  // namespace

namespace win {

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD, const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const PLATFORM_COM_CLASS_LIST* list : ClassLists) {
    for (size_t i = 0; i < list->count; ++i) {
      if (!IsEqualGUID(*list->classes[i].classId, classId)) continue;
      if (outer) return CLASS_E_NOAGGREGATION;
      return list->classes[i].create(interfaceId, object);
    }
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Ole32ClassExports, PLATFORM_EXPORT_FN(CoCreateInstance));
