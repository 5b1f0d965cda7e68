// The per-frame picture update and the table-wide parts of the picture effect command.
#include "runtime/picture_table/picture_update.h"

#include "runtime/input/input_state.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/map_state.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_show_commands.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_system_values.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/saturate_int32.h"

#include <cmath>

namespace {

// The int count each kind of delayed command carries (delay and kind included); saves carry the lists unchecked,
// so a shorter list is dropped instead of read past its end.
size_t DelayedCommandLength(int32_t kind) {
  // Each length is the highest index Replay reads plus one (kinds 0 and 4 read e[2] to e[15], so
  // 16); an unknown kind gives 0, which Replay drops.
  switch (kind) {
    case 0: case 4: return 16;
    case 1: return 14;
    case 2: return 13;
    case 3: return 4;
    case 5: return 22;
    case 6: return 19;
    default: return 0;
  }
}

void Replay(Game_PictureEntry& p, const std::vector<int32_t>& e, const std::string& text) {
  const int32_t kind = e[1];
  const size_t length = DelayedCommandLength(kind);
  // e[0] is the remaining delay and e[1] the kind; the length check keeps every read below inside
  // e, so a short list from a save is skipped.
  if (length == 0 || e.size() < length) return;
  switch (kind) {
    case 0:
    case 4:
      p.Show(e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], 0, e[15] != 0, kind,
             text);
      break;
    case 1:
      p.ShowString(e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], 0, e[13] != 0, text);
      break;
    case 2:
      p.StartMove(e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], 0, e[12]);
      break;
    case 3:
      p.Erase(e[2], 0, e[3]);
      break;
    case 5: {
      // Kind 5 stores four x, y pairs interleaved from e[4]; kind 6 below stores them from e[2].
      const int32_t xs[4] = {e[4], e[6], e[8], e[10]}, ys[4] = {e[5], e[7], e[9], e[11]};
      p.ShowExtended(e[2], e[3], xs, ys, e[12], e[13], e[14], e[15], e[16], e[17], e[18], e[19], e[20], 0, e[21] != 0,
                     kind, text);
      break;
    }
    case 6: {
      const int32_t xs[4] = {e[2], e[4], e[6], e[8]}, ys[4] = {e[3], e[5], e[7], e[9]};
      p.StartMoveExtended(xs, ys, e[10], e[11], e[12], e[13], e[14], e[15], e[16], e[17], 0, e[18]);
      break;
    }
    default:
      break;
  }
}

void RunDelayedCommands(Game_PictureEntry& p) {
  // i advances only past a waiting command; a command that runs is erased, so the next one slides
  // into position i. The size is reread on each turn, so anything a replay queues is examined in
  // this same pass.
  for (size_t i = 0; i < p.delayQueue.size();) {
    std::vector<int32_t>& waiting = p.delayQueue[i];
    // With a FrameTimeUnit of 1, a delay of 3 is counted down on three updates and runs on the
    // fourth.
    if (waiting.size() >= 2 && waiting[0] >= 1) {
      waiting[0] -= FrameTimeUnit;
      ++i;
      continue;
    }
    // The command may queue further commands: it runs on copies.
    const std::vector<int32_t> command = waiting;
    // The strings list may be shorter than the queue; its first string is the text and a second
    // one is a line for the debug log.
    const std::vector<std::string> strings =
        i < p.delayQueueStrings.size() ? p.delayQueueStrings[i] : std::vector<std::string>();
    if (command.size() >= 2) Replay(p, command, strings.empty() ? std::string() : strings[0]);
    if (TestPlay && HostSeam().DebugLogOpen() && strings.size() >= 2 && !strings[1].empty()) {
      HostSeam().AppendDebugLog(strings[1] + "\r\n");
    }
    p.delayQueue.erase(p.delayQueue.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < p.delayQueueStrings.size()) {
      p.delayQueueStrings.erase(p.delayQueueStrings.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// A string picture's text appears as a message window's does.
void AdvanceText(Game_TextSprite& s) {
  s.previousRevealCount = s.revealCount;
  // The count grows by FrameTimeUnit × revealSpeed / 30 and is capped at 50,000,000: speed 60 at a
  // unit of 1 adds 2 per update.
  if (!s.waitingForKey && s.pauseFrames <= 0) {
    s.revealCount = std::min(50000000.0, s.revealCount + FrameTimeUnit * s.revealSpeed / 30);
  }
  // The pause is counted down after the check above, so it still blocks this update's growth; a
  // key press clears the wait, and growth resumes on the next update.
  if (s.pauseFrames > 0) s.pauseFrames -= FrameTimeUnit;
  if (s.waitingForKey && InputState.decideNew) s.waitingForKey = 0;
}

void CountDown(int32_t& framesLeft) {
  if (framesLeft > 0) --framesLeft;
}

// Counters and periods come from saves unchecked: a step stays inside the int32 range instead of overflowing.
void StepDown(int32_t& counter) { counter = SaturateToInt32(int64_t{counter} - 1); }
void StepBy(int32_t& value, int32_t step) { value = SaturateToInt32(int64_t{value} + step); }
int32_t Twice(int32_t period) { return SaturateToInt32(2 * int64_t{period}); }

void StepPeriodicEffects(Game_PictureEntry& p) {
  if (p.effect3C > 0) {
    StepDown(p.effect3Counter);
    if (p.effect3Counter <= 0) {
      // A swing count of 100000 or more never runs down: it alternates between two neighbouring values.
      if (p.effect3C >= 100000 && p.effect3C % 2 == 0) StepBy(p.effect3C, 2);
      // With the rule above, 100000 becomes 100001, which drops back to 100000 on the next expiry.
      --p.effect3C;
      p.effect3Counter = Twice(p.effect3Period);
    }
  }
  if (p.effect4FramesLeft > 0 && --p.effect4FramesLeft <= 0) p.effect4CPrevious = p.effect4CTarget;
  // With effect5Reverse 0 the counter cycles from 0 to 2 × duration − 1 (duration 10: 19 wraps to
  // 0); with 1 it cycles from 0 to duration − 1; any other value holds it still.
  if (p.effect5Duration > 0 && (p.effect5Reverse == 0 || p.effect5Reverse == 1)) {
    const int64_t cycle = p.effect5Reverse == 0 ? 2 * int64_t(p.effect5Duration) : p.effect5Duration;
    p.effect5Counter = static_cast<int32_t>((int64_t(p.effect5Counter) + 1) % cycle);
  }
  if (p.effect7Period > 0) {
    StepDown(p.effect7Counter);
    // With period 5 and C 3, the counter reads 9, 8 … −2 after successive updates, then restarts
    // at 10.
    if (p.effect7Counter <= -int64_t(p.effect7C)) p.effect7Counter = Twice(p.effect7Period);
  }
}

void StepPatternAnimation(Game_PictureEntry& p) {
  if (p.effect8Interval <= 0) return;
  StepDown(p.effect8Countdown);
  if (p.effect8Countdown != 0) return;
  // step heads from effect8A toward effect8B: +1, −1, or 0 when the two are equal. Variant 0 runs
  // once and ends by zeroing the interval; variant 1 jumps back to A after B.
  const int32_t step = p.effect8B == p.effect8A ? 0 : p.effect8B > p.effect8A ? 1 : -1;
  switch (p.effect8Variant) {
    case 0:
      if (p.effect8Current == p.effect8B) {
        p.effect8Interval = 0;
      } else {
        p.effect8Countdown = p.effect8Interval;
        StepBy(p.effect8Current, step);
        p.pattern = p.effect8Current;
      }
      break;
    case 1:
      p.effect8Countdown = p.effect8Interval;
      if (p.effect8Current == p.effect8B) {
        p.effect8Current = p.effect8A;
      } else {
        StepBy(p.effect8Current, step);
      }
      break;
    // Variants 2 and −2 swing back and forth: with A 1, B 3 and a start at 1, the values run 2, 3,
    // 2, 1, 2, 3, the variant flipping to −2 at B and back to 2 at A.
    case 2:
      p.effect8Countdown = p.effect8Interval;
      if (p.effect8Current == p.effect8B) {
        p.effect8Variant = -2;
        StepBy(p.effect8Current, -step);
      } else {
        StepBy(p.effect8Current, step);
      }
      break;
    case -2:
      p.effect8Countdown = p.effect8Interval;
      if (p.effect8Current == p.effect8A) {
        p.effect8Variant = 2;
        StepBy(p.effect8Current, step);
      } else {
        StepBy(p.effect8Current, -step);
      }
      break;
    default:
      break;
  }
}

// Effects 11 and 12: X target, X previous, Y target, Y previous, duration, frames left.
void StepPairBlock(int32_t (&block)[6], uint8_t& active, int32_t idle) {
  // The idle value is 0 for effect 11 and 100 for effect 12. The countdown that ends copies the
  // targets into the previous values; active clears only on the next update, and only once both
  // targets are idle.
  active = 1;
  if (block[5] < 1) {
    if (block[0] == idle && block[2] == idle) active = 0;
    return;
  }
  if (--block[5] <= 0) {
    block[1] = block[0];
    block[3] = block[2];
  }
}

// Unlike the pair blocks, the shared flag clears in the same update in which the last countdown
// ends, provided both targets are 0.
void StepAngleAndOpacity(Game_PictureEntry& p) {
  p.effect13Active = 1;
  if (p.effect13FramesLeft > 0 && --p.effect13FramesLeft <= 0) p.effect13Previous = p.effect13Target;
  if (p.effect14FramesLeft > 0 && --p.effect14FramesLeft <= 0) p.effect14Previous = p.effect14Target;
  if (p.effect13FramesLeft <= 0 && p.effect14FramesLeft <= 0 && p.effect13Target == 0 && p.effect14Target == 0) {
    p.effect13Active = 0;
  }
}

void ApplyStoredMovieState(Game_PictureEntry& p) {
  p.movieStateDirty = 0;
  PictureServiceSeekMovie(p.graphHandle, p.movieTimeMs);
  // The speed is a percentage (100 gives 1.0), and the volume is scaled by the music volume.
  PictureServiceSetMovieSpeed(p.movieSpeed * 0.01, p.graphHandle);
  PictureServiceSetMovieVolume(PictureMovieVolume(p.movieVolume, MusicVolumePercent()), p.graphHandle);
  if (p.movieState == 1) {
    PictureServicePlayMovie(p.graphHandle);
  } else {
    PictureServicePauseMovie(p.graphHandle);
  }
}

void TrackMovie(Game_PictureEntry& p) {
  const bool wasPlaying = p.movieState == 1;
  p.movieTimeMs = PictureServiceMovieTime(p.graphHandle);
  p.movieState = PictureServiceMovieState(p.graphHandle);
  // A movieState of 1 is playing: a looping movie that was playing on the last update and now
  // reports 0 is rewound and started again.
  if (p.movieLoop == 1 && wasPlaying && p.movieState == 0) {
    PictureServiceSeekMovie(p.graphHandle, 0);
    p.movieTimeMs = 0;
    PictureServicePlayMovie(p.graphHandle);
    p.movieState = 1;
  }
}

// The copy of a filtered picture gets a filter copy of its own: the one it was copied with is its source's.
void GiveOwnFilterCopy(Game_PictureEntry& copy) {
  if (copy.filterGraph == -1) return;
  DiscardFilterCopy(copy, false);
  ReapplyFilters(copy);
}

}  // namespace

void Game_PictureEntry::Update() {
  // Delayed commands run first, so a command whose delay ends takes part in this update's effect
  // steps.
  RunDelayedCommands(*this);
  if (isTextPicture) AdvanceText(textSprite);
  CountDown(effect0FramesLeft);
  CountDown(effect17FramesLeft);
  CountDown(effect1FramesLeft);
  CountDown(effect2FramesLeft);
  StepPeriodicEffects(*this);
  StepPatternAnimation(*this);
  StepPairBlock(effect11, effect11Active, 0);
  StepPairBlock(effect12, effect12Active, 100);
  StepAngleAndOpacity(*this);
  if (movieStateDirty == 1) ApplyStoredMovieState(*this);
  if (isMovie) TrackMovie(*this);
  // Frames stop at -1 (an erase too, once it has finished): a picture kept by its delay queue never wraps.
  // A save may hold any count: taken in 64 bits, the lowest int stops at -1 as well.
  const auto n = static_cast<int32_t>(std::max<int64_t>(int64_t{framesLeft} - FrameTimeUnit, -1));
  framesLeft = n;
  if (isErasing && n < 1) FinishErase();
}

void UpdatePictures() {
  // Dropped pictures are erased one run of neighbours at a time, so a long stretch of them shifts
  // the table's tail once instead of once per picture.
  std::vector<Game_PictureEntry>& entries = PictureTable.entries;
  int64_t runStart = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    Game_PictureEntry& picture = entries[i];
    picture.Update();
    if (picture.isErased && picture.delayQueue.empty()) {
      if (runStart < 0) runStart = static_cast<int64_t>(i);
    } else if (runStart >= 0) {
      entries.erase(entries.begin() + runStart, entries.begin() + static_cast<std::ptrdiff_t>(i));
      // Example: with A, x, y, B, where x and y are dropped, entries 1..2 are erased when i
      // reaches B (i 3); B then stands at 1, and ++i continues at 2, so B is not updated twice.
      i = static_cast<size_t>(runStart);  // the current picture now stands at the run's start
      runStart = -1;
    }
  }
  if (runStart >= 0) entries.erase(entries.begin() + runStart, entries.end());
  // Samples stay correct only under insertions, so the removals above need a rebuild.
  PictureTable.RebuildSampleIndex();
  ReleaseDroppedPictureFiles();
}

void ApplyEffectToPictures(const int32_t& from, const int32_t& to, const int32_t& kind, const int32_t& a,
                           const int32_t& b, const int32_t& c, const int32_t& d) {
  if (kind == 15 || kind == 16) {
    CopyPictures(from, to, a, kind == 16);
    return;
  }
  ForEachPictureInRange(from, to, [&](Game_PictureEntry& picture) {
    if (kind == 1001 || kind == 1002) {
      picture.effectFlag1001 = kind == 1001 ? 1 : 0;
    } else {
      picture.ApplyEffect(kind, a, b, c, d);
    }
  });
}

void CopyPictures(const int32_t& from, const int32_t& to, const int32_t& source, bool eraseSource) {
  std::vector<Game_PictureEntry>& entries = PictureTable.entries;
  Game_PictureEntry* original = FindLivePicture(source);
  if (original == nullptr) return;
  // The same cap as the show command: a range too large is not copied (and the source stays).
  int64_t count = int64_t(to) - from + 1;
  if (count > kMaxPicturesPerShow) return;

  // Copied by value first: the copy keeps the source's state from before a move erases it, and the
  // insertions below reallocate the table, which would leave original dangling.
  const Game_PictureEntry copy = *original;
  if (eraseSource) original->Erase(0, 0, 0);

  int32_t fromIndex = 0;
  FindPictureIndex(from, fromIndex);
  size_t p = static_cast<size_t>(std::max(fromIndex - 1, 0));
  int64_t k = 0;
  auto insertCopy = [&](size_t at) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), copy);
    Game_PictureEntry& inserted = entries[at];
    inserted.pictureNumber = static_cast<int32_t>(from + k);
    GiveOwnFilterCopy(inserted);
    inserted.shownMapId = MapState.mapId;
    inserted.shownMapEventId = RunningCommand.mapEvent;
    inserted.shownCommonEventId = RunningCommand.commonEvent;
    inserted.shownLine = RunningCommand.line;
    ++k;
    --count;
  };
  // Copy k is numbered from + k. With from 5, to 7 and a table of 4, 6, 9, the walk passes 4, puts
  // 5 before 6, puts 6 before the old 6 and erases the old one, and puts 7 before 9.
  while (count > 0 && p <= entries.size()) {
    if (p < entries.size() && entries[p].pictureNumber == from + k) {
      // The old picture is erased and stays right behind its copy until the next update drops it.
      entries[p].Erase(0, 0, 0);
      insertCopy(p);
      p += 2;
    } else if (p == entries.size() || entries[p].pictureNumber > to ||
               (entries[p].pictureNumber >= from && entries[p].pictureNumber <= to)) {
      insertCopy(p);
      p += 1;
    } else {
      p += 1;
    }
  }
  PictureTable.RebuildSampleIndex();
}
