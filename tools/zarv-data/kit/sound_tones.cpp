/*
 * Synthesizes a mono signal and writes each of its samples to every channel of an interleaved
 * 16-bit buffer. Sample clamps a value to [-1, 1] and scales it to 16 bits; PutFrame repeats that
 * value across the channels. The tone pattern and the chirp keep a phase in cycles that carries
 * over from frame to frame, while the click takes its sine straight from the frame number.
 */
#include "tools/zarv-data/kit/sound_tones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int16_t Sample(double value) {
  // 1.0 gives 32767 and -1.0 gives -32767, so -32768 is never produced.
  return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

void PutFrame(std::vector<int16_t>& out, int channels, double value) {
  for (int c = 0; c < channels; ++c) out.push_back(Sample(value));
}

}  // namespace

std::vector<int16_t> MakeTonePattern(const std::vector<ToneStep>& steps, int channels, int rate, double amplitude) {
  std::vector<int16_t> out;
  double phase = 0.0;  // in cycles
  for (const ToneStep& step : steps) {
    for (int32_t f = 0; f < step.frames; ++f) {
      PutFrame(out, channels, amplitude * std::sin(2.0 * std::numbers::pi * phase));
      // The phase advances by hz / rate cycles per frame and is wrapped into [0, 1) to keep its
      // precision; 441 Hz at a rate of 44100 advances it by 0.01.
      phase += step.hz / rate;
      phase -= std::floor(phase);
    }
  }
  return out;
}

std::vector<int16_t> MakeClick(double hz, int32_t frames, int32_t totalFrames, int channels, int rate,
                               double amplitude) {
  std::vector<int16_t> out;
  // Writes max(frames, totalFrames) frames, so a `totalFrames` shorter than the click does not cut
  // the click.
  for (int32_t f = 0; f < std::max(frames, totalFrames); ++f) {
    double value = 0.0;
    if (f < frames) {
      // The envelope is the square of the fraction of the click still to come: 1 at the first
      // frame, 0.25 half-way through.
      const double left = 1.0 - static_cast<double>(f) / frames;
      value = amplitude * left * left * std::sin(2.0 * std::numbers::pi * hz * f / rate);
    }
    PutFrame(out, channels, value);
  }
  return out;
}

std::vector<int16_t> MakeChirp(double fromHz, double toHz, int32_t frames, int channels, int rate, double amplitude) {
  std::vector<int16_t> out;
  // The fade lasts 2 ms worth of frames and at least one frame; at 44100 Hz that is 88.2 frames.
  const double edge = std::max(1.0, rate * 0.002);
  double phase = 0.0;
  for (int32_t f = 0; f < frames; ++f) {
    // Rises linearly over the first `edge` frames and falls over the last ones; the gain is 0 at
    // the first and the last frame.
    const double envelope = std::min({1.0, f / edge, (frames - 1 - f) / edge});
    PutFrame(out, channels, amplitude * envelope * std::sin(2.0 * std::numbers::pi * phase));
    // The frequency moves linearly from fromHz at frame 0 to toHz at the last frame; max(1, …)
    // keeps a one-frame chirp from dividing by zero.
    phase += (fromHz + (toHz - fromHz) * f / std::max(1, frames - 1)) / rate;
    phase -= std::floor(phase);
  }
  return out;
}
