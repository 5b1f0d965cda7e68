// Functions of the Windows C run-time library whose behaviour differs from the Linux C library's in ways the
// game relies on. Paths are UTF-8 and may use '\\' or '/'.
#pragma once

namespace crt {

// Renames a file as the Windows run-time's rename does: it fails (-1) when the new name is taken, and never
// replaces an existing file. 0 on success.
int rename(const char* oldName, const char* newName);

}  // namespace crt
