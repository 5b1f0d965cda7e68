// The media library's sound calls as the sound manager makes them, gathered in one table so that a test can
// record every call with its arguments; the program keeps the library's own functions in it.
#pragma once

#include <cstddef>
#include <cstdint>

// Play types of `PlaySound`: 1 plays once in the background, 3 loops.
inline constexpr int kPlayOnce = 1;
inline constexpr int kPlayLoop = 3;
// Restart flags: 1 from the top, 0 from where the handle stands.
inline constexpr int kFromTheTop = 1;
inline constexpr int kWhereItStands = 0;

struct GameSoundLibraryCalls {
  int (*SetCreateSoundDataType)(int type);
  int (*SetCreateSoundIgnoreLoopInfo)(int flag);
  int (*LoadSoundFromMemoryImage)(const void* image, size_t size, int bufferCount, int ringSource);
  int (*DuplicateSoundHandle)(int handle, int bufferCount);
  int (*GetSoundHandleFrequency)(int handle);
  int (*ChangeSoundHandleVolume)(int volume, int handle);
  int (*SetSoundHandleFrequency)(int rate, int handle);
  int (*SetSoundHandleLoopBackTime)(int64_t milliseconds, int handle);
  int (*SetSoundHandleLoopBackSample)(int64_t sample, int handle);
  int (*SetSoundHandleLoopTriggerSample)(int64_t sample, int handle);
  int (*SetSoundHandleCurrentTime)(int64_t milliseconds, int handle);
  int (*PlaySoundHandle)(int handle, int playType, int restart);
  int (*StopSoundHandle)(int handle, int afterLoop);
  int (*CheckSoundHandlePlaying)(int handle);
  int (*HandleDelete)(int handle);
  int (*DeleteAllSoundHandles)();
  int (*WaitMilliSeconds)(int milliseconds);
};

extern GameSoundLibraryCalls GameSoundCalls;

// The library's own functions.
GameSoundLibraryCalls LibraryGameSoundCalls();
