// The sounds of generated games as interleaved 16-bit samples: tone patterns whose steps join without a jump
// (the phase runs on from step to step, so a pattern of whole cycles loops seamlessly), a short click and a
// rising chirp. Amplitudes are fractions of full scale.
#pragma once

#include <cstdint>
#include <vector>

struct ToneStep {
  double hz = 440.0;  // 0 gives silence
  int32_t frames = 0;
};

// Every channel carries the same signal.
std::vector<int16_t> MakeTonePattern(const std::vector<ToneStep>& steps, int channels, int rate, double amplitude);
// A tone burst of `hz` that decays to nothing within `frames` (a click), then silence to `totalFrames`.
std::vector<int16_t> MakeClick(double hz, int32_t frames, int32_t totalFrames, int channels, int rate,
                               double amplitude);
// A sweep from `fromHz` to `toHz` over `frames`, its ends softened over 2 ms so that it starts and stops
// without a click.
std::vector<int16_t> MakeChirp(double fromHz, double toHz, int32_t frames, int channels, int rate, double amplitude);
