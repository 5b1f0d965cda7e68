// The text field of an open string input, drawn with its cursor every frame over everything else.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>

// The library calls of the drawing, through a table so that tests can record them; the library's own by default.
struct StringInputFieldCalls {
  int (*setKeyInputColors)(const int64_t (&colours)[17]);
  int (*setDefaultFontType)(int fontType);
  int (*drawKeyInputTextWithCursor)(int x, int y, int handle, int drawCandidates);
};
StringInputFieldCalls LibraryStringInputFieldCalls();
extern StringInputFieldCalls StringInputFieldDraw;

// Draws the string input of `interpreter`'s tree: it can only belong to the deepest interpreter (the one that is
// executing), which is reached through each first child. Nothing is drawn without a key-input handle.
void DrawStringInput(const Game_EventInterpreter& interpreter);
// The frame's drawing step: the main interpreter, then the first interpreter of every parallel common event and
// of every map event's parallel page.
void DrawStringInputs();
