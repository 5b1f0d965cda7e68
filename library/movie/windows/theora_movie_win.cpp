#include "library/movie/windows/theora_movie_win.h"

#include "library/core/winapi_table.h"
#include "library/graphics/graphics_api.h"
#include "library/movie/theora_movie_decoder.h"

int TheoraMovie_Win_StartThread(THEORA_MOVIE_DECODER* d) {
  d->pauseRequest = 1;
  d->threadState = THEORA_THREAD_IDLE;
  if (StartLibraryThread(&d->thread, TheoraMovie_Win_ThreadMain, d) != 0) return -1;
  while (ThreadResume(&d->thread) != 1) SleepMilliSeconds(0);
  return 0;
}

void TheoraMovie_Win_ThreadMain(THREAD_RECORD*, void* data) {
  auto* d = static_cast<THEORA_MOVIE_DECODER*>(data);
  while (TheoraMovie_ThreadStep(d) != 2) {
  }
}

int TheoraMovie_Win_CloseThread(THEORA_MOVIE_DECODER* d) {
  // The thread has reported its end; wait until it has left its function too, so the decoder can be freed.
  WinAPI_EnsureLoaded();
  WINAPI_FN(kernel32, WaitForSingleObject)(d->thread.threadHandle, INFINITE);
  return ThreadCloseHandle(&d->thread);
}

int TheoraMovie_Win_CreateSurface(THEORA_MOVIE_DECODER* d) {
  d->surfaceInUse = 0;
  d->surfaceFormat = 0;
  return 0;
}

int TheoraMovie_Win_ReleaseSurface(THEORA_MOVIE_DECODER* d) {
  if (GraphicsApiKind == GRAPHICS_API_D3D9) {
    d->surfaceLost = 0;
    // No surface is ever made here, so there is nothing to release: the slot stays null.
    d->surface = nullptr;
  }
  return 0;
}

win::IDirect3DSurface9* TheoraMovie_Win_GetSurface(THEORA_MOVIE_DECODER* d) {
  return GraphicsApiKind == GRAPHICS_API_D3D9 ? *d->surfaceSlot : nullptr;
}

int TheoraMovie_Win_FillSurface(THEORA_MOVIE_DECODER* d, int) {
  // Never reached: no surface is in use. The picture goes to the graph side as the image or the layers.
  d->surfaceValid = 1;
  return 0;
}
