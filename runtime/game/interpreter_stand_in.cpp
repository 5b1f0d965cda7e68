/*
 * Gives the shell's interpreter calls empty bodies, so calling them has no effect.
 */
#include "runtime/game/shell_stand_in.h"

void UpdateMainInterpreter() {}
void UpdateParallelCommonEvents() {}
void ResetMainInterpreter() {}
void TranslateCommonEventsToFastForms() {}
