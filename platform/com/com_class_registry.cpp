// The COM classes this platform provides, one list per topic, and CoCreateInstance over them.
#include "platform/include/platform_modules.h"
#include "platform/include/win_com.h"

#include <vector>

// Class lists, one per topic; each is defined beside the classes it lists.
// (Add a topic: define its list with PLATFORM_DEFINE_COM_CLASSES, declare it here, name it in ClassLists.)
extern const PLATFORM_COM_CLASS_LIST DirectInputClasses;
extern const PLATFORM_COM_CLASS_LIST AudioDeviceClasses;
extern const PLATFORM_COM_CLASS_LIST DirectDrawClasses;
extern const PLATFORM_COM_CLASS_LIST ImagingClasses;

namespace {

const PLATFORM_COM_CLASS_LIST* const ClassLists[] = {&DirectInputClasses, &AudioDeviceClasses, &DirectDrawClasses, &ImagingClasses};

// Classes a test made look absent, and classes a test made with its own creator.
std::vector<GUID> hiddenClasses;
std::vector<PLATFORM_COM_CLASS> replacedClasses;

bool IsHidden(const GUID& classId) {
  for (const GUID& g : hiddenClasses) {
    if (IsEqualGUID(g, classId)) return true;
  }
  return false;
}

}  // namespace

namespace win {

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD, const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsHidden(classId)) return REGDB_E_CLASSNOTREG;
  for (const PLATFORM_COM_CLASS& r : replacedClasses) {
    if (IsEqualGUID(*r.classId, classId)) return outer ? CLASS_E_NOAGGREGATION : r.create(interfaceId, object);
  }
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

void PlatformHideComClass(const GUID& classId, bool hidden) {
  std::erase_if(hiddenClasses, [&](const GUID& g) { return IsEqualGUID(g, classId); });
  if (hidden) hiddenClasses.push_back(classId);
}

void PlatformReplaceComClass(const GUID& classId, HRESULT (*create)(const GUID& interfaceId, void** object)) {
  std::erase_if(replacedClasses, [&](const PLATFORM_COM_CLASS& c) { return IsEqualGUID(*c.classId, classId); });
  if (create) replacedClasses.push_back(PLATFORM_COM_CLASS{&classId, create});
}

PLATFORM_DEFINE_EXPORTS(Ole32ClassExports, PLATFORM_EXPORT_FN(CoCreateInstance));
