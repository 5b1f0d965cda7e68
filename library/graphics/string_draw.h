// The public string drawing and measuring functions: narrow front ends convert to the wide format, wide front
// ends check the call and frame it (window, handle, 2-D set-up, subtraction emulation, mask), and a texture or a
// software worker draws through ProcessFontString. Font handle -2 is the default font. Drawing functions give 0
// (also when there is nothing to draw) or -1 (bad handle, failed conversion); width functions the width in
// pixels or -1. Main thread only.
#pragma once

#include <cstdint>

int DrawTextWithFont(int x, int y, const char* string, uint32_t color, int font, uint32_t edgeColor, int vertical);
int DrawTextWithFontW(int x, int y, const char16_t* string, int length, uint32_t color, int font,
                      uint32_t edgeColor, int vertical);
int DrawStringDefaultFont(int x, int y, const char* string, uint32_t color, uint32_t edgeColor);
int DrawFormattedString(int x, int y, uint32_t color, const char* format, ...);
int DrawScaledStringF(float x, float y, double scaleX, double scaleY, const char* string, uint32_t color, int font,
                      uint32_t edgeColor, int vertical);
int DrawScaledStringWF(float x, float y, double scaleX, double scaleY, const char16_t* string, int length,
                       uint32_t color, int font, uint32_t edgeColor, int vertical);
int DrawScaledStringW(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                      uint32_t color, int font, uint32_t edgeColor, int vertical);
// angle in radians, clockwise; (centreX, centreY) relative to (x, y), unscaled.
int DrawRotatedString(int x, int y, double scaleX, double scaleY, int centreX, int centreY, double angle,
                      uint32_t color, int font, uint32_t edgeColor, int vertical, const char* string);
int DrawRotatedStringW(int x, int y, double scaleX, double scaleY, int centreX, int centreY, double angle,
                       uint32_t color, int font, uint32_t edgeColor, int vertical, const char16_t* string,
                       int length);
// length in characters, negative = the whole string.
int GetTextWidthWithFont(const char* string, int length, int font, int vertical);
int GetTextWidthDefaultFont(const char* string, int length, int vertical);
// units 0 counts up to the terminator (then limited by maxUnits when that is not negative).
int GetTextWidthWithFontW(const char16_t* string, int units, int maxUnits, int font, int vertical);
// -1 for a font without a texture cache: the software road cannot scale.
int GetTextWidthScaledW(double scaleX, const char16_t* string, int units, int maxUnits, int font, int vertical);
