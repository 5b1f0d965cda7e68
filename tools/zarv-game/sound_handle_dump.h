// ZARV_DUMP_SOUND_HANDLES: the library's live "Sound" handles when the first frame starts and when the last frame
// of a headless run has been drawn, with those the game's sound manager still holds at the end (loaded list rows
// and files it keeps for the next request), so that a run can tell a handle the game lost from one it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The live "Sound" handles of the library.
int LiveSoundHandleCount();
// The distinct live handles the sound manager holds: its rows' tables, its file tables, both channels and its queue.
int SoundHandlesHeldByManager();
// The dump's line: "sound handles N at start, M at end, K held by the sound manager\n".
std::string SoundHandleDumpLine(int atStart, int atEnd, int held);
// The dump's second line: "audio frames filled in F\n", the frames the output device mixed itself because the play
// thread had not written them in time. Other than 0, the machine held the sound threads up during the run.
std::string FilledInDumpLine(uint64_t framesFilledIn);
// The dump's third line: "audio output O ms in W ms\n", the sound the output devices took between their callbacks
// against the time that passed meanwhile. O well below W: the machine held the device's own thread up, and the
// output (a file the disk driver writes in real time) is that much shorter than the run.
std::string OutputClockDumpLine(uint64_t outputMicroseconds, uint64_t wallMicroseconds);
// The dump's fourth line: "frame starts ms T1 T2 ...\n", when each frame's input was read, in milliseconds from the
// first frame's; frames a held-up game caught up with come closer together than a sixtieth of a second.
std::string FrameStartsDumpLine(const std::vector<long long>& milliseconds);

// A sound call of the game as the output heard it: the frame and the time (microseconds from the first frame's
// start) it was made in, what it was ("play" or "stop" of a handle, "midi-volume" with its dB), the device frame
// from which the mixer put it into the output (the mixer's position at the call, counted as the device counts its
// frames; -1 where the mixer has no part, as for the MIDI player's volume) and the device frames taken by then.
// The difference of the last two is how far ahead of the device the mixer stood: the wait, by the output's own
// clock, from the game's call until the device took the sound.
struct SoundCallRecord {
  int frame = 0;
  long long microseconds = 0;
  std::string call;
  long long argument = 0;
  long long heardFrom = -1;
  long long deviceFrames = 0;
  long long volume = 0;  // a "volume" call's (the handle is its argument), written after the other fields
};
// The dump's lines after the frame starts, one a call: "sound call F T CALL ARGUMENT HEARD-FROM DEVICE\n", and
// " VOLUME" before the end of a "volume" call's line.
std::string SoundCallDumpLines(const std::vector<SoundCallRecord>& calls);
