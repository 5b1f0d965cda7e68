// The shell's program-wide values: what the command line, the program's folder and "Game.dat" decide at start-up
// and every later part of the runtime reads. The data folder's names live with the data readers
// (`DataFolderPath` "Data/" and `DataFolderFullPath`, runtime/data/game_folders.h).
#pragma once

#include <string>
#include <vector>

// The raw command line, tokens joined by blanks.
extern std::string CommandLineText;
// 1 when the token "Test_Of_Main" was given: test play (library log, extra checks).
extern int TestPlay;
// The program's folder (the game folder) in UTF-8, with "/" between parts and at the end.
extern std::string ExeFolder;
// The game screen in window pixels (a 320x240 game opens at twice its size).
extern int ScreenWidth;
extern int ScreenHeight;
// 1, or 2 for a 320x240 game.
extern int ScreenScale;
// The game screen cut down to whole game pixels: a multiple of ScreenScale (the screen itself when the scale is
// not positive).
int WholeScaleScreenWidth();
int WholeScaleScreenHeight();
// The map tile size in pixels: 16, 32, 40 or 48.
extern int TileSize;
// Sixtieths of a second per frame (60 / frames per second): every frame counter advances by it.
extern int FrameTimeUnit;
// The "FrameSkip" value of "Game.ini": 0, 1 or 2 once the system state's default layout has clamped it.
extern int FrameSkipSetting;
// 1 while the outside MIDI player may be used.
extern int MidiAvailable;
// Bit 0: the off-screen position warning counts as already shown ("Game_PosErrorStop.txt" in test play).
extern int PositionWarningFlags;
// The font files added for this process, by the names they were added with (removed again at exit).
extern std::vector<std::u16string> AddedFontFiles;
// The archives held in memory, by path (released at exit).
extern std::vector<std::string> PreloadedArchives;
// Set at each title restart from "Game.dat": the draw filter mode for pictures and windows (settings byte 18)
// and whether the game keeps running in the background (byte 19), both signed.
extern int ScreenFilterSetting;
extern int KeepRunningSetting;
// The clipboard's text at start-up (UTF-8), or empty.
extern std::string ClipboardText;
// "SEandBGM" of "Game.ini": 1 sound effects only, 2 music and background sounds only, 3 all; any other value none.
extern int SoundKindsSetting;
