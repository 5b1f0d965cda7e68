/*
 * Defines the program-wide values with their defaults until start-up sets them: a 640x480 screen
 * at scale 1, 32-pixel tiles and all sound kinds.
 */
#include "runtime/services/runtime_globals.h"

std::string CommandLineText;
int TestPlay = 0;
std::string ExeFolder;
int ScreenWidth = 640;
int ScreenHeight = 480;
int ScreenScale = 1;
int TileSize = 32;
int FrameTimeUnit = 1;
int FrameSkipSetting = 0;
int MidiAvailable = 1;
int SoundKindsSetting = 3;
int PositionWarningFlags = 0;
std::vector<std::u16string> AddedFontFiles;
std::vector<std::string> PreloadedArchives;
int ScreenFilterSetting = 0;
int KeepRunningSetting = 0;
std::string ClipboardText;

// Integer division drops the partial game pixel: width 641 at scale 2 gives 641 / 2 * 2 = 640.
int WholeScaleScreenWidth() { return ScreenScale > 0 ? ScreenWidth / ScreenScale * ScreenScale : ScreenWidth; }
int WholeScaleScreenHeight() { return ScreenScale > 0 ? ScreenHeight / ScreenScale * ScreenScale : ScreenHeight; }
