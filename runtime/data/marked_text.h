// Game texts that hold internal markers: 0x01, a length byte L, then L - 1 further bytes of which the first is the
// marker's kind (L + 1 bytes in all). Kind 1 stands for an escaped backslash.
#pragma once

#include <cstdint>
#include <string>

// The position of `needle` in `text` from `start`, or -1. A needle of 1 to 3 bytes never matches inside a
// marker (markers are stepped over) unless it begins with 0x01 itself; longer needles are found plainly. An
// empty needle gives -1.
int32_t FindText(const std::string& text, const std::string& needle, int32_t start);

// The readable form: a kind-1 marker becomes a backslash; a kind-9 marker keeps the text after it up to the
// first "," and drops the rest up to and including the next "]"; kinds 23 and 34 drop everything up to and
// including the next "]"; other markers are dropped.
std::string StripControlMarkers(const std::string& text);

// Saves older than this format version hold internal markers in their short form: 0x01 and the code, no length
// byte.
inline constexpr int16_t kSaveVersionLongMarkers = 125;
// Brings markers of saves older than format `kSaveVersionLongMarkers` to the current form.
std::string ConvertShortMarkers(std::string text);
