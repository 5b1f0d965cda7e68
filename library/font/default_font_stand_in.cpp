/*
 * Keeps the default handle a test sets; setup does nothing and always gives 0.
 */
#include "library/font/default_font_stand_in.h"

namespace {
int DefaultHandle = -1;
}

int SetupDefaultFont() { return 0; }
int GetDefaultFontHandle() {
  SetupDefaultFont();
  return DefaultHandle;
}
void SetDefaultFontHandleForStandIn(int handle) { DefaultHandle = handle; }
