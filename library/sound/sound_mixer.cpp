// The self-mixing mixer. Each source width, channel count, work kind and resampling case is its own straight
// loop (a template instance), so no per-sample dispatch runs; gains are worked out once per buffer per block.
#include "library/sound/sound_mixer.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_buffer.h"

#include <cstring>
#include <type_traits>

// The output layout that WriteOutput follows (channel count, valid and container bits, byte order,
// float flag); MixSoundBuffers reads its samplesPerSec as the rate that every buffer is resampled
// toward.
SOUND_MIX_OUTPUT_FORMAT SoundMixOutputFormat{};
// The limiter state lives across calls, so a release that starts near the end of one block carries
// on into the next block.
SOUND_MIX_LIMITER SoundMixLimiter{};
// ReadSample looks up every source sample here whose width is neither 16 nor 24 bits.
int16_t Sound8BitTable[256];

namespace {

// The work buffer: frame pairs (left, right), float or int32; its kind follows the output's float flag.
void* workBuffer = nullptr;
// This counts frames. The allocation holds 8 bytes per frame (a left and a right value of 4 bytes
// each) plus 8 spare bytes.
uint32_t workCapacity = 0;  // frames
// Set only by SetupMixWorkBuffer. It decides whether MixSoundBuffers and WriteOutput treat the
// work buffer as float or as int32 pairs.
int workIsFloat = 0;

// A source frame as two values in the 16-bit range, widened to int32 so that gains and
// interpolation can work on them without wrapping.
struct Frame {
  int32_t left, right;
};

// Source samples as 16-bit values: 16-bit as is, 24-bit by its two upper bytes, anything else (8-bit) through
// the table.
template <int Bits>
inline int32_t ReadSample(const uint8_t* p) {
  // The low byte comes first. The uint16 to int16 cast sign-extends, so the bytes 0x00, 0x80 give
  // -32768.
  if constexpr (Bits == 16) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  } else if constexpr (Bits == 24) {
    // The lowest byte p[0] is dropped and only the top 16 bits are kept, so the bytes 0xFF, 0x34,
    // 0x12 give 0x1234.
    return static_cast<int16_t>(static_cast<uint16_t>(p[1] | (p[2] << 8)));
  } else {
    // Per the table's rule, byte 0 gives -32768, 128 gives 128 and 255 gives 32767.
    return Sound8BitTable[p[0]];
  }
}

// The offset is computed in size_t, so large positions do not wrap in 32 bits. For 16-bit stereo
// with blockAlign 4, position 10 starts at byte 40 and its right sample at byte 42; bytes of any
// further channels are skipped over by blockAlign.
template <int Bits, bool Mono>
inline Frame ReadFrame(const uint8_t* data, uint32_t position, uint32_t blockAlign) {
  const uint8_t* p = data + static_cast<size_t>(position) * blockAlign;
  int32_t left = ReadSample<Bits>(p);
  // A mono source feeds the same value to both sides, so every later stage always sees two
  // channels.
  if constexpr (Mono) return {left, left};
  return {left, ReadSample<Bits>(p + Bits / 8)};
}

// scaled is false only when both gains are exactly 1, which lets the integer loops add the raw
// samples without a multiply.
struct Gains {
  float left, right;
  bool scaled;
};

// What a buffer's loop needs, read once per block.
struct Source {
  // data is null when the buffer has no wave data. length counts frames, the same unit as the
  // positions compared against it.
  const uint8_t* data;
  uint32_t blockAlign;
  uint32_t length;
  // This is copied once per block, so a change to the loop flag takes effect at the next block.
  bool loop;
};

// Direct mixing: one source frame per output frame. Returns the frames produced; ended is set when a buffer
// that does not loop reached its end.
template <class Work, int Bits, bool Mono, bool Scaled>
uint32_t MixDirect(Work* work, uint32_t frames, const Source& s, const Gains& g, uint32_t& position, bool& ended) {
  // The position is worked on in a local and written back on each exit.
  uint32_t pos = position;
  for (uint32_t i = 0; i < frames; ++i) {
    // Checked before reading, so a block that starts at or past the end is handled. A looping
    // buffer of length 0 would never advance, so it is treated as ended rather than wrapped.
    if (pos >= s.length) {
      if (!s.loop || s.length == 0) {
        ended = true;
        position = pos;
        // Returns the frames written; the rest of the work block keeps what the other buffers
        // added.
        return i;
      }
      pos = 0;
    }
    const Frame f = ReadFrame<Bits, Mono>(s.data, pos, s.blockAlign);
    // In float work the gains already carry the 2^-15 factor, so each source adds values in about
    // -1..1.
    if constexpr (std::is_same_v<Work, float>) {
      work[2 * i] += static_cast<float>(f.left) * g.left;
      work[2 * i + 1] += static_cast<float>(f.right) * g.right;
    } else if constexpr (Scaled) {
      // Each product truncates toward zero before it is summed.
      work[2 * i] += static_cast<int32_t>(static_cast<float>(f.left) * g.left);
      work[2 * i + 1] += static_cast<int32_t>(static_cast<float>(f.right) * g.right);
    } else {
      // Sums can leave the 16-bit range here; Limit brings them back before output.
      work[2 * i] += f.left;
      work[2 * i + 1] += f.right;
    }
    ++pos;
    // Wraps right after the last frame. With length 100 and pos 99, pos becomes 100 and then 0, so
    // a looping buffer never stores position == length.
    if (pos == s.length && s.loop) pos = 0;
  }
  position = pos;
  return frames;
}

// Resampling: linear interpolation between the frame at the position and the next, stepping by step source
// frames per output frame; fraction carries the part of a frame already passed.
template <class Work, int Bits, bool Mono, bool Scaled>
void MixResampled(Work* work, uint32_t frames, const Source& s, const Gains& g, double step, uint32_t& position,
                  double& fraction, bool& ended) {
  uint32_t pos = position;
  // The same start-of-block end check as in MixDirect, done before any frame is read.
  if (pos >= s.length) {
    if (!s.loop || s.length == 0) {
      ended = true;
      return;
    }
    pos = 0;
  }
  // Gives the partner frame for interpolation: the following frame, the first frame at the end of
  // a looping buffer, or silence, so a non-looping sound moves toward zero across its last frame.
  auto nextOf = [&](uint32_t p) -> Frame {
    if (p + 1 < s.length) return ReadFrame<Bits, Mono>(s.data, p + 1, s.blockAlign);
    if (s.loop) return ReadFrame<Bits, Mono>(s.data, 0, s.blockAlign);
    return {0, 0};
  };
  // Both frames are cached and re-read only when pos advances.
  Frame current = ReadFrame<Bits, Mono>(s.data, pos, s.blockAlign);
  Frame next = nextOf(pos);
  // f stays in [0, 1) between output frames.
  double f = fraction;
  for (uint32_t i = 0; i < frames; ++i) {
    // Linear interpolation: with current 1000, next 2000 and f 0.25 the value is 1250.
    const double left = current.left + (next.left - current.left) * f;
    const double right = current.right + (next.right - current.right) * f;
    if constexpr (std::is_same_v<Work, float>) {
      work[2 * i] += static_cast<float>(left) * g.left;
      work[2 * i + 1] += static_cast<float>(right) * g.right;
    } else if constexpr (Scaled) {
      work[2 * i] += static_cast<int32_t>(left * static_cast<double>(g.left));
      work[2 * i + 1] += static_cast<int32_t>(right * static_cast<double>(g.right));
    } else {
      work[2 * i] += static_cast<int32_t>(left);
      work[2 * i + 1] += static_cast<int32_t>(right);
    }
    // step = source frames per output frame. At 22050 into 44100 the step is 0.5, so each source
    // frame gives two outputs. A step of 2 or more passes several frames per output through the
    // while loop.
    f += step;
    while (f >= 1.0) {
      f -= 1.0;
      ++pos;
      if (pos >= s.length) {
        if (!s.loop) {
          ended = true;
          // Position is set to the end and fraction to 0, so the buffer reads as finished.
          position = s.length;
          fraction = 0.0;
          return;
        }
        pos = 0;
      }
      // This reuse is correct because next was read as the frame after the old pos, which is the
      // new pos (or 0 after a wrap).
      current = next;
      next = nextOf(pos);
    }
  }
  position = pos;
  fraction = f;
}

// Chooses the loop instance from the resample and scaled flags, so the per-sample loops hold no
// branches on them.
template <class Work, int Bits, bool Mono>
void MixOne(Work* work, uint32_t frames, const Source& s, const Gains& g, bool resample, double step,
            uint32_t& position, double& fraction, bool& ended) {
  if (resample) {
    if (g.scaled) {
      MixResampled<Work, Bits, Mono, true>(work, frames, s, g, step, position, fraction, ended);
    } else {
      MixResampled<Work, Bits, Mono, false>(work, frames, s, g, step, position, fraction, ended);
    }
  } else if (g.scaled) {
    MixDirect<Work, Bits, Mono, true>(work, frames, s, g, position, ended);
  } else {
    MixDirect<Work, Bits, Mono, false>(work, frames, s, g, position, ended);
  }
}

// 16 and 24 bits get their own readers; any other width is read as 8-bit through the table.
template <class Work>
void MixBuffer(Work* work, uint32_t frames, const Source& s, int bits, bool mono, const Gains& g, bool resample,
               double step, uint32_t& position, double& fraction, bool& ended) {
  if (bits == 16) {
    mono ? MixOne<Work, 16, true>(work, frames, s, g, resample, step, position, fraction, ended)
         : MixOne<Work, 16, false>(work, frames, s, g, resample, step, position, fraction, ended);
  } else if (bits == 24) {
    mono ? MixOne<Work, 24, true>(work, frames, s, g, resample, step, position, fraction, ended)
         : MixOne<Work, 24, false>(work, frames, s, g, resample, step, position, fraction, ended);
  } else {
    mono ? MixOne<Work, 8, true>(work, frames, s, g, resample, step, position, fraction, ended)
         : MixOne<Work, 8, false>(work, frames, s, g, resample, step, position, fraction, ended);
  }
}

// Sets both positions to the length so that queries report the end, stops the buffer and unlinks
// it from the mix list. MixSoundBuffers saved the next node before calling, so the unlink does not
// break its walk.
void EndBuffer(SOUNDBUFFER* b, bool resampling) {
  b->mixPosition = static_cast<int32_t>(b->length);
  b->reportedPosition = static_cast<int32_t>(b->length);
  if (resampling) b->exactPosition = static_cast<double>(b->length);
  b->playing = 0;
  PointerListRemove(&b->mixListNode);
  b->inMixList = 0;
}

// Mixes one buffer for a block: it derives gains and step once, dispatches to the typed loop, then
// either ends the buffer or stores its new position.
void MixOneBuffer(SOUNDBUFFER* b, uint32_t frames, bool floatWork, uint32_t outputRate) {
  // Gains, read once for the block.
  const float volume = b->volumeGain.load();
  const float pan = b->panGain.load();
  // scaled starts false only for a volume of exactly 1. Pan and float work both force it true
  // below.
  Gains g{volume, volume, volume != 1.0f};
  // A positive pan lowers the left side and a negative pan lowers the right. With volume 0.8 and
  // pan 0.5, left becomes 0.4 and right stays 0.8; with pan -0.25, right becomes 0.6.
  if (pan != 0.0f) {
    g.scaled = true;
    if (pan > 0) g.left = volume * (1.0f - pan);
    if (pan < 0) g.right = (pan + 1.0f) * volume;
  }
  if (floatWork) {
    g.left *= 3.0517578125e-05f;  // 2^-15: 16-bit values to -1..1
    g.right *= 3.0517578125e-05f;
    g.scaled = true;
  }
  const uint32_t ownRate = b->format.nSamplesPerSec;
  // The first block whose buffer rate differs from the output rate switches the buffer to
  // resampling and seeds exactPosition from the integer position. Nothing here clears the flag
  // again.
  if (!b->resamplingFlag.load() && ownRate != outputRate) {
    b->exactPosition = static_cast<double>(b->mixPosition.load());
    b->resamplingFlag = 1;
  }
  const bool resample = b->resamplingFlag.load() != 0;
  const int32_t frequency = b->frequency.load();
  // With a frequency set, the step reduces to frequency / outputRate. For example, 22050 Hz into
  // 48000 Hz gives 0.459375.
  double step = static_cast<double>(ownRate) / static_cast<double>(outputRate);
  if (frequency > 0) step = step * (static_cast<double>(frequency) / static_cast<double>(ownRate));
  uint32_t position = static_cast<uint32_t>(b->mixPosition.load());
  // The fractional part lost when the position was truncated to an integer.
  double fraction = resample ? b->exactPosition.load() - position : 0.0;
  const Source s{static_cast<const uint8_t*>(b->waveData ? b->waveData->data : nullptr), b->format.nBlockAlign,
                 b->length, b->loopFlag.load() != 0};
  bool ended = false;
  // Without data or a frame size nothing is mixed: a non-looping buffer ends, and a looping one
  // stays in the list at its position.
  if (s.data && s.blockAlign) {
    const int bits = b->format.wBitsPerSample;
    const bool mono = b->format.nChannels == 1;
    if (floatWork) {
      MixBuffer(static_cast<float*>(workBuffer), frames, s, bits, mono, g, resample, step, position, fraction, ended);
    } else {
      MixBuffer(static_cast<int32_t*>(workBuffer), frames, s, bits, mono, g, resample, step, position, fraction, ended);
    }
  } else {
    ended = !s.loop;
  }
  if (ended) {
    EndBuffer(b, resample);
    return;
  }
  // The reported position follows the mix position exactly. exactPosition keeps the fraction for
  // the next block.
  b->mixPosition = static_cast<int32_t>(position);
  b->reportedPosition = static_cast<int32_t>(position);
  if (resample) b->exactPosition = position + fraction;
}

template <class Work>
void Limit(Work* work, uint32_t frames) {
  // Clipping bounds: -1..1 for float work and the 16-bit range for integer work.
  constexpr Work kMax = std::is_same_v<Work, float> ? Work(1) : Work(32767);
  constexpr Work kMin = std::is_same_v<Work, float> ? Work(-1) : Work(-32768);
  SOUND_MIX_LIMITER& lim = SoundMixLimiter;
  // A release of 0 or less counts as 1 frame, so the ramp below never divides by zero.
  const int32_t release = lim.releaseFrames > 0 ? lim.releaseFrames : 1;
  auto scale = [](float g, Work v) -> Work {
    if constexpr (std::is_same_v<Work, float>) return g * v;
    return static_cast<Work>(g * static_cast<float>(v));
  };
  for (uint32_t i = 0; i < frames; ++i) {
    Work& l = work[2 * i];
    Work& r = work[2 * i + 1];
    float g = 1.0f;
    Work tl = l, tr = r;
    if (lim.active) {
      // The gain climbs linearly from floor to 1. With floor 0.5, a release of 100 and a counter
      // of 50, g is 0.75.
      g = lim.floor + (1.0f - lim.floor) * static_cast<float>(lim.counter) / static_cast<float>(release);
      tl = scale(g, l);
      tr = scale(g, r);
    }
    // A clipped sample sets a new floor that puts the raw sample exactly on the bound. For an
    // integer left value of 40000, floor = 32767 / 40000 ≈ 0.819. The counter restarts from that
    // floor.
    if (tl > kMax || tl < kMin) {
      lim.floor = static_cast<float>(tl > kMax ? kMax : kMin) / static_cast<float>(l);
      lim.counter = 0;
      lim.active = 1;
      g = lim.floor;
      // The right side is rescaled with the new floor, so the check below can lower the floor
      // again if right still clips.
      tr = scale(g, r);
    }
    if (tr > kMax || tr < kMin) {
      lim.floor = static_cast<float>(tr > kMax ? kMax : kMin) / static_cast<float>(r);
      lim.counter = 0;
      lim.active = 1;
      g = lim.floor;
    }
    // The counter moves once per limited frame. After release frames the gain is back at 1 and the
    // limiter turns off.
    if (lim.active) {
      l = scale(g, l);
      r = scale(g, r);
      if (++lim.counter >= release) {
        lim.active = 0;
        lim.counter = 0;
      }
    }
  }
}

inline void Put16(uint8_t* p, uint16_t v, bool bigEndian) {
  p[bigEndian ? 1 : 0] = static_cast<uint8_t>(v);
  p[bigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
}
// Byte k takes bits 8k..8k+7; big-endian reverses the byte order.
inline void Put32(uint8_t* p, uint32_t v, bool bigEndian) {
  for (int k = 0; k < 4; ++k) p[bigEndian ? 3 - k : k] = static_cast<uint8_t>(v >> (8 * k));
}
// Float samples are always written little-endian; bigEndianFlag is not consulted.
inline void PutFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(p, bits, false);
}

// One integer sample in the output's layout. v holds a 16-bit value; wider containers carry it in their top bits.
template <int Valid, int Container>
inline void PutInteger(uint8_t* p, int32_t v, bool bigEndian) {
  // Only the low 16 bits are taken; Limit has already scaled integer work into the 16-bit range.
  const uint16_t low = static_cast<uint16_t>(v);
  if constexpr (Valid == 16) {
    Put16(p, low, bigEndian);
  } else if constexpr (Valid == 24 && Container == 32) {
    // The 16-bit value sits in the top half of the 32-bit container with zeros below, so -1 is
    // written as 0xFFFF0000.
    Put32(p, static_cast<uint32_t>(static_cast<int16_t>(low)) << 16, bigEndian);
  } else if constexpr (Valid == 24) {
    // Packed 24-bit output: a zero low byte, then the value's two bytes.
    const uint8_t bytes[3] = {0, static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8)};
    for (int k = 0; k < 3; ++k) p[bigEndian ? 2 - k : k] = bytes[k];
  } else {
    // 32 valid bits use the same top-aligned layout as 24-in-32.
    Put32(p, static_cast<uint32_t>(static_cast<int16_t>(low)) << 16, bigEndian);
  }
}

template <int Valid, int Container>
void WriteInteger(const int32_t* work, uint8_t* out1, uint8_t* out2, uint32_t stride, uint32_t frames, bool mono,
                  bool bigEndian) {
  for (uint32_t i = 0; i < frames; ++i, out1 += stride, out2 += stride) {
    if (mono) {
      // A mono output averages the two sides with an arithmetic shift: 3 and 4 give 3, and -3 and
      // -4 give -4.
      PutInteger<Valid, Container>(out1, (work[2 * i] + work[2 * i + 1]) >> 1, bigEndian);
    } else {
      PutInteger<Valid, Container>(out1, work[2 * i], bigEndian);
      PutInteger<Valid, Container>(out2, work[2 * i + 1], bigEndian);
    }
  }
}

// Writes the block in the output format. A mono output writes only out1; out2 still advances by
// stride.
void WriteOutput(uint8_t* out1, uint8_t* out2, uint32_t stride, uint32_t frames) {
  const SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
  const bool mono = f.channels == 1;
  if (workIsFloat) {
    const auto* work = static_cast<const float*>(workBuffer);
    for (uint32_t i = 0; i < frames; ++i, out1 += stride, out2 += stride) {
      if (mono) {
        // Mono float output averages the two sides.
        PutFloat(out1, (work[2 * i] + work[2 * i + 1]) * 0.5f);
      } else {
        PutFloat(out1, work[2 * i]);
        PutFloat(out2, work[2 * i + 1]);
      }
    }
    return;
  }
  const auto* work = static_cast<const int32_t*>(workBuffer);
  const bool be = f.bigEndianFlag != 0;
  switch (f.validBitsPerSample) {
    case 16: WriteInteger<16, 16>(work, out1, out2, stride, frames, mono, be); break;
    case 24:
      if (f.bitsPerSample == 32) {
        WriteInteger<24, 32>(work, out1, out2, stride, frames, mono, be);
      } else {
        WriteInteger<24, 24>(work, out1, out2, stride, frames, mono, be);
      }
      break;
    case 32: WriteInteger<32, 32>(work, out1, out2, stride, frames, mono, be); break;
    // For other valid-bit counts nothing is written, and the block keeps what was already in it.
    default: break;
  }
}

}  // namespace

// The float flag is set even when the allocation then fails. On failure the capacity is 0, so
// MixSoundBuffers tries to grow the buffer on its next call.
int SetupMixWorkBuffer(int floatFlag, uint32_t frames) {
  workIsFloat = floatFlag;
  workCapacity = frames;
  if (workBuffer) TrackedFree(workBuffer);
  workBuffer = TrackedAlloc(static_cast<size_t>(frames) * 8 + 8, __FILE__, __LINE__);
  if (!workBuffer) {
    workCapacity = 0;
    LogWriteTextUTF16LE(u"自前ミキシング処理用のメモリの確保に失敗しました\n");
    return -1;
  }
  // Only the frame pairs are zeroed; the 8 spare bytes are left as they are.
  std::memset(workBuffer, 0, static_cast<size_t>(frames) * 8);
  return 0;
}

void FreeMixWorkBuffer() {
  if (workBuffer) TrackedFree(workBuffer);
  workBuffer = nullptr;
  workCapacity = 0;
}

int MixSoundBuffers(uint8_t* out1, uint8_t* out2, uint32_t stride, uint32_t frames) {
  // Returns before the lock is taken, so nothing changes while self-mixing is off.
  if (SelfMixingFlag.load() == 0) return -1;
  // SoundMixLock is held across the list walk, the limiter and the output write, and every return
  // after this point leaves it.
  SectionLockEnter(&SoundMixLock, __FILE__, __LINE__);
  // The buffer only grows. A larger capacity from an earlier call is kept for smaller requests.
  if (workCapacity < frames || !workBuffer) {
    void* grown = TrackedRealloc(workBuffer, static_cast<size_t>(frames) * 8 + 8, __FILE__, __LINE__);
    if (!grown) {
      // No room to mix: the block is left as the back end handed it, nothing advances.
      SectionLockLeave(&SoundMixLock);
      return 0;
    }
    workBuffer = grown;
    workCapacity = frames;
  }
  // Clears the whole capacity each call, because each buffer's loop adds onto whatever is already
  // there.
  std::memset(workBuffer, 0, static_cast<size_t>(workCapacity) * 8);
  const uint32_t outputRate = SoundMixOutputFormat.samplesPerSec;
  // The walk stops at the tail sentinel or at a null link.
  for (POINTER_LIST_NODE* node = SoundMixListHead.next; node && node != &SoundMixListTail;) {
    POINTER_LIST_NODE* next = node->next;  // the buffer may leave the list
    MixOneBuffer(static_cast<SOUNDBUFFER*>(node->data), frames, workIsFloat != 0, outputRate);
    node = next;
  }
  // The limiter runs on the full sum of all buffers, after mixing and before the format
  // conversion.
  if (workIsFloat) {
    Limit(static_cast<float*>(workBuffer), frames);
  } else {
    Limit(static_cast<int32_t*>(workBuffer), frames);
  }
  WriteOutput(out1, out2, stride, frames);
  // Counted only for blocks that were actually mixed; the failed-growth exit above skips it.
  OutputFramesMixed.fetch_add(frames);
  SectionLockLeave(&SoundMixLock);
  return 0;
}
