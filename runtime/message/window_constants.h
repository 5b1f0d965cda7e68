// What the message and choice windows share: the system variables they read and write, the rows of their images,
// the blend modes they draw with, and the frame steps common to both.
#pragma once

#include <cstdint>

class TextHost;
struct Game_TextSprite;

// System variables.
inline constexpr int32_t kVarMessageX = 1;
inline constexpr int32_t kVarMessageY = 2;
inline constexpr int32_t kVarChoiceX = 3;
inline constexpr int32_t kVarChoiceY = 4;
inline constexpr int32_t kVarWaitCursorX = 5;
inline constexpr int32_t kVarWaitCursorYOffset = 6;
inline constexpr int32_t kVarInitialChoice = 7;
inline constexpr int32_t kVarMessageSpeed = 9;
inline constexpr int32_t kVarMessageDelay = 10;
inline constexpr int32_t kVarShowChoiceWindow = 14;
inline constexpr int32_t kVarDecideSound = 17;
inline constexpr int32_t kVarSelectSound = 18;
inline constexpr int32_t kVarCancelSound = 19;
inline constexpr int32_t kVarCursorBlend = 22;
inline constexpr int32_t kVarChoiceMarginX = 26;
inline constexpr int32_t kVarChoiceMarginY = 27;
inline constexpr int32_t kVarMouseX = 71;
inline constexpr int32_t kVarMouseY = 72;
inline constexpr int32_t kVarMouseAccepted = 73;

// Rows of the system database's window images.
inline constexpr int kWaitCursorRow = 0;
inline constexpr int kChoiceSkinRow = 1;
inline constexpr int kChoiceCursorRow = 2;

inline constexpr int kBlendNone = 0;
inline constexpr int kBlendAlpha = 1;

// Each animation pattern shows for this many frames.
inline constexpr int32_t kFramesPerPattern = 5;
// The reveal count never grows past this.
inline constexpr double kRevealLimit = 50000000.0;

// Window positions come from system variables that events set freely: they are reckoned in 64 bits and drawn at
// the nearest int.
int ClampToInt(int64_t value);
// The decide or cancel key, or a left click when the game accepts the mouse, was pressed this frame.
bool WindowKeyPressed(TextHost& host);
// One frame of reveal: the count grows at the sprite's speed unless a key wait or a pause holds it; a pause runs
// down by the frame unit.
void RevealMore(Game_TextSprite& sprite, TextHost& host);
// The reveal has reached the end of the text.
bool FullyRevealed(const Game_TextSprite& sprite);
