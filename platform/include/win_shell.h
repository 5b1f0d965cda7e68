// Windows-shaped process start (shell32): runs a program with a command line. Used by the runtime's restart.
#pragma once

#include "platform/include/windows_types.h"

namespace win {

// Starts `file` with `parameters` (blank-separated; double quotes group a part with blanks) in `directory`
// (null or empty: the current folder). Only the empty or "open" verb is known. The program's own file name, as
// GetModuleFileNameA gives it, starts the running program's binary. Returns a value above 32 on success, else
// an error value of 32 or below (2: the file was not found). The show mode is taken and ignored.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);

}  // namespace win
