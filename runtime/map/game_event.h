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
  // One frame: the erase fade, the character's update, the start request of an auto-run page, the run of a
  // parallel page, the pixel-move values cleared.
  void Update();

  // The page of `definition` the choice would take now: the last whose conditions hold, or -1.
  int32_t ChoosePage() const;
};

// Whether a page's start conditions hold for event `eventId`. Without a test installed (the variable store
// joins the map with the events issue) a page holds when none of its conditions is in use.
extern bool (*EventPageConditionsHold)(const Game_EventPage& page, int32_t eventId);
