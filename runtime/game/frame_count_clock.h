// A clock taken from the frame count, for headless runs: the library's clocks start at 0 and move only as far as
// the game thread's waits go (and a nanosecond for each of its reads, so that a busy wait ends), so the frames
// follow one another at once while the game sees 60 of them a second, the frame pacing's wait at their ends
// included. The library's own pauses (ClockSleep: a device set-up's blank measurement) move it by nothing, so that
// a device loss or a screen-mode change costs the game no time, and the renderers' different numbers of reads stay
// below the microseconds the game counts: the same play on any renderer keeps the same times. Two runs of the same input then do the same work frame by frame, at full speed.
#pragma once

// Installs the clock as the library's clock source and makes the calling thread the one whose reads and sleeps move
// it (the game's own thread: call it there before the game starts). Other threads read the clock unmoved, so they
// cannot change the game's time. It also stops the present from waiting for the display's blank, which would tie
// the run to the wall clock again.
void InstallFrameCountClock();
