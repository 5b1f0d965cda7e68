// The handlers of the event language's command families that live in the interpreter itself: variable
// operation, conditions, label jumps, erasing events, messages and choices, comments and event calls, and the
// common events' fast forms. Each is an entry of the dispatcher's table (command_table.cpp).
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Variable operation (121) and its prepared forms (121 with prepared data, 210000-210041).
CommandResult CommandVariableOperation(Game_EventInterpreter& interpreter);
CommandResult CommandPreparedVariableOperation(Game_EventInterpreter& interpreter);

// Variable operation+ (124): a figure of a character, a map position, the system or a picture. The test-play
// message about a position outside the map is shown once per run; tests start the run again here.
CommandResult CommandVariableOperationPlus(Game_EventInterpreter& interpreter);
void ResetPositionMessage();

// String operation (122): texts, lines, searches, text files, folder lists, Base64, queries and the string input.
CommandResult CommandStringOperation(Game_EventInterpreter& interpreter);

// Conditions (111, 112) and the numeric condition's fast forms 111000-111006.
CommandResult CommandNumberCondition(Game_EventInterpreter& interpreter);
CommandResult CommandStringCondition(Game_EventInterpreter& interpreter);
CommandResult CommandFastNumberCondition(Game_EventInterpreter& interpreter);

// Jump to label (213) and erase event (173).
CommandResult CommandJumpToLabel(Game_EventInterpreter& interpreter);
CommandResult CommandEraseEvent(Game_EventInterpreter& interpreter);

// Message (101), choices (102) and comments (106).
CommandResult CommandMessage(Game_EventInterpreter& interpreter);
CommandResult CommandChoicesWrapper(Game_EventInterpreter& interpreter);
// Close requests of the choice list (104) and the message (105), answered by the windows' next update.
CommandResult CommandCloseChoices(Game_EventInterpreter& interpreter);
CommandResult CommandCloseMessage(Game_EventInterpreter& interpreter);
// Freezes the screen for a transition (161); waits while a window is up or a transition runs.
CommandResult CommandComment(Game_EventInterpreter& interpreter);

// Event calls: by number (210) and by name or ".common" file (300).
CommandResult CommandCallEvent(Game_EventInterpreter& interpreter);
CommandResult CommandCallEventByName(Game_EventInterpreter& interpreter);

// Database command (250) with its prepared forms 250100 and 250101, and the CSV (251) and row (252) commands.
CommandResult CommandDatabase(Game_EventInterpreter& interpreter);
CommandResult CommandPreparedDatabase(Game_EventInterpreter& interpreter);
CommandResult CommandDatabaseCsv(Game_EventInterpreter& interpreter);
CommandResult CommandDatabaseInsert(Game_EventInterpreter& interpreter);

// Download (260) and the system command (10001).
CommandResult CommandDownload(Game_EventInterpreter& interpreter);
CommandResult CommandSystem(Game_EventInterpreter& interpreter);

// The fast forms the dispatcher runs for prepared common events.
CommandResult FastSkipRun(Game_EventInterpreter& interpreter);             // 103000
CommandResult FastEndlessLoopEnd(Game_EventInterpreter& interpreter);      // 498000
CommandResult FastCountedLoopEnd(Game_EventInterpreter& interpreter);      // 498001
CommandResult FastLoopBreak(Game_EventInterpreter& interpreter);           // 171000
CommandResult FastBackToLoopStart(Game_EventInterpreter& interpreter);     // 176000
CommandResult FastSkipEmptyLoop(Game_EventInterpreter& interpreter);       // 179000
CommandResult FastLastConditionCase(Game_EventInterpreter& interpreter);   // 420000

// The cell a prepared reference names now, or null when it no longer exists (a row removed, a smaller store).
const int32_t* PreparedSource(const PreparedCell& cell, const Game_EventCommand& command);
int32_t* PreparedTarget(const PreparedCell& cell);

// Name -> common-event number for command 300, and ".common" file name -> the first common event it brought.
extern std::map<std::string, int32_t> CommonEventIdByName;
extern std::map<std::string, int32_t> ImportedCommonFileIndex;
// Rebuilds the name table from the common-event table (equal names: the last wins) and forgets the imports.
void RebuildCommonEventNameTables();

// Rewrites every common event's command list into its prepared form (see fast_forms.cpp).
void TranslateCommonEventsToFastForms();

// The label search of the jump command over `list`, the jump at `jumpIndex`: the first label before the jump
// whose text (as `textOf` gives it) equals `wanted` wins, else the first after it. `changes` are the loop-stack
// changes in order: -1 leaves a loop, a marker (10 x indent, + 1 for an endless loop) enters one.
struct LabelSearchResult {
  int32_t label = -1;
  std::vector<int32_t> changes;
};
using LabelTextOf = std::string (*)(const Game_EventInterpreter* interpreter, const std::string& text);
LabelSearchResult SearchLabel(const std::vector<Game_EventCommand>& list, int32_t jumpIndex, const std::string& wanted,
                              LabelTextOf textOf, const Game_EventInterpreter* interpreter);
