// Measures of a stretch of samples (fractions of full scale, one channel), for the tests that listen to what a
// writer, a decoder or a device made: the strength of one frequency (Goertzel), the RMS level, the count of
// zero crossings and the largest step between neighbouring samples. A stretch is `count` samples from `from`; samples past the signal's end are taken as silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace signal_measures {

// The power of `hz` in the stretch, normalised so that a sine of amplitude a gives about a² / 4.
template <typename Sample>
double TonePower(const std::vector<Sample>& s, size_t from, size_t count, double hz, double rate) {
  const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(count) * static_cast<double>(count));
}

// The same as an amplitude: about a for a sine of amplitude a.
template <typename Sample>
double ToneAmplitude(const std::vector<Sample>& s, size_t from, size_t count, double hz, double rate) {
  return 2.0 * std::sqrt(std::max(0.0, TonePower(s, from, count, hz, rate)));
}

template <typename Sample>
double Rms(const std::vector<Sample>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

template <typename Sample>
int ZeroCrossings(const std::vector<Sample>& s, size_t from, size_t count) {
  int n = 0;
  for (size_t i = from + 1; i < from + count && i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

// Over the whole signal: a loop seam that steps no further than this joins without a click.
template <typename Sample>
double LargestStep(const std::vector<Sample>& s) {
  double largest = 0;
  for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(static_cast<double>(s[i]) - s[i - 1]));
  return largest;
}

}  // namespace signal_measures
