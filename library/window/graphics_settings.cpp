/*
 * Holds the one shared graphics settings record.
 */
#include "library/window/graphics_settings.h"

// Zero-initialised at start: no display list, and no screen mode set.
GRAPHICS_SETTINGS GraphicsSettings{};
