// The calling thread's last error, set by the file functions.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"

namespace {
thread_local DWORD LastError = NO_ERROR;
}  // namespace

namespace win {

DWORD GetLastError() { return LastError; }
void SetLastError(DWORD error) { LastError = error; }

}  // namespace win
