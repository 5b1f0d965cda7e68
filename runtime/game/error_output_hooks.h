// Connects the error output (a service below the game) to the scene state, drawing, input and the message pump.
#pragma once

void InstallErrorOutputHooks();
