/*
 * Defines the table of upward calls, zero-initialised so every entry starts empty.
 */
#include "library/graphics/device_shared/device_calls.h"

D3D11_DEVICE_CALLS D3D11DeviceCalls{};
