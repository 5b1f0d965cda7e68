// The font-name checks: is a face installed, and which faces are there (for the game's font lists).
#pragma once

// 1 when GDI knows a face of that name (vertical "@" faces ignored), 0 when not, -1 on failure.
int CheckFontNameInstalled(const char* name, int charSetIndex);
// Names into the caller's 64-byte entries (library narrow format, each cut at a whole character within 63
// bytes) up to maximum (0 = no limit), or only counted with a null buffer; with existenceOnly the found flag.
// -1 on failure.
int EnumFontNamesFiltered(char* names, int maximum, int japaneseOnly, int extended, int charSetIndex,
                          const char* filter, int existenceOnly);
// Wide names as 64-unit entries into buffer (null: into *list, tracked memory the caller frees, when list is
// not null; else only existence). The count, or the found flag in existence-only mode.
int EnumFontNamesCore(char16_t* buffer, int maximum, int japaneseOnly, int extended, int charSetIndex,
                      const char16_t* filter, int existenceOnly, char16_t** list);
// The faces of one name under one character-set index, as EnumFontNamesCore collects them.
int EnumFontFaceMatches(const char16_t* name, int charSetIndex, char16_t** list);
