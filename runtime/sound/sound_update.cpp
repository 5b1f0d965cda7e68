// One frame of the manager: fades of the music and the background sound, the MIDI master volume, and the sound
// effects' queue.
#include "runtime/data/basic_info.h"
#include "runtime/sound/sound_manager.h"

#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_support.h"

#include <algorithm>

using namespace sound_detail;

namespace {

// Data of this version or older gets volume factor 1.0 and the halving MIDI volume curve.
constexpr int kOldVolumeVersion = 210;  // data of this version and older: volumes x 1.0 and the older MIDI curve

struct FadeLevels {
  int fadeOut;
  int fadeIn;
};

// As the counter falls from n to 0, fadeOut falls from the source volume to 0 and fadeIn rises
// from fadeInStartVolume to the target. Length 31, counter 11, source 90 and target 60 give
// fadeOut 31 and fadeIn 38.
FadeLevels LevelsOf(const Game_SoundChannel& c) {
  const int n = std::max(1, c.fadeLength);
  const int counter = c.fadeCounter;
  FadeLevels l;
  l.fadeOut = static_cast<int>(static_cast<double>(counter) / n * c.fadeOutSourceVolume);
  l.fadeIn = static_cast<int>(static_cast<double>(n - counter) / n * c.targetVolume) + c.fadeInStartVolume * counter / n;
  return l;
}

// Counts down by FrameTimeUnit and holds 0 for exactly one update. It then becomes -1, which ends
// the channel's fade updates.
void StepCounter(Game_SoundChannel& c) {
  c.fadeCounter = c.fadeCounter <= 0 ? -1 : std::max(0, c.fadeCounter - FrameTimeUnit);
}

}  // namespace

// A percent p maps to (p - 110) × 1.27 dB, so 100 gives -12. A fade-out also subtracts up to 127
// as the counter runs down. Old data halves values of 0 and below: -12 becomes -6. Newer data
// halves only the part below -110: -120 becomes -115.
int MidiVolumeFromPercent(bool fadeOut, int counter, int length, int target, int fadeInStart, int fadeOutSource,
                          int version) {
  const int n = std::max(1, length);
  double x;
  if (fadeOut) {
    x = (fadeOutSource - 110) * 1.27 - (n - counter) * 127.0 / n;
  } else {
    x = (static_cast<double>(n - counter) / n * target + fadeInStart * counter / n - 110) * 1.27;
  }
  int v = static_cast<int>(x);
  if (version <= kOldVolumeVersion) {
    if (v <= 0) v = v / 2;
  } else if (v < -110) {
    v = v - (v + 110) / 2;
  }
  return v;
}

void Game_SoundManager::Update() {
  // Refreshed every frame, before any volume in this frame is scaled by it.
  volumeFactor = GameBehaviorVersion() <= kOldVolumeVersion ? 1.0 : 2.5;
  UpdateMusic();
  UpdateBackground();
  UpdateEffectQueue();
}

void Game_SoundManager::UpdateMusic() {
  Game_SoundChannel& c = music;
  if (c.fadeCounter == -1) return;
  const FadeLevels l = LevelsOf(c);
  const int version = GameBehaviorVersion();
  auto midiFadeOut = [&] {
    MidiSetMasterVolume(MidiVolumeFromPercent(true, c.fadeCounter, c.fadeLength, c.targetVolume, c.fadeInStartVolume,
                                              c.fadeOutSourceVolume, version));
    if (c.fadeCounter == 0) MidiStop();
  };
  // While stopped, the fade applies to the MIDI player if the last piece was MIDI, or else to the
  // fading handle, which is stopped once the counter reaches 0.
  if (SystemState.currentMusicNumber == -1) {
    if (previousWasMidi) {
      midiFadeOut();
    } else if (c.fadingOutHandle != 0) {
      GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(l.fadeOut * volumeFactor), c.fadingOutHandle);
      if (c.fadeCounter == 0) GameSoundCalls.StopSoundHandle(c.fadingOutHandle, 0);
    }
  } else {
    if (previousWasMidi && !currentIsMidi) midiFadeOut();
    if (!previousWasMidi) {
      if (c.fadingOutHandle == c.currentHandle) {
        c.fadingOutHandle = 0;
      } else if (c.fadingOutHandle != 0) {
        GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(l.fadeOut * volumeFactor), c.fadingOutHandle);
      }
    }
    if (currentIsMidi) {
      // Pauses once the fade has ended at a target or system music volume of 0. The pause is
      // lifted only when the target is nonzero.
      if ((c.targetVolume == 0 || SystemState.musicVolume == 0) && c.fadeCounter == 0) {
        if (!MidiPaused) {
          MidiPause();
          MidiPaused = true;
        }
      } else {
        if (MidiPaused && c.targetVolume != 0) {
          MidiPaused = false;
          MidiRestart();
        }
        MidiSetMasterVolume(MidiVolumeFromPercent(false, c.fadeCounter, c.fadeLength, c.targetVolume,
                                                  c.fadeInStartVolume, c.fadeOutSourceVolume, version));
      }
    } else if (c.currentHandle != 0) {
      GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(l.fadeIn * volumeFactor), c.currentHandle);
    }
  }
  // The finished fade's old handle is released in the same update in which the counter is 0.
  if (c.fadingOutHandle != 0 && c.fadeCounter == 0) {
    ReleaseHandle(kSoundKindMusic, c.fadingOutHandle);
    c.fadingOutHandle = 0;
  }
  StepCounter(c);
}

void Game_SoundManager::UpdateBackground() {
  Game_SoundChannel& c = background;
  if (c.fadeCounter == -1) return;
  const FadeLevels l = LevelsOf(c);
  if (c.fadingOutHandle == c.currentHandle) {
    c.fadingOutHandle = 0;
  } else if (c.fadingOutHandle != 0) {
    GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(l.fadeOut * volumeFactor), c.fadingOutHandle);
  }
  if (c.currentHandle != 0) GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(l.fadeIn * volumeFactor), c.currentHandle);
  if (c.fadeCounter == 0 && c.fadingOutHandle != 0) {
    ReleaseHandle(kSoundKindBackground, c.fadingOutHandle);
    c.fadingOutHandle = 0;
  }
  StepCounter(c);
}

void Game_SoundManager::UpdateEffectQueue() {
  for (size_t i = 0; i < queueHandles.size(); ++i) {
    const int handle = queueHandles[i];
    // Each entry with a real handle that is not playing gets a stop call before any start in this
    // pass.
    if (handle != -1 && GameSoundCalls.CheckSoundHandlePlaying(handle) != 1) GameSoundCalls.StopSoundHandle(handle, 0);
    // Only a delay of exactly 0 starts an entry. Waiting entries (above 0) and started ones (-1)
    // are skipped.
    if (queueDelays[i] != 0) continue;
    if (handle == -1) {
      // StopSounds erases entries from all four lists, so the pass cannot go on with its index.
      StopSounds(queueTags[i]);  // removes this entry among others
      break;
    }
    GameSoundCalls.PlaySoundHandle(handle, kPlayOnce, kFromTheTop);
  }
  for (size_t i = 0; i < queueHandles.size();) {
    const int handle = queueHandles[i];
    // Removes started entries whose sound has ended.
    if (queueDelays[i] < 0 && handle != -1 && GameSoundCalls.CheckSoundHandlePlaying(handle) != 1) {
      // A separate instance that ended by itself is deleted here as a stop would delete it, so that instances
      // do not pile up until no handle is left.
      if (queueTags[i] != 0) {
        GameSoundCalls.HandleDelete(handle);
      } else {
        ReleaseHandle(kSoundKindEffect, handle);
      }
      queueHandles.erase(queueHandles.begin() + static_cast<ptrdiff_t>(i));
      queueDelays.erase(queueDelays.begin() + static_cast<ptrdiff_t>(i));
      queueLoopValues.erase(queueLoopValues.begin() + static_cast<ptrdiff_t>(i));
      queueTags.erase(queueTags.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    // With a step of 1, delay 2 goes 2, 1, 0. The sound is played on the frame its delay is 0, and
    // the delay then becomes -1.
    queueDelays[i] = queueDelays[i] <= 0 ? -1 : std::max(0, queueDelays[i] - FrameTimeUnit);
    ++i;
  }
}
