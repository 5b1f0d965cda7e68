// System variables (identifiers 9,000,000 + N) and system strings (9,900,000 + N): the game's settings and states
// as event commands see them. Kept values are fields behind `Interpreter_HostSeam::ReadSystemField`; the rest
// address the running game through the seams, with the clamps and side effects of each number.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kLastSystemVariable = 143;
// The highest system string with a meaning.
inline constexpr int32_t kLastSystemString = 55;

// N outside 0..kLastSystemVariable and the numbers without meaning read -1.
int32_t GetSystemVariable(int32_t number);
// N outside 0..138 does nothing.
void SetSystemVariable(int32_t number, int32_t value);
// Unlisted numbers read "" and ignore writes.
std::string GetSystemString(int32_t number);
void SetSystemString(int32_t number, std::string text);

// System variable numbers the runtime names.
inline constexpr int32_t kSystemVariableBaseFontSize = 8;
inline constexpr int32_t kSystemVariableFontThickness = 125;
inline constexpr int32_t kSystemVariableScreenWidth = 116;
inline constexpr int32_t kSystemVariableScreenHeight = 117;
