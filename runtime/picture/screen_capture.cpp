// The two screen captures: the map screenshot (kind 1) and the screenshot (kind 2), each a soft image copied from
// the draw target and a graph made from it, which pictures show as "<MAP_SCREENSHOT>" and "<SCREENSHOT>".
#include "runtime/picture/system_state.h"

#include "library/graphics/graph_handle.h"
#include "library/graphics/soft_image.h"
#include "runtime/services/runtime_globals.h"

namespace {

// At most once between two updates; once a graph exists, only on request.
int32_t Capture(int32_t& image, int32_t& graph, int32_t& requested, int32_t& takenThisFrame) {
  if (!(graph == -1 || (requested == 1 && takenThisFrame == 0))) return 0;
  if (image == -1) image = MakeSoftImageXRGB8(ScreenWidth, ScreenHeight);
  CopyDrawTargetToSoftImage(0, 0, ScreenWidth, ScreenHeight, image);
  if (graph != -1) DeleteGraphHandle(graph);
  graph = MakeGraphFromSoftImage(image);
  requested = 0;
  takenThisFrame = 1;
  return 1;
}

}  // namespace

int32_t Game_SystemState::CaptureScreen(int kind) {
  if (kind == 1) return Capture(mapCaptureImage, mapCaptureGraph, mapCaptureRequested, mapCapturedThisFrame);
  if (kind == 2) {
    return Capture(screenCaptureImage, screenCaptureGraph, screenCaptureRequested, screenCapturedThisFrame);
  }
  return 0;
}
