// The calls upwards that both device back ends make (the input system around a device change, the movie
// surfaces of a lost device).
#pragma once

// Calls upwards into areas above graphics, installed by the library start-up; an empty entry does nothing.
struct D3D11_DEVICE_CALLS {
  int (*InputSystemTerminate)();
  int (*InputSystemInitialize)();
  int (*InvalidateMovieSurface)(int movieHandle);
};
extern D3D11_DEVICE_CALLS D3D11DeviceCalls;
