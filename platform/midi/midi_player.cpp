// "GuruGuruSMF4.dll" on FluidSynth. The device is one synthesiser with a General MIDI soundfont that renders in
// the audio device's callback (platform/audio), so the player is timed by the samples rendered: a paused or
// starved device holds the music where it is. Our own reader reads every file as it is listed, and turns start
// positions into ticks and ticks into the milliseconds the status reports.
//
// FluidSynth's player reads its file inside that callback, under the render lock, and its reader trusts the
// file's chunk lengths: a header naming tracks that are not there, with a few bytes after it that read as a
// chunk of negative length, sent it back and forth over the same bytes for ever, and the sound and then the game
// hung. So it never sees a file from the game: the list keeps a file only when our reader has read it whole, and
// keeps in its place the plain one-track copy our reader writes of it, whose reading is bounded by its size.
#include "platform/audio/audio_render_source.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_midi_player.h"
#include "platform/kernel/utf_convert.h"
#include "platform/midi/smf_tempo_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#if ZARV_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#include <set>
#endif

namespace {

constexpr int kFirstRate = 44100;
constexpr int kSilentDb = -127;
constexpr int kChannelDrums = 9;  // channel 10 holds percussion, which has no pitch to shift
constexpr int kSeekPrimingFrames = 64;  // one block of the synthesiser
constexpr int kEchoSeconds = 2;         // how long the reverb and chorus ring on after the last voice

bool FileExists(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

struct MidiPiece {
  std::vector<uint8_t> playable;  // what the synthesiser reads: our reader's plain copy of the file
  SmfTempoMap map;
  std::vector<SmfPreset> presets;  // the instruments it selects
};

// Instruments held for the piece in the player (see HoldPresets); more are read when the piece selects them.
constexpr int kHeldPresets = 64;

// The list and the settings are touched on the caller's (main) thread only; the player and the synthesiser's
// state are shared with the render callback under AudioRenderLock().
struct MidiDevice {
  std::map<int, MidiPiece> list;
  std::atomic<float> gain{1.0f};
  float masterTempo = 1.0f;
  int masterPitch = 0;
#if ZARV_HAVE_FLUIDSYNTH
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;  // under the render lock
  // The soundfont is read when the first piece is listed or played, not when the device opens: a game that plays
  // no MIDI never reads it. Until then the render leaves the synthesiser alone (see LoadSoundFont).
  std::string soundFontPath;
  bool soundFontLoaded = false;  // written under the render lock, by the caller's thread only
  bool soundFontFailed = false;  // the file could not be read: it is not tried again
  // A second synthesiser, never rendered, on the caller's thread only, that selects the instruments of the piece
  // to play before it plays (see HoldPresets).
  fluid_settings_t* holderSettings = nullptr;
  fluid_synth_t* holder = nullptr;
  int holderFont = FLUID_FAILED;
  int rate = kFirstRate;             // under the render lock
  std::vector<float> scratch;        // under the render lock
  int64_t echoFramesLeft = 0;        // under the render lock: frames still rendered after the music fell silent
  // A looped piece plays once until the synthesiser has read it (under the render lock): see ArmLoopLocked.
  bool loopPending = false;
  // The program each channel was last given and has not yet taken (see OnPlayerEvent), -1 for none: under the
  // render lock.
  int pendingProgram[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#endif
  int identifier = 0;
  SmfTempoMap playing;  // tempo map of the piece in the player
  int keyShift = 0;     // of the piece in the player, read by the playback callback under the render lock
  bool paused = false;
};

MidiDevice Device;
std::atomic<uint64_t> FramesRendered{0};
std::string LastRefusal;  // why the last file given to the list was not listed (caller's thread)

#if ZARV_HAVE_FLUIDSYNTH
bool LoadSoundFont();
#endif

// A file that is not read whole takes the identifier's place all the same: the piece under it is silent, never
// an older one that the game no longer means.
int AddPiece(const uint8_t* bytes, size_t size, int identifier) {
  MidiPiece piece;
  if (!ReadSmfWhole(bytes, size, &piece.map, &piece.playable, &LastRefusal)) {
    Device.list.erase(identifier);
    return kGgsErrorBadData;
  }
  piece.presets = SmfPresetsSelected(piece.playable);
  Device.list[identifier] = std::move(piece);
#if ZARV_HAVE_FLUIDSYNTH
  // Read before the piece is played, so that its first note sounds on time. A soundfont that cannot be read is
  // told once, by the add that tried it, for the log: the piece stays listed but nothing plays.
  const bool tried = Device.synth && !Device.soundFontLoaded && !Device.soundFontFailed;
  if (!LoadSoundFont() && tried) {
    LastRefusal = "the soundfont " + Device.soundFontPath + " could not be read, so no MIDI piece plays";
    return kGgsErrorNoSoundFont;
  }
#endif
  return 0;
}

#if ZARV_HAVE_FLUIDSYNTH

// A piece plays or a note still sounds. Player and synthesiser are read under the render lock.
bool MidiSounding() {
  if (Device.player && !Device.paused && fluid_player_get_status(Device.player) == FLUID_PLAYER_PLAYING) return true;
  return fluid_synth_get_active_voice_count(Device.synth) > 0;
}

// A looped piece is handed to the player to play once, and looped only once the player has read it in the first
// block rendered, and found it to last. The player reads its file there and, at the end of a piece, reads the
// next at once inside the same block: a file it cannot read or one that ends where it starts (every event at
// tick 0, or empty tracks only) under an endless loop count would be read again and again inside that one block,
// for ever, with the render lock held: the sound and then the game hung.
void ArmLoopLocked() {
  if (!Device.loopPending || !Device.player) return;
  Device.loopPending = false;
  const bool playing = fluid_player_get_status(Device.player) == FLUID_PLAYER_PLAYING;
  if (playing && fluid_player_get_total_ticks(Device.player) > 0) fluid_player_set_loop(Device.player, -1);
}

// Renders the synthesiser into the device's block and adds it at the master volume. While nothing plays and the
// echo of the last notes has died away, the synthesiser would only render silence: it is left idle.
void RenderMidi(float* out, int frames, int rate) {
  if (!Device.synth || !Device.soundFontLoaded || frames <= 0) return;
  if (MidiSounding()) {
    Device.echoFramesLeft = int64_t{kEchoSeconds} * rate;
  } else if (Device.echoFramesLeft <= 0) {
    return;
  } else {
    Device.echoFramesLeft -= frames;
  }
  if (rate != Device.rate) {
    // The device's rate is known only once it runs; the synthesiser follows it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(Device.synth, static_cast<float>(rate));
#pragma GCC diagnostic pop
    Device.rate = rate;
  }
  Device.scratch.assign(static_cast<size_t>(frames) * 2, 0.0f);
  FramesRendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
  fluid_synth_write_float(Device.synth, frames, Device.scratch.data(), 0, 2, Device.scratch.data(), 1, 2);
  ArmLoopLocked();
  const float gain = Device.gain.load(std::memory_order_relaxed);
  if (gain <= 0.0f) return;
  for (size_t i = 0; i < Device.scratch.size(); ++i) out[i] += Device.scratch[i] * gain;
}

void TakeProgram(int channel) {
  int& program = Device.pendingProgram[channel];
  if (program < 0) return;
  fluid_synth_program_change(Device.synth, channel, program);
  program = -1;
}

void ForgetPrograms() { std::fill(std::begin(Device.pendingProgram), std::end(Device.pendingProgram), -1); }

// Every event of the player passes here: notes are shifted by the key shift, except on the drum channel.
//
// A program change costs the synthesiser a tenth of a millisecond to over one (it reads the instrument's samples,
// or lets go of the last one's), in the render. It chooses the instrument of the channel's next notes and nothing
// else, so a channel takes it only when a note is struck, and only the last program given before that: the sound
// is the same, and programs changed many times between two notes cost nothing. A bank select or a system exclusive
// message may change what the program would choose, so the program is taken before them.
int OnPlayerEvent(void*, fluid_midi_event_t* event) {
  const int type = fluid_midi_event_get_type(event);
  const int channel = fluid_midi_event_get_channel(event);
  if (type == 0xF0) {
    for (int c = 0; c < 16; ++c) TakeProgram(c);
  } else if (channel >= 0 && channel < 16) {
    if (type == 0xC0) {
      Device.pendingProgram[channel] = fluid_midi_event_get_program(event);
      return FLUID_OK;
    }
    const bool strikes = type == 0x90 && fluid_midi_event_get_velocity(event) > 0;
    const bool selectsBank =
        type == 0xB0 && (fluid_midi_event_get_control(event) == 0 || fluid_midi_event_get_control(event) == 32);
    if (strikes || selectsBank) TakeProgram(channel);
  }
  const int shift = Device.keyShift + Device.masterPitch;
  if ((type == 0x80 || type == 0x90) && channel != kChannelDrums && shift != 0) {
    const int key = fluid_midi_event_get_key(event) + shift;
    if (key < 0 || key > 127) return FLUID_OK;  // shifted out of the keyboard: not played
    fluid_midi_event_set_key(event, key);
  }
  return fluid_synth_handle_midi_event(Device.synth, event);
}

// FluidSynth reports from inside the render, to standard error by default: a flood of controllers once filled its
// event queue and wrote one warning twelve million times. Warnings and errors are shown once per text; its
// information and debugging lines are dropped.
void ShowFluidSynthMessageOnce(int level, const char* message, void*) {
  if (level > FLUID_WARN || !message) return;
  static std::mutex lock;
  static std::set<std::string> shown;
  std::lock_guard<std::mutex> guard(lock);
  if (shown.size() >= 64 || !shown.insert(message).second) return;
  std::fprintf(stderr, "fluidsynth: %s\n", message);
}

void QuietFluidSynthLog() {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, ShowFluidSynthMessageOnce, nullptr);
  }
}

void DeletePlayerLocked() {
  if (Device.player) {
    fluid_player_stop(Device.player);
    delete_fluid_player(Device.player);
    Device.player = nullptr;
  }
  ForgetPrograms();
  if (Device.synth) fluid_synth_all_sounds_off(Device.synth, -1);
}

// Reads the device's soundfont into the synthesiser when it is not there yet. With the synthesiser's dynamic
// sample loading only the presets' table is read here, and the samples of an instrument when a channel selects
// it. The render leaves the synthesiser alone until the soundfont is in, and the list and the player are the
// caller's thread's, so the read runs without the render lock: the game's other sounds play on meanwhile.
bool LoadSoundFont() {
  if (!Device.synth || Device.soundFontFailed) return false;
  if (Device.soundFontLoaded) return true;
  if (fluid_synth_sfload(Device.synth, Device.soundFontPath.c_str(), 1) == FLUID_FAILED) {
    Device.soundFontFailed = true;
    return false;
  }
  if (Device.holder) Device.holderFont = fluid_synth_sfload(Device.holder, Device.soundFontPath.c_str(), 0);
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  Device.soundFontLoaded = true;
  return true;
}

// The synthesiser reads an instrument's samples when a channel selects it, which the player does in the render,
// under the render lock: a piece of sixteen instruments of the large soundfont held the sound up for a fifth of
// a second as it began. The samples read stay in a cache of the process while any synthesiser holds them, so the
// holder selects the piece's instruments on its own channels first, here on the caller's thread, and the
// player's selections find them read. The holder's channels let go of the instruments of the piece before.
void HoldPresets(const MidiPiece& piece) {
  if (!Device.holder || Device.holderFont == FLUID_FAILED) return;
  for (int channel = 0; channel < kHeldPresets; ++channel) {
    if (static_cast<size_t>(channel) >= piece.presets.size()) {
      fluid_synth_unset_program(Device.holder, channel);
      continue;
    }
    const SmfPreset& p = piece.presets[static_cast<size_t>(channel)];
    // A missing instrument is replaced as the synthesiser replaces it: by the first bank's, or the first kit.
    if (fluid_synth_program_select(Device.holder, channel, Device.holderFont, p.bank, p.program) == FLUID_OK) continue;
    fluid_synth_program_select(Device.holder, channel, Device.holderFont, p.bank == 128 ? 128 : 0,
                               p.bank == 128 ? 0 : p.program);
  }
}

#endif

// The soundfonts looked for when none is named, the large one first; a test may put its own list in place.
const std::vector<std::string> kInstalledSoundFonts = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                                       "/usr/share/sounds/sf2/TimGM6mb.sf2"};
const std::vector<std::string>* SoundFontCandidates = &kInstalledSoundFonts;

}  // namespace

void PlatformMidiUseSoundFontCandidates(const std::vector<std::string>* candidates) {
  static std::vector<std::string> chosen;
  if (!candidates) {
    SoundFontCandidates = &kInstalledSoundFonts;
    return;
  }
  chosen = *candidates;
  SoundFontCandidates = &chosen;
}

const char* PlatformMidiSoundFontPath() {
  static std::string path;
  const char* chosen = std::getenv("ZARV_MIDI_SOUNDFONT");
  if (chosen && *chosen && FileExists(chosen)) return (path = chosen).c_str();
  for (const std::string& candidate : *SoundFontCandidates) {
    if (FileExists(candidate.c_str())) return (path = candidate).c_str();
  }
  return "";
}

const char* PlatformMidiPlayerAbsentReason() {
#if ZARV_HAVE_FLUIDSYNTH
  if (*PlatformMidiSoundFontPath()) return "";
  return "no General MIDI soundfont (ZARV_MIDI_SOUNDFONT, fluid-soundfont-gm or timgm6mb-soundfont)";
#else
  return "built without FluidSynth";
#endif
}

const char* PlatformMidiLastRefusal() { return LastRefusal.c_str(); }

int PlatformMidiSoundFontsLoaded() {
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  return Device.synth ? fluid_synth_sfcount(Device.synth) : 0;
#else
  return 0;
#endif
}

uint64_t PlatformMidiFramesRendered() { return FramesRendered.load(std::memory_order_relaxed); }

bool PlatformMidiPlayerPresent() { return *PlatformMidiPlayerAbsentReason() == 0; }

namespace win {

int GGS4OpenDevice(int, HWND) {
#if ZARV_HAVE_FLUIDSYNTH
  if (Device.synth) return 0;
  QuietFluidSynthLog();
  const char* soundFont = PlatformMidiSoundFontPath();
  if (!*soundFont) return kGgsErrorNoSoundFont;
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return kGgsErrorNoDevice;
  fluid_settings_setnum(settings, "synth.sample-rate", kFirstRate);
  // Master volume 0 is the synthesiser's own full level, as a system MIDI synthesiser plays: FluidSynth's default
  // gain of 0.2 keeps headroom that the master volume already gives (a game's full volume is -12 dB), and left
  // the music 14 dB quieter than the same piece on a desktop's synthesiser and far below streamed music.
  fluid_settings_setnum(settings, "synth.gain", 1.0);
  // The player counts time in rendered samples, and keeps the synthesiser's state when it loops.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "player.reset-synth", 0);
  // A General MIDI soundfont holds some 130 instruments and a piece uses a handful: the samples of the others
  // would take 150 MB of the large one for nothing.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth) {
    delete_fluid_settings(settings);
    return kGgsErrorNoDevice;
  }
  // The holder only selects instruments: a channel for each held, no voices to speak of, no effects.
  Device.holderSettings = new_fluid_settings();
  if (Device.holderSettings) {
    fluid_settings_setint(Device.holderSettings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(Device.holderSettings, "synth.midi-channels", kHeldPresets);
    fluid_settings_setint(Device.holderSettings, "synth.polyphony", 1);
    fluid_settings_setint(Device.holderSettings, "synth.reverb.active", 0);
    fluid_settings_setint(Device.holderSettings, "synth.chorus.active", 0);
    Device.holder = new_fluid_synth(Device.holderSettings);
  }
  Device.holderFont = FLUID_FAILED;
  {
    std::lock_guard<std::mutex> guard(AudioRenderLock());
    Device.settings = settings;
    Device.synth = synth;
    Device.rate = kFirstRate;
    Device.echoFramesLeft = 0;
    Device.soundFontPath = soundFont;
    Device.soundFontLoaded = false;
    Device.soundFontFailed = false;
  }
  SetAudioRenderSource(&RenderMidi);
  return 0;
#else
  return kGgsErrorNoDevice;
#endif
}

void GGS4CloseDevice() {
#if ZARV_HAVE_FLUIDSYNTH
  SetAudioRenderSource(nullptr);
  fluid_synth_t* synth = nullptr;
  fluid_settings_t* settings = nullptr;
  {
    std::lock_guard<std::mutex> guard(AudioRenderLock());
    DeletePlayerLocked();
    synth = Device.synth;
    settings = Device.settings;
    Device.synth = nullptr;
    Device.settings = nullptr;
    Device.soundFontLoaded = false;
  }
  if (synth) delete_fluid_synth(synth);
  if (settings) delete_fluid_settings(settings);
  if (Device.holder) delete_fluid_synth(Device.holder);
  if (Device.holderSettings) delete_fluid_settings(Device.holderSettings);
  Device.holder = nullptr;
  Device.holderSettings = nullptr;
  Device.holderFont = FLUID_FAILED;
  Device.identifier = 0;
  Device.paused = false;
#endif
}

int GGS4AddDlsA(const char* path) {
#if ZARV_HAVE_FLUIDSYNTH
  if (!path) return kGgsErrorBadArgument;
  if (!Device.synth) return kGgsErrorNoDevice;
  LoadSoundFont();  // the device's own goes first, under the one added
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (fluid_synth_sfload(Device.synth, path, 1) == FLUID_FAILED) return kGgsErrorFile;
  Device.soundFontLoaded = true;  // plays with this one even when the device's own could not be read
  return 0;
#else
  (void)path;
  return kGgsErrorNoDevice;
#endif
}

int GGS4AddDlsW(const char16_t* path) {
  if (!path) return kGgsErrorBadArgument;
  return GGS4AddDlsA(kernel::Utf16ToUtf8(path).c_str());
}

int GGS4Play(int option, int identifier, int startMs, int, int keyShift) {
#if ZARV_HAVE_FLUIDSYNTH
  if (!Device.synth) return kGgsErrorNoDevice;
  LoadSoundFont();
  if (auto listed = Device.list.find(identifier); listed != Device.list.end()) HoldPresets(listed->second);
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  // The new piece replaces the one playing even when it is not in the list (a file that was refused): the music
  // the game asked to leave never plays on in its place.
  DeletePlayerLocked();
  Device.identifier = 0;
  Device.paused = false;
  auto it = Device.list.find(identifier);
  if (it == Device.list.end()) return kGgsErrorNotInList;
  if (!Device.soundFontLoaded) return kGgsErrorNoSoundFont;
  const MidiPiece& piece = it->second;
  fluid_synth_system_reset(Device.synth);
  Device.player = new_fluid_player(Device.synth);
  if (!Device.player) return kGgsErrorNoDevice;
  fluid_player_set_playback_callback(Device.player, &OnPlayerEvent, nullptr);
  fluid_player_add_mem(Device.player, piece.playable.data(), piece.playable.size());
  fluid_player_set_loop(Device.player, 1);
  Device.loopPending = (option & kGgsPlayLoop) != 0;
  fluid_player_set_tempo(Device.player, FLUID_PLAYER_TEMPO_INTERNAL, Device.masterTempo);
  Device.identifier = identifier;
  Device.playing = piece.map;
  Device.keyShift = keyShift;
  Device.paused = false;
  fluid_player_play(Device.player);
  if (startMs > 0) {
    // The player takes a seek only once it has read its file, which it does in its first callback: one block
    // rendered here (and not heard) gets it there.
    float block[2 * kSeekPrimingFrames];
    fluid_synth_write_float(Device.synth, kSeekPrimingFrames, block, 0, 2, block, 1, 2);
    ArmLoopLocked();
    int64_t tick = std::min<int64_t>(piece.map.MsToTick(startMs), piece.map.lastTick);
    fluid_player_seek(Device.player, static_cast<int>(tick));
  }
  return 0;
#else
  (void)option, (void)identifier, (void)startMs, (void)keyShift;
  return kGgsErrorNoDevice;
#endif
}

int GGS4Stop(int) {
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  DeletePlayerLocked();
  Device.identifier = 0;
  Device.paused = false;
#endif
  return 0;
}

int GGS4Pause() {
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (!Device.player || Device.paused) return 0;
  fluid_player_stop(Device.player);
  fluid_synth_all_notes_off(Device.synth, -1);
  Device.paused = true;
#endif
  return 0;
}

int GGS4Restart() {
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (!Device.player || !Device.paused) return 0;
  fluid_player_play(Device.player);
  Device.paused = false;
#endif
  return 0;
}

int GGS4SetMasterTempo(float tempo) {
  if (!(tempo > 0.0f)) return kGgsErrorBadArgument;
  Device.masterTempo = tempo;
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (Device.player) fluid_player_set_tempo(Device.player, FLUID_PLAYER_TEMPO_INTERNAL, tempo);
#endif
  return 0;
}

int GGS4SetMasterVolume(int volumeDb) {
  volumeDb = std::min(volumeDb, 0);
  Device.gain.store(volumeDb <= kSilentDb ? 0.0f : static_cast<float>(std::pow(10.0, volumeDb / 20.0)),
                    std::memory_order_relaxed);
  return 0;
}

int GGS4SetMasterPitch(int semitones) {
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
#endif
  Device.masterPitch = std::clamp(semitones, -127, 127);
  return 0;
}

int GGS4GetPlayerStatus(void* status, int size) {
  if (!status || size < static_cast<int>(sizeof(GGS4_PLAYER_STATUS))) return kGgsErrorBadArgument;
  GGS4_PLAYER_STATUS s{};
#if ZARV_HAVE_FLUIDSYNTH
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (Device.player) {
    const bool playing = fluid_player_get_status(Device.player) == FLUID_PLAYER_PLAYING;
    s.state = Device.paused ? 2 : (playing ? 1 : 0);
    s.identifier = Device.identifier;
    s.tick = std::max(0, fluid_player_get_current_tick(Device.player));
    s.positionMs = static_cast<int32_t>(Device.playing.TickToMs(s.tick));
    s.keyShift = Device.keyShift;
  }
#endif
  std::memcpy(status, &s, sizeof s);
  return 0;
}

int GGS4AddListFromMemory(const void* image, int size, int, int identifier) {
  if (!image || size <= 0) {
    LastRefusal = "no bytes were given";
    return kGgsErrorBadArgument;
  }
  return AddPiece(static_cast<const uint8_t*>(image), static_cast<size_t>(size), identifier);
}

int GGS4AddListFromFileA(const char* path, int, int identifier) {
  if (!path) return kGgsErrorBadArgument;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LastRefusal = "the file cannot be opened";
    return kGgsErrorFile;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return AddPiece(bytes.data(), bytes.size(), identifier);
}

int GGS4AddListFromFileW(const char16_t* path, int option, int identifier) {
  if (!path) return kGgsErrorBadArgument;
  return GGS4AddListFromFileA(kernel::Utf16ToUtf8(path).c_str(), option, identifier);
}

int GGS4DeleteListItem(int identifier) {
  return Device.list.erase(identifier) ? 0 : kGgsErrorNotInList;
}

void GGS4ClearList() { Device.list.clear(); }

int GGS4EnumList(int* identifiers, int capacity) {
  int n = 0;
  for (const auto& [identifier, piece] : Device.list) {
    if (identifiers && n < capacity) identifiers[n] = identifier;
    ++n;
  }
  return n;
}

int GGS4GetSmfInformation(void* information, int size, int identifier) {
  if (!information || size < static_cast<int>(sizeof(GGS4_SMF_INFORMATION))) return kGgsErrorBadArgument;
  auto it = Device.list.find(identifier);
  if (it == Device.list.end()) return kGgsErrorNotInList;
  const SmfTempoMap& map = it->second.map;
  GGS4_SMF_INFORMATION info{};
  info.format = map.format;
  info.lengthMs = static_cast<int32_t>(std::min<double>(map.LengthMs(), INT32_MAX));
  info.totalTicks = static_cast<int32_t>(std::min<int64_t>(map.lastTick, INT32_MAX));
  info.division = map.division;
  info.trackCount = map.trackCount;
  info.tempoChanges = static_cast<int32_t>(map.changes.size());
  info.firstTempoMicros = static_cast<int32_t>(map.changes.front().microsPerQuarter);
  std::memcpy(information, &info, sizeof info);
  return 0;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(GuruGuruSmfExports, PLATFORM_EXPORT_FN(GGS4OpenDevice), PLATFORM_EXPORT_FN(GGS4CloseDevice),
                        PLATFORM_EXPORT_FN(GGS4AddDlsW), PLATFORM_EXPORT_FN(GGS4AddDlsA), PLATFORM_EXPORT_FN(GGS4Play),
                        PLATFORM_EXPORT_FN(GGS4Stop), PLATFORM_EXPORT_FN(GGS4Pause), PLATFORM_EXPORT_FN(GGS4Restart),
                        PLATFORM_EXPORT_FN(GGS4SetMasterTempo), PLATFORM_EXPORT_FN(GGS4SetMasterVolume),
                        PLATFORM_EXPORT_FN(GGS4SetMasterPitch), PLATFORM_EXPORT_FN(GGS4GetPlayerStatus),
                        PLATFORM_EXPORT_FN(GGS4AddListFromFileW), PLATFORM_EXPORT_FN(GGS4AddListFromFileA),
                        PLATFORM_EXPORT_FN(GGS4AddListFromMemory), PLATFORM_EXPORT_FN(GGS4DeleteListItem),
                        PLATFORM_EXPORT_FN(GGS4ClearList), PLATFORM_EXPORT_FN(GGS4EnumList),
                        PLATFORM_EXPORT_FN(GGS4GetSmfInformation));
