// Stand-in for the key-input and IME modules, as far as the pump and the window procedure call them; the input
// character ring is kept here meanwhile, so that the window procedure's filters can be seen working. Keyboard,
// mouse, touch and pads are real (input_state.h, game_pad.h). The modules' start and end are stood in for beside
// library start-up.
#pragma once

#include <cstdint>

// Keyboard, mouse, touch and pads are the input module's own (input_state.h, game_pad.h).
#include "library/input/input_state.h"

// The current touch frame of the input module (for tests).
const TOUCH_FRAME* LastTouchFrame();

// Key input: the input character ring (1,024 characters) and the key-input step of the pump.
inline constexpr int kInputCharRingSize = 1024;
int ProcessKeyInput();
// Appends a character; -1 when the ring is full.
int PushInputChar(char16_t ch);
int InputCharRingIsFull();
// Takes the oldest character; 0 when none.
char16_t PopInputChar();
int FlushInputChars();

// IME.
int RefreshIMEState();
int IsIMEUsed();
int IsIMEOpen();
int IsIMECompositionOpen();
intptr_t HandleIMEMessage(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
