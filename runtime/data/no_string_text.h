// The text that a string read gives where no string is (a database cell of a number, a variable that is not a
// string variable, a missing slot); commands test for it to tell a string operand from a number operand.
#pragma once

inline constexpr char kNoStringText[] = "<<ERROR>>";
