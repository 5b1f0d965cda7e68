// The font module's own font, the default font (handle value -2), built from module-wide settings; the start
// and end of the module; the rebuild that a re-initialisation runs; and the re-creation of every font after the
// graphics device was re-created. When no system face can be made, the built-in 8 x 16 bitmap font takes the
// default font's place.
#pragma once

#include <cstdint>

// Makes (or keeps) the default font to match the settings; 0, or -1 when the built-in font's image cannot be
// allocated.
int SetupDefaultFont();
// Runs SetupDefaultFont and gives the default font handle (-1 = none).
int GetDefaultFontHandle();

int SetDefaultFontName(const char* name, int charSetIndex);
int SetDefaultFontNameW(const char16_t* name, int charSetIndex);
int SetDefaultFontType(int fontType);
int SetDefaultFontSize(int size);
int SetDefaultFontThickness(int thickness);
int SetDefaultFontSpace(int spacing);
int SetDefaultFontState(const char16_t* name, int size, int thickness, int fontType, int charSetIndex, int edgeSize,
                        int italic);

// From the graphics start-up and shut-down: 0, -1 when already started / not started.
int InitializeFontModule();
int TerminateFontModule();
// Deletes every font and makes the default font again. 0.
int ReinitializeFonts();
// After the graphics device was re-created: every font made again under its own handle value, with its spacing,
// line spacing, character-code format and image glyphs. 0, -1 when the font handle type is not registered.
int RecreateAllFonts();

int IsFontModuleStarted();
// 1 while the built-in bitmap font serves as the default font.
int IsBuiltinFontInUse();
// The code of the ideographic space U+3000 in the wide format, taken at start.
uint32_t FontIdeographicSpaceCode();
