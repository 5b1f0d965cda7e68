// Stand-ins: the soft-sound and music records carry no data yet, so deleting them frees nothing but the record.
#include "library/sound/stand_in/soft_sound_stand_in.h"

namespace {

// Nonzero keeps the record: DeleteAllSoftSounds passes this, so records with playerFlag set
// survive and only plain soft sounds go.
int KeepPlayers(HANDLE_COMMON_HEAD* record) { return reinterpret_cast<SOFTSOUND_HANDLE_STAND_IN*>(record)->playerFlag; }
// The reverse keep rule, used by DeleteAllSoftSoundPlayers: only records whose playerFlag is set
// are deleted.
int KeepSoftSounds(HANDLE_COMMON_HEAD* record) {
  return !reinterpret_cast<SOFTSOUND_HANDLE_STAND_IN*>(record)->playerFlag;
}

}  // namespace

int DeleteSoftSoundHandleData(HANDLE_COMMON_HEAD*) { return 0; }
int InitMusicHandleData(HANDLE_COMMON_HEAD* record) {
  // A new music record starts at volume 255; its playing flags are not set here.
  reinterpret_cast<MUSIC_HANDLE_STAND_IN*>(record)->volume = 255;
  return 0;
}
int DeleteMusicHandleData(HANDLE_COMMON_HEAD*) { return 0; }

int DeleteAllSoftSounds() { return HandleDeleteAllOfType(HANDLE_TYPE_SOFTSOUND, KeepPlayers); }
int DeleteAllSoftSoundPlayers() { return HandleDeleteAllOfType(HANDLE_TYPE_SOFTSOUND, KeepSoftSounds); }
int DeleteAllMusicHandles() { return HandleDeleteAllOfType(HANDLE_TYPE_MUSIC); }

int LoadSoftSound(const SOUND_LOAD_PARAM*, const char16_t*, const void*, int, int) { return -1; }
int DeleteSoftSound(int handle) {
  auto* record = reinterpret_cast<SOFTSOUND_HANDLE_STAND_IN*>(HandleGetRecordNoLock(handle));
  // Refuses a handle that does not resolve, belongs to another type, or is a player; players go
  // only through DeleteAllSoftSoundPlayers.
  if (!record || HandleTypeOf(handle) != HANDLE_TYPE_SOFTSOUND || record->playerFlag != 0) return -1;
  return HandleDelete(handle);
}
int LoadSoundWithRateOptions(int, const SOUND_LOAD_PARAM*, int, int, int) { return -1; }
