// The outside MIDI player as the game sees it: the functions of "GuruGuruSMF4.dll" bound by name once the
// shell has loaded it. Every call through an empty entry does nothing, so a game runs the same without it.
#pragma once

#include "platform/include/win_midi_player.h"

#include <string>

struct MidiPlayerBinding {
  decltype(&win::GGS4OpenDevice) GGS4OpenDevice = nullptr;
  decltype(&win::GGS4Play) GGS4Play = nullptr;
  decltype(&win::GGS4Stop) GGS4Stop = nullptr;
  decltype(&win::GGS4Pause) GGS4Pause = nullptr;
  decltype(&win::GGS4Restart) GGS4Restart = nullptr;
  decltype(&win::GGS4SetMasterTempo) GGS4SetMasterTempo = nullptr;
  decltype(&win::GGS4SetMasterVolume) GGS4SetMasterVolume = nullptr;
  decltype(&win::GGS4GetPlayerStatus) GGS4GetPlayerStatus = nullptr;
  decltype(&win::GGS4AddListFromMemory) GGS4AddListFromMemory = nullptr;
  decltype(&win::GGS4DeleteListItem) GGS4DeleteListItem = nullptr;
  decltype(&win::GGS4ClearList) GGS4ClearList = nullptr;
  decltype(&win::GGS4GetSmfInformation) GGS4GetSmfInformation = nullptr;
};

// The process-wide binding, made at first use and never destroyed.
MidiPlayerBinding& GetMidiPlayer();
// Looks up the module's functions by name, in the module's order, keeping those the game calls; a module
// without some of them leaves those entries empty.
void BindMidiPlayer(HMODULE module);
bool MidiPlayerBound();
// Empties the binding (tests).
void UnbindMidiPlayer();

// `GGS4OpenDevice` (device, 0); 15 when it is not bound.
int OpenMidiDevice(int device);
// `GGS4ClearList` when bound.
void ClearMidiList();

// The calls of the sound manager; each does nothing when its function is not bound.
void MidiPlay(int option, int identifier, int startMs, int fadeInMs, int keyShift);
void MidiStop();
void MidiPause();
void MidiRestart();
void MidiSetMasterTempo(float tempo);
void MidiSetMasterVolume(int volume);
// A file the player refuses is logged by its path, with the player's reason.
void MidiAddListFromMemory(const void* image, int size, int identifier, const std::string& path);
void MidiDeleteListItem(int identifier);
// The play position and the length of a piece in milliseconds, 0 when not bound (the variable operations).
int MidiPlayPositionMs();
int MidiLengthMs(int identifier);
