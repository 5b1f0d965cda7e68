// The character the user steers, with the five party followers that walk behind it: input steps, the camera,
// the step, contact and decide-key starts of map events, the followers' replay of the player's steps and
// pixel moves, and the player's save section.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/map/game_character.h"

inline constexpr int32_t kFollowerCount = 5;

class Game_Player : public Game_Character {
 public:
  bool movedByInput = false;
  bool followersFrozen = false;
  int32_t frozenStepDirection = 0;
  std::vector<Game_Character> followers;  // always five: followers 0 to 4

  Game_Player();

  void Refresh() override;
  // Once a frame as (1, 1), or twice: (0, 1) before the interpreters and (1, 0) after them.
  void UpdateControl(bool input, bool update);

  // A kind table enables trigger kinds 0-7 by a byte of 1.
  using TriggerKinds = std::array<uint8_t, 8>;
  bool StartEventsAtPlayer(const TriggerKinds& kinds);
  bool StartEventsInFront(const TriggerKinds& kinds);
  bool StartEventsOnContact(int32_t cellX, int32_t cellY, int32_t dir);

  void GatherFollowers();
  void UpdateFollowers();

  // The player section of the save body (game_player_state.cpp).
  void WriteState() const;
  // False when the section is cut short or a stored count is impossible (the stream's overflow flag is set);
  // the player then keeps five followers.
  bool ReadState();

 private:
  bool ControlBlocked();
  void InputSteps();
  void StepByInput(int32_t dir);
  void UpdatePart(bool wasMoving, int32_t x0, int32_t y0);
  void WrapAroundLoopingMap();
  void PixelMoveContact();
};

// Makes `player` the live player: the map's characters meet it, and its followers answer as the party's.
void InstallPlayer(Game_Player* player);
// The live player as installed, or null.
Game_Player* InstalledPlayer();
