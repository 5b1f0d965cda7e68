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
