// Drawing a key-input handle: its text with selection and cursor, the IME composition at the cursor and the
// candidate window, in the 23 colour slots (SetKeyInputColors).
//
// Fonts, colours, boxes and strings belong to areas above this one. They are reached through KeyInputDrawCalls,
// which library start-up fills; until then (and in tests that run this area alone) an entry draws nothing, the
// default font is -2 at size 16, the draw area is empty, colours are packed 0xRRGGBB, and a string is measured
// by a fixed advance: half the font size for a half-width character, the whole size for any other.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

struct KEY_INPUT_DRAW_CALLS {
  int (*GetDefaultFontHandle)();
  int (*GetFontSize)(int font);
  int (*QueryDrawClipRect)(RECT* area);
  uint32_t (*GetColorCode)(int red, int green, int blue);
  int (*PaintBox)(int x1, int y1, int x2, int y2, uint32_t color, int fill);
  // The string engine: units UTF-16 units of text (not zero-terminated) at a position, in a colour with an edge
  // colour, in a font; the scaled form stretches by sx, sy.
  int (*DrawStringW)(int x, int y, const char16_t* text, int units, uint32_t color, uint32_t edgeColor, int font);
  int (*DrawScaledStringW)(int x, int y, double sx, double sy, const char16_t* text, int units, uint32_t color,
                           uint32_t edgeColor, int font);
  // Width in pixels of units UTF-16 units of text, unscaled.
  int (*GetStringWidthW)(const char16_t* text, int units, int font);
};

extern KEY_INPUT_DRAW_CALLS KeyInputDrawCalls;
void ResetKeyInputDrawCalls();
// The fixed-advance measure of the default entry (for a start-up that has a font size but no string engine).
int FixedAdvanceStringWidth(const char16_t* text, int units, int font);

// The default colours (needs GetColorCode).
void SetDefaultKeyInputColors();
// 17 colour pairs (a colour code in the low half; -1 in both halves keeps the slot or sets its fallback).
int SetKeyInputColors(const int64_t (&pairs)[17]);

int DrawKeyInputText(int x, int y, int scaled, double sx, double sy, int handle, int drawCandidates);
int DrawKeyInputTextWithCursor(int x, int y, int handle, int drawCandidates);
int DrawIMEComposition(int x, int y, int scaled, double sx, double sy, int pageSize, int drawCandidates);
