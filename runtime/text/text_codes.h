// The recogniser of the text codes a game's author writes: "\v[3]", "\c[2]", "<C>" and the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/text/text_code_id.h"

// Appends every code occurrence of `text` in text order: its `TextCodeId` to `codeNumbers`, the byte position
// of its first character to `positions`. With `valuesOnly` only value codes are recorded. Internal markers are
// skipped whole, so an expanded text can be scanned again.
void FindTextCodes(const std::string& text, std::vector<int32_t>& codeNumbers, std::vector<int32_t>& positions,
                   bool valuesOnly);
