// The open-time check of an archive's tables (used by the reader's opens only).
#pragma once

#include "library/file/archive_reader.h"

// Checks, against the header block and the archive's size, that every directory record, file record and name
// record reached from the root lies inside its table, that the directories form a tree whose records name
// their parents, and that every file's sizes agree and its stored data lies inside the archive. On failure
// *reason names the first fault found.
bool Archive_CheckTables(const VFA_ARCHIVE* archive, const char** reason);
