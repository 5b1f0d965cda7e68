/*
 * Restores graphics after device loss in two stages: Graphics_RestoreGraphicsSystem waits out
 * asynchronous loads and re-creates the device, then Graphics_RunRestoreCallback reloads resources
 * and fonts. Once SetGraphicsRestoreCallback has run, even with null, the stored callback is
 * non-null and IsGraphRestoreCallbackSet returns 1.
 */
#include "library/graphics/graphics_restore.h"

#include "library/core/async_load.h"
#include "library/core/clock.h"
#include "library/core/system_base.h"
#include "library/core/system_info_log.h"
#include "library/font/default_font.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_api.h"

namespace {

void ReloadAll() { Graphics_ReloadAllGraphs(); }

GraphicsRestoreFunction RestoreCallback = nullptr;

}  // namespace

int SetGraphicsRestoreCallback(GraphicsRestoreFunction function) {
  RestoreCallback = function ? function : ReloadAll;
  return 0;
}

int IsGraphRestoreCallbackSet() { return RestoreCallback ? 1 : 0; }

int Graphics_RestoreGraphicsSystem() {
  // Loader threads may still reach the device through the main thread: let them finish first.
  while (GetASyncLoadQueuedCount() > 0) {
    ServeMainThreadRequests();
    ClockSleep(LogicalProcessorCount() == 1 ? 2 : 0);
  }
  Graphics_Api_RecreateDevice(0, -1, -1, -1, -1);
  return 0;
}

int Graphics_RunRestoreCallback() {
  // Saved and put back afterwards, so the reload and font re-creation load synchronously while the
  // program's own setting survives.
  const int asyncSwitch = GetASyncLoadSwitch();
  SetASyncLoadSwitch(0);
  if (RestoreCallback) RestoreCallback();
  else Graphics_ReloadAllGraphs();
  RecreateAllFonts();
  SetASyncLoadSwitch(asyncSwitch);
  return 0;
}
