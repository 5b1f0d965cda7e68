/*
 * Fills the call table with the media library's own functions. GameSoundCalls starts from this
 * table at static initialization, and the sound manager calls only through it, so a test can swap
 * entries to record calls.
 */
#include "runtime/sound/sound_library_calls.h"

#include "library/core/clock.h"
#include "library/core/handle.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"

GameSoundLibraryCalls LibraryGameSoundCalls() {
  // Brace initialization starts every entry null before each is assigned.
  GameSoundLibraryCalls c{};
  c.SetCreateSoundDataType = &SetCreateSoundDataType;
  c.SetCreateSoundIgnoreLoopInfo = &SetCreateSoundIgnoreLoopInfo;
  c.LoadSoundFromMemoryImage = &LoadSoundFromMemoryImage;
  c.DuplicateSoundHandle = &DuplicateSoundHandle;
  c.GetSoundHandleFrequency = &GetSoundHandleFrequency;
  c.ChangeSoundHandleVolume = &ChangeSoundHandleVolume;
  c.SetSoundHandleFrequency = &SetSoundHandleFrequency;
  c.SetSoundHandleLoopBackTime = &SetSoundHandleLoopBackTime;
  c.SetSoundHandleLoopBackSample = &SetSoundHandleLoopBackSample;
  c.SetSoundHandleLoopTriggerSample = &SetSoundHandleLoopTriggerSample;
  c.SetSoundHandleCurrentTime = &SetSoundHandleCurrentTime;
  c.PlaySoundHandle = &PlaySoundHandle;
  c.StopSoundHandle = &StopSoundHandle;
  c.CheckSoundHandlePlaying = &CheckSoundHandlePlaying;
  c.HandleDelete = &HandleDelete;
  c.DeleteAllSoundHandles = &DeleteAllSoundHandles;
  c.WaitMilliSeconds = &WaitMilliSeconds;
  return c;
}

GameSoundLibraryCalls GameSoundCalls = LibraryGameSoundCalls();
