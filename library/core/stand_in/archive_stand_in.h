// Stand-in for the archive layer's start and end, until the archive-aware file layer is built (it replaces
// this file).
#pragma once

int InitializeArchive();
int TerminateArchive();
