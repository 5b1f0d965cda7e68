// The decoder's platform half: its thread and its device surface slot.
#pragma once

struct THEORA_MOVIE_DECODER;
struct THREAD_RECORD;
namespace win {
struct IDirect3DSurface9;
}

// Sets the pause request and state 0, starts the thread and resumes it; 0, or -1 when it cannot be created.
int TheoraMovie_Win_StartThread(THEORA_MOVIE_DECODER* decoder);
// The thread: steps until a step returns 2.
void TheoraMovie_Win_ThreadMain(THREAD_RECORD* thread, void* data);
// After the thread reported state 3: waits until it has returned, then closes its handle.
int TheoraMovie_Win_CloseThread(THEORA_MOVIE_DECODER* decoder);
// No YUV surface is ever made here: on both device kinds only "in use" and the format (0) are set.
int TheoraMovie_Win_CreateSurface(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_Win_ReleaseSurface(THEORA_MOVIE_DECODER* decoder);
win::IDirect3DSurface9* TheoraMovie_Win_GetSurface(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_Win_FillSurface(THEORA_MOVIE_DECODER* decoder, int stockIndex);
