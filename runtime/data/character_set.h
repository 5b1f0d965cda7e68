// The game's character sets: the locale names by which data-file texts that are not UTF-8 are converted, and the
// row in use, which the basic game information sets when it is loaded.
#pragma once

inline constexpr int LocaleNameCount = 10;
// Rows 7 to 9 are empty; an empty name converts with the system's default code page.
extern const char* const LocaleNames[LocaleNameCount];
// The row in use (default 1, Japanese).
extern int CharacterSetIndex;

// The locale name of the row in use; an index outside the table counts as row 1.
const char* GameLocaleName();
