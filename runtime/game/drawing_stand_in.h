// The cursor clip of the window side, which the library does not offer yet: it does nothing. The area that
// builds it deletes this file.
#pragma once

#include "platform/include/windows_types.h"

int ClipCursorToRect(const RECT* rect);
