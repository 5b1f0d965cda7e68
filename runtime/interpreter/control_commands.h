// The handlers of the commands the dispatcher performs itself (see command_table.cpp for their codes).
#pragma once

#include "runtime/interpreter/event_interpreter.h"

// Ends the running event and yields true.
CommandResult CommandEndOfEvent(Game_EventInterpreter& interpreter);
// Yields true and changes nothing.
CommandResult CommandYieldTrue(Game_EventInterpreter& interpreter);
// Continues and changes nothing; stubs in the table use it.
CommandResult CommandNothing(Game_EventInterpreter& interpreter);
CommandResult CommandClearDebugText(Game_EventInterpreter& interpreter);
CommandResult CommandWithdrawnSpeech(Game_EventInterpreter& interpreter);
CommandResult CommandEndlessLoopStart(Game_EventInterpreter& interpreter);
// Reads the count operand twice and breaks at once when the second read is zero or below.
CommandResult CommandCountedLoopStart(Game_EventInterpreter& interpreter);
CommandResult CommandLoopBreakHandler(Game_EventInterpreter& interpreter);
// Breaks instead of going back once the innermost count is zero or below.
CommandResult CommandBackToLoopStart(Game_EventInterpreter& interpreter);
CommandResult CommandLoopEnd(Game_EventInterpreter& interpreter);
CommandResult CommandReturnToTitle(Game_EventInterpreter& interpreter);
CommandResult CommandEndGame(Game_EventInterpreter& interpreter);
CommandResult CommandWait(Game_EventInterpreter& interpreter);
CommandResult CommandWaitForMoveRoutes(Game_EventInterpreter& interpreter);
// Codes below 500000 request a map event, codes from 500000 a common event, and codes from 600000
// a common event relative to the running one.
CommandResult CommandRequestEventStart(Game_EventInterpreter& interpreter);
// A prepared jump bypasses the stored branch result.
CommandResult CommandConditionCase(Game_EventInterpreter& interpreter);
CommandResult CommandChoiceCase(Game_EventInterpreter& interpreter);
CommandResult CommandBranchEnd(Game_EventInterpreter& interpreter);
