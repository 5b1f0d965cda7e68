// The oval's midpoint walk step by step: a circle walk along the longer radius in which the coordinate along the
// shorter radius advances through an integer accumulator of modulus floor(longer^2 / shorter). The software
// renderer and the Direct3D 11 back end both draw their ovals from it, so that both cover the same pixels.
#pragma once

#include <cstdint>

// The walk's state: its point (u along the long radius, counting down from
// M; v along the short one, counting up from 0) and its decision values, in 64 bits (radii past 46340 square
// beyond an int).
struct OvalWalk {
  int64_t m, K;
  int64_t u, v = 0, P, Q, e = 0;
  bool advanced = false;  // the last step moved v

  OvalWalk(int64_t major, int64_t minor)
      : m(minor), K(major * major / minor), u(major), P(3 - 2 * major), Q(3 - 4 * major) {}

  // One step; true when the point moved.
  bool Step() {
    advanced = false;
    if (P < 0) {
      Accumulate();
      P += 4 * v + 2;
      Q += 4 * v;
      return advanced;
    }
    --u;
    if (Q >= 0) {
      P -= 4 * u;
      Q += 2 - 4 * u;
    } else {
      Accumulate();
      P += 4 * (v - u) + 2;
      Q += 4 * (v - u) + 2;
    }
    return true;
  }

  void Accumulate() {
    e += m;
    if (e >= K) {
      ++v;
      e -= K;
      advanced = true;
    }
  }
};

// The steps the walk of radii (major, minor) takes: one per accumulation or move of u, about
// major + major^2 / minor.
inline int64_t OvalWalkSteps(int64_t major, int64_t minor) {
  return minor <= 0 ? 0 : major + (major / minor) * major + (major % minor) * major / minor;
}
