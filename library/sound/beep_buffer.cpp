#include "library/sound/beep_buffer.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/sound/windows/platform_sound_buffer.h"

BEEP_STATE Beep{};

namespace {

constexpr uint32_t kBeepBufferBytes = kBeepBufferFrames * 2;

const WAVEFORMATEX kBeepFormat{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

// A request made at tick `since` is due at now: 16 ms later, or at once when the tick wrapped below it.
bool RequestDue(int now, int since) { return now < since || now - since >= kBeepRequestDelayMs; }

}  // namespace

bool BeepBufferNeedsRefill(int32_t writeFrame, int32_t playFrame) {
  int32_t ahead = writeFrame - playFrame;
  if (ahead < 0) ahead += kBeepBufferFrames;
  return ahead <= kBeepRefillFrames;
}

int CreateBeepBuffers() {
  for (BEEP_BUFFER& beep : Beep.buffers) {
    if (beep.buffer.valid) {
      LogWriteTextUTF16LE(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
    beep.writePosition = 0;
    beep.tablePosition = 0;
    // A whole-sound buffer of the beep format: its wave data block (self-mixing) or its platform object, with
    // the defaults of every new buffer (full volume, centre, the data's own rate).
    if (SndBuf_Create(&beep.buffer, kBeepBufferBytes, &kBeepFormat, nullptr, 0, 0, 0) < 0) {
      LogWriteTextUTF16LE(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
  }
  Beep.made = 1;
  return 0;
}

int RefillBeepBuffer(int index) {
  BEEP_BUFFER& beep = Beep.buffers[index];
  void* region[2] = {nullptr, nullptr};
  uint32_t bytes[2] = {0, 0};
  if (SndBuf_Lock(&beep.buffer, static_cast<uint32_t>(beep.writePosition) * 2, kBeepRefillFrames * 2, &region[0],
                  &bytes[0], &region[1], &bytes[1]) < 0) {
    LogWriteTextUTF16LE(u"BEEP音用のサウンドバッファのロックに失敗しました\n");
    return -1;
  }
  for (int r = 0; r < 2; ++r) {
    auto* out = static_cast<uint8_t*>(region[r]);
    for (uint32_t i = 0; out && i + 2 <= bytes[r]; i += 2) {
      const int16_t sample = beep.waveTable && beep.tableLength > 0 ? beep.waveTable[beep.tablePosition] : 0;
      out[i] = static_cast<uint8_t>(sample & 0xFF);
      out[i + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
      if (++beep.writePosition >= kBeepBufferFrames) beep.writePosition = 0;
      if (++beep.tablePosition >= beep.tableLength) beep.tablePosition = 0;
    }
  }
  if (!SelfMixingFlag.load() && beep.buffer.valid) {
    SndBufPlatform_Unlock(&beep.buffer, region[0], bytes[0], region[1], bytes[1]);
  }
  return 0;
}

int ReleaseBeepBuffers() {
  Beep.made = 0;
  for (BEEP_BUFFER& beep : Beep.buffers) {
    // The buffer layer's release stops a playing buffer, releases its platform object and drops one reference
    // of its wave data block.
    if (beep.buffer.valid) SndBuf_Release(&beep.buffer);
    if (beep.waveTable) TrackedFree(beep.waveTable);
    beep.waveTable = nullptr;
    beep.tableLength = 0;
    beep.volumeResetPending = beep.volumeResetTime = 0;
    beep.stopPending = beep.stopTime = 0;
  }
  Beep.playing = 0;
  Beep.current = 0;
  return 0;
}

void ProcessBeepBuffers(int now) {
  // The sound thread starts its passes before the sound system's start makes the buffers. A buffer not made
  // counts as playing, and its refill would be refused a lock: on a busy machine the thread's first pass came
  // before the making and logged a lock failure for each of the three.
  if (!Beep.made) return;
  for (int i = 0; i < kBeepBufferCount; ++i) {
    BEEP_BUFFER& beep = Beep.buffers[i];
    if (SndBuf_IsPlaying(&beep.buffer) != 0) {
      uint32_t playOffset = 0;
      SndBuf_GetPosition(&beep.buffer, &playOffset, nullptr);
      if (BeepBufferNeedsRefill(beep.writePosition, static_cast<int32_t>(playOffset / 2))) RefillBeepBuffer(i);
    }
    if (beep.volumeResetPending && RequestDue(now, beep.volumeResetTime)) {
      if (beep.buffer.valid) {
        beep.buffer.channelVolumes[0] = 0;
        SndBuf_UpdateGains(&beep.buffer);
      }
      beep.volumeResetPending = beep.volumeResetTime = 0;
    }
    if (beep.stopPending && RequestDue(now, beep.stopTime)) {
      SndBuf_Stop(&beep.buffer, 0);
      beep.stopPending = beep.stopTime = 0;
    }
  }
}
