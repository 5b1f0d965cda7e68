// Listing a directory of an open archive with a wildcard pattern.
#pragma once

#include "library/file/archive_reader.h"

#include <cstddef>
#include <cstdint>

struct FILE_FIND_INFO;

inline constexpr int ARCHIVE_FIND_PATTERN_MAX = 1536;

// One listing in progress: the directory's entries in record order, then "." and (below the root) "..".
struct ARCHIVE_FIND {
  VFA_ARCHIVE* archive;
  uint8_t pattern[ARCHIVE_FIND_PATTERN_MAX + 4];  // upper case, zero-terminated in the archive's code page
  size_t patternBytes;
  uint64_t directory;
  uint64_t nextIndex;
};

// '?' matches one character; '*' (a run counts as one) matches up to the first later occurrence in the name of
// the pattern character after it, and matching goes on from there without trying later occurrences; a '*' at
// the end matches the rest. Name and pattern must end together. Characters are those of the code page.
bool Archive_MatchWildcard(int codePage, const uint8_t* name, size_t nameBytes, const uint8_t* pattern,
                           size_t patternBytes);

// Splits a pattern at its last '\\', '/' or ':' into the directory part (its byte count) and the name pattern
// (the byte where it starts); without a separator the directory part is empty.
void Archive_SplitFindPath(int codePage, const uint8_t* pattern, size_t patternBytes, size_t* directoryBytes,
                           size_t* nameStart);

// Starts a listing of the pattern (archive code page, zero-terminated); its directory part is entered from the
// current directory, which is left as it was. The first match fills `info` (may be null). Null when the
// directory is not found or nothing matches.
ARCHIVE_FIND* Archive_FindFirst(VFA_ARCHIVE* archive, const void* pattern, FILE_FIND_INFO* info);
// The next match: 0, or -1 at the end.
int Archive_FindNextEntry(ARCHIVE_FIND* find, FILE_FIND_INFO* info);
// Frees the record. 0.
int Archive_FindClose(ARCHIVE_FIND* find);
