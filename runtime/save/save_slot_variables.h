// The variables of save slots, read and written without loading the save into the running game: through the
// save manager's cache entry of the slot's file, whose own store, system state and variable database answer.
#pragma once

#include <cstdint>
#include <string>

int32_t ReadSaveSlotVariable(int32_t slot, int32_t variableId, const std::string& prefix);
std::string ReadSaveSlotString(int32_t slot, int32_t variableId, const std::string& prefix);
// A write into a slot whose file is missing or could not be read starts from a fresh game state; the entry is
// then saved back to the slot's own file.
void WriteSaveSlotVariable(int32_t slot, int32_t variableId, int32_t value, const std::string& prefix);
void WriteSaveSlotString(int32_t slot, int32_t variableId, const std::string& text, const std::string& prefix);
