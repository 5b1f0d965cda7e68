// The mask screen as the game builds it with event commands: fills with one value and stamps of mask image files.
// The cache creates the mask screen on first use, loads each mask file once, and logs every fill and stamp since
// the last fill, so that the mask screen can be built again after the graphics device was reset or the screen
// mode changed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The library's mask operations the cache uses (by default the library's own), through a table so that tests can
// watch the stamps.
struct MaskScreenCalls {
  int (*setupMaskScreen)();
  int (*releaseMaskScreen)();
  int (*clearMaskScreenTo)(int value);          // 0 or 1: the mask screen filled with 0 or 255
  int (*makeMaskFromImageFile)(const char* path);  // a mask handle, or -1
  int (*getMaskHandleSize)(int* width, int* height, int maskHandle);  // -1 for a handle that is no mask
  int (*stampMaskOnMaskScreen)(int x, int y, int maskHandle, int mode);
  int (*deleteMaskHandle)(int maskHandle);
  int (*deleteAllMaskHandles)();
};
extern MaskScreenCalls MaskCalls;

// A log entry's first value for a fill: [-9999, -1, value]. No stamp is logged below x = -9998.
inline constexpr int32_t kMaskFillMarker = -9999;
inline constexpr int32_t kMaskLowestStampX = -9998;

struct Game_MaskCache {
  int32_t maskScreenCreated = 0;
  std::map<std::string, int32_t> maskHandles;  // file name as the command gave it -> handle, -1 when it failed
  std::vector<std::array<int32_t, 3>> replayLog;  // at most one fill, first, then the stamps made since
  std::vector<std::string> replayNames;           // each entry's mask file, "" for a fill
  int32_t isRecording = 1;                        // 0 while the log is replayed

  // kind 1 logs a stamp [a, b, c] of `name`; kind -1 starts the log again with a fill of value c.
  void AddEntry(int32_t kind, int32_t a, int32_t b, int32_t c, std::string name);
  // Deletes every loaded mask and, when the mask screen exists, fills it with 0.
  void Clear();
  // The mask screen filled with 0 or 1 by the mask command (created first when needed), and logged.
  void Fill(int32_t value);
  // Stamps mask file `name` with its top-left corner (or, with centre 1, its centre) at game position (x, y).
  void DrawMask(int32_t x, int32_t y, int32_t mode, int32_t centre, std::string name);
  // Creates the mask screen anew and replays the log, which stays as it was.
  void Rebuild();

 private:
  void CreateScreenIfNeeded();
  // The handle of mask file `name`, loaded (and a failure reported) when it is not loaded yet.
  int32_t MaskHandleOf(const std::string& name);
};

// The live mask cache.
extern Game_MaskCache MaskCache;
