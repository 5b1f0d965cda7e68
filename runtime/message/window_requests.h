// The request record as the windows keep it: clearing it (a title restart, the map scene's end, an abandoned
// command list) also closes the shown windows, each answering as its own close does.
#pragma once

#include "runtime/interpreter/message_window_seam.h"

class Game_WindowRequests : public Interpreter_MessageWindow {
 public:
  ~Game_WindowRequests() override;
  void Clear() override;
};

// Installs the windows' record for the interpreter's commands (once, at start-up).
void InstallWindowRequests();
