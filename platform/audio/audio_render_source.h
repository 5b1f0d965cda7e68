// A second source that SDL's device callback adds to what it takes from the endpoint ring: the MIDI synthesiser
// renders there, beside the mix, so that one device (and the disk driver's file) carries both.
#pragma once

#include <mutex>

// Adds `frames` interleaved stereo float frames at `rate` Hz into `out`. Called under AudioRenderLock().
using AudioRenderFunction = void (*)(float* out, int frames, int rate);

// Held by the device callback while the source renders: whoever changes what the source plays takes it too.
std::mutex& AudioRenderLock();
// Null removes the source. Takes the lock.
void SetAudioRenderSource(AudioRenderFunction render);
