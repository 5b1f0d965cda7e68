/*
 * Reads the common event file, then rebuilds the name tables and the fast forms, which are both
 * derived from the table just read.
 */
#include "runtime/game/common_event_reload.h"

#include "runtime/data/common_event_file.h"
#include "runtime/interpreter/event_commands.h"

void ReloadCommonEventFile() {
  LoadCommonEventFile("BasicData/CommonEvent.dat");
  RebuildCommonEventNameTables();
  TranslateCommonEventsToFastForms();
}
