// Directory changes and path lookups inside an open archive. Paths are zero-terminated strings in the
// archive's name code page; parts are separated by '\\' or '/', and letters compare without case.
#pragma once

#include "library/file/archive_reader.h"

#include <cstdint>

// The first subdirectory of a directory whose search form equals the given one; VFA_NONE when none.
uint64_t Archive_FindSubDir(const VFA_ARCHIVE* archive, uint64_t directoryOffset, const ARCHIVE_SEARCH_NAME& name);
// The file record offset of the first entry of a directory that is not a directory and whose search form
// equals the given one; VFA_NONE when none.
uint64_t Archive_FindFileEntry(const VFA_ARCHIVE* archive, uint64_t directoryOffset, const ARCHIVE_SEARCH_NAME& name);

// "." stays, "\\" or "/" goes to the root, ".." to the parent (-1 at the root). Otherwise each part is entered
// in turn; an empty part goes to the root and a trailing separator ends the walk. 0 when every part was entered.
// On -1 the current directory goes back with restoreFlag, else stays where the walk stopped. The search form
// of the last part handled goes to searchName when given.
int Archive_ChangeDir(VFA_ARCHIVE* archive, const void* path, int restoreFlag, ARCHIVE_SEARCH_NAME* searchName);

// Looks a file up from the current directory, which is left as it was. True with the file record's offset and
// its directory record's offset when found.
bool Archive_LookupFile(VFA_ARCHIVE* archive, const void* path, uint64_t* fileOffset, uint64_t* directoryOffset);

// Where a stored file lies: position = data-area offset + data offset, size = S. The name is in code page
// `nameCodePage` and is converted to the archive's. 0, or -1 when it is not found (or lies beyond 4 GiB).
int Archive_GetFileInfo(VFA_ARCHIVE* archive, int nameCodePage, const void* name, uint32_t* position,
                        uint32_t* size);

// Longest archive path handled, in bytes.
inline constexpr size_t ARCHIVE_INNER_PATH_MAX = 32768;
