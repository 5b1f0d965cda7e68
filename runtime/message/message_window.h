// The message window: picks up the message the interpreter left in the request record, lays it out once, reveals
// it a little more every frame at the message speed, stops at pauses and key waits, shows an animated wait cursor
// while it waits, and closes on a key, an auto-close marker, the close request, or with the choice list that
// follows it. It draws no frame of its own: the game draws the window's background as pictures.
#pragma once

#include "runtime/message/text_sprite.h"

#include <cstdint>

class Game_MessageWindow {
 public:
  Game_MessageWindow();
  ~Game_MessageWindow();
  Game_MessageWindow(const Game_MessageWindow&) = delete;
  Game_MessageWindow& operator=(const Game_MessageWindow&) = delete;

  // Loads the wait cursor (system database type 10, row 0) again and forgets the shown message, so that a pending
  // message opens again from its start.
  void LoadWaitCursorImage();
  // Closes the message and releases the interpreter that waits for it.
  void ClearMessage();
  void UpdateMessage();
  void DrawMessage();

  Game_TextSprite text;
  uint8_t open = 0;
  uint8_t waitCursorShown = 0;
  int32_t waitCursorGraph = -1;
  int32_t positioned = 0;
  int32_t openingDelay = 0;
  int32_t animationCounter = 0;  // 0 to 5 x patterns - 1
  int32_t patterns = 1;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  uint8_t imageLoaded = 0;

 private:
  void Position();
};

// The map scene's window, for the rest of the runtime (null while no map scene exists).
extern Game_MessageWindow* MessageWindowInstance;

// The next value of an animation counter that shows each of `patterns` patterns for five frames. Patterns come
// from the game's database: the cycle length is reckoned in 64 bits, so that a huge count cannot overflow.
int32_t NextAnimationFrame(int32_t counter, int32_t patterns);
