// A map event as it lives on the current map: a character built from the event's stored definition, which
// applies one of its pages (graphic, movement settings, route, trigger and command list) and asks the main
// interpreter to start it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/data/event_records.h"
#include "runtime/data/map_file.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/map/game_character.h"

// Trigger kinds of a page.
namespace EventTrigger {
enum : int32_t {
  DecideKey = 0,
  AutoRun = 1,
  Parallel = 2,
  PlayerContact = 3,
  EventContact = 4,
};
}  // namespace EventTrigger

class Game_Event : public Game_Character {
 public:
  int32_t mapId = 0;
  std::vector<Game_EventInterpreter> interpreters;  // one while a parallel page is applied
  int32_t pageIndex = -1;
  Game_EventPage page;
  int32_t trigger = 0;
  bool startRequest = false;
  Game_MapEventData definition;
  std::vector<Game_EventCommand> commands;
  int32_t eraseFramesLeft = -1;
  int32_t eraseLength = -1;  // -1: no erase under way
  int32_t eraseStartOpacity = 0;

  // A default event (a save padded beyond the map's events).
  Game_Event() = default;
  Game_Event(int32_t mapNumber, const Game_MapEventData& eventDefinition);

  // Chooses the last page whose conditions hold and applies it.
  void Refresh() override;
  // One frame: the erase fade, the character's update, its own movement, contact and overlap starts, the
  // run of a parallel page, the pixel-move values cleared.
  void Update();

  // --- starts (game_event_start.cpp)
  // Shows nothing or passes through, on a cell it could leave: it starts when the player overlaps it.
  bool IsOverlappable() const;
  // The event, moving toward half cell (x, y), touches the player: a solid event-contact page starts.
  void CheckEventTouch(int32_t targetX, int32_t targetY);
  // The per-frame overlap start and the auto-run request.
  void CheckStartConditions();
  // The hit ranges of the applied page (bytes 1 and 2 of its byte list), 0 without a page.
  int32_t HitRangeX() const;
  int32_t HitRangeY() const;
  // A start request may be set: the page has commands and no erase is under way.
  bool CanRequestStart() const;

  // The map event's own steps: a touch check at the target cell, then the character's step. True when the
  // event moved.
  bool MoveDown(bool turn);
  bool MoveLeft(bool turn);
  bool MoveRight(bool turn);
  bool MoveUp(bool turn);
  bool MoveDownLeft(bool turn);
  bool MoveDownRight(bool turn);
  bool MoveUpLeft(bool turn);
  bool MoveUpRight(bool turn);
  void MoveRandom();
  void MoveTowardPlayer();
  void MoveForward();

  // --- its own route (move_route.cpp): waits until the event stands still, and its steps check contact.
  void ExecuteMoveCommand();

  // The page of `definition` the choice would take now: the last whose conditions hold, or -1.
  int32_t ChoosePage() const;

 private:
  // The parts of Update (game_event_start.cpp).
  void UpdateOwnMovement();
  void UpdateDiagonalContact();
  void WrapAroundLoopingMap();
  bool StepWithTouch(int32_t dir, bool turn);
  // Runs the parallel page; gives the event where it stands afterwards (the map's event vector may have grown
  // meanwhile), or null when it is no longer on the map.
  Game_Event* RunParallelPage();
};

// The page condition list of event `eventId` against the variable store: every condition in use holds, up to
// the first slot not in use.
bool CheckEventPageConditions(const Game_EventPage& page, int32_t eventId);
// The test the events' page choice uses: CheckEventPageConditions unless a test replaces it.
extern bool (*EventPageConditionsHold)(const Game_EventPage& page, int32_t eventId);
