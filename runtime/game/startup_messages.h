// The message boxes of start-up, ownerless and plain OK unless said otherwise.
#pragma once

#include <string>

// A message whose Japanese key (and caption key) pass through the catalogue; `path` replaces its "%s".
void ShowStartupErrorWithPath(const char16_t* japanese, const std::string& path);
void ShowStartupErrorWithTwoPaths(const char16_t* japanese, const std::string& first, const std::string& second);
// Text and caption through the catalogue; the answer of the box.
int ShowStartupMessage(const char* japanese, const char* captionJapanese, unsigned type = 0);
