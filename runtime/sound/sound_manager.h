// The game's sound manager: music (BGM, kind 0), background sounds (BGS, kind 1) and sound effects (SE, kind 2)
// requested by their row in the kind's list in the system database (types 1, 2, 3), played on the library's
// "Sound" handles, or, for MIDI music, through the outside MIDI player (midi_binding.h). Sounds named by file get
// one of ten scratch rows at the end of their list first (sound_files.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

inline constexpr int kSoundKindMusic = 0;
inline constexpr int kSoundKindBackground = 1;
inline constexpr int kSoundKindEffect = 2;
inline constexpr int kSoundScratchRows = 10;
// `ExecuteSoundCommand`'s answer when the request needs no play.
inline constexpr int kSoundRequestComplete = -10;

// One looped channel (BGM or BGS). Counters and lengths count frame-time units (60ths of a second).
struct Game_SoundChannel {
  int fadingOutHandle = 0;
  int currentHandle = 0;  // 0 also while a MIDI piece plays
  int fadeCounter = -1;   // -1: no fade running
  int fadeLength = -1;
  int targetVolume = 100;  // percent, after the system volume
  int tempo = 100;         // percent
  int lastDirectVolume = 0;  // written by the system-variable writer and the map music
  int fadeOutSourceVolume = 0;
  int fadeInStartVolume = 0;
};

class Game_SoundManager {
 public:
  // Rows of each kind's list to "Sound" handles (0: not loaded).
  std::map<int, int> handleTables[3];
  // Frequency in Hz of each handle when loaded; tempo is a percentage of it.
  std::map<int, int> baseFrequencies;
  // Ogg loop tags by handle, in samples.
  std::map<int, int> loopStarts;
  std::map<int, int> loopEnds;
  Game_SoundChannel music;
  Game_SoundChannel background;
  // The SE play queue: four parallel lists, one entry per request. A handle of -1 is a queued stop; a delay of -1
  // means the sound has been started.
  std::vector<int> queueHandles;
  std::vector<int> queueDelays;
  std::vector<int> queueLoopValues;
  std::vector<int> queueTags;
  // One flag per BGM row: 0 streamed, 1 MIDI piece in the player's list, -1 MIDI file missing.
  std::vector<int> midiFlags;
  bool currentIsMidi = false;
  bool previousWasMidi = false;
  bool midiListLoaded = false;
  int currentMidiIdentifier = 0;  // row + 1
  // File-played sound effects still playing when their scratch row was taken over.
  std::vector<int> straySoundEffects;
  double volumeFactor = 2.5;

  Game_SoundManager();
  ~Game_SoundManager();
  Game_SoundManager(const Game_SoundManager&) = default;
  Game_SoundManager& operator=(const Game_SoundManager&) = default;

  bool ResizeRowTables();
  bool Reset();
  bool LoadListedSound(int kind, int row);
  void PlaySound(int kind, int number, int fade, int position, int tag);
  void StopSounds(int tag);
  bool ReleaseSound(int kind, int row);
  void ReleaseHandle(int kind, int handle);
  bool ReleaseSounds(bool all);
  void Update();
  void PreloadMidi();
  int ExecuteSoundCommand(int kind, int fade, int loop, int volume, int tempo, int position, std::string name);
  void ResolveSoundFile(int kind, int row, const std::string& file);
  void ReadOggLoopTags(int handle, const unsigned char* image, size_t size);

 private:
  void PlayMusic(int number, int fade, int position);
  void PlayBackground(int number, int fade, int position);
  void PlayEffect(int number, int delay, int tag);
  void UpdateMusic();
  void UpdateBackground();
  void UpdateEffectQueue();
  void ApplyLoopPoint(int handle, int loopValue, bool withLoopEnd);
  // Drops the kind's file-table entries that name the handle; whether there was one.
  bool ForgetHandleInFileTable(int kind, int handle);
  // Whether a channel plays the handle or a row of any list, a file table or the SE queue still names it.
  bool HandleStillNamed(int handle) const;
};

// The live manager.
extern Game_SoundManager SoundManager;

// The two process-wide file tables, path ("Data/" + file name) to handle: 0 BGM and BGS, 1 SE (kind / 2).
extern std::map<std::string, int> SoundFileTables[2];

// Where the shell keeps each kind's row limit L (rows of the list minus the ten scratch rows, set at each title
// restart) and scratch-row ring index; the shell points these at its environment record at start-up.
struct SoundRowPlaces {
  int* rowLimits;
  int* scratchRowIndexes;
};
extern SoundRowPlaces SoundRows;

// Runtime values the manager keeps beside itself: the raw list volumes of the current BGM and BGS (percent, as
// in the row), the MIDI player's paused state, and the volume of the last request by file name.
extern int MusicListVolume;
extern int BackgroundSoundListVolume;
extern bool MidiPaused;
extern int LastFileVolume;

// A sound effect of the list, when the row is 0 or more and has a file name.
void PlaySystemSoundEffect(int row);
// The MIDI player's master volume (dB, 0 full, -127 silent) for a fade step: fading in or steady at the target,
// or fading out from the source. `version` is the game data's version number.
int MidiVolumeFromPercent(bool fadeOut, int counter, int length, int target, int fadeInStart, int fadeOutSource,
                          int version);
