// Start and end report success, or the result a test injected.
#include "library/system/module_calls/on_screen_log_start.h"

#include "library/system/module_calls/module_call_record.h"


int InitializeOnScreenLog() { return RecordModuleCall("InitializeOnScreenLog"); }
int TerminateOnScreenLog() { return RecordModuleCall("TerminateOnScreenLog"); }
