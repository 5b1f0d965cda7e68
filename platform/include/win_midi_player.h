// The outside MIDI player module "GuruGuruSMF4.dll" as this platform provides it: a list of Standard MIDI Files
// under integer identifiers and one player with master volume, tempo and key shift. The game reaches these only
// by name through the module registry. Results: 0 for success, a positive error code otherwise.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>
#include <string>
#include <vector>

// Error codes of the module.
inline constexpr int kGgsErrorNoDevice = 1;      // the device is not open
inline constexpr int kGgsErrorNoSoundFont = 2;   // no General MIDI soundfont could be loaded
inline constexpr int kGgsErrorNotInList = 3;     // no piece under that identifier
inline constexpr int kGgsErrorBadData = 4;       // the bytes are no Standard MIDI File
inline constexpr int kGgsErrorBadArgument = 5;   // null pointer or a record too small
inline constexpr int kGgsErrorFile = 6;          // the file could not be read

// `GGS4Play` options.
inline constexpr int kGgsPlayLoop = 1;

// What `GGS4GetPlayerStatus` fills (20 bytes).
struct GGS4_PLAYER_STATUS {
  int32_t state;       // 0 stopped, 1 playing, 2 paused
  int32_t identifier;  // of the piece in the player, 0 none
  int32_t positionMs;  // play position in the piece, at its own tempo map
  int32_t tick;
  int32_t keyShift;
};
// What `GGS4GetSmfInformation` fills (36 bytes).
struct GGS4_SMF_INFORMATION {
  int32_t format;
  int32_t lengthMs;  // by the piece's tempo map, at master tempo 1
  int32_t totalTicks;
  int32_t division;
  int32_t trackCount;
  int32_t tempoChanges;
  int32_t firstTempoMicros;  // microseconds per quarter note at tick 0
  int32_t reserved[2];
};

namespace win {

int GGS4OpenDevice(int device, HWND window);
void GGS4CloseDevice();
int GGS4AddDlsW(const char16_t* path);
int GGS4AddDlsA(const char* path);
int GGS4Play(int option, int identifier, int startMs, int fadeInMs, int keyShift);
int GGS4Stop(int fadeOutMs);
int GGS4Pause();
int GGS4Restart();
int GGS4SetMasterTempo(float tempo);
int GGS4SetMasterVolume(int volumeDb);  // 0 full, -127 silent
int GGS4SetMasterPitch(int semitones);
int GGS4GetPlayerStatus(void* status, int size);
int GGS4AddListFromFileW(const char16_t* path, int option, int identifier);
int GGS4AddListFromFileA(const char* path, int option, int identifier);
int GGS4AddListFromMemory(const void* image, int size, int option, int identifier);
int GGS4DeleteListItem(int identifier);
void GGS4ClearList();
int GGS4EnumList(int* identifiers, int capacity);  // the number of pieces; fills at most capacity
int GGS4GetSmfInformation(void* information, int size, int identifier);

}  // namespace win

// Whether the module can load: FluidSynth was built in and a General MIDI soundfont was found.
bool PlatformMidiPlayerPresent();
// Why the module cannot load, one line of English without its end; empty when it can. The platform stands below
// the library's log: whoever finds the module absent writes this there.
const char* PlatformMidiPlayerAbsentReason();
// Why the last file given to the list (`GGS4AddListFromMemory`, `GGS4AddListFromFileW`/`A`) was refused, one line of
// English without its end: what of it our reader could not read whole, or, once, that the device's soundfont,
// read with the first piece listed, could not be read (the piece is listed, and nothing plays). Empty when it
// was listed.
const char* PlatformMidiLastRefusal();
// The soundfont the device opens: $ZARV_MIDI_SOUNDFONT when it names a file, else the first installed of the
// large and the small General MIDI soundfonts; empty when there is none.
const char* PlatformMidiSoundFontPath();
// Tests: the installed soundfonts looked for are these instead; null puts the usual ones back.
void PlatformMidiUseSoundFontCandidates(const std::vector<std::string>* candidates);
// Soundfonts the open device's synthesiser holds: none until the first piece is listed or played.
int PlatformMidiSoundFontsLoaded();
// Frames the synthesiser has rendered since the process started: it renders only while a piece plays or a note (or
// its echo) still sounds.
uint64_t PlatformMidiFramesRendered();
