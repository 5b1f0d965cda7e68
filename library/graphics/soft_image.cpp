/*
 * Registers a handle type whose records each hold one base image, and creates, looks up and
 * deletes those records. GetSoftImageHandleData checks the handle's type before returning a
 * record, so each operation given a handle of another type returns -1. The image is freed in
 * SoftImageHandleTerminate, which is registered as the type's terminate callback rather than being
 * called here directly.
 */
#include "library/graphics/soft_image.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_load.h"

namespace {

// 1 from a successful InitSoftImageHandleType until TerminateSoftImageHandleType, so a second
// register or terminate returns -1 instead of repeating it.
int Initialised = 0;

}  // namespace

int InitSoftImageHandleType() {
  if (Initialised) return -1;
  HandleTypeInitialize(SOFTIMAGE_HANDLE_TYPE, static_cast<int>(sizeof(SOFTIMAGE_HANDLE_DATA)), SOFTIMAGE_HANDLE_MAX,
                       nullptr, SoftImageHandleTerminate, nullptr, u"SoftImage");
  Initialised = 1;
  return 0;
}

int TerminateSoftImageHandleType() {
  if (!Initialised) return -1;
  Initialised = 0;
  HandleTypeTerminate(SOFTIMAGE_HANDLE_TYPE);
  return 0;
}

SOFTIMAGE_HANDLE_DATA* GetSoftImageHandleData(int softImage) {
  if (HandleTypeOf(softImage) != SOFTIMAGE_HANDLE_TYPE) return nullptr;
  return reinterpret_cast<SOFTIMAGE_HANDLE_DATA*>(HandleGetRecordNoLock(softImage));
}

int MakeSoftImageXRGB8(int width, int height) {
  const int handle = HandleNew(SOFTIMAGE_HANDLE_TYPE, 0);
  if (handle < 0) return -1;
  SOFTIMAGE_HANDLE_DATA* s = GetSoftImageHandleData(handle);
  // If the image cannot be allocated, the new handle is deleted again, so a failed call leaves no
  // empty record behind.
  if (!s || AllocXRGB8BaseImage(width, height, &s->image) < 0) {
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

int CopyDrawTargetToSoftImage(int x1, int y1, int x2, int y2, int softImage) {
  SOFTIMAGE_HANDLE_DATA* s = GetSoftImageHandleData(softImage);
  if (!s) return -1;
  return CopyDrawTargetToImage(x1, y1, x2, y2, &s->image);
}

int MakeGraphFromSoftImage(int softImage) {
  SOFTIMAGE_HANDLE_DATA* s = GetSoftImageHandleData(softImage);
  if (!s) return -1;
  return MakeGraphFromImageDataDefault(&s->image);
}

int DeleteSoftImageHandle(int softImage) {
  if (!GetSoftImageHandleData(softImage)) return -1;
  HandleDelete(softImage);
  return 0;
}

int DeleteAllSoftImages() { return HandleDeleteAllOfType(SOFTIMAGE_HANDLE_TYPE); }

int SoftImageHandleTerminate(HANDLE_COMMON_HEAD* record) {
  // The record's own image is released here, so every deletion path frees it: one handle, all of
  // the type, or the type's termination.
  ReleaseBaseImage(&reinterpret_cast<SOFTIMAGE_HANDLE_DATA*>(record)->image);
  return 0;
}
