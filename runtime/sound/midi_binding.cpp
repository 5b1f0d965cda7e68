/*
 * Holds one process-wide table of MIDI player entry points, filled by BindMidiPlayer from a loaded
 * module and emptied by UnbindMidiPlayer. Each wrapper below checks its own entry before calling,
 * so an unbound or partly bound player turns calls into no-ops or fixed results: 15 from the open,
 * 0 for position and length. The bound flag only records that a non-null module was looked up, not
 * how many names were found. Position and length are read from fixed-size records the player
 * fills, at fixed byte offsets.
 */
#include "runtime/sound/midi_binding.h"

#include "library/core/log.h"
#include "platform/include/platform_modules.h"
#include "runtime/services/text_helpers.h"

#include <cstdint>
#include <cstring>

namespace {

// Returned by OpenMidiDevice when the open entry is empty.
constexpr int kNotBound = 15;
// The status record is 20 bytes with the play position as a 32-bit int at byte 8; the information
// record is 36 bytes with the length at byte 4.
constexpr int kStatusRecordBytes = 20;
constexpr int kStatusPositionOffset = 8;
constexpr int kInformationRecordBytes = 36;
constexpr int kInformationLengthOffset = 4;

// Created on first use by GetMidiPlayer and never deleted.
MidiPlayerBinding* binding = nullptr;
// Set only after BindMidiPlayer has looked up a non-null module; entries may still be empty.
bool bound = false;

template <typename F>
void Keep(HMODULE module, F& slot, const char* name) {
  // Casts the looked-up address to the slot's own pointer type, so a name the module lacks leaves
  // the slot empty.
  slot = reinterpret_cast<F>(win::GetProcAddress(module, name));
}

int IntAt(const unsigned char* record, int offset) {
  int32_t v;
  // Copying the bytes reads the field without an unaligned or type-punned access; the value is
  // taken in native byte order.
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

}  // namespace

MidiPlayerBinding& GetMidiPlayer() {
  if (!binding) binding = new MidiPlayerBinding();
  return *binding;
}

void BindMidiPlayer(HMODULE module) {
  MidiPlayerBinding& b = GetMidiPlayer();
  // Clearing every entry first means a rebind to a module missing some names keeps no pointer from
  // the previous module, and a null module returns with all entries empty.
  b = MidiPlayerBinding{};
  if (!module) return;
  // The module's names in its own order; the device close, the DLS and file additions, the pitch and the list
  // enumeration are looked up as the module offers them but never called.
  Keep(module, b.GGS4OpenDevice, "GGS4OpenDevice");
  (void)win::GetProcAddress(module, "GGS4CloseDevice");
  (void)win::GetProcAddress(module, "GGS4AddDlsW");
  (void)win::GetProcAddress(module, "GGS4AddDlsA");
  Keep(module, b.GGS4Play, "GGS4Play");
  Keep(module, b.GGS4Stop, "GGS4Stop");
  Keep(module, b.GGS4Pause, "GGS4Pause");
  Keep(module, b.GGS4Restart, "GGS4Restart");
  Keep(module, b.GGS4SetMasterTempo, "GGS4SetMasterTempo");
  Keep(module, b.GGS4SetMasterVolume, "GGS4SetMasterVolume");
  (void)win::GetProcAddress(module, "GGS4SetMasterPitch");
  Keep(module, b.GGS4GetPlayerStatus, "GGS4GetPlayerStatus");
  (void)win::GetProcAddress(module, "GGS4AddListFromFileW");
  (void)win::GetProcAddress(module, "GGS4AddListFromFileA");
  Keep(module, b.GGS4AddListFromMemory, "GGS4AddListFromMemory");
  Keep(module, b.GGS4DeleteListItem, "GGS4DeleteListItem");
  Keep(module, b.GGS4ClearList, "GGS4ClearList");
  (void)win::GetProcAddress(module, "GGS4EnumList");
  Keep(module, b.GGS4GetSmfInformation, "GGS4GetSmfInformation");
  // Marks that binding ran, not that every name was found.
  bound = true;
}

bool MidiPlayerBound() { return bound; }

void UnbindMidiPlayer() {
  // Assigns into the same object, so references obtained from GetMidiPlayer stay valid.
  GetMidiPlayer() = MidiPlayerBinding{};
  bound = false;
}

int OpenMidiDevice(int device) {
  if (!GetMidiPlayer().GGS4OpenDevice) return kNotBound;
  // The second argument is always passed as null.
  return GetMidiPlayer().GGS4OpenDevice(device, nullptr);
}

void ClearMidiList() {
  if (GetMidiPlayer().GGS4ClearList) GetMidiPlayer().GGS4ClearList();
}

void MidiPlay(int option, int identifier, int startMs, int fadeInMs, int keyShift) {
  if (GetMidiPlayer().GGS4Play) GetMidiPlayer().GGS4Play(option, identifier, startMs, fadeInMs, keyShift);
}
void MidiStop() {
  if (GetMidiPlayer().GGS4Stop) GetMidiPlayer().GGS4Stop(0);
}
void MidiPause() {
  if (GetMidiPlayer().GGS4Pause) GetMidiPlayer().GGS4Pause();
}
void MidiRestart() {
  if (GetMidiPlayer().GGS4Restart) GetMidiPlayer().GGS4Restart();
}
void MidiSetMasterTempo(float tempo) {
  if (GetMidiPlayer().GGS4SetMasterTempo) GetMidiPlayer().GGS4SetMasterTempo(tempo);
}
void MidiSetMasterVolume(int volume) {
  if (GetMidiPlayer().GGS4SetMasterVolume) GetMidiPlayer().GGS4SetMasterVolume(volume);
}
void MidiAddListFromMemory(const void* image, int size, int identifier, const std::string& path) {
  if (!GetMidiPlayer().GGS4AddListFromMemory) return;
  // A nonzero return is a refusal; the third argument is always 1, and the identifier comes from
  // the caller (the row number plus 1 in the sound manager).
  const int refused = GetMidiPlayer().GGS4AddListFromMemory(image, size, 1, identifier);
  if (refused == 0) return;
  // The game goes on as though the piece were listed; it plays silence, and only the log tells why. The platform
  // cannot reach this log itself, so it is asked what it could not read.
  const char* why = PlatformMidiLastRefusal();
  // When the platform's text is empty, the log shows the code instead, e.g. a return of 3 gives
  // "error 3".
  const std::string reason = *why ? std::string(why) : FormatText("error %d", refused);
  LogWriteText(FormatText("MIDI: %s was not added to the MIDI list (%s); it is not played\n", path.c_str(),
                          reason.c_str()).c_str());
}
void MidiDeleteListItem(int identifier) {
  if (GetMidiPlayer().GGS4DeleteListItem) GetMidiPlayer().GGS4DeleteListItem(identifier);
}

int MidiPlayPositionMs() {
  if (!GetMidiPlayer().GGS4GetPlayerStatus) return 0;
  // Zero-filled so a player that writes less leaves 0 in the field read.
  unsigned char record[kStatusRecordBytes] = {};
  GetMidiPlayer().GGS4GetPlayerStatus(record, kStatusRecordBytes);
  return IntAt(record, kStatusPositionOffset);
}

int MidiLengthMs(int identifier) {
  if (!GetMidiPlayer().GGS4GetSmfInformation) return 0;
  // Zero-filled for the same reason; an unknown identifier reads as whatever the player leaves at
  // byte 4.
  unsigned char record[kInformationRecordBytes] = {};
  GetMidiPlayer().GGS4GetSmfInformation(record, kInformationRecordBytes, identifier);
  return IntAt(record, kInformationLengthOffset);
}
