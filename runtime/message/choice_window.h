// The choice window: the interpreter's choice list in a window drawn from a nine-piece skin, with an animated
// nine-piece cursor over the selected line. The up and down keys and the mouse move the cursor over the non-empty
// choices; decide, cancel, the left and right keys and the close request end the list, writing the result into
// the waiting interpreter and playing the choice sounds. A list that follows a message waits until the message is
// fully revealed, and the message closes with it.
#pragma once

#include "runtime/message/text_sprite.h"

#include <cstdint>
#include <vector>

// Results of the endings that are no choice.
inline constexpr int32_t kChoiceLeftResult = 98;
inline constexpr int32_t kChoiceRightResult = 99;
inline constexpr int32_t kChoiceClosedResult = 100;

class Game_ChoiceWindow {
 public:
  Game_ChoiceWindow();
  ~Game_ChoiceWindow();
  Game_ChoiceWindow(const Game_ChoiceWindow&) = delete;
  Game_ChoiceWindow& operator=(const Game_ChoiceWindow&) = delete;

  // Loads the skin (system database type 10, row 1) and the cursor (row 2) again.
  void LoadChoiceSkin();
  void ReleaseImages();
  // Starts the pending list: cursor, layout, content size.
  void OpenChoices();
  // Closes the list, answering the waiting interpreter with cursorIndex + 2.
  void ClearChoice();
  void UpdateChoice();
  void DrawChoice();

  Game_TextSprite text;
  int32_t showWindow = 0;
  uint8_t open = 0;
  std::vector<int32_t> skinPieces;    // the whole skin, then its 3 x 3 pieces row by row
  std::vector<int32_t> cursorPieces;  // the whole cursor, then 3 across and 3 x patterns down
  int32_t skinPieceWidth = 0, skinPieceHeight = 0;
  int32_t cursorPieceWidth = 0, cursorPieceHeight = 0;
  int32_t patterns = 1;
  int32_t animationCounter = 0;
  int32_t cursorGraph = -1;
  int32_t fadeAlpha = 0;
  int32_t blinkPhase = 0;
  int32_t blinkAlpha = 255;
  int32_t cursorIndex = 0;
  int32_t active = 0;
  int32_t boxX = 0, boxY = 0;
  int32_t contentWidth = 0, contentHeight = 0;
  int32_t openingDelay = 0;
  uint8_t skinLoaded = 0, cursorLoaded = 0;

 private:
  // The line metrics of a choice; a choice without an entry (the layout stopped early) is an empty line.
  int32_t LineTop(int32_t index) const;
  int32_t LineHeight(int32_t index) const;
  // Steps from the cursor by `step` (1 or count - 1) at least once and on over empty lines, at most count steps.
  void MoveCursor(int32_t count, int32_t step);
  void DrawNinePieces(const std::vector<int32_t>& pieces, size_t first, int64_t left, int64_t top, int64_t right,
                      int64_t bottom, int64_t pieceWidth, int64_t pieceHeight, int64_t scale);
};

// The map scene's window, for the rest of the runtime (null while no map scene exists).
extern Game_ChoiceWindow* ChoiceWindowInstance;
