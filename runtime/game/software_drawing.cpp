/*
 * True exactly when the library's hardware-rendering query answers zero.
 */
#include "runtime/game/software_drawing.h"

#include "library/graphics/graphics_api.h"

bool LibraryDrawsInSoftware() { return IsHardwareRendering() == 0; }
