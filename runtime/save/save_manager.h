// The save manager: save files cached by full path as saved game states, writing a save from the running game
// or from a cached state, reading one into its cache entry, and applying it to the running game.
//
// A file is always read and checked whole (markers, trailing bytes, checksum, the variable database's tables)
// into a fresh state before anything else changes: a damaged save leaves the cache entry fresh and the running
// game as it was. Saves are written to a temporary file beside the target and renamed over it, so a failed
// write never cuts short or loses the save that was there.
#pragma once

#include "runtime/data/data_stream.h"
#include "runtime/save/save_state.h"

#include <cstdint>
#include <map>
#include <string>

// The prefix of numbered slots that the event commands use.
inline constexpr const char* kDefaultSavePrefix = "Save/SaveData";
// At most this many bytes (the end marker included) may follow the replay section.
inline constexpr int32_t kSaveTrailingBytesAllowed = 200;
// The newest save format this program reads.
inline constexpr int16_t kNewestSaveVersion = kNewestSaveFormatVersion;

// A save read and checked whole for a load, kept until it is applied: the body, the stream's state for reading
// it and where its sections start.
struct Game_CheckedLoad {
  bool present = false;
  int32_t slot = 0;
  Game_SaveStream stream;
  Game_SaveState::SectionStarts starts{};
};

struct Game_SaveManager {
  std::map<std::string, Game_SaveState> entries;
  std::map<std::string, bool> loadedOk;
  std::map<std::string, bool> openFailed;
  std::string currentPath;
  Game_CheckedLoad checkedLoad;

  // Brings the entry of the file up to date; with `apply` also applies it to the running game, with
  // `startReplay` starts its replay. Without either, an entry already read answers from memory and a file that
  // did not open is not tried again.
  bool LoadSaveFile(int32_t slot, bool apply, bool startReplay, const std::string& prefix);
  // The two halves of a load with `apply`, for callers that run inside what the load replaces (the load
  // command runs inside the main interpreter): CheckLoad reads and checks the file as LoadSaveFile does and keeps
  // it; ApplyCheckedLoad applies the kept save to the running game later. False when the file fails its checks
  // (reported) or when nothing is kept.
  bool CheckLoad(int32_t slot, const std::string& prefix);
  bool ApplyCheckedLoad();
  // LoadSaveFile's reading and checks; with `apply` the checked file is kept in `checkedLoad`.
  bool ReadSaveFile(int32_t slot, bool apply, bool startReplay, const std::string& prefix);
  // The title and version after the start marker; renames a save of another game or a newer format.
  bool CheckSaveHeader();
  void ClearCache();
  // The entry of `path`, created fresh when missing.
  Game_SaveState& Entry(const std::string& path);
};

// The one manager; replaced by a fresh one at every return to the title.
extern Game_SaveManager SaveManager;

// Writes one save file; with `copyRunningGame` the entry is first overwritten with the running game.
bool SaveGame(int32_t slot, bool copyRunningGame, const std::string& prefix);

// The save file's full path: the game folder plus the prefix formatted with "%s%.2i.sav" when `slot` is at
// least `firstNumbered`, else the prefix itself. False for a negative slot or a prefix that leaves the game
// folder (absolute, drive, "..").
bool SaveFilePath(int32_t slot, int32_t firstNumbered, const std::string& prefix, std::string& fullPath);

// What the save code needs of the areas above it; any may be null.
struct SaveServiceHooks {
  // The time in seconds that seeds a save's scrambling (the clock; tests fix it).
  uint32_t (*clockSeconds)() = nullptr;
  // Scene mode 0: back to the title (a replay was started).
  void (*returnToTitle)() = nullptr;
  // Applying a save, before the running records are replaced: stop the music and background sound, clear the
  // graphic table and graphs, re-create the transition screens, request the scene reload, reset the fonts.
  void (*beforeApply)() = nullptr;
  // A fresh live player (its graphic from the basic game information).
  void (*resetPlayer)() = nullptr;
  // Test play: reload "CommonEvent.dat", rebuild the name map and the fast forms.
  void (*reloadCommonEvents)() = nullptr;
  // Empties the sound manager's per-frame lists.
  void (*clearSoundLists)() = nullptr;
  // Reloads the three databases and rebuilds the name maps.
  void (*reloadDatabases)() = nullptr;
  // After the sections were read: the player's shadow, the transition graphic, the font slots, the window title.
  void (*afterApply)() = nullptr;
};
extern SaveServiceHooks SaveServices;
