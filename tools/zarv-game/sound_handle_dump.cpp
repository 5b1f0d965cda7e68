/*
 * Counts the library's live "Sound" handles and those the game's sound manager still refers to,
 * and builds the text lines of the sound dump. LiveSoundHandleCount reads the sound handle table's
 * live count. SoundHandlesHeldByManager gathers every handle the manager names (row tables, file
 * tables, both channels, the queue and stray effects) into one set, then counts those that are
 * still live sound handles. The other functions each turn values given by the caller into one
 * newline-ended line, or one line per recorded call.
 */
#include "sound_handle_dump.h"

#include <set>

#include "library/core/handle.h"
#include "library/core/thread_lock.h"
#include "runtime/sound/sound_manager.h"

int LiveSoundHandleCount() {
  HANDLE_TYPE_TABLE& table = HandleTypeTables[HANDLE_TYPE_SOUND];
  // A table not yet set up has no handles, so this returns 0 without touching its lock.
  if (!table.initialised) return 0;
  // The count is read under the table's own lock, so it matches the table at one moment.
  SectionLockEnterLiteral(&table.lock, __FILE__, __LINE__);
  const int count = table.liveCount;
  SectionLockLeave(&table.lock);
  return count;
}

int SoundHandlesHeldByManager() {
  // A set, so a handle named in two places, such as a file table and a channel, counts once.
  std::set<int> held;
  for (const auto& table : SoundManager.handleTables) {
    for (const auto& [row, handle] : table) held.insert(handle);
  }
  for (const auto& table : SoundFileTables) {
    for (const auto& [path, handle] : table) held.insert(handle);
  }
  for (const Game_SoundChannel* channel : {&SoundManager.music, &SoundManager.background}) {
    // Whatever value a channel holds goes in; the liveness test below drops any that is not a live
    // sound handle.
    held.insert(channel->currentHandle);
    held.insert(channel->fadingOutHandle);
  }
  held.insert(SoundManager.queueHandles.begin(), SoundManager.queueHandles.end());
  held.insert(SoundManager.straySoundEffects.begin(), SoundManager.straySoundEffects.end());
  // Only those still alive: a handle the manager names after it was deleted is no handle it keeps.
  int alive = 0;
  for (int handle : held) {
    // The test adds 1 or 0; a handle must both be of the sound type and still have a record.
    alive += HandleTypeOf(handle) == HANDLE_TYPE_SOUND && HandleGetRecordNoLock(handle) != nullptr;
  }
  return alive;
}

std::string SoundHandleDumpLine(int atStart, int atEnd, int held) {
  return "sound handles " + std::to_string(atStart) + " at start, " + std::to_string(atEnd) + " at end, " +
         std::to_string(held) + " held by the sound manager\n";
}

std::string FilledInDumpLine(uint64_t framesFilledIn) {
  return "audio frames filled in " + std::to_string(framesFilledIn) + "\n";
}

std::string OutputClockDumpLine(uint64_t outputMicroseconds, uint64_t wallMicroseconds) {
  // Integer division truncates, so 1999 microseconds prints as 1 ms.
  return "audio output " + std::to_string(outputMicroseconds / 1000) + " ms in " +
         std::to_string(wallMicroseconds / 1000) + " ms\n";
}

std::string FrameStartsDumpLine(const std::vector<long long>& milliseconds) {
  std::string line = "frame starts ms";
  for (long long t : milliseconds) line += " " + std::to_string(t);
  return line + "\n";
}

std::string SoundCallDumpLines(const std::vector<SoundCallRecord>& calls) {
  std::string lines;
  for (const SoundCallRecord& c : calls) {
    // Only a "volume" record gets its volume appended after the device frames.
    lines += "sound call " + std::to_string(c.frame) + " " + std::to_string(c.microseconds) + " " + c.call + " " +
             std::to_string(c.argument) + " " + std::to_string(c.heardFrom) + " " + std::to_string(c.deviceFrames) +
             (c.call == "volume" ? " " + std::to_string(c.volume) : std::string()) + "\n";
  }
  return lines;
}
