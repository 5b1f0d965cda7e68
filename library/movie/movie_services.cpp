/*
 * Builds the table of real clock and sound calls that the movie module reaches through
 * MovieServices. The writable global starts as a copy of that table. DefaultMovieServices returns
 * the untouched original, so code that replaced entries can restore them.
 */
#include "library/movie/movie_services.h"

#include "library/core/clock.h"
#include "library/core/handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"

namespace {

int LoadFile(const SOUND_LOAD_PARAM* param, const char16_t* path) {
  return LoadSoundFileWithParam(param, path, 1, -1, 0, 0);
}

int LoadMemory(const SOUND_LOAD_PARAM* param, const void* image, int64_t size) {
  // A negative size would become a huge size_t, so it fails with -1 first.
  if (size < 0) return -1;
  return LoadSoundFromMemoryImageWithParam(param, 1, -1, image, static_cast<size_t>(size), 1, -1, 0, 0);
}

int Stop(int sound) { return StopSoundHandle(sound, 0); }

// The fields are filled by position, so this order must follow the order of MOVIE_SERVICES's
// members.
const MOVIE_SERVICES kReal{
    GetMicroSecondTick,       InitSoundLoadParam,    LoadFile,
    LoadMemory,               GetSoundHandleTotalTime, GetSoundHandleFrequency,
    PlaySoundHandle,          Stop,                  CheckSoundHandlePlaying,
    SetSoundHandleCurrentTime, SetSoundHandleVolumeDb, SetSoundHandleFrequency,
    HandleDelete,
};

}  // namespace

MOVIE_SERVICES MovieServices = kReal;

const MOVIE_SERVICES& DefaultMovieServices() { return kReal; }
