// What the movie module uses of the clock and of the sound system, as one table of calls. The module calls the
// real functions through it; tests put a fake clock and a fake sound in its place to drive time by hand and to
// see which sound calls a movie makes.
#pragma once

#include <cstdint>

struct SOUND_LOAD_PARAM;

struct MOVIE_SERVICES {
  uint64_t (*microSecondTick)();  // microseconds
  void (*initSoundLoadParam)(SOUND_LOAD_PARAM* param);
  // (parameters, path) and (parameters, image, size): a streamed "Sound" handle, loaded synchronously with one
  // buffer, or -1.
  int (*loadSoundFile)(const SOUND_LOAD_PARAM* param, const char16_t* path);
  int (*loadSoundMemory)(const SOUND_LOAD_PARAM* param, const void* image, int64_t size);
  int64_t (*soundTotalTime)(int sound);  // milliseconds
  int (*soundFrequency)(int sound);      // Hz
  int (*playSound)(int sound, int playType, int restart);
  int (*stopSound)(int sound);
  int (*soundPlaying)(int sound);        // 1 while playing
  int (*setSoundTime)(int64_t milliSeconds, int sound);
  int (*setSoundVolume)(int volume, int sound);
  int (*setSoundFrequency)(int frequency, int sound);
  int (*deleteSound)(int sound);
};

extern MOVIE_SERVICES MovieServices;
// The real clock and sound system.
const MOVIE_SERVICES& DefaultMovieServices();
