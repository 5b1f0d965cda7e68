// Which field of a system state backs each kept system variable and system string. The interpreter's system
// variables read and write these through the host seam; a save slot's store answers from the slot's own state.
#pragma once

#include <cstdint>
#include <string>

struct Game_SystemState;

// False when the number has no field here. A field narrower than 32 bits holds the low bits of the value.
bool ReadSystemStateField(const Game_SystemState& state, int32_t number, int32_t& value);
bool WriteSystemStateField(Game_SystemState& state, int32_t number, int32_t value);
bool ReadSystemStateText(const Game_SystemState& state, int32_t number, std::string& text);
bool WriteSystemStateText(Game_SystemState& state, int32_t number, std::string text);
// The variables that always address the running game, whichever store is asked (text shadow, choice cursor
// drawing, ruby size, play-time milliseconds and the playing sounds' volume and tempo).
bool IsLiveSystemField(int32_t number);
